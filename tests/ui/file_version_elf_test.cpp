// Linux: the version note inside ELF executables.
#include <elf.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>

#include "tests/support/temp_dir.h"
#include "ui/about_text.h"
#include "ui/file_version.h"
#include "ui/version_note.h"

namespace velkaro::ui {
namespace {

TEST(FileVersionElfTest, AnExecutableWithoutVersionNoteShowsTheLabelAlone) {
  // This test program is an ELF executable into which no version note was built.
  EXPECT_EQ(ReadFileVersion("/proc/self/exe"), "");
  EXPECT_EQ(AboutVersionLabel("/proc/self/exe"), "Версия: ");
}

// An ELF header whose single section header, the name table, claims far more bytes than the file
// holds: the version is empty, and nothing of that size is asked for.
TEST(FileVersionElfTest, ADamagedExecutableHasNoVersion) {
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

TEST(FileVersionElfTest, VersionNoteHasTheStandardNoteLayout) {
  constexpr auto note = MakeVersionNote("1.7.0.0");
  EXPECT_EQ(note.nameSize, 8u);
  EXPECT_EQ(note.descriptionSize, 8u);
  EXPECT_EQ(note.type, kVersionNoteType);
  EXPECT_EQ(sizeof note, 12u + 8u + 8u);
  EXPECT_STREQ(note.owner, "VELKARO");
  EXPECT_STREQ(note.version, "1.7.0.0");
}

}  // namespace
}  // namespace velkaro::ui
