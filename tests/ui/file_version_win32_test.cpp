// Windows: the FileVersion string of the version resource, under the first translation only.
#include <gtest/gtest.h>

#include <windows.h>

#include "ui/about_text.h"
#include "ui/file_version.h"

namespace velkaro::ui {
namespace {

std::filesystem::path BesideThisTest(const wchar_t* name) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).parent_path() / name;
}

TEST(FileVersionWin32Test, OnlyTheFirstTranslationsTableIsRead) {
  EXPECT_EQ(ReadFileVersion(BesideThisTest(L"version_sample_english_first.exe")), "2.5.0.1");
  EXPECT_EQ(ReadFileVersion(BesideThisTest(L"version_sample_other_table.exe")), "");
}

TEST(FileVersionWin32Test, AProgramWithoutVersionResourceShowsTheLabelAlone) {
  // This test program carries no version resource.
  EXPECT_EQ(ReadFileVersion(BesideThisTest(L"ui_model_test.exe")), "");
  EXPECT_EQ(AboutVersionLabel(BesideThisTest(L"ui_model_test.exe")), "Версия: ");
}

}  // namespace
}  // namespace velkaro::ui
