// TakeLine: how the text fuzz targets cut their input into fields, a line each (up to LF, which
// is dropped), so that a corpus file reads as the names it passes followed by the text.
#pragma once

#include <string_view>

namespace velkaro::fuzz {

// The first line of input, which loses it and its LF; all of input when it holds no LF.
inline std::string_view TakeLine(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

}  // namespace velkaro::fuzz
