#include "tools/opcsim/sim_items_file.h"

#include <fstream>

#include "base/text_encoding.h"

namespace velkaro::opcsim {

bool ReadItemsFile(const std::filesystem::path& file, std::vector<std::string>& itemIds) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    itemIds.push_back(W1251(line));
  }
  return !in.bad();
}

}  // namespace velkaro::opcsim
