// The configuration file as the gateway reads and writes it: an INI file of Windows-1251 text
// with the Windows profile rules (see base/ini_text.h for the grammar and the matching rules).
//
// An IniFile holds only the path. Every read opens the file, reads it whole and closes it, so
// a read sees the file's content of that moment, and any number of threads may read at once
// (the peer link answers section requests on its connection threads while the main thread
// reads). Reads that belong together take one Snapshot (base/ini_snapshot.h) and read from it.
// A missing or unreadable file reads as an empty file: every key gives the caller's default and
// every section is empty.
//
// Reads have no length limits: values longer than 2047 characters and sections whose key names
// exceed 16,384 bytes are read in full (a channel section of 200,000 entries is one read).
//
// Writes run on the main thread only (one writer at a time). A write reads the file, changes
// one value (ini::WithValue: every other line and comment kept byte for byte, CR LF or LF line
// ends as the file has them) and replaces the file at once through a new file renamed over it,
// so that a reader never sees a half-written file; the file's permission bits are kept, and a
// symbolic link is followed to the file it names. A missing file is created. A write that fails
// leaves the file unchanged and returns a failure whose text names the file (UTF-8, the system's
// reason included) and whose code is the system's reason when the file could not be read,
// resolved or replaced (none when the write itself was refused), so that an operator's message
// can say it in the operator's words.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ini_damage.h"
#include "base/ini_snapshot.h"
#include "base/status.h"

namespace velkaro {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }

  // The file's text as it is now.
  IniSnapshot Snapshot() const;

  // The value of key in section; defaultValue when the key is missing, "" when it stands with
  // nothing after "=".
  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;

  // The value of key converted by ini::ParseInteger; defaultValue when the key is missing, its
  // value empty or not an integer.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;

  // The section's entries in file order, each "key=value" (see ini::SectionEntries).
  std::vector<std::string> ReadSection(std::string_view section) const;

  // Writes value under key in section; blanks around value are not stored (a reader drops
  // them). Refused, with the file untouched, when section is empty, has blanks around it or
  // holds ']' or a line break, when key is empty, has blanks around it, begins with ';' or '['
  // or holds '=' or a line break, or when value holds a line break: such a write could not be
  // read back as written.
  // The first damaged line of the file as it is now (see base/ini_damage.h); none for a sound,
  // missing or unreadable file.
  std::optional<ini::Damage> FindDamage() const;

  Status WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  Status WriteInteger(std::string_view section, std::string_view key, int32_t value) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velkaro
