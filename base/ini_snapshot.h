// The configuration file's text as it was at one moment, for reads that belong together: all the
// settings read at start, or a channel list. One read of the file serves them all, where each
// read through IniFile opens and parses the whole file (a file holding channel lists of 300,000
// entries each is over 10 MB), and the reads see one content even if the file is replaced
// between them.
//
// The reads follow IniFile's (base/ini_file.h); the text of a missing or unreadable file is
// empty. Immutable once made: any number of threads may read one snapshot at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ini_damage.h"

namespace velkaro {

class IniSnapshot {
 public:
  explicit IniSnapshot(std::string text) : text_(std::move(text)) {}

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::optional<ini::Damage> FindDamage() const;

 private:
  std::string text_;
};

}  // namespace velkaro
