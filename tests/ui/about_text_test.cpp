/*
 * Checks the About box's version text for the built program and for files with no readable
 * version, and checks the key under which a version resource's translation is looked up.
 */
#include "ui/about_text.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"
#include "ui/file_version.h"

namespace velkaro::ui {
namespace {

// The built program, by its path from the folder the test runs in.
const std::filesystem::path kProgram = std::filesystem::absolute(VELKARO_PROGRAM);

TEST(AboutTextTest, TheBuiltProgramShowsItsVersion) {
  // Expects exactly the version built into the program, so this line must change with each new
  // version.
  EXPECT_EQ(ReadFileVersion(kProgram), "1.7.0.0");
  EXPECT_EQ(AboutVersionLabel(kProgram), "Версия: 1.7.0.0");
}

TEST(AboutTextTest, AFileThatIsNoExecutableOrIsMissingHasNoVersion) {
  test::TempDir dir;
  // A file that starts like an executable but is not one gives an empty version, and so does a
  // path that does not exist; the label then keeps its prefix with nothing after it.
  std::ofstream(dir.File("text.txt")) << "\x7F" "ELF but not really";
  EXPECT_EQ(ReadFileVersion(dir.File("text.txt")), "");
  EXPECT_EQ(ReadFileVersion(dir.File("missing")), "");
  EXPECT_EQ(AboutVersionLabel(dir.File("missing")), "Версия: ");
}

TEST(AboutTextTest, ATranslationsKeyIsItsLanguageThenItsCodePageInHexadecimal) {
  // The key is four upper-case hex digits of the language, then four of the code page,
  // zero-padded: 1251 is 0x4E3, which gives 04E3.
  EXPECT_EQ(TranslationKey(0x0419, 1251), "041904E3");
  EXPECT_EQ(TranslationKey(0x0409, 1252), "040904E4");
  EXPECT_EQ(TranslationKey(0xFFFF, 0), "FFFF0000");
}

}  // namespace
}  // namespace velkaro::ui
