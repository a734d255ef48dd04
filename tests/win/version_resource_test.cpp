// Reads this program's own resources back, as Explorer and Windows would: the version
// information, the icon and the process manifest that the resource script compiles in.
#include "host/win/resource_ids.h"
#include "win_test.h"

using namespace velmora;

namespace {

// Returns either the whole block or an empty vector, so callers need to test only for empty.
std::vector<std::uint8_t> versionBlock()
{
    wchar_t path[MAX_PATH] = {};
    // A null module means the running executable, so the test reads the resources linked into
    // itself.
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data()))
        block.clear();
    return block;
}

// VerQueryValueW returns a pointer into the block, so the text is copied out and does not depend
// on the block's lifetime.
std::wstring text(std::vector<std::uint8_t> &block, const std::wstring &name)
{
    void *value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904b0\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0)
        return L"(missing)";
    // For strings the length counts characters including the terminator: "2.0.8+20008" gives 12,
    // and 11 are kept. A length of 0 was turned away above, as subtracting 1 would wrap.
    return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

void versionInformation()
{
    test::beginCase("version information");
    std::vector<std::uint8_t> block = versionBlock();
    CHECK(!block.empty());
    if (block.empty())
        return;
    void *value = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", &value, &length) &&
          length >= sizeof(VS_FIXEDFILEINFO));
    if (!value)
        return;
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    CHECK_EQ(fixed->dwSignature, DWORD(0xFEEF04BD));
    // 2.0.8.20008
    CHECK_EQ(fixed->dwFileVersionMS, DWORD((2u << 16) | 0u));
    // Each DWORD packs two 16-bit parts, so 8 and 20008 become 524288 + 20008 = 544296. No part
    // can exceed 65535.
    CHECK_EQ(fixed->dwFileVersionLS, DWORD((8u << 16) | 20008u));
    CHECK_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    CHECK_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));

    // The strings are stored apart from the numbers above and write the last part after a plus
    // sign, so a version change has to touch both.
    CHECK_EQ(text(block, L"FileVersion"), std::wstring(L"2.0.8+20008"));
    CHECK_EQ(text(block, L"ProductVersion"), std::wstring(L"2.0.8+20008"));
    CHECK_EQ(text(block, L"ProductName"), std::wstring(L"Velmora"));
    CHECK_EQ(text(block, L"FileDescription"), std::wstring(L"Velmora"));
    CHECK_EQ(text(block, L"InternalName"), std::wstring(L"vel_mora"));
    CHECK_EQ(text(block, L"OriginalFilename"), std::wstring(L"vel_mora.exe"));
}

void icon()
{
    test::beginCase("icon");
    // LoadImageW scales a picture when the exact size is absent, so a handle shows that the icon
    // loads, not which sizes it holds.
    const auto large = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                     MAKEINTRESOURCEW(VELMORA_ICON_RESOURCE),
                                                     IMAGE_ICON, 256, 256, 0));
    const auto small = static_cast<HICON>(LoadImageW(
        GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELMORA_ICON_RESOURCE), IMAGE_ICON, 16, 16, 0));
    CHECK(large != nullptr);
    CHECK(small != nullptr);
}

void manifest()
{
    test::beginCase("process manifest");
    HRSRC found = FindResourceW(nullptr, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    CHECK(found != nullptr);
    if (!found)
        return;
    const auto *data = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
    // Resource data has no terminator of its own, so the length must come from SizeofResource.
    const std::string xml(data, SizeofResource(nullptr, found));
    // These are plain substring searches, not XML parsing: single quotes around the value, or a
    // list such as "PerMonitorV2, PerMonitor" in the next check, would fail.
    CHECK(xml.find("level=\"asInvoker\"") != std::string::npos);
    CHECK(xml.find(">PerMonitorV2<") != std::string::npos);
    // Windows 10's compatibility identifier; without it the system lies about its version.
    CHECK(xml.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos);
}

} // namespace

int wmain()
{
    versionInformation();
    icon();
    manifest();
    return test::finish();
}
