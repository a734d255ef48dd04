#include "freedesktop_notifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace velmora {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
}

} // namespace

QCoro::Task<std::optional<QStringList>> FreedesktopNotifier::capabilities()
{
    const QDBusPendingCall call =
        QDBusConnection::sessionBus().asyncCall(methodCall(QStringLiteral("GetCapabilities")));
    const QDBusMessage reply = co_await call;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    co_return reply.arguments().constFirst().toStringList();
}

QCoro::Task<bool> FreedesktopNotifier::initialise()
{
    const std::optional<QStringList> supported = co_await capabilities();
    co_return supported.has_value();
}

QCoro::Task<bool> FreedesktopNotifier::permitted()
{
    const std::optional<QStringList> supported = co_await capabilities();
    co_return supported.has_value();
}

QCoro::Task<bool> FreedesktopNotifier::show(Notification notification)
{
    // Asked each time: the server can be replaced while the program runs.
    const std::optional<QStringList> supported = co_await capabilities();
    if (!supported)
        co_return false;
    // Names in the texts come from the platform; where the server reads the body as markup they
    // must show as written, not become tags. The summary is plain text for every server.
    QString body = notification.body;
    if (supported->contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    message << QStringLiteral("Velmora") << uint(0) << QString() << notification.title << body
            << QStringList() << hints << qint32(-1);
    const QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(message);
    const QDBusMessage reply = co_await call;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace velmora
