#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// The platform host is the program's one setting. Developers point the client at the simulator
// with --platform-host=127.0.0.1:PORT and make it trust the simulator's authority with
// --dev-ca=FILE; without them the client talks to the compiled-in host and trusts only the
// system's certificate authorities. Only builds configured with VELMORA_DEVELOPMENT read those
// two switches, --call-poll-ms and --dev-autostart; the others ignore them.
struct AppConfig
{
    QString platformHost; // host, or host:port
    QString developmentCaFile;
    // Tests and benchmarks shorten the call poll (development builds only); the product polls
    // every 4 seconds.
    int callPollMs = 4000;
    // A development run registers itself to start with the OS only when asked (--dev-autostart):
    // a build-tree program must not start at every sign-in, an installed one under test may.
    bool developmentAutostart = false;

    static AppConfig fromArguments(const QStringList &arguments);

    // The host name alone, without a port.
    QString platformHostName() const;
    // Pointed at another host than the compiled-in one: a developer's or a test's run.
    bool isDevelopment() const;
};

// Adds the development authority to the trusted ones for every TLS connection of the process.
// Returns false (and says why on the debug output) when the file holds no certificate.
bool trustDevelopmentAuthority(const QString &caFile);

} // namespace velmora
