// The file version carried inside the executable: an ELF note that the build writes into the
// program and ReadFileVersion (ui/file_version.h) reads back from the file.
//
// Layout, the standard ELF note form in the section ".note.velkaro.version": 32-bit name size
// (8), 32-bit description size (the version's length with its terminating zero), 32-bit type
// (1), the owner name "VELKARO" with its zero, then the version text with its zero, padded with
// zeros to a multiple of 4 bytes. All numbers in the byte order of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velkaro::ui {

inline constexpr std::string_view kVersionNoteSection = ".note.velkaro.version";
inline constexpr std::string_view kVersionNoteOwner = "VELKARO";
inline constexpr uint32_t kVersionNoteType = 1;

constexpr size_t NotePadded(size_t size) { return (size + 3) / 4 * 4; }

// The note for a version text of VersionSize bytes with its zero (a string literal's size).
template <size_t VersionSize>
struct VersionNote {
  uint32_t nameSize = kVersionNoteOwner.size() + 1;
  uint32_t descriptionSize = VersionSize;
  uint32_t type = kVersionNoteType;
  char owner[NotePadded(kVersionNoteOwner.size() + 1)]{};
  char version[NotePadded(VersionSize)]{};
};

template <size_t VersionSize>
constexpr VersionNote<VersionSize> MakeVersionNote(const char (&version)[VersionSize]) {
  VersionNote<VersionSize> note;
  for (size_t i = 0; i < kVersionNoteOwner.size(); ++i) note.owner[i] = kVersionNoteOwner[i];
  for (size_t i = 0; i < VersionSize; ++i) note.version[i] = version[i];
  return note;
}

}  // namespace velkaro::ui
