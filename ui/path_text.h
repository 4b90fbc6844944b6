// A path as UTF-8 text, for the operator's messages: the same on both platforms (Windows' own
// narrow path text is in its ANSI code page).
#pragma once

#include <filesystem>
#include <string>

namespace velkaro::ui {

inline std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velkaro::ui
