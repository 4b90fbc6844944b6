/*
 * Parses an items file line by line into entries, each holding a line's item ID and its optional
 * starting value, for ServeEngine to define and set.
 */
#include "tools/opcsim/sim_items_file.h"

#include <fstream>

#include "base/text_encoding.h"
#include "tools/opcsim/sim_value_text.h"

namespace velkaro::opcsim {

bool ReadItemsFile(const std::filesystem::path& file, std::vector<ItemsFileEntry>& entries) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    // Without '=' the substring runs to the end, so the whole line is the item ID.
    ItemsFileEntry entry{W1251(line.substr(0, equals)), std::nullopt};
    if (equals != std::string::npos) {
      std::string ignored;
      // Without a type ParseValue does not fail here: "A=3" gives r8 3, and "A=" gives an empty
      // str.
      entry.value = ParseValue(std::string_view(line).substr(equals + 1), std::nullopt, ignored);
    }
    entries.push_back(std::move(entry));
  }
  return !in.bad();
}

}  // namespace velkaro::opcsim
