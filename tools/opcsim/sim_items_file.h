// The items file of a simulator: the item IDs it knows, and the values some of them start with.
//
// UTF-8 text, one item a line: "ITEM" or "ITEM=VALUE", the item ID converted to Windows-1251; the
// value reads as the set command reads it without --type (a number is r8, anything else str), and
// such an item starts good with that value, as if set before the first client came. Blank lines
// and lines starting with '#' are skipped, a trailing CR is dropped. An item ID cannot hold '='.
// Plain function; any thread may call it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/variant.h"

namespace velkaro::opcsim {

struct ItemsFileEntry {
  std::string itemId;            // Windows-1251
  std::optional<Variant> value;  // none: the item starts as an item never written does
};

// Appends the file's items to entries. False when the file cannot be read.
[[nodiscard]] bool ReadItemsFile(const std::filesystem::path& file, std::vector<ItemsFileEntry>& entries);

}  // namespace velkaro::opcsim
