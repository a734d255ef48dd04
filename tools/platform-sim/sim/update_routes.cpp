/*
 * Answers a client's update check and hands out the installer it points to, with faults that can
 * be switched on. addUpdateRoutes() ties the handlers to the simulator and its UpdateBoard, which
 * holds the state they share. A check is recorded, then checkResponse() turns the board's settings
 * into a reply, sent at once or after a delay. A download runs through serveDownload(), which
 * takes the due faults, settles the byte range, records the request and streams the body. Control
 * handlers parse JSON into a typed value before they touch the board, so a refused body changes
 * nothing.
 */
#include "sim/api_routes.h"
#include "sim/http_connection.h"
#include "sim/platform_simulator.h"
#include "sim/updates.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimer>

// The update check, the installer downloads (with ranges and their faults) and the control paths
// that set them.
namespace velmora::sim {
namespace {

// Serves both as the route and as the prefix cut off to get the file name, so it has to stay equal
// to the one Installer::path() writes.
const QString kDownloads = QStringLiteral("/downloads/");

// Size and hash come from the installer itself, not from the configured answer, so they describe
// the content held at the moment of the check.
QJsonObject updateAvailable(const CheckAnswer &answer, const Installer &installer,
                            const QString &origin)
{
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("update_available"), true},
            {QStringLiteral("latest_version_name"), answer.version},
            {QStringLiteral("is_force"), answer.force},
            {QStringLiteral("changelog"), answer.changelog},
            {QStringLiteral("download_url"), origin + installer.path()},
            {QStringLiteral("file_size"), installer.options.size},
            {QStringLiteral("sha256"), QString::fromLatin1(installer.sha256)}};
}

// The first case that fits wins: a status without a body, raw bytes, a JSON value, the installer,
// and last "no update". CheckAnswer::fromJson() lets through at most one of raw, body and
// installer, but a 204 or 304 overrides whichever was given.
HttpResponse checkResponse(const PlatformSimulator &simulator, const HttpRequest &request)
{
    const UpdateBoard &board = simulator.updates();
    const CheckAnswer &answer = board.checkAnswer();
    // 204 and 304 carry no body at all.
    if (answer.status == 204 || answer.status == 304)
        return HttpResponse::raw(answer.status, {}, {});
    if (answer.raw)
        return HttpResponse::raw(answer.status, "application/json; charset=utf-8", *answer.raw);
    if (!answer.body.isUndefined()) {
        // Any JSON value, also one a document cannot hold at its top (a text, a number, null).
        const QByteArray wrapped =
            QJsonDocument(QJsonArray{answer.body}).toJson(QJsonDocument::Compact);
        // The value was wrapped in an array to make it a document; cutting the first and last byte
        // takes the brackets off again, so ["hi"] goes out as "hi" with its quotes.
        return HttpResponse::raw(answer.status, "application/json; charset=utf-8",
                                 wrapped.mid(1, wrapped.size() - 2))
            .withHeader("Cache-Control", "no-store");
    }
    if (answer.installer) {
        // The address the client used, so that a client that came by name downloads by name.
        const QByteArray host = request.header("Host");
        const QString origin = host.isEmpty()
                                   ? simulator.baseUrl().toString()
                                   : QStringLiteral("https://") + QString::fromLatin1(host);
        return HttpResponse::json(updateAvailable(answer, board.installer(), origin),
                                  answer.status);
    }
    return HttpResponse::json(
        QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("update_available"), false}},
        answer.status);
}

// Both ends are inclusive, as in the header, so the length is last - first + 1. They mean
// something only when kind is Satisfiable.
struct ByteRange
{
    enum class Kind
    {
        None,         // no usable Range: the whole file
        Satisfiable,  // first to last, both within the file
        Unsatisfiable // 416
    };
    Kind kind = Kind::None;
    qint64 first = 0;
    qint64 last = 0;
};

// Accepts plain decimal digits only, so a sign or an inner space fails. Eighteen digits always fit
// a qint64, which tops out at nineteen, so the conversion cannot overflow; a longer number makes
// the range ignored, not a 416.
std::optional<qint64> digits(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    return text.toLongLong();
}

// One range of "bytes=first-", "bytes=first-last" or "bytes=-suffix". Anything else (other units,
// several ranges, nonsense) is ignored, as a server may.
ByteRange parseRange(const QByteArray &header, qint64 size)
{
    if (!header.toLower().startsWith("bytes="))
        return {};
    const QByteArray ranges = header.mid(6).trimmed();
    const qsizetype dash = ranges.indexOf('-');
    if (dash < 0 || ranges.contains(','))
        return {};
    const QByteArray firstText = ranges.left(dash).trimmed();
    const QByteArray lastText = ranges.mid(dash + 1).trimmed();
    if (firstText.isEmpty()) {
        const std::optional<qint64> suffix = digits(lastText);
        if (!suffix)
            return {};
        // The last zero bytes, or any suffix of an empty file, select nothing, and that is a 416
        // instead of an ignored header.
        if (*suffix == 0 || size == 0)
            return {ByteRange::Kind::Unsatisfiable};
        // With 1000 bytes, "-200" gives 800 to 999. A suffix longer than the file, such as
        // "-5000", is held at 0 and gives the whole file, still as a range.
        return {ByteRange::Kind::Satisfiable, std::max<qint64>(0, size - *suffix), size - 1};
    }
    const std::optional<qint64> first = digits(firstText);
    const std::optional<qint64> last = lastText.isEmpty() ? size - 1 : digits(lastText);
    // The order of the ends is checked only for a last that was written out. For "1000-" on 1000
    // bytes the filled-in last is 999, below first, and that must reach the 416 below instead of
    // being ignored.
    if (!first || !last || (!lastText.isEmpty() && *last < *first))
        return {};
    if (*first >= size)
        return {ByteRange::Kind::Unsatisfiable};
    // A last beyond the end is cut back: "900-5000" on 1000 bytes becomes 900 to 999.
    return {ByteRange::Kind::Satisfiable, *first, std::min(*last, size - 1)};
}

// If-Range holds for the current strong tag or the exact Last-Modified date; a weak tag never
// does. When it does not hold, the whole file goes out.
bool ifRangeHolds(const QByteArray &ifRange, const Installer &installer)
{
    if (ifRange.isEmpty())
        return true;
    // A weak tag enters this branch too, and fails the comparison because the installer's tag
    // starts with a quote.
    if (ifRange.startsWith('"') || ifRange.startsWith("W/"))
        return ifRange == installer.etag;
    return ifRange == installer.lastModified;
}

// Finds the first fault of a kind. The pointer handed out leads into the list, so the list must
// outlive it; without a match it is left untouched.
bool hits(const QList<DownloadFault> &faults, DownloadFault::Kind kind,
          const DownloadFault **fault = nullptr)
{
    for (const DownloadFault &each : faults) {
        if (each.kind == kind) {
            if (fault)
                *fault = &each;
            return true;
        }
    }
    return false;
}

// The order matters: the name is checked first, then faults are taken, then the content may be
// replaced, and only after that are size, tag and date read.
void serveDownload(UpdateBoard &board, HttpConnection *connection, const HttpRequest &request)
{
    DownloadRecord record;
    record.name = request.path.mid(kDownloads.size());
    record.range = request.header("Range");
    record.ifRange = request.header("If-Range");
    record.atMs = QDateTime::currentMSecsSinceEpoch();
    // For answers that are finished in one go: the record is stored as already ended, and the
    // progress callback from recordDownload() is not needed.
    const auto answerPage = [&](int status, HttpResponse response) {
        record.status = status;
        record.ended = true;
        board.recordDownload(record);
        connection->respond(response);
    };
    // Comes before takeFaults(), so a request for a wrong name does not use up a fault.
    if (record.name != board.installer().options.name) {
        answerPage(404, HttpResponse::errorPage(404));
        return;
    }

    const QList<DownloadFault> faults = board.takeFaults();
    for (const DownloadFault &fault : faults)
        record.faults.append(fault.kindName());
    const DownloadFault *fault = nullptr;
    // Swapping the content before the range is judged lets a resumed download meet a changed file:
    // its If-Range with the old tag no longer holds, and it gets the whole new file with a 200.
    if (hits(faults, DownloadFault::Kind::Replace, &fault))
        board.replaceContent(fault->seed);
    const Installer &installer = board.installer();
    const qint64 size = installer.content.size();
    const QByteArray wholeRange = "bytes */" + QByteArray::number(size);
    if (hits(faults, DownloadFault::Kind::Status, &fault)) {
        HttpResponse response = HttpResponse::errorPage(fault->status);
        if (fault->status == 416)
            response.withHeader("Content-Range", wholeRange);
        answerPage(fault->status, response);
        return;
    }

    // This fault skips the parsing altogether, so even a range past the end gets a 200 with the
    // whole file, and Accept-Ranges is left out further down.
    const bool ignoreRange = hits(faults, DownloadFault::Kind::IgnoreRange);
    ByteRange range;
    if (!record.range.isNull() && !ignoreRange && ifRangeHolds(record.ifRange, installer))
        range = parseRange(record.range, size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        answerPage(416, HttpResponse::errorPage(416).withHeader("Content-Range", wholeRange));
        return;
    }

    HttpResponse head = HttpResponse::raw(200, "application/octet-stream", {});
    StreamedBody body;
    body.data = installer.content; // shared, not copied
    body.length = size;
    if (range.kind == ByteRange::Kind::Satisfiable) {
        head.status = 206;
        body.offset = range.first;
        body.length = range.last - range.first + 1;
        head.withHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                             QByteArray::number(range.last) + '/' +
                                             QByteArray::number(size));
    }
    if (!ignoreRange)
        head.withHeader("Accept-Ranges", "bytes");
    // Only the headers are held back; an If-Range the client sends is still compared with the real
    // tag and date above.
    if (!hits(faults, DownloadFault::Kind::NoValidators)) {
        head.withHeader("ETag", installer.etag);
        head.withHeader("Last-Modified", installer.lastModified);
    }
    body.announceLength = !hits(faults, DownloadFault::Kind::NoLength);
    // Cut and stall are independent of each other and can both apply to one download.
    if (hits(faults, DownloadFault::Kind::Cut, &fault))
        body.closeAfter = fault->bytes;
    if (hits(faults, DownloadFault::Kind::Stall, &fault)) {
        body.pauseAfter = fault->bytes;
        body.pauseMs = fault->ms;
    }

    // The record needs the final status, offset and length before it is stored, and the callback
    // must be in the body before the body is moved into the connection.
    record.status = head.status;
    record.offset = body.offset;
    record.length = body.length;
    body.progress = board.recordDownload(record);
    connection->respondStreamed(head, std::move(body));
}

QJsonArray faultList(const UpdateBoard &board)
{
    QJsonArray faults;
    for (const DownloadFault &fault : board.faults())
        faults.append(fault.toJson());
    return faults;
}

} // namespace

// The handlers keep plain pointers to the simulator and its board, so the simulator has to outlive
// any call to them.
void addUpdateRoutes(PlatformSimulator &simulator)
{
    PlatformSimulator *sim = &simulator;
    UpdateBoard *board = &simulator.updates();
    simulator.addConnectionPage(
        QStringLiteral("/check-update.php"),
        {{"GET"}, [sim, board](HttpConnection *connection, const HttpRequest &request) {
             // Recorded before any delay, so a check shows up even when the client leaves without
             // waiting.
             board->recordCheck(request);
             // Built now, not when the timer fires: settings changed during the delay do not alter
             // an answer already under way.
             const HttpResponse response = checkResponse(*sim, request);
             const int delayMs = board->checkAnswer().delayMs;
             if (delayMs == 0) {
                 connection->respond(response);
                 return;
             }
             // The connection is the timer's context: a client that gives up takes the answer
             // with it.
             QTimer::singleShot(delayMs, connection,
                                [connection, response] { connection->respond(response); });
         }});
    simulator.addConnectionPage(
        kDownloads, {{"GET"}, [board](HttpConnection *connection, const HttpRequest &request) {
                         serveDownload(*board, connection, request);
                     }});

    addControl(simulator, QStringLiteral("update"), "GET",
               [board](const HttpRequest &, const QJsonObject &) {
                   return HttpResponse::json(board->toJson());
               });
    // The new answer replaces the old one as a whole: a key left out falls back to its default
    // instead of keeping its earlier value.
    addControl(simulator, QStringLiteral("update/check"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   QString error;
                   const std::optional<CheckAnswer> answer = CheckAnswer::fromJson(body, &error);
                   if (!answer)
                       return controlError(error);
                   board->setCheckAnswer(*answer);
                   return controlOk({{QStringLiteral("check"), answer->toJson()}});
               });
    addControl(simulator, QStringLiteral("update/installer"), "POST",
               [board](const HttpRequest &, const QJsonObject &body) {
                   QString error;
                   const std::optional<InstallerOptions> options =
                       InstallerOptions::fromJson(body, &error);
                   if (!options)
                       return controlError(error);
                   // The content is built within this call, so the reply already carries the new
                   // hash, tag and date.
                   board->setInstaller(*options);
                   return controlOk({{QStringLiteral("installer"), board->installer().toJson()}});
               });
    addControl(simulator, QStringLiteral("update/faults"), QByteArrayList{"GET", "POST"},
               [board](const HttpRequest &request, const QJsonObject &body) {
                   if (request.method == "GET")
                       return HttpResponse::json(
                           QJsonObject{{QStringLiteral("faults"), faultList(*board)}});
                   QString error;
                   const std::optional<DownloadFault> fault = DownloadFault::fromJson(body, &error);
                   if (!fault)
                       return controlError(error);
                   board->setFault(*fault);
                   return controlOk({{QStringLiteral("faults"), faultList(*board)}});
               });
    addControl(simulator, QStringLiteral("update/faults/clear"), "POST",
               [board](const HttpRequest &, const QJsonObject &) {
                   board->clearFaults();
                   return controlOk();
               });
}

} // namespace velmora::sim
