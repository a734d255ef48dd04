#include "zelk_updater.h"

#include "platform/app_version.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>
#include <stdexcept>

namespace velmora {

namespace {

// A text field of the answer: none for null or absent; any other type makes the answer unusable.
std::optional<QString> optionalText(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw std::runtime_error(key.toStdString() + " is not a text");
    return value.toString();
}

std::optional<qint64> optionalSize(const QJsonObject &answer, const QString &key)
{
    const QJsonValue value = answer.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw std::runtime_error(key.toStdString() + " is not a number");
    return static_cast<qint64>(std::trunc(value.toDouble()));
}

ZelkUpdateInfo infoFrom(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("malformed answer: " + error.errorString().toStdString());
    if (!document.isObject())
        throw std::runtime_error("the answer is not an object");
    const QJsonObject answer = document.object();
    if (answer.value(QLatin1String("ok")) != QJsonValue(true))
        throw std::runtime_error("the server did not answer ok");
    if (answer.value(QLatin1String("update_available")) != QJsonValue(true))
        return ZelkUpdateInfo::none();
    ZelkUpdateInfo info;
    info.downloadUrl = optionalText(answer, QStringLiteral("download_url"));
    if (!info.downloadUrl)
        throw std::runtime_error("an update without a download address");
    info.available = true;
    info.force = answer.value(QLatin1String("is_force")) == QJsonValue(true);
    info.latestVersionName = optionalText(answer, QStringLiteral("latest_version_name"));
    info.changelog = optionalText(answer, QStringLiteral("changelog"));
    info.fileSize = optionalSize(answer, QStringLiteral("file_size"));
    info.sha256 = optionalText(answer, QStringLiteral("sha256"));
    return info;
}

} // namespace

ZelkUpdater::ZelkUpdater(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_network(new QNetworkAccessManager(this))
{}

ZelkUpdater::~ZelkUpdater() = default;

qint64 ZelkUpdater::codeFrom(const QString &version)
{
    const QStringList pieces = version.section(u'+', 0, 0).split(u'.');
    qint64 parts[3] = {0, 0, 0};
    for (int index = 0; index < 3 && index < pieces.size(); ++index) {
        bool ok = false;
        const qint64 value = pieces.at(index).toInt(&ok);
        parts[index] = ok ? value : 0;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

QCoro::Task<ZelkUpdateInfo> ZelkUpdater::check()
{
    const QPointer<ZelkUpdater> self(this);
    try {
        if (!m_services.appVersion)
            throw std::runtime_error("no version information");
        const qint64 code = codeFrom(m_services.appVersion->version());
        if (code < 1)
            throw std::runtime_error("no usable installed version");
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setAuthority(m_services.platformHost);
        url.setPath(kCheckPath);
        url.setQuery(QUrlQuery{{QStringLiteral("app"), QStringLiteral("velmora")},
                               {QStringLiteral("current"), QString::number(code)},
                               {QStringLiteral("platform"), QStringLiteral("windows")}});
        QNetworkReply *reply = m_network->get(QNetworkRequest(url));
        const auto finished = co_await qCoro(reply, &QNetworkReply::finished, m_checkTimeout);
        if (!finished) {
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            reply->abort();
            throw std::runtime_error("no answer within the time limit");
        }
        reply->deleteLater();
        if (!self)
            co_return ZelkUpdateInfo::failure();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200 && status != 0)
            throw std::runtime_error("status " + std::to_string(status));
        if (reply->error() != QNetworkReply::NoError)
            throw std::runtime_error(reply->errorString().toStdString());
        co_return infoFrom(reply->readAll());
    } catch (const std::exception &error) {
        qDebug().noquote() << "[ZelkUpdater] verificare eșuată:" << error.what();
    }
    co_return ZelkUpdateInfo::failure();
}

} // namespace velmora
