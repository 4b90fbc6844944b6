#include "ui/about_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"
#include "ui/file_version.h"
#include "ui/version_note.h"

namespace velkaro::ui {
namespace {

TEST(AboutTextTest, TheBuiltProgramShowsItsVersion) {
  EXPECT_EQ(ReadFileVersion(VELKARO_PROGRAM), "1.7.0.0");
  EXPECT_EQ(AboutVersionLabel(VELKARO_PROGRAM), "Версия: 1.7.0.0");
}

TEST(AboutTextTest, AnExecutableWithoutVersionNoteShowsTheLabelAlone) {
  // This test program is an ELF executable into which no version note was built.
  EXPECT_EQ(ReadFileVersion("/proc/self/exe"), "");
  EXPECT_EQ(AboutVersionLabel("/proc/self/exe"), "Версия: ");
}

TEST(AboutTextTest, AFileThatIsNoExecutableOrIsMissingHasNoVersion) {
  test::TempDir dir;
  std::ofstream(dir.File("text.txt")) << "\x7F" "ELF but not really";
  EXPECT_EQ(ReadFileVersion(dir.File("text.txt")), "");
  EXPECT_EQ(ReadFileVersion(dir.File("missing")), "");
}

TEST(AboutTextTest, VersionNoteHasTheStandardNoteLayout) {
  constexpr auto note = MakeVersionNote("1.7.0.0");
  EXPECT_EQ(note.nameSize, 8u);
  EXPECT_EQ(note.descriptionSize, 8u);
  EXPECT_EQ(note.type, kVersionNoteType);
  EXPECT_EQ(sizeof note, 12u + 8u + 8u);
  EXPECT_STREQ(note.owner, "VELKARO");
  EXPECT_STREQ(note.version, "1.7.0.0");
}

TEST(AboutTextTest, FixedTexts) {
  EXPECT_EQ(kAboutCaption, "О программе VELKARO");
  EXPECT_EQ(kAboutDescription, "Трансляция данных OPC через TCP/IP");
  EXPECT_EQ(kAboutCloseButton, "Ok");
}

}  // namespace
}  // namespace velkaro::ui
