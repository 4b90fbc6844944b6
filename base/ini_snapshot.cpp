/*
 * Answers each read from the text held in the snapshot through the pure functions of ini_text and
 * ini_damage, without touching the file.
 */
#include "base/ini_snapshot.h"

#include "base/ini_text.h"

namespace velkaro {

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  return std::string(ini::FindValue(text_, section, key).value_or(defaultValue));
}

int32_t IniSnapshot::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  const auto value = ini::FindValue(text_, section, key);
  // A key present with an empty or non-integer value also gives the default, since ParseInteger
  // gives no value then.
  return value ? ini::ParseInteger(*value).value_or(defaultValue) : defaultValue;
}

std::vector<std::string> IniSnapshot::ReadSection(std::string_view section) const {
  return ini::SectionEntries(text_, section);
}

std::optional<ini::Damage> IniSnapshot::FindDamage() const { return ini::FindDamage(text_); }

}  // namespace velkaro
