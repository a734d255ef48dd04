/*
 * Gives typed access to the envelope's fields and turns JSON values into text. Each accessor looks
 * its key up afresh in the stored object, so a missing key shows up as an undefined value and not
 * as an error.
 */
#include "api_answer.h"

#include "json_text.h"

#include <QLocale>

#include <cmath>

namespace velmora {

ApiAnswer::ApiAnswer(QJsonObject envelope)
    : m_envelope(std::move(envelope))
{}

bool ApiAnswer::succeeded() const
{
    // QJsonValue comparison includes the type, so 1, "true" and a missing key all count as
    // failure.
    return m_envelope.value(QLatin1String("success")) == QJsonValue(true);
}

std::optional<QJsonObject> ApiAnswer::record() const
{
    const QJsonValue value = data();
    if (!succeeded() || !value.isObject())
        return std::nullopt;
    return value.toObject();
}

std::optional<QString> ApiAnswer::message() const
{
    const QJsonValue value = m_envelope.value(QLatin1String("message"));
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return valueText(value);
}

QString ApiAnswer::messageOr(const QString &fallback) const
{
    const std::optional<QString> text = message();
    // Trimming serves the blank test only; the message is returned with its own spacing.
    return text && !text->trimmed().isEmpty() ? *text : fallback;
}

bool ApiAnswer::isOffline() const
{
    return m_envelope.value(QLatin1String("offline")) == QJsonValue(true);
}

bool ApiAnswer::authLost() const
{
    // An absent key is undefined, which does not equal false, so ordinary answers do not count as
    // a lost session.
    return m_envelope.value(QLatin1String("auth")) == QJsonValue(false);
}

QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(jsonText(value));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString numberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // The bound keeps the cast within qint64 and the whole number exact: 12.0 gives "12", while
    // 2.5 takes the line below.
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace velmora
