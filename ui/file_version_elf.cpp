/*
 * Reads an executable's version text by walking its ELF headers: the file header, then the section
 * header table, then the section-name table, then the first section named kVersionNoteSection,
 * whose notes are scanned for the version note's owner and type. Every read goes through ReadAt,
 * which checks offset and size against the file size first, so a short or damaged file gives the
 * empty text.
 */
#include "ui/file_version.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "ui/version_note.h"

namespace velkaro::ui {

namespace {

// Reads size bytes at offset; no value when the file is shorter. The bound is checked before
// anything is allocated, so that a damaged header cannot ask for more memory than the file holds.
std::optional<std::vector<char>> ReadAt(std::ifstream& file, uint64_t fileSize, uint64_t offset, uint64_t size) {
  // Comparing size with fileSize - offset, after offset is known to fit, keeps offset + size from
  // wrapping for huge header values.
  if (offset > fileSize || size > fileSize - offset) return std::nullopt;
  std::vector<char> bytes(size);
  if (!file.seekg(static_cast<std::streamoff>(offset)) || !file.read(bytes.data(), static_cast<std::streamsize>(size)))
    return std::nullopt;
  return bytes;
}

template <typename T>
T At(const std::vector<char>& bytes, size_t offset) {
  // memcpy instead of a cast, because bytes in a vector<char> have no alignment for T; callers
  // keep offset + sizeof(T) within bytes.
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// The version in the notes of one section, or the empty text.
std::string VersionInNotes(const std::vector<char>& notes) {
  constexpr size_t kHeader = 3 * sizeof(uint32_t);
  size_t offset = 0;
  // Each note is three 32-bit words (name size, description size, type), then the name and the
  // description, each taking NotePadded of its size.
  while (offset + kHeader <= notes.size()) {
    const auto nameSize = At<uint32_t>(notes, offset);
    const auto descriptionSize = At<uint32_t>(notes, offset + 4);
    const auto type = At<uint32_t>(notes, offset + 8);
    const size_t name = offset + kHeader;
    const size_t description = name + NotePadded(nameSize);
    // A note whose description would run past the section ends the scan and gives the empty text.
    if (description + descriptionSize > notes.size()) break;
    // nameSize counts the name's terminating zero, which is dropped before comparing; a size of
    // zero gives an empty owner.
    const std::string_view owner(notes.data() + name, nameSize == 0 ? 0 : nameSize - 1);
    if (owner == kVersionNoteOwner && type == kVersionNoteType) {
      const std::string_view text(notes.data() + description, descriptionSize);
      return std::string(text.substr(0, text.find('\0')));
    }
    offset = description + NotePadded(descriptionSize);
  }
  return "";
}

}  // namespace

std::string ReadFileVersion(const std::filesystem::path& path) {
  std::error_code error;
  const uint64_t fileSize = std::filesystem::file_size(path, error);
  if (error) return "";
  std::ifstream file(path, std::ios::binary);
  const auto headerBytes = ReadAt(file, fileSize, 0, sizeof(Elf64_Ehdr));
  if (!headerBytes) return "";
  const auto header = At<Elf64_Ehdr>(*headerBytes, 0);
  constexpr unsigned char kNativeData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  // Only 64-bit files of this machine's byte order pass, since the headers are read as native
  // Elf64 structs; the entry size must match Elf64_Shdr for indexing, and e_shstrndx must name an
  // existing section (e_shnum 0 fails here).
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != kNativeData || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shstrndx >= header.e_shnum)
    return "";

  const auto sectionBytes = ReadAt(file, fileSize, header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
  if (!sectionBytes) return "";
  const auto section = [&](size_t i) { return At<Elf64_Shdr>(*sectionBytes, i * sizeof(Elf64_Shdr)); };
  const Elf64_Shdr names = section(header.e_shstrndx);
  const auto nameBytes = ReadAt(file, fileSize, names.sh_offset, names.sh_size);
  if (!nameBytes) return "";

  for (size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr candidate = section(i);
    // sh_name is an offset into the name table: an out-of-range one skips the section, and strnlen
    // keeps a name without a terminating zero inside the table.
    if (candidate.sh_name >= nameBytes->size()) continue;
    const char* name = nameBytes->data() + candidate.sh_name;
    if (std::string_view(name, strnlen(name, nameBytes->size() - candidate.sh_name)) != kVersionNoteSection) continue;
    const auto notes = ReadAt(file, fileSize, candidate.sh_offset, candidate.sh_size);
    // The first section with that name decides; a later one of the same name is not looked at.
    return notes ? VersionInNotes(*notes) : "";
  }
  return "";
}

}  // namespace velkaro::ui
