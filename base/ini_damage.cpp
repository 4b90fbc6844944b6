/*
 * Scans a configuration text line by line and reports the first line that is too long, holds a
 * forbidden control byte or opens a section header it never closes.
 */
#include "base/ini_damage.h"

#include <cstdio>

#include "base/ini_text.h"

namespace velkaro::ini {

namespace {

bool IsForbiddenControl(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r';
}

std::string ByteText(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", byte);
  return text;
}

}  // namespace

std::optional<Damage> FindDamage(std::string_view text) {
  size_t lineNumber = 1;
  for (size_t start = 0; start < text.size(); ++lineNumber) {
    // find gives npos on a last line without LF; min turns that into the text's size, and start
    // then passes the end, which stops the loop.
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A CR before the LF belongs to the line end, so it does not count toward the limit.
    const size_t length = !line.empty() && line.back() == '\r' ? line.size() - 1 : line.size();
    if (length > kMaxLineLength)
      return Damage{lineNumber, "строка длиннее " + std::to_string(kMaxLineLength) + " байт"};
    for (const char c : line) {
      if (IsForbiddenControl(static_cast<unsigned char>(c)))
        return Damage{lineNumber, "недопустимый байт " + ByteText(static_cast<unsigned char>(c))};
    }
    const std::string_view content = Trim(line);
    if (!content.empty() && content.front() == '[' && content.find(']') == std::string_view::npos)
      return Damage{lineNumber, "заголовок секции без ']'"};
  }
  return std::nullopt;
}

}  // namespace velkaro::ini
