#include "ui/log_tail.h"

#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

#include "base/text_encoding.h"

namespace velkaro::ui {

namespace {

// How many of the bytes already given out are read again to tell an append from a rewrite. Each
// event line begins with its date and time, so a rewritten file that still holds these bytes at
// the same place holds the same lines there.
constexpr uint64_t kCheckBytes = 256;

std::optional<std::string> ReadRange(std::ifstream& in, uint64_t offset, uint64_t size) {
  std::string bytes(size, '\0');
  if (!in.seekg(static_cast<std::streamoff>(offset)) || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
    return std::nullopt;
  return bytes;
}

// The length of the whole lines at the start of bytes: through the last line feed.
size_t WholeLines(std::string_view bytes) {
  const size_t lastEnd = bytes.rfind('\n');
  return lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
}

// Whole Windows-1251 lines as UTF-8, each ended by "\n" alone.
std::string LinesText(std::string_view lines1251) {
  const std::string utf8 = Utf8From1251(lines1251);
  std::string text;
  text.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i)
    if (!(utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')) text.push_back(utf8[i]);
  return text;
}

}  // namespace

LogTail::LogTail(std::filesystem::path file) : file_(std::move(file)) {}

LogTail::Change LogTail::Read() {
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(file_, error);
  std::ifstream in(file_, std::ios::binary);
  if (error || !in) {
    if (started_ && !present_) return {false, false, ""};
    return Restart("", 0, false);
  }
  if (started_ && present_ && size >= taken_) {
    const uint64_t checkFrom = taken_ - lastBytes_.size();
    const std::optional<std::string> bytes = ReadRange(in, checkFrom, size - checkFrom);
    if (!bytes) return {false, true, ""};
    if (bytes->compare(0, lastBytes_.size(), lastBytes_) == 0) {
      const std::string_view fresh = std::string_view(*bytes).substr(lastBytes_.size());
      const size_t whole = WholeLines(fresh);
      if (whole == 0) return {false, true, ""};
      taken_ += whole;
      const std::string_view given = std::string_view(*bytes).substr(0, lastBytes_.size() + whole);
      lastBytes_ = std::string(given.substr(given.size() - std::min<size_t>(given.size(), kCheckBytes)));
      return {false, true, LinesText(fresh.substr(0, whole))};
    }
  }
  return ReadEnd(in, size);
}

LogTail::Change LogTail::ReadEnd(std::ifstream& in, uint64_t size) {
  const uint64_t start = size > kMaxShownBytes ? size - kMaxShownBytes : 0;
  std::optional<std::string> bytes = ReadRange(in, start, size - start);
  if (!bytes) return {false, present_, ""};
  if (start == 0) return Restart(std::move(*bytes), 0, true);
  // The first line begins before the part shown: it is left out.
  const size_t firstEnd = bytes->find('\n');
  const size_t cut = firstEnd == std::string::npos ? bytes->size() : firstEnd + 1;
  bytes->erase(0, cut);
  return Restart(std::move(*bytes), start + cut, true);
}

LogTail::Change LogTail::Restart(std::string bytes, uint64_t start, bool present) {
  started_ = true;
  present_ = present;
  const size_t whole = WholeLines(bytes);
  taken_ = start + whole;
  lastBytes_ = bytes.substr(whole - std::min<size_t>(whole, kCheckBytes), std::min<size_t>(whole, kCheckBytes));
  return {true, present, LinesText(std::string_view(bytes).substr(0, whole))};
}

}  // namespace velkaro::ui
