// Fuzz target: the reads of INI text. The input is a section name line, a key line, then the text.
// Properties: every entry SectionEntries gives is "key=value" with the value FindValue gives for
// that key, and an integer ParseInteger takes from a value reads back from its decimal form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/ini_text.h"
#include "fuzz_check.h"
#include "fuzz_fields.h"

namespace {

void CheckInteger(std::string_view text) {
  using velkaro::fuzz::FuzzCheck;
  const std::optional<int32_t> number = velkaro::ini::ParseInteger(text);
  if (number) FuzzCheck(velkaro::ini::ParseInteger(std::to_string(*number)) == number, "an integer reads back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro;
  using fuzz::FuzzCheck;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = fuzz::TakeLine(input);
  const std::string_view key = fuzz::TakeLine(input);
  const std::string_view text = input;

  if (const std::optional<std::string_view> value = ini::FindValue(text, section, key)) CheckInteger(*value);
  CheckInteger(key);
  for (const std::string& entry : ini::SectionEntries(text, section)) {
    const size_t equals = entry.find('=');
    FuzzCheck(equals != std::string::npos && equals > 0, "an entry is key=value with a key");
    const std::string_view entryKey = std::string_view(entry).substr(0, equals);
    FuzzCheck(ini::FindValue(text, section, entryKey) == std::string_view(entry).substr(equals + 1),
              "an entry carries the value its key reads");
  }
  return 0;
}
