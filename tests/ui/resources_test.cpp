// Vesmark.exe's resources as Windows reads them back: version information,
// manifest and icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "exe_path.h"
#include "generated/version.h"
#include "platform/byteorder.h"

namespace {

// Examines the built executable as a file, without running it. The version test copies the version
// block into a string and follows pointers into it, while the ExeResources tests load the file as
// data and search or index the raw resource bytes. Expected version numbers come from the
// generated header.
TEST(VesmarkExe, VersionInformation) {
  std::wstring exe = VesmarkExePath();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &handle);
  ASSERT_GT(size, 0u);
  // VerQueryValueW returns pointers into this buffer, so it must stay alive and unresized while
  // they are read.
  std::string data(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
  // The project's version in four parts, the last one 0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(VESMARK_VERSION_MINOR, VESMARK_VERSION_MAJOR));
  // MAKELONG takes the low word first: version 1.2.3 gives 0x00010002 above and 0x00030000 here.
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, VESMARK_VERSION_PATCH));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
  ASSERT_EQ(len, 4u);  // one table
  // In hex the two words are 0409 and 04E4 (1252), which together name the string table looked up
  // below.
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  auto value = [&](const wchar_t* name) {
    wchar_t* text = nullptr;
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
    // A missing string comes back as a visible marker, so the comparison fails with it and no null
    // pointer is read.
    if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&text), &len)) return std::wstring(L"<none>");
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"FileDescription"), L"Bitmap to Quorvix PCB File Conversion Utility");
  // The empty wide literal widens the macro's narrow one; the manifest test joins the same macro
  // to narrow text.
  EXPECT_EQ(value(L"FileVersion"), L"" VESMARK_FILE_VERSION);
  EXPECT_EQ(value(L"ProductVersion"), L"" VESMARK_PRODUCT_VERSION);
  EXPECT_EQ(value(L"CompanyName"), L"Vesmark developers");
  EXPECT_EQ(value(L"LegalCopyright"), L"Copyright \u00A9 2026 Vesmark developers");
}

class ExeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module = LoadLibraryExW(VesmarkExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp fails, and module is then null.
    if (module) FreeLibrary(module);
  }
  // Returns a copy of the resource, or an empty string when it is absent, so callers check the
  // size before using offsets.
  std::string Bytes(const wchar_t* name, const wchar_t* type) {
    HRSRC r = FindResourceW(module, name, type);
    if (!r) return {};
    return std::string(static_cast<const char*>(LockResource(LoadResource(module, r))), SizeofResource(module, r));
  }
  HMODULE module = nullptr;
};

TEST_F(ExeResources, ManifestAsksForCommonControls6AsInvokerAndNoDpiAwareness) {
  std::string m = Bytes(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  EXPECT_NE(m.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
  EXPECT_EQ(m.find("dpiAware"), std::string::npos);
  EXPECT_EQ(m.find("dpiAwareness"), std::string::npos);
  EXPECT_NE(m.find("name=\"Vesmark\" version=\"" VESMARK_FILE_VERSION "\""), std::string::npos);
}

TEST_F(ExeResources, IconHasA32And16PixelImageOf16Colours) {
  std::string group = Bytes(L"MAINICON", RT_GROUP_ICON);
  // A 6-byte header and two 14-byte entries, 34 bytes, keep the offsets below in range.
  ASSERT_GE(group.size(), 6u + 2 * 14);
  auto u16 = [&](size_t o) { return platform::Le16(reinterpret_cast<const uint8_t*>(group.data()) + o); };
  ASSERT_EQ(u16(4), 2u);  // two images
  for (int i = 0; i < 2; ++i) {
    // The entries start at 6 and 20, so their bit depths are read at 12 and 26.
    size_t e = 6 + 14 * static_cast<size_t>(i);
    unsigned size = static_cast<uint8_t>(group[e]);
    EXPECT_EQ(size, i == 0 ? 32u : 16u);
    EXPECT_EQ(static_cast<uint8_t>(group[e + 1]), size);
    EXPECT_EQ(static_cast<uint8_t>(group[e + 2]), 16);  // colours
    EXPECT_EQ(u16(e + 6), 4u);                          // bits per pixel
  }
}

}  // namespace
