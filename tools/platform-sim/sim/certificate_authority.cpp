/*
 * Keeps a two-level X.509 chain on disk, made of a self-signed P-256 authority and a server
 * certificate for loopback names, and hands it to Qt as certificate and key objects.
 * prepareServerIdentity holds a lock file while it loads each pair, creates and saves a pair that
 * cannot be used, and converts the result. The authority has to be settled first, because the
 * server certificate is then verified against its public key, and a new authority therefore forces
 * a new server certificate. The OpenSSL helpers report failure with a null pointer or an empty
 * Pair, which prepareServerIdentity turns into text in identity.error.
 */
#include "sim/certificate_authority.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <filesystem>
#include <memory>

namespace velmora::sim {
namespace {

// The free function is a template argument, so the deleter holds no state and each OpenSSL type
// gets its own matching release call. A result returned by the free function, as with BIO_free, is
// dropped.
template<auto Free> struct Deleter
{
    template<typename T> void operator()(T *pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

constexpr long kHour = 3600;
constexpr long kDay = 24 * kHour;
// In seconds this is 315360000, which still fits a 32-bit long, the type X509_gmtime_adj takes.
// Leap days are not counted.
constexpr long kAuthorityLifetime = 10 * 365 * kDay;
constexpr long kServerLifetime = 365 * kDay;
// A certificate this close to its end is replaced at start, so that a running simulator does not
// start failing handshakes in the middle of a session.
constexpr long kRenewMargin = 2 * kDay;

const QString kAuthorityCert = QStringLiteral("ca.pem");
const QString kAuthorityKey = QStringLiteral("ca.key");
const QString kServerCert = QStringLiteral("server.pem");
const QString kServerKey = QStringLiteral("server.key");
// Written in OpenSSL's own syntax for subject alternative names. The type ends at the first colon,
// so "IP:::1" is the type IP followed by the address ::1.
const QByteArray kLoopbackNames = "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:*.localhost";

// Either both members are set or both are null. The callers rely on this and test only the
// certificate.
struct Pair
{
    Certificate certificate;
    Key key;
};

// A file that is missing or unreadable gives the same empty array as an empty file. It then fails
// to parse, and loadPair reports the pair as unusable.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Writes a neighbouring ".tmp" file in full and then renames it over the target, so a reader finds
// the old content or the new, not a half-written file. On failure the temporary file is removed,
// the old target stays and error is filled; on success error is left alone.
bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                         QFileDevice::Permissions permissions, QString &error)
{
    const QString temporary = path + QStringLiteral(".tmp");
    // A temporary file left by an interrupted run would make the open below fail, because NewOnly
    // refuses an existing file.
    QFile::remove(temporary);
    QFile file(temporary);
    // The permissions apply at creation, so a private key is never readable by others, not even
    // for a moment.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // The error text is taken before close(), which resets it.
        error = QStringLiteral("cannot write %1: %2").arg(temporary, file.errorString());
        file.close();
        QFile::remove(temporary);
        return false;
    }
    file.close();
    std::error_code failure;
    // QFile::rename refuses to overwrite an existing file, while this rename replaces it in one
    // step.
    std::filesystem::rename(temporary.toStdString(), path.toStdString(), failure);
    if (failure) {
        error = QStringLiteral("cannot replace %1: %2")
                    .arg(path, QString::fromStdString(failure.message()));
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The data pointer refers to memory owned by the BIO. The QByteArray constructor copies it, so the
// result outlives the BIO.
QByteArray bioBytes(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, size);
}

// The BIO reads straight from the bytes of pem without copying them, so pem has to outlive it.
// Empty or malformed input gives a null certificate.
Certificate parseCertificate(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

Key parseKey(const QByteArray &pem)
{
    Bio bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

QByteArray certificatePem(X509 *certificate)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    return bioBytes(bio.get());
}

// The null cipher writes the key unencrypted, so parseKey needs no passphrase. What limits access
// to it is the owner-only file mode that savePair asks for.
QByteArray keyPem(EVP_PKEY *key)
{
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioBytes(bio.get());
}

// Returns the pair only when both files parse, the key belongs to the certificate and the dates
// fit. Every other case gives an empty Pair, which tells the caller to create a new one.
Pair loadPair(const QString &certificatePath, const QString &keyPath)
{
    Pair pair{parseCertificate(readFile(certificatePath)), parseKey(readFile(keyPath))};
    if (!pair.certificate || !pair.key ||
        X509_check_private_key(pair.certificate.get(), pair.key.get()) != 1)
        return {};
    time_t renewAt = std::time(nullptr) + kRenewMargin;
    // X509_cmp_time gives 0 for a date it cannot read, so "<= 0" treats such a date as expired.
    // With the two-day margin, a certificate with 47 hours left is refused and one with 49 hours
    // left is kept.
    if (X509_cmp_time(X509_get0_notAfter(pair.certificate.get()), &renewAt) <= 0)
        return {};
    // Refuses a certificate that is not valid yet, for instance after the system clock was set
    // back. An unreadable date gives 0 here too and is refused.
    if (X509_cmp_current_time(X509_get0_notBefore(pair.certificate.get())) >= 0)
        return {};
    return pair;
}

Key generateKey()
{
    return Key(EVP_EC_gen("P-256"));
}

// The value uses OpenSSL's configuration syntax. The context supplies the certificates that "hash"
// and "keyid" are computed from, so the subject's public key must be set before "hash", and the
// issuer must already have its key identifier before "keyid". X509_add_ext stores a copy, so the
// local extension can be freed.
bool addExtension(X509 *certificate, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_nconf_nid(nullptr, &context, nid, value));
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool setRandomSerial(X509 *certificate)
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    // BN_bin2bn reads the bytes as big-endian, so this clears the top bit of the whole number and
    // leaves 127 random bits.
    bytes[0] &= 0x7f; // serials are positive
    BigNumber serial(BN_bin2bn(bytes, sizeof bytes, nullptr));
    return serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate));
}

// Fills in what both kinds of certificate share. The issuer, the extensions and the signature are
// left to the caller, and the signature has to come last because it covers everything else.
Certificate newCertificate(EVP_PKEY *key, const QByteArray &commonName, long lifetime)
{
    Certificate certificate(X509_new());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    const auto addEntry = [name](const char *field, const QByteArray &value) {
        return X509_NAME_add_entry_by_txt(
                   name, field, MBSTRING_UTF8,
                   reinterpret_cast<const unsigned char *>(value.constData()), int(value.size()),
                   -1, 0) == 1;
    };
    // Version numbers start at zero, so 2 means X.509 v3, which extensions require. The start lies
    // one hour in the past to tolerate a client whose clock is slightly behind, while the lifetime
    // counts from now.
    if (X509_set_version(certificate.get(), 2) != 1 || !setRandomSerial(certificate.get()) ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -kHour) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), lifetime) ||
        X509_set_pubkey(certificate.get(), key) != 1 || !addEntry("O", "Velmora development") ||
        !addEntry("CN", commonName))
        return {};
    return certificate;
}

// The certificate is its own issuer, so its subject name is copied into the issuer field and it is
// passed twice to addExtension. "pathlen:0" lets it sign server certificates but no further
// authorities. X509_sign returns the signature size, so zero or less means failure.
Pair createAuthority()
{
    Key key = generateKey();
    if (!key)
        return {};
    Certificate certificate =
        newCertificate(key.get(), "Velmora platform simulator development CA", kAuthorityLifetime);
    X509 *self = certificate.get();
    if (!self || X509_set_issuer_name(self, X509_get_subject_name(self)) != 1 ||
        !addExtension(self, self, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
        !addExtension(self, self, NID_key_usage, "critical,keyCertSign,cRLSign") ||
        !addExtension(self, self, NID_subject_key_identifier, "hash") ||
        X509_sign(self, key.get(), EVP_sha256()) <= 0)
        return {};
    return {std::move(certificate), std::move(key)};
}

// The authority must be a full pair: its subject name becomes the issuer name that clients use to
// build the chain, and its key makes the signature. Clients match the host against the alternative
// names, not against the common name.
Pair createServer(const Pair &authority)
{
    Key key = generateKey();
    if (!key)
        return {};
    Certificate certificate = newCertificate(key.get(), "localhost", kServerLifetime);
    X509 *server = certificate.get();
    X509 *issuer = authority.certificate.get();
    if (!server || X509_set_issuer_name(server, X509_get_subject_name(issuer)) != 1 ||
        !addExtension(server, issuer, NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(server, issuer, NID_key_usage, "critical,digitalSignature") ||
        !addExtension(server, issuer, NID_ext_key_usage, "serverAuth") ||
        !addExtension(server, issuer, NID_subject_alt_name, kLoopbackNames.constData()) ||
        !addExtension(server, issuer, NID_subject_key_identifier, "hash") ||
        !addExtension(server, issuer, NID_authority_key_identifier, "keyid") ||
        X509_sign(server, authority.key.get(), EVP_sha256()) <= 0)
        return {};
    return {std::move(certificate), std::move(key)};
}

bool savePair(const Pair &pair, const QString &certificatePath, const QString &keyPath,
              QString &error)
{
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr auto readable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The key goes first. If writing the certificate then fails, the old certificate no longer
    // matches the new key, so the next loadPair rejects the pair and it is made again.
    return writeFileAtomically(keyPath, keyPem(pair.key.get()), ownerOnly, error) &&
           writeFileAtomically(certificatePath, certificatePem(pair.certificate.get()), readable,
                               error);
}

} // namespace

// The caller has to look at error first, because an early return leaves the other fields partly
// filled. For example, authorityCreated can be true although creating the server certificate
// failed.
ServerIdentity prepareServerIdentity(const QString &dataDir)
{
    ServerIdentity identity;
    const QDir dir(QFileInfo(dataDir).absoluteFilePath());
    if (!dir.exists()) {
        if (!QDir().mkpath(dir.path())) {
            identity.error = QStringLiteral("cannot create the data folder %1").arg(dir.path());
            return identity;
        }
        // Only a folder created here is restricted to its owner; an existing one keeps its
        // permissions.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }

    // Two simulators started at once on the same folder must not each make their own authority.
    QLockFile lock(dir.filePath(QStringLiteral(".certificates.lock")));
    // Waits up to 20 seconds for another process. The lock is released when the function returns,
    // so it covers all loading, creating and saving below.
    if (!lock.tryLock(20000)) {
        identity.error = QStringLiteral("cannot lock %1").arg(lock.fileName());
        return identity;
    }

    const QString authorityCertPath = dir.filePath(kAuthorityCert);
    const QString authorityKeyPath = dir.filePath(kAuthorityKey);
    const QString serverCertPath = dir.filePath(kServerCert);
    const QString serverKeyPath = dir.filePath(kServerKey);

    Pair authority = loadPair(authorityCertPath, authorityKeyPath);
    if (!authority.certificate) {
        authority = createAuthority();
        if (!authority.certificate) {
            identity.error = QStringLiteral("cannot create the development authority");
            return identity;
        }
        if (!savePair(authority, authorityCertPath, authorityKeyPath, identity.error))
            return identity;
        identity.authorityCreated = true;
    }
    // A newly written key already has this mode. The call matters for a reused file whose
    // permissions were widened in the meantime.
    QFile::setPermissions(authorityKeyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    Pair server = loadPair(serverCertPath, serverKeyPath);
    // A server pair signed by an earlier authority still loads without complaint. Only this
    // signature check notices that the authority has changed since.
    if (!server.certificate ||
        X509_verify(server.certificate.get(), X509_get0_pubkey(authority.certificate.get())) != 1) {
        server = createServer(authority);
        if (!server.certificate) {
            identity.error = QStringLiteral("cannot create the server certificate");
            return identity;
        }
        if (!savePair(server, serverCertPath, serverKeyPath, identity.error))
            return identity;
        identity.certificateCreated = true;
    }

    identity.authority = QSslCertificate(certificatePem(authority.certificate.get()), QSsl::Pem);
    identity.authorityPath = authorityCertPath;
    identity.certificate = QSslCertificate(certificatePem(server.certificate.get()), QSsl::Pem);
    // QSsl::Ec has to agree with the key type made by generateKey. A different type would give a
    // null key and end in the error below.
    identity.key = QSslKey(keyPem(server.key.get()), QSsl::Ec, QSsl::Pem);
    if (identity.authority.isNull() || identity.certificate.isNull() || identity.key.isNull())
        identity.error = QStringLiteral("the TLS backend cannot read the generated certificates");
    return identity;
}

} // namespace velmora::sim
