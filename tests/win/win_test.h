#pragma once

// A small check helper for the Windows-layer test programs, and the process plumbing the
// multi-process tests share. A program returns finish(): 0 when every check held.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora::test {

std::string utf8(std::wstring_view text);

// Names the case that the next failures belong to.
void beginCase(std::string name);
bool check(bool condition, const char *expression, const char *file, int line);
void reportMismatch(const std::string &actual, const std::string &expected, const char *expression,
                    const char *file, int line);
int finish();

template<class Value> struct IsOptional : std::false_type
{};
template<class Value> struct IsOptional<std::optional<Value>> : std::true_type
{};

template<class Value> std::string describe(const Value &value)
{
    if constexpr (IsOptional<Value>::value)
        return value ? describe(*value) : "(nothing)";
    else if constexpr (std::is_convertible_v<const Value &, std::wstring_view>)
        return "\"" + utf8(value) + "\"";
    else if constexpr (std::is_convertible_v<const Value &, std::string_view>)
        return "\"" + std::string(std::string_view(value)) + "\"";
    else if constexpr (std::is_same_v<Value, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_enum_v<Value>)
        return std::to_string(static_cast<long long>(value));
    else if constexpr (std::is_integral_v<Value>)
        return std::to_string(value);
    else if constexpr (std::is_pointer_v<Value>)
        return value ? "(pointer)" : "(null)";
    else {
        std::string text = "{";
        for (const auto &item : value)
            text += (text.size() > 1 ? ", " : "") + describe(item);
        return text + "}";
    }
}

template<class Actual, class Expected>
bool checkEqual(const Actual &actual, const Expected &expected, const char *expression,
                const char *file, int line)
{
    if (actual == expected)
        return check(true, expression, file, line);
    reportMismatch(describe(actual), describe(expected), expression, file, line);
    return false;
}

// Windows programs beside this one.
std::wstring siblingProgram(const std::wstring &fileName);
std::wstring temporaryFile(const std::wstring &name);
std::vector<std::string> readLines(const std::wstring &path);

class Child
{
public:
    Child() = default;
    explicit Child(PROCESS_INFORMATION information);
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    ~Child();

    bool started() const { return m_process != nullptr; }
    HANDLE process() const { return m_process; }
    DWORD id() const { return m_id; }
    // The exit code, or nothing when the process still runs after the wait.
    std::optional<DWORD> waitForExit(DWORD milliseconds);

private:
    HANDLE m_process = nullptr;
    DWORD m_id = 0;
};

// Starts program with the raw argument text after its quoted path.
Child launch(const std::wstring &program, const std::wstring &arguments, DWORD flags = 0);

// Polls until the condition holds, handling this thread's messages meanwhile.
bool waitUntil(const std::function<bool()> &condition, DWORD milliseconds = 10000);

} // namespace velmora::test

#define CHECK(condition) ::velmora::test::check((condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                 \
    ::velmora::test::checkEqual((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
