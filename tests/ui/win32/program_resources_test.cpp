// What the built velkaro.exe carries: the version resource that Explorer shows and the About box
// reads, the manifest, the pictures of the interface, and the GUI subsystem.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "base/text_encoding.h"
#include "ui/file_version.h"
#include "ui/win32/picture_resources.h"

namespace velkaro::ui::win32 {
namespace {

// The path is resolved once against the working directory, so the loader, the version calls and
// the file read all open the same file.
const std::filesystem::path kProgram = std::filesystem::absolute(VELKARO_PROGRAM);

// The program is mapped only as data and image resources, so none of its code runs. Each test maps
// it afresh and unmaps it in the destructor.
class ProgramResourcesTest : public testing::Test {
 protected:
  // The test fails here, naming the path, if the program could not be mapped. No test body ever
  // runs with a null module.
  void SetUp() override { ASSERT_NE(module, nullptr) << kProgram; }
  ~ProgramResourcesTest() override {
    if (module != nullptr) FreeLibrary(module);
  }

  // The bytes of a resource of the program; empty when it has none.
  std::string_view Resource(LPCWSTR type, int id) const {
    // The view points into the mapped module and stays valid until the fixture's FreeLibrary.
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr) return {};
    return {static_cast<const char*>(LockResource(LoadResource(module, found))), SizeofResource(module, found)};
  }

  const HMODULE module = LoadLibraryExW(kProgram.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
};

TEST_F(ProgramResourcesTest, VersionResourceCarriesTheProgramsStringsUnderRussianIn1251) {
  DWORD ignored = 0;
  // GetFileVersionInfoSizeW returns 0 when the program has no version resource. The vector is then
  // empty and the next assertion fails.
  std::vector<unsigned char> info(GetFileVersionInfoSizeW(kProgram.c_str(), &ignored));
  ASSERT_FALSE(info.empty());
  ASSERT_TRUE(GetFileVersionInfoW(kProgram.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length));
  // Translation is a list of pairs of WORDs, language then code page. Four bytes means exactly one
  // pair.
  ASSERT_EQ(length, 4u) << "one translation";
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0419);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1251);
  const auto text = [&](const wchar_t* name) {
    // The block name is the pair in hex: language 0x0419, and code page 1251 = 0x04E3, giving
    // 041904E3.
    const std::wstring query = std::wstring(L"\\StringFileInfo\\041904E3\\") + name;
    if (!VerQueryValueW(info.data(), query.c_str(), &value, &length)) return std::string("(none)");
    return Utf8FromWide(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(text(L"FileVersion"), "1.7.0.0");
  EXPECT_EQ(text(L"FileDescription"), "Модуль трансляции OPC-TCP/IP");
  EXPECT_EQ(text(L"ProductName"), "VELKARO");
  EXPECT_EQ(text(L"OriginalFilename"), "VELKARO.EXE");
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  // The major version sits in the high word and the minor in the low word: 1.7 gives 0x00010007.
  // The build and revision numbers, 0.0, make the LS word 0.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010007u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(ReadFileVersion(kProgram), "1.7.0.0");
}

TEST_F(ProgramResourcesTest, ManifestAsksForCommonControls6EachMonitorsDpiAndNoElevation) {
  // An empty view, when the program has no manifest, fails each search below.
  const std::string_view manifest = Resource(MAKEINTRESOURCEW(24), 1);  // RT_MANIFEST, the program's
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string_view::npos);
  EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"),
            std::string_view::npos);
  // This is the older dpiAware element, for systems that do not read dpiAwareness.
  EXPECT_NE(manifest.find("true/pm</dpiAware>"), std::string_view::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string_view::npos);
}

// An icon group: its header and one entry per image (the layout of a .ico file's directory, with
// the image's resource number in place of its offset).
#pragma pack(push, 2)
struct IconGroupEntry {
  // With pack(2), an entry takes 14 bytes: four BYTEs, two WORDs, a DWORD and a WORD. That size
  // matches the entries in the group, which the size check relies on.
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST_F(ProgramResourcesTest, TheFourTrayPicturesAreIconsOf16And32PixelsAndTheAboutPictureA32BitBitmap) {
  for (int id = VELKARO_TRAY_PICTURE_0; id <= VELKARO_TRAY_PICTURE_3; ++id) {
    const std::string_view group = Resource(MAKEINTRESOURCEW(14), id);  // RT_GROUP_ICON
    // The six-byte header holds three WORDs: reserved, type and the image count at offset 4.
    ASSERT_GE(group.size(), 6u) << id;
    WORD count = 0;
    std::memcpy(&count, group.data() + 4, 2);
    // Two images, for example, make 6 + 2 × 14 = 34 bytes, with nothing after the last entry.
    ASSERT_EQ(group.size(), 6 + count * sizeof(IconGroupEntry)) << id;
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
      IconGroupEntry entry;
      std::memcpy(&entry, group.data() + 6 + i * sizeof entry, sizeof entry);
      EXPECT_EQ(entry.bitCount, 32) << id;
      sizes.push_back(entry.width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32})) << id;
    for (const int size : {16, 32}) {
      // LoadImageW picks the group's image for the requested size. Without LR_SHARED, each icon
      // must be destroyed here.
      const HANDLE icon = LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0);
      EXPECT_NE(icon, nullptr) << id << " at " << size;
      if (icon != nullptr) DestroyIcon(static_cast<HICON>(icon));
    }
  }
  // LR_CREATEDIBSECTION keeps the bitmap's own 32 bits per pixel instead of converting it to the
  // display's format.
  const HANDLE about = LoadImageW(module, MAKEINTRESOURCEW(VELKARO_ABOUT_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
  ASSERT_NE(about, nullptr);
  BITMAP bitmap{};
  GetObjectW(about, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, 80);
  EXPECT_EQ(bitmap.bmHeight, 100);
  EXPECT_EQ(bitmap.bmBitsPixel, 32);
  DeleteObject(about);
}

// A GUI program: Windows opens no console window for it.
TEST_F(ProgramResourcesTest, IsAProgramOfTheGuiSubsystem) {
  std::ifstream file(kProgram, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  file.read(reinterpret_cast<char*>(&dos), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  // The subsystem stands at the same place in the optional headers of 32- and 64-bit programs.
  file.seekg(dos.e_lfanew + 4 + sizeof(IMAGE_FILE_HEADER) + offsetof(IMAGE_OPTIONAL_HEADER64, Subsystem));
  WORD subsystem = 0;
  file.read(reinterpret_cast<char*>(&subsystem), sizeof subsystem);
  EXPECT_EQ(subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace velkaro::ui::win32
