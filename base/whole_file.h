// A file read whole and replaced whole, as the platform allows: the INI file's storage.
//
// ReplaceWholeFile replaces an existing file at once through a new sibling file moved over it, so
// that a reader sees the old content or the new, never a mix; on Linux the file keeps its
// permissions (and its owner where the writer may keep it). A file the writer may not change is
// refused, though its folder would let a new file take its place. A missing file is created.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace velkaro {

struct [[nodiscard]] FileRead {
  std::string text;         // empty for a missing file
  std::error_code error;    // any failure but a missing file
};

FileRead ReadWholeFile(const std::filesystem::path& path);
[[nodiscard]] std::error_code ReplaceWholeFile(const std::filesystem::path& target, std::string_view text);

}  // namespace velkaro
