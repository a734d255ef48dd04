#pragma once

#include "core/api_answer.h"
#include "core/api_client.h"

#include <QByteArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace velmora::fuzz {

// A broken rule stops the run like a sanitizer would, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *rule, const QString &detail)
{
    std::fprintf(stderr, "rule broken: %s\n  %s\n", rule, qUtf8Printable(detail));
    std::abort();
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// The record a screen reads from an answer with this body: none unless it succeeded with one.
inline std::optional<QJsonObject> answerRecord(const QByteArray &body)
{
    return ApiAnswer(ApiClient::decode(200, body)).record();
}

} // namespace velmora::fuzz

// Each harness is one file including this header, so this is defined once in each program. The
// decoders explain every skipped value on the debug output; millions of runs need silence.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::velmora::fuzz::fail(#condition, detail);                                             \
    } while (false)
