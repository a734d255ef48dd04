#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace velmora::fuzz {

// A broken rule stops the run like a sanitizer would, so libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *rule, const QString &detail)
{
    std::fprintf(stderr, "rule broken: %s\n  %s\n", rule, qUtf8Printable(detail));
    std::abort();
}

// The decoders explain every skipped value on the debug output; millions of runs need silence.
inline void quiet()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

} // namespace velmora::fuzz

#define FUZZ_CHECK(condition, detail)                                                              \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::velmora::fuzz::fail(#condition, detail);                                             \
    } while (false)
