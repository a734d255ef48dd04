/*
 * Turns the command line into settings and, for a development run, widens the TLS trust of the
 * process. fromArguments takes values from the switches only when VELMORA_DEVELOPMENT is defined;
 * either way it ends by filling an empty host with the compiled-in one. The two host queries work
 * on that field, so they expect a config that came out of fromArguments. trustDevelopmentAuthority
 * changes the default TLS configuration, so it has to run before the connections that rely on the
 * added authority.
 */
#include "app_config.h"

#include "platform/velmora_version.h"

#include <QDebug>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

namespace velmora {

#ifdef VELMORA_DEVELOPMENT
namespace {

// The last match wins: "--call-poll-ms=100" followed by "--call-poll-ms=200" gives "200". An
// absent switch and one with nothing after the equals sign both give an empty string.
QString valueOf(const QStringList &arguments, QLatin1String prefix)
{
    QString value;
    for (const QString &argument : arguments) {
        if (argument.startsWith(prefix))
            value = argument.mid(prefix.size());
    }
    return value;
}

} // namespace
#endif

AppConfig AppConfig::fromArguments(const QStringList &arguments)
{
    AppConfig config;
    const QLatin1String hostSwitch("--platform-host=");
    const QLatin1String authoritySwitch("--dev-ca=");
    const QLatin1String pollSwitch("--call-poll-ms=");
    const QLatin1String autostartSwitch("--dev-autostart");
#ifdef VELMORA_DEVELOPMENT
    config.platformHost = valueOf(arguments, hostSwitch);
    config.developmentCaFile = valueOf(arguments, authoritySwitch);
    bool valid = false;
    const int pollMs = valueOf(arguments, pollSwitch).toInt(&valid);
    // An empty or non-numeric text leaves valid false, so the 4000 ms default stays; 49 is dropped
    // as well, 50 is taken.
    if (valid && pollMs >= 50)
        config.callPollMs = pollMs;
    config.developmentAutostart = arguments.contains(autostartSwitch);
#else
    // Any local process that can start the program could otherwise point it at another server
    // with an authority it trusts, or have it ask the server for calls many times a second.
    for (const QString &argument : arguments) {
        if (argument.startsWith(hostSwitch) || argument.startsWith(authoritySwitch) ||
            argument.startsWith(pollSwitch) || argument == autostartSwitch) {
            qWarning() << "--platform-host=, --dev-ca=, --call-poll-ms= and --dev-autostart are "
                          "ignored in this build";
            break;
        }
    }
#endif
    if (config.platformHost.isEmpty())
        config.platformHost = QStringLiteral(VELMORA_DEFAULT_PLATFORM_HOST);
    return config;
}

QString AppConfig::platformHostName() const
{
    QUrl url;
    url.setAuthority(platformHost);
    return url.host();
}

bool AppConfig::isDevelopment() const
{
    // The whole text is compared, so the compiled-in host with a port added counts as development.
    return platformHost != QLatin1String(VELMORA_DEFAULT_PLATFORM_HOST);
}

bool trustDevelopmentAuthority(const QString &caFile)
{
    QFile file(caFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "development authority not trusted: cannot read" << caFile;
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    if (certificates.isEmpty()) {
        qDebug().noquote() << "development authority not trusted: no certificate in" << caFile;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Added to a copy of the current default, which keeps the authorities already trusted; nothing
    // takes effect until the copy is set back.
    configuration.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

} // namespace velmora
