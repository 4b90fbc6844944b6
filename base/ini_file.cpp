/*
 * Carries out IniFile's reads by taking a snapshot of the whole file for each call, and its writes
 * by checking the names, resolving a symbolic link, reading the current text, applying
 * ini::WithValue and replacing the file whole. Failures carry a text naming the configured path
 * and, when the system reported one, its error code.
 */
#include "base/ini_file.h"

#include <optional>
#include <system_error>
#include <utility>

#include "base/ini_text.h"
#include "base/text_encoding.h"
#include "base/whole_file.h"

namespace velkaro {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t\v\f";

std::string ErrorText(const fs::path& path, std::string_view reason) {
  return "Unable to write to " + Utf8FromPath(path) + ": " + std::string(reason);
}

Status SystemFailure(const fs::path& path, std::error_code error) {
  return Status::Failure(ErrorText(path, ErrorMessageUtf8(error)), error);
}

// Gives the reason a write would not read back as written, or none when section, key and value can
// all be stored.
std::optional<std::string> Refusal(std::string_view section, std::string_view key, std::string_view value) {
  // A reader drops the blanks around a name, so a name with blanks around it (or all blanks)
  // would be looked up under another name than the one it was written as.
  const auto unreadable = [](std::string_view s) {
    return s.empty() || kBlanks.find(s.front()) != std::string_view::npos ||
           kBlanks.find(s.back()) != std::string_view::npos || s.find_first_of("\r\n") != std::string_view::npos;
  };
  if (unreadable(section) || section.find(']') != std::string_view::npos)
    return "the section name \"" + std::string(section) + "\" cannot be stored";
  // unreadable is tested first and rejects an empty key, so key.front() always has a character.
  if (unreadable(key) || key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[')
    return "the key \"" + std::string(key) + "\" cannot be stored";
  const auto breaksLine = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  if (breaksLine(value)) return std::string("a value cannot hold a line break");
  return std::nullopt;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

IniSnapshot IniFile::Snapshot() const { return IniSnapshot(ReadWholeFile(path_).text); }

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  return Snapshot().ReadString(section, key, defaultValue);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  return Snapshot().ReadInteger(section, key, defaultValue);
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const { return Snapshot().ReadSection(section); }

std::optional<ini::Damage> IniFile::FindDamage() const { return Snapshot().FindDamage(); }

Status IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const {
  if (const auto refusal = Refusal(section, key, value)) return Status::Failure(ErrorText(path_, *refusal));
  fs::path target = path_;
  // A link is written at its target, so the link itself stays in place; when the status cannot be
  // read, the path is used as it stands.
  if (std::error_code ec; fs::is_symlink(fs::symlink_status(path_, ec))) {
    target = fs::canonical(path_, ec);
    if (ec) return SystemFailure(path_, ec);
  }
  // A folder in the file's place: said as such on every platform (Windows reports it as access
  // denied, which would send the operator looking at the file's rights).
  if (std::error_code ec; fs::is_directory(target, ec))
    return SystemFailure(path_, std::make_error_code(std::errc::is_a_directory));
  // The text is read from the resolved target, so the edit keeps every other line of the file as
  // it is now.
  const FileRead read = ReadWholeFile(target);
  if (read.error) return SystemFailure(path_, read.error);
  const std::error_code error = ReplaceWholeFile(target, ini::WithValue(read.text, section, key, value));
  return error ? SystemFailure(path_, error) : Status::Ok();
}

Status IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) const {
  // Decimal text, which ParseInteger reads back as the same value.
  return WriteString(section, key, std::to_string(value));
}

}  // namespace velkaro
