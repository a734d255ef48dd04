/*
 * Supplies the pieces an update download is built from: a file name taken from the address, a
 * total to measure progress against, a running SHA-256 and a wake-up for a waiting transfer. The
 * pieces share no state, so the caller joins them. The hash gathers bytes until it is reset, which
 * lets a continued download feed the part already on disk before the new bytes. The watch must be
 * armed before each wait, since a wake-up disarms it.
 */
#include "update_download.h"

#include <QFile>
#include <QNetworkReply>
#include <QUrl>
#include <QVariant>

#include <openssl/evp.h>

#include <array>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

const QString kFallbackName = QStringLiteral("velmora-update");

// Windows opens these devices whatever the extension or case: "con.exe" is the console.
bool isDeviceName(const QString &name)
{
    QString base = name.section(u'.', 0, 0);
    // Blanks before the dot do not hide a device: "nul .txt" gives "nul ", then "NUL".
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QStringList devices = {
        QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$"),
    };
    if (devices.contains(base))
        return true;
    if (base.size() != 4 ||
        !(base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar number = base.at(3);
    // Windows reserves port 0 and the superscript digits one to three as well.
    return (number >= u'0' && number <= u'9') || number == QChar(0x00B9) ||
           number == QChar(0x00B2) || number == QChar(0x00B3);
}

} // namespace

QString safeInstallerName(const QUrl &address)
{
    // The segment is cut from the encoded path, so that an encoded "/" stays inside it.
    const QString path = address.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(u'/') + 1);
    // Decoding comes before the checks: "a%2Fb.exe" becomes "a/b.exe" and is refused below for its
    // slash.
    const QString name = QUrl::fromPercentEncoding(segment.toUtf8());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return kFallbackName;
    for (const QChar character : name) {
        if (character.category() == QChar::Other_Control ||
            QStringView(u"\\/:<>\"|?*").contains(character))
            return kFallbackName;
    }
    // Windows drops trailing dots and blanks, so the file would get another name than asked.
    if (name.endsWith(u'.') || name.endsWith(u' ') || isDeviceName(name))
        return kFallbackName;
    return name;
}

qint64 progressWhole(bool append, qint64 have, const QVariant &contentLength,
                     std::optional<qint64> expected)
{
    // A negative length is none, and so is one that no file continued from `have` could have.
    const qint64 length = contentLength.isValid() ? contentLength.toLongLong() : -1;
    const bool known =
        length >= 0 && (!append || length <= std::numeric_limits<qint64>::max() - have);
    if (!known)
        return expected.value_or(0);
    // A continued answer's length covers only the rest: 300 bytes held and 700 announced make
    // 1000.
    return append ? have + length : length;
}

bool isSha256Text(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar character : text) {
        if (!((character >= u'0' && character <= u'9') ||
              (character >= u'a' && character <= u'f') || (character >= u'A' && character <= u'F')))
            return false;
    }
    return true;
}

struct StreamingSha256::Context
{
    // Null when allocation fails, which the constructor and hex() check; freeing null is harmless.
    EVP_MD_CTX *digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(digest); }
};

StreamingSha256::StreamingSha256()
    : m_context(std::make_unique<Context>())
{
    if (!m_context->digest)
        throw std::runtime_error("no SHA-256 context");
    reset();
}

StreamingSha256::~StreamingSha256() = default;

void StreamingSha256::reset()
{
    // Initialising again discards the bytes fed earlier, so one object can serve several attempts.
    if (EVP_DigestInit_ex(m_context->digest, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 cannot start");
    m_size = 0;
}

void StreamingSha256::add(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    if (EVP_DigestUpdate(m_context->digest, data, static_cast<size_t>(size)) != 1)
        throw std::runtime_error("SHA-256 failed");
    // Counted only after the digest took the bytes, so size() matches what was hashed.
    m_size += size;
}

// Reads from the file's current position, so the caller must have it at the start. On false, the
// bytes read so far stay in the digest and in size(); reset() must come before a fresh start.
bool StreamingSha256::addFile(QFile &file, qint64 size)
{
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    qint64 left = size;
    while (left > 0) {
        const qint64 read = file.read(buffer.data(), std::min<qint64>(left, buffer.size()));
        if (read <= 0)
            return false;
        add(buffer.constData(), read);
        left -= read;
    }
    return true;
}

QString StreamingSha256::hex() const
{
    // A copy is finished, so the running digest can take more bytes.
    Context copy;
    // The buffer fits the largest digest; SHA-256 fills 32 bytes, which become the 64 characters
    // isSha256Text() accepts.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!copy.digest || EVP_MD_CTX_copy_ex(copy.digest, m_context->digest) != 1 ||
        EVP_DigestFinal_ex(copy.digest, digest.data(), &length) != 1)
        throw std::runtime_error("SHA-256 cannot finish");
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest.data()), length).toHex());
}

TransferWatch::TransferWatch(QNetworkReply *reply)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { wake(true); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { wake(false); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { wake(false); });
    connect(reply, &QNetworkReply::finished, this, [this] { wake(false); });
}

void TransferWatch::arm(std::chrono::milliseconds limit)
{
    m_armed = true;
    m_timedOut = false;
    m_timer.start(limit);
}

void TransferWatch::wake(bool timedOut)
{
    // A signal that comes while unarmed is dropped, so a caller must look at the reply's state
    // before it waits.
    if (!m_armed)
        return;
    // Disarmed and stopped before the signal, so a slot that arms again at once keeps its new
    // timer.
    m_armed = false;
    m_timedOut = timedOut;
    m_timer.stop();
    emit woke();
}

} // namespace velmora
