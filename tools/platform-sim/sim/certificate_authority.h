#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace velmora::sim {

// What the TLS server needs, plus the development authority that a client must trust.
struct ServerIdentity
{
    QSslCertificate certificate;
    QSslKey key;
    QSslCertificate authority;
    QString authorityPath; // absolute path of ca.pem
    bool authorityCreated = false;
    bool certificateCreated = false;
    QString error; // empty on success
};

// Keeps a development authority (ca.pem, ca.key) in dataDir and a server certificate for
// loopback names signed by it (server.pem, server.key). The authority is reused across runs so
// that a client told to trust it once keeps trusting the simulator; anything missing, broken or
// near its expiry is created afresh.
ServerIdentity prepareServerIdentity(const QString &dataDir);

} // namespace velmora::sim
