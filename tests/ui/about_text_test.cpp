#include "ui/about_text.h"

#include <elf.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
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

// An ELF header whose single section header, the name table, claims far more bytes than the file
// holds: the version is empty, and nothing of that size is asked for.
TEST(AboutTextTest, ADamagedExecutableHasNoVersion) {
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  header.e_shoff = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 1;
  header.e_shstrndx = 0;
  Elf64_Shdr names{};
  names.sh_offset = 0;
  names.sh_size = uint64_t{1} << 60;
  test::TempDir dir;
  {
    std::ofstream out(dir.File("damaged"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&names), sizeof names);
  }
  EXPECT_EQ(ReadFileVersion(dir.File("damaged")), "");
  header.e_shoff = uint64_t{1} << 62;  // section headers beyond the end
  {
    std::ofstream out(dir.File("damaged"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
  }
  EXPECT_EQ(ReadFileVersion(dir.File("damaged")), "");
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
