#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::win {

// Values under the current user's hive. Reads give nothing when the key or value is missing or
// holds another type, so callers treat "unreadable" and "absent" alike.
std::optional<std::wstring> readUserString(const std::wstring &key, const std::wstring &name);
std::optional<DWORD> readUserDword(const std::wstring &key, const std::wstring &name);
std::optional<std::vector<std::uint8_t>> readUserBinary(const std::wstring &key,
                                                        const std::wstring &name);

// Writes create the key when needed.
bool writeUserString(const std::wstring &key, const std::wstring &name, const std::wstring &value);
bool writeUserDword(const std::wstring &key, const std::wstring &name, DWORD value);
bool writeUserBinary(const std::wstring &key, const std::wstring &name,
                     const std::vector<std::uint8_t> &value);

// True also when the value (or its key) did not exist.
bool deleteUserValue(const std::wstring &key, const std::wstring &name);

} // namespace velmora::win
