/*
 * Reads, writes and deletes single values under HKEY_CURRENT_USER. Strings and binary data share
 * one size-then-read helper, while a DWORD is read directly because its size is fixed. The writers
 * all go through one helper that opens the key, sets the value and closes the key again. No handle
 * or other state is kept between calls.
 */
#include "registry.h"

#include <cstring>

namespace velmora::win {
namespace {

// RegGetValueW may race with a writer that grows the value between the size query and the read.
std::optional<std::vector<std::uint8_t>> readRaw(const std::wstring &key, const std::wstring &name,
                                                 DWORD typeFlags)
{
    // Only ERROR_MORE_DATA leads to another round, which asks for the size afresh; a value that
    // outgrows its buffer three times in a row is reported as unreadable.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), typeFlags,
                                      nullptr, nullptr, &size);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<std::uint8_t> data(size);
        status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), typeFlags, nullptr,
                              data.empty() ? nullptr : data.data(), &size);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The read reports the bytes it really delivered, which can be fewer than the size query
        // announced.
        data.resize(size);
        return data;
    }
    return std::nullopt;
}

bool writeRaw(const std::wstring &key, const std::wstring &name, DWORD type, const void *data,
              DWORD size)
{
    HKEY handle = nullptr;
    // Opens the key or creates it, asking for no more than the right to set values.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(handle, name.c_str(), 0, type, static_cast<const BYTE *>(data), size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

} // namespace

std::optional<std::wstring> readUserString(const std::wstring &key, const std::wstring &name)
{
    const auto data = readRaw(key, name, RRF_RT_REG_SZ);
    if (!data)
        return std::nullopt;
    // Whole characters only: "ab" stored with its terminator is 6 bytes, so 3 characters, trimmed
    // to 2 below. An odd last byte is dropped by the division.
    std::wstring text(data->size() / sizeof(wchar_t), L'\0');
    if (!text.empty())
        std::memcpy(text.data(), data->data(), text.size() * sizeof(wchar_t));
    // The stored size counts the terminating zero that RegGetValueW guarantees.
    while (!text.empty() && text.back() == L'\0')
        text.pop_back();
    return text;
}

std::optional<DWORD> readUserDword(const std::wstring &key, const std::wstring &name)
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::uint8_t>> readUserBinary(const std::wstring &key,
                                                        const std::wstring &name)
{
    return readRaw(key, name, RRF_RT_REG_BINARY);
}

bool writeUserString(const std::wstring &key, const std::wstring &name, const std::wstring &value)
{
    // The registry expects the terminator in the size: "ab" takes (2 + 1) * 2 = 6 bytes.
    const auto size = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return writeRaw(key, name, REG_SZ, value.c_str(), size);
}

bool writeUserDword(const std::wstring &key, const std::wstring &name, DWORD value)
{
    return writeRaw(key, name, REG_DWORD, &value, sizeof(value));
}

bool writeUserBinary(const std::wstring &key, const std::wstring &name,
                     const std::vector<std::uint8_t> &value)
{
    return writeRaw(key, name, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

bool deleteUserValue(const std::wstring &key, const std::wstring &name)
{
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str());
    // Deleting is idempotent: afterwards the value is gone either way.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace velmora::win
