// Fuzz target: a value written in place into INI text. The input is a section line, a key line,
// a value line, then the file's text; the write goes through IniFile into a file of its own, and
// inputs the writer refuses are skipped. Properties: the key then reads back the value without
// its surrounding blanks, and every other key of every section named in the text (and of the
// written section) reads as it did before.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/ini_file.h"
#include "base/ini_text.h"
#include "base/text_encoding.h"
#include "fuzz_check.h"
#include "fuzz_fields.h"

namespace velkaro {
namespace {

// The names of the text's section header lines: a probe list for the comparison, which may
// hold names that are no section (they read as empty before and after alike).
std::vector<std::string_view> HeaderNames(std::string_view text) {
  std::vector<std::string_view> names;
  while (!text.empty()) {
    const std::string_view line = ini::Trim(fuzz::TakeLine(text));
    const size_t close = line.rfind(']');
    if (line.starts_with('[') && close != std::string_view::npos && close > 0)
      names.push_back(ini::Trim(line.substr(1, close - 1)));
  }
  return names;
}

// The section's entries without those of key.
std::vector<std::string> EntriesBesides(std::string_view text, std::string_view section, std::string_view key) {
  std::vector<std::string> entries;
  for (std::string& entry : ini::SectionEntries(text, section)) {
    if (!SameText1251(std::string_view(entry).substr(0, entry.find('=')), key)) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace
}  // namespace velkaro

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro;
  using fuzz::FuzzCheck;
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("velkaro-fuzz-" + std::to_string(::getpid()) + ".INI");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = fuzz::TakeLine(input);
  const std::string_view key = fuzz::TakeLine(input);
  const std::string_view value = fuzz::TakeLine(input);
  const std::string_view before = input;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(before.data(), static_cast<std::streamsize>(before.size()));
  }
  const Status written = IniFile(path).WriteString(section, key, value);
  const std::string after = FileText(path);
  std::filesystem::remove(path);
  if (!written.ok()) return 0;

  FuzzCheck(ini::FindValue(after, section, key) == ini::Trim(value), "the written value reads back");
  std::vector<std::string_view> sections = HeaderNames(before);
  sections.push_back(section);
  for (const std::string_view name : sections) {
    if (SameText1251(name, section)) {
      FuzzCheck(EntriesBesides(before, name, key) == EntriesBesides(after, name, key),
                "the other keys of the written section are unchanged");
    } else {
      FuzzCheck(ini::SectionEntries(before, name) == ini::SectionEntries(after, name),
                "the keys of the other sections are unchanged");
    }
  }
  return 0;
}
