/*
 * Keeps the state behind the update pages: the answer for a check, the installer's bytes with
 * their hash and validators, the pending faults and the latest requests. The fromJson() functions
 * check control input and fill in defaults, while the toJson() ones report the state back.
 * UpdateBoard rebuilds the content through makeContent() when the installer options change, so
 * that bytes, size, hash, tag and date stay in step. For a download, takeFaults() comes first;
 * recordDownload() then stores the record and returns a callback that writes the progress into it.
 */
#include "sim/updates.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QUrl>
#include <QtEndian>

#include <array>
#include <cstring>
#include <utility>

namespace velmora::sim {
namespace {

constexpr qint64 kMaxSeed = qint64(1) << 53; // JSON numbers hold whole numbers exactly up to here
constexpr int kMaxMs = 10 * 60 * 1000;

// Read in both directions: fromJson() looks up the kind by its name, kindName() the name by its
// kind. A kind without an entry here could not be set and would report an empty name.
constexpr std::array kFaultNames = {
    std::pair{DownloadFault::Kind::Cut, "cut"},
    std::pair{DownloadFault::Kind::Stall, "stall"},
    std::pair{DownloadFault::Kind::IgnoreRange, "ignore-range"},
    std::pair{DownloadFault::Kind::NoValidators, "no-validators"},
    std::pair{DownloadFault::Kind::NoLength, "no-length"},
    std::pair{DownloadFault::Kind::Status, "status"},
    std::pair{DownloadFault::Kind::Replace, "replace"},
};

// The whole number of a key within [least, most]; nothing when absent; `bad` when not such a
// number.
struct Whole
{
    std::optional<qint64> value;
    bool bad = false;
};

Whole wholeOf(const QJsonObject &object, const char *key, qint64 least, qint64 most)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return {};
    // toInteger() yields 0 for a number that is not whole, so 2.5 is compared with 0 and refused,
    // while 3.0 passes as 3. The comparison also catches numbers too large for a qint64.
    if (!value.isDouble() || value.toDouble() != double(value.toInteger()) ||
        value.toInteger() < least || value.toInteger() > most)
        return {std::nullopt, true};
    return {value.toInteger()};
}

// Moves the caller's state on by a fixed step and mixes a copy of it, so repeated calls with the
// same variable walk through one sequence.
quint64 splitMix(quint64 &state)
{
    state += 0x9E3779B97F4A7C15ULL;
    quint64 z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The same bytes for the same seed on every machine: little-endian words of SplitMix64.
QByteArray pseudoRandomBytes(qint64 size, qint64 seed)
{
    // Left uninitialized because the loop below writes each byte; for size 0 it does not run at
    // all.
    QByteArray bytes(size, Qt::Uninitialized);
    quint64 state = quint64(seed);
    char *out = bytes.data();
    for (qint64 at = 0; at < size; at += 8) {
        const quint64 word = qToLittleEndian(splitMix(state));
        // The last word may be used in part: 20 bytes take three words, and the third gives only
        // its first 4 bytes. A shorter content is therefore the beginning of a longer one with the
        // same seed.
        std::memcpy(out + at, &word, size_t(std::min<qint64>(8, size - at)));
    }
    return bytes;
}

// A null text becomes JSON null, while an empty one stays "", so the two can be told apart in the
// report.
QJsonValue textOrNull(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// Latin-1 maps each byte to one character, so a header with bytes that are not valid UTF-8 is
// still shown without loss.
QJsonValue bytesOrNull(const QByteArray &bytes)
{
    return bytes.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromLatin1(bytes));
}

} // namespace

// Returns nothing at the first problem and puts the reason in error, which must point to a string
// because it is written without a check. On success error is left alone.
std::optional<CheckAnswer> CheckAnswer::fromJson(const QJsonObject &object, QString *error)
{
    const auto fail = [error](const char *text) {
        *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    CheckAnswer answer;
    const Whole status = wholeOf(object, "status", 200, 599);
    if (status.bad)
        return fail("status must be a whole number from 200 to 599");
    answer.status = int(status.value.value_or(200));
    const Whole delay = wholeOf(object, "delay_ms", 0, kMaxDelayMs);
    if (delay.bad)
        return fail("delay_ms must be a whole number from 0 to 600000");
    answer.delayMs = int(delay.value.value_or(0));

    // Stays undefined when the key is absent. An explicit null is a value of its own and counts as
    // a given body.
    answer.body = object.value(QStringLiteral("body"));
    if (object.contains(QStringLiteral("raw"))) {
        if (!object.value(QStringLiteral("raw")).isString())
            return fail("raw must be a text");
        answer.raw = object.value(QStringLiteral("raw")).toString().toUtf8();
    }
    const QJsonValue installer = object.value(QStringLiteral("installer"));
    if (!installer.isUndefined() && !installer.isBool())
        return fail("installer must be true or false");
    answer.installer = installer.toBool();
    // Counts the sources that were given. An empty raw text counts, "installer": false does not,
    // and none at all is allowed: that is the plain "no update" answer.
    if (int(!answer.body.isUndefined()) + int(answer.raw.has_value()) + int(answer.installer) > 1)
        return fail("give only one of body, raw and installer");

    // Each key is paired with the address of its field, so both texts go through the same check;
    // an absent key leaves the field at its default.
    for (const auto &[key, target] :
         {std::pair{"version", &answer.version}, std::pair{"changelog", &answer.changelog}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return fail("version and changelog must be texts (use \"body\" for anything else)");
        *target = value.toString();
    }
    const QJsonValue force = object.value(QStringLiteral("force"));
    if (!force.isUndefined() && !force.isBool())
        return fail("force must be true or false (use \"body\" for anything else)");
    answer.force = force.toBool();
    return answer;
}

QJsonObject CheckAnswer::toJson() const
{
    QJsonObject object{{QStringLiteral("status"), status}, {QStringLiteral("delay_ms"), delayMs}};
    if (!body.isUndefined())
        object.insert(QStringLiteral("body"), body);
    if (raw)
        object.insert(QStringLiteral("raw"), QString::fromUtf8(*raw));
    // Version, force and changelog are used only in the installer answer, so they are reported
    // only with it.
    if (installer) {
        object.insert(QStringLiteral("installer"), true);
        object.insert(QStringLiteral("version"), version);
        object.insert(QStringLiteral("force"), force);
        object.insert(QStringLiteral("changelog"), changelog);
    }
    return object;
}

QJsonObject CheckRequest::toJson() const
{
    return {{QStringLiteral("app"), textOrNull(app)},
            {QStringLiteral("current"), textOrNull(current)},
            {QStringLiteral("platform"), textOrNull(platform)},
            {QStringLiteral("query"), QString::fromUtf8(rawQuery)},
            {QStringLiteral("at_ms"), atMs}};
}

std::optional<InstallerOptions> InstallerOptions::fromJson(const QJsonObject &object,
                                                           QString *error)
{
    const auto fail = [error](const char *text) {
        *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    InstallerOptions options;
    const QJsonValue name = object.value(QStringLiteral("name"));
    if (!name.isUndefined()) {
        const QString text = name.toString();
        // A value that is not a text gives an empty string here and is refused below by
        // isString(). The length limit counts UTF-16 units, so a character outside the basic plane
        // counts as two.
        const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() < 0x20 || c.unicode() == 0x7f;
        });
        if (!name.isString() || text.isEmpty() || text.size() > 200 || control)
            return fail("name must be a text of 1 to 200 characters without control characters");
        options.name = text;
    }
    const Whole size = wholeOf(object, "size", 0, kMaxSize);
    if (size.bad)
        return fail("size must be a whole number of bytes from 0 to 1073741824");
    options.size = size.value.value_or(kDefaultSize);
    const Whole seed = wholeOf(object, "seed", 0, kMaxSeed);
    if (seed.bad)
        return fail("seed must be a whole number from 0 to 2^53");
    options.seed = seed.value.value_or(1);
    const QJsonValue file = object.value(QStringLiteral("file"));
    if (!file.isUndefined()) {
        // A file brings its own size and has no use for a seed. The test is on whether the keys
        // were given, so even a size equal to the default is refused next to a file.
        if (size.value || seed.value)
            return fail("give either file or size and seed");
        const QFileInfo info(file.toString());
        if (!file.isString() || !info.isAbsolute() || !info.isFile() || !info.isReadable() ||
            info.size() > kMaxSize)
            return fail("file must be the absolute path of a readable file of at most 1073741824 "
                        "bytes");
        options.file = info.absoluteFilePath();
        options.size = info.size();
    }
    return options;
}

// The name may hold spaces, slashes or other special characters; encoding turns "a b" into "a%20b"
// and keeps the name a single path segment.
QString Installer::path() const
{
    return QStringLiteral("/downloads/") +
           QString::fromLatin1(QUrl::toPercentEncoding(options.name));
}

QJsonObject Installer::toJson() const
{
    return {{QStringLiteral("name"), options.name},
            {QStringLiteral("path"), path()},
            {QStringLiteral("size"), options.size},
            {QStringLiteral("seed"), options.seed},
            {QStringLiteral("file"), options.file.isEmpty() ? QJsonValue() : options.file},
            {QStringLiteral("sha256"), QString::fromLatin1(sha256)},
            {QStringLiteral("etag"), QString::fromLatin1(etag)},
            {QStringLiteral("last_modified"), QString::fromLatin1(lastModified)}};
}

std::optional<DownloadFault> DownloadFault::fromJson(const QJsonObject &object, QString *error)
{
    const auto fail = [error](const char *text) {
        *error = QString::fromLatin1(text);
        return std::nullopt;
    };
    DownloadFault fault;
    // A missing kind, or one that is not a text, becomes an empty string, which matches no entry
    // and fails below.
    const QString kindName = object.value(QStringLiteral("kind")).toString();
    const auto kind = std::find_if(kFaultNames.begin(), kFaultNames.end(), [&](const auto &entry) {
        return kindName == QLatin1String(entry.second);
    });
    if (kind == kFaultNames.end())
        return fail("kind must be cut, stall, ignore-range, no-validators, no-length, status or "
                    "replace");
    fault.kind = kind->first;

    // All numbers are read whatever the kind. A bad one is refused even where the kind does not
    // use it, except for status, which is judged only for a status fault.
    const Whole bytes = wholeOf(object, "bytes", 0, InstallerOptions::kMaxSize);
    const Whole ms = wholeOf(object, "ms", 0, kMaxMs);
    const Whole status = wholeOf(object, "status", 200, 599);
    const Whole seed = wholeOf(object, "seed", 0, kMaxSeed);
    const Whole times = wholeOf(object, "times", 1, 1000000);
    const Whole after = wholeOf(object, "after", 0, 1000000);
    if (bytes.bad)
        return fail("bytes must be a whole number, 0 or more");
    if (ms.bad)
        return fail("ms must be a whole number from 0 to 600000");
    if (seed.bad)
        return fail("seed must be a whole number from 0 to 2^53");
    if (times.bad || after.bad)
        return fail("times must be a whole number of at least 1, after one of 0 or more");
    if (fault.kind == Kind::Status && (status.bad || !status.value))
        return fail("a status fault needs status between 200 and 599");
    fault.bytes = bytes.value.value_or(0);
    // -1 stands for "not given", which the range check keeps apart from a real 0; toJson() shows
    // it as null.
    fault.ms = int(ms.value.value_or(-1));
    fault.status = int(status.value.value_or(500));
    fault.seed = seed.value;
    fault.times = int(times.value.value_or(1));
    fault.after = int(after.value.value_or(0));
    return fault;
}

QString DownloadFault::kindName() const
{
    for (const auto &[entryKind, name] : kFaultNames) {
        if (entryKind == kind)
            return QLatin1String(name);
    }
    return {};
}

// Besides the two counters, only the values that the kind uses are written.
QJsonObject DownloadFault::toJson() const
{
    QJsonObject object{{QStringLiteral("kind"), kindName()},
                       {QStringLiteral("times"), times},
                       {QStringLiteral("after"), after}};
    if (kind == Kind::Cut || kind == Kind::Stall)
        object.insert(QStringLiteral("bytes"), bytes);
    if (kind == Kind::Stall)
        object.insert(QStringLiteral("ms"), ms < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(ms));
    if (kind == Kind::Status)
        object.insert(QStringLiteral("status"), status);
    if (kind == Kind::Replace)
        object.insert(QStringLiteral("seed"), seed ? QJsonValue(*seed) : QJsonValue::Null);
    return object;
}

QJsonObject DownloadRecord::toJson() const
{
    QJsonArray kinds;
    for (const QString &fault : faults)
        kinds.append(fault);
    // length is what this answer was meant to send, not the file size: a request for bytes 100 to
    // 199 has length 100 and is complete once 100 bytes are sent and the answer has ended.
    return {{QStringLiteral("name"), name},
            {QStringLiteral("range"), bytesOrNull(range)},
            {QStringLiteral("if_range"), bytesOrNull(ifRange)},
            {QStringLiteral("status"), status},
            {QStringLiteral("offset"), offset},
            {QStringLiteral("length"), length},
            {QStringLiteral("sent"), sent},
            {QStringLiteral("ended"), ended},
            {QStringLiteral("complete"), ended && sent == length},
            {QStringLiteral("faults"), kinds},
            {QStringLiteral("at_ms"), atMs}};
}

UpdateBoard::UpdateBoard()
    : m_downloads(std::make_shared<QList<DownloadRecord>>())
{
    makeContent();
}

// Download ids and the last date are not set back. A download still running from before finds no
// record under its id, and so cannot write into a new one.
void UpdateBoard::reset()
{
    m_check = {};
    m_checks.clear();
    m_faults.clear();
    m_downloads->clear();
    // Building the content and its hash can take time, so it is skipped when the options are the
    // defaults already. A replaced seed or a file makes them differ.
    if (m_installer.options != InstallerOptions())
        setInstaller({});
}

void UpdateBoard::recordCheck(const HttpRequest &request)
{
    m_checks.append({request.queryValue(QStringLiteral("app")),
                     request.queryValue(QStringLiteral("current")),
                     request.queryValue(QStringLiteral("platform")), request.rawQuery,
                     QDateTime::currentMSecsSinceEpoch()});
    // Drops the oldest entry, so the list never grows beyond kKeptRecords.
    if (m_checks.size() > kKeptRecords)
        m_checks.removeFirst();
}

void UpdateBoard::setInstaller(const InstallerOptions &options)
{
    m_installer.options = options;
    makeContent();
}

void UpdateBoard::replaceContent(std::optional<qint64> seed)
{
    // Without a seed the next one is taken. The modulus keeps it within 0 to kMaxSeed, the range
    // that fromJson() accepts: after 2^53 comes 0.
    m_installer.options.seed = seed.value_or((m_installer.options.seed + 1) % (kMaxSeed + 1));
    makeContent();
}

// Has to run after each change of the options. The steps build on each other: the hash needs the
// bytes, and the tag needs the hash.
void UpdateBoard::makeContent()
{
    // Let go of the old bytes first: with a large installer, two at once would double the memory
    // (downloads still in flight keep theirs).
    m_installer.content = QByteArray();
    if (m_installer.options.file.isEmpty()) {
        m_installer.content = pseudoRandomBytes(m_installer.options.size, m_installer.options.seed);
    } else {
        // Read when set; a file changed afterwards is handed out as it was.
        QFile file(m_installer.options.file);
        if (file.open(QIODevice::ReadOnly))
            m_installer.content = file.readAll();
        // Taken from what was really read, since the file may have changed after its options were
        // checked. If it cannot be opened, content and size are both empty.
        m_installer.options.size = m_installer.content.size();
    }
    m_installer.sha256 =
        QCryptographicHash::hash(m_installer.content, QCryptographicHash::Sha256).toHex();
    // A strong tag from the first 32 hex digits of the hash, with the quotes as part of the stored
    // value. Equal bytes give an equal tag, even when the date moves on.
    m_installer.etag = '"' + m_installer.sha256.left(32) + '"';

    // Every new content gets a later date, so that a date given in If-Range tells them apart
    // even within one second.
    QDateTime stamp = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // Three contents set within second t get t, t + 1 and t + 2. The date can thus run ahead of
    // the clock for a while.
    if (m_lastStamp.isValid() && stamp <= m_lastStamp)
        stamp = m_lastStamp.addSecs(1);
    m_lastStamp = stamp;
    // The C locale keeps the day and month names English, as HTTP dates require, whatever the
    // system language is.
    m_installer.lastModified =
        QLocale::c().toString(stamp, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// Holds at most one fault of each kind. Setting a kind again replaces the old one whole, with its
// counters, so a half-used fault starts afresh.
void UpdateBoard::setFault(const DownloadFault &fault)
{
    for (DownloadFault &existing : m_faults) {
        if (existing.kind == fault.kind) {
            existing = fault;
            return;
        }
    }
    m_faults.append(fault);
}

// Each call counts as one download for all faults. With after 1 and times 2, the first call only
// lowers after, the second and third return the fault, and the third also removes it.
QList<DownloadFault> UpdateBoard::takeFaults()
{
    QList<DownloadFault> hits;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        if (it->after > 0) {
            --it->after;
            ++it;
            continue;
        }
        // Copied before times is lowered and the entry perhaps erased, so the caller's list does
        // not depend on m_faults.
        hits.append(*it);
        if (--it->times == 0)
            it = m_faults.erase(it);
        else
            ++it;
    }
    return hits;
}

// The record is stored by value under a fresh id, and the callback finds it by that id, because
// positions shift when old records are dropped.
std::function<void(qint64, bool)> UpdateBoard::recordDownload(DownloadRecord record)
{
    record.id = m_nextDownloadId++;
    m_downloads->append(record);
    if (m_downloads->size() > kKeptRecords)
        m_downloads->removeFirst();
    // Holds the list weakly: a connection that outlives the board does not keep the records alive,
    // and its later reports do nothing.
    return [records = std::weak_ptr(m_downloads), id = record.id](qint64 sent, bool ended) {
        const std::shared_ptr<QList<DownloadRecord>> list = records.lock();
        if (!list)
            return;
        // Searched from the newest end, where a running download is most likely to be. If the
        // record was dropped or cleared meanwhile, nothing matches and the report is lost quietly.
        for (auto it = list->rbegin(); it != list->rend(); ++it) {
            if (it->id == id) {
                it->sent = sent;
                it->ended = ended;
                return;
            }
        }
    };
}

QJsonObject UpdateBoard::toJson() const
{
    QJsonArray checks;
    for (const CheckRequest &check : m_checks)
        checks.append(check.toJson());
    QJsonArray faults;
    // These are the live entries, so after and times show what is left, not what was first set.
    for (const DownloadFault &fault : m_faults)
        faults.append(fault.toJson());
    QJsonArray downloads;
    for (const DownloadRecord &download : *m_downloads)
        downloads.append(download.toJson());
    return {{QStringLiteral("check"), m_check.toJson()},
            {QStringLiteral("installer"), m_installer.toJson()},
            {QStringLiteral("faults"), faults},
            {QStringLiteral("checks"), checks},
            {QStringLiteral("downloads"), downloads}};
}

} // namespace velmora::sim
