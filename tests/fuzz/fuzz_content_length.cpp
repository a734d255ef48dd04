// A download answer's Content-Length, read as the reply reads the header: the size progress is
// measured against is never negative, never below what the file already holds when the answer
// continues it, and a plain length is taken as it is.
#include "fuzz_check.h"

#include "services/update_download.h"

#include <QNetworkRequest>

#include <cstdint>

using namespace velmora;

// The input is a line "have expected append" (the partial file's size, the size the check
// announced, 0 or less for none, and 1 when the answer continues the file), then, after a line
// break, the header's value; without a line break the answer has no such header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QList<QByteArray> numbers = input.left(lineEnd).split(' ');
    if (numbers.size() != 3)
        return 0;
    bool haveOk = false;
    bool expectedOk = false;
    const qint64 have = numbers.at(0).toLongLong(&haveOk);
    const qint64 announced = numbers.at(1).toLongLong(&expectedOk);
    if (!haveOk || !expectedOk || have < 0)
        return 0;
    const std::optional<qint64> expected =
        announced > 0 ? std::optional<qint64>(announced) : std::nullopt;
    // As a request finds them: a partial file as large as announced, or larger, never asks.
    if (expected && have >= *expected)
        return 0;
    const bool append = numbers.at(2) == "1" && have > 0;

    QNetworkRequest head;
    if (lineEnd >= 0)
        head.setRawHeader("Content-Length", input.mid(lineEnd + 1));
    const QVariant length = head.header(QNetworkRequest::ContentLengthHeader);
    const qint64 whole = progressWhole(append, have, length, expected);
    const QString detail = QString::fromUtf8(input.toPercentEncoding(" "));

    FUZZ_CHECK(whole >= 0, detail);
    if (append && whole > 0)
        FUZZ_CHECK(whole >= have, detail);
    if (!length.isValid())
        FUZZ_CHECK(whole == expected.value_or(0), detail);
    // A length the header states plainly is taken as it is.
    const qint64 stated = length.toLongLong();
    if (length.isValid() && stated >= 0 && (!append || stated <= INT64_MAX - have))
        FUZZ_CHECK(whole == (append ? have + stated : stated), detail);
    return 0;
}
