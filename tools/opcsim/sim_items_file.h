// The items file of a strict simulator: the item IDs it knows.
//
// UTF-8 text, one item ID a line, converted to Windows-1251; blank lines and lines starting with
// '#' are skipped, a trailing CR is dropped. Plain function; any thread may call it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkaro::opcsim {

// Appends the file's item IDs to itemIds. False when the file cannot be read.
bool ReadItemsFile(const std::filesystem::path& file, std::vector<std::string>& itemIds);

}  // namespace velkaro::opcsim
