#include "base/ini_text.h"

#include <algorithm>
#include <unordered_map>

#include "base/text_encoding.h"

namespace velkaro::ini {

// The blanks a reader drops around names and values.
constexpr std::string_view kBlanks = " \t\v\f";

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

namespace {

enum class LineKind { Blank, Comment, Section, Key, Other };

// One line of the text. Offsets index the whole text, so that an edit can splice it.
struct Line {
  size_t begin = 0;
  size_t end = 0;  // after the line end; equals the text's size on a last line without one
  LineKind kind = LineKind::Blank;
  std::string_view name;    // section name or key
  size_t valueBegin = 0;    // key lines: where the trimmed value starts
  std::string_view value;   // key lines: the trimmed value
};

Line Classify(std::string_view text, size_t begin, size_t end) {
  Line line;
  line.begin = begin;
  line.end = end;
  std::string_view content = text.substr(begin, end - begin);
  if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
  if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
  const size_t first = content.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return line;
  if (content[first] == ';') {
    line.kind = LineKind::Comment;
    return line;
  }
  const size_t close = content.rfind(']');
  if (content[first] == '[' && close != std::string_view::npos && close > first) {
    line.kind = LineKind::Section;
    line.name = Trim(content.substr(first + 1, close - first - 1));
    return line;
  }
  const size_t equals = content.find('=');
  if (equals == std::string_view::npos) {
    line.kind = LineKind::Other;
    return line;
  }
  line.kind = LineKind::Key;
  line.name = Trim(content.substr(0, equals));
  const std::string_view after = content.substr(equals + 1);
  const size_t valueStart = after.find_first_not_of(kBlanks);
  line.valueBegin = begin + equals + 1 + (valueStart == std::string_view::npos ? 0 : valueStart);
  line.value = Trim(after);
  return line;
}

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(Line& line) {
    if (position_ >= text_.size()) return false;
    const size_t newline = text_.find('\n', position_);
    const size_t end = newline == std::string_view::npos ? text_.size() : newline + 1;
    line = Classify(text_, position_, end);
    position_ = end;
    return true;
  }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

bool IsKey(const Line& line) { return line.kind == LineKind::Key && !line.name.empty(); }

// Calls visit(line) for each line of the first section named section, up to the next header,
// until visit returns false. Gives the section's header line, or nothing when it is missing.
template <typename Visit>
std::optional<Line> VisitSection(std::string_view text, std::string_view section, Visit visit) {
  LineReader reader(text);
  Line line;
  std::optional<Line> header;
  while (reader.Next(line)) {
    if (line.kind == LineKind::Section) {
      if (header) break;
      if (SameText1251(line.name, section)) header = line;
    } else if (header && !visit(line)) {
      break;
    }
  }
  return header;
}

std::string_view LineEnd(std::string_view text) {
  const size_t newline = text.find('\n');
  return newline != std::string_view::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

std::string Splice(std::string_view text, size_t at, size_t length, std::string_view insert) {
  std::string result;
  result.reserve(text.size() - length + insert.size());
  result.append(text.substr(0, at)).append(insert).append(text.substr(at + length));
  return result;
}

// What ends the text's last line before a line is added after it: nothing when it ends with LF,
// LF after a lone CR (which already ends the line, so that the pair is one line end and the CR
// never joins the line's value), else a whole line end.
std::string_view LastLineCompletion(std::string_view text, std::string_view lineEnd) {
  if (text.empty() || text.back() == '\n') return {};
  return text.back() == '\r' ? "\n" : lineEnd;
}

}  // namespace

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  std::optional<std::string_view> value;
  VisitSection(text, section, [&](const Line& line) {
    if (IsKey(line) && SameText1251(line.name, key)) value = line.value;
    return !value;
  });
  return value;
}

std::vector<std::string> SectionEntries(std::string_view text, std::string_view section) {
  struct KeyLine {
    std::string_view name;
    std::string_view value;
  };
  std::vector<KeyLine> keyLines;
  VisitSection(text, section, [&](const Line& line) {
    if (IsKey(line)) keyLines.push_back({line.name, line.value});
    return true;
  });
  // Counted first, so that neither the map nor the list grows step by step through a section
  // of hundreds of thousands of entries.
  std::unordered_map<std::string_view, std::string_view, FoldedHash1251, SameText1251Equal> firstValues;
  firstValues.reserve(keyLines.size());
  std::vector<std::string> entries;
  entries.reserve(keyLines.size());
  for (const KeyLine& line : keyLines) {
    const std::string_view value = firstValues.try_emplace(line.name, line.value).first->second;
    std::string entry;
    entry.reserve(line.name.size() + 1 + value.size());
    entries.push_back(entry.append(line.name).append(1, '=').append(value));
  }
  return entries;
}

std::string WithValue(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::string_view lineEnd = LineEnd(text);
  std::optional<Line> keyLine;
  size_t insertAt = 0;
  const std::optional<Line> header = VisitSection(text, section, [&](const Line& line) {
    if (IsKey(line) && SameText1251(line.name, key)) {
      keyLine = line;
      return false;
    }
    if (line.kind != LineKind::Blank && line.kind != LineKind::Comment) insertAt = line.end;
    return true;
  });

  // Blanks around the value would not be read back: it is stored without them.
  value = Trim(value);
  if (keyLine) return Splice(text, keyLine->valueBegin, keyLine->value.size(), value);

  std::string newLine;
  if (header) {
    insertAt = std::max(insertAt, header->end);
    if (insertAt == text.size()) newLine.append(LastLineCompletion(text, lineEnd));
    newLine.append(key).append(1, '=').append(value).append(lineEnd);
    return Splice(text, insertAt, 0, newLine);
  }

  std::string result(text);
  if (!result.empty()) {
    result.append(LastLineCompletion(text, lineEnd));
    const size_t lastBegin = result.rfind('\n', result.size() - 2);
    const size_t begin = lastBegin == std::string::npos || result.size() < 2 ? 0 : lastBegin + 1;
    if (Classify(result, begin, result.size()).kind != LineKind::Blank) result.append(lineEnd);
  }
  result.append(1, '[').append(section).append(1, ']').append(lineEnd);
  result.append(key).append(1, '=').append(value).append(lineEnd);
  return result;
}

std::optional<int32_t> ParseInteger(std::string_view text) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.starts_with('$')) {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  uint64_t magnitude = 0;
  for (const char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  // Unsigned arithmetic wraps modulo 2^32, which gives the two's complement of hex values too.
  const uint32_t bits = negative ? 0u - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(bits);
}

}  // namespace velkaro::ini
