#include "base/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "base/ini_text.h"

namespace velkaro {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t\v\f";

std::string ErrorText(const fs::path& path, std::string_view reason) {
  return "Unable to write to " + path.string() + ": " + std::string(reason);
}

std::string SystemErrorText(const fs::path& path, int error) {
  return ErrorText(path, std::error_code(error, std::generic_category()).message());
}

// Closes a descriptor on every path out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a failing close (delayed write error) is seen. Gives 0 or an errno.
  int Close() {
    const int rc = ::close(std::exchange(fd_, -1));
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The whole file, or the errno of the failure. A missing file reads as empty.
std::pair<std::string, int> ReadWhole(const fs::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return {std::string(), errno == ENOENT ? 0 : errno};
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    if (n == 0) return {std::move(text), 0};
    if (n > 0) {
      text.append(buffer, static_cast<size_t>(n));
    } else if (errno != EINTR) {
      return {std::string(), errno};
    }
  }
}

// 0 or the errno of the failure.
int WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A new file needs no atomic replacement: a reader sees it missing, empty or whole.
int CreateFile(const fs::path& target, std::string_view text) {
  FileDescriptor file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.valid()) return errno;
  if (const int error = WriteAll(file.get(), text)) return error;
  return file.Close();
}

// Replaces an existing file through a sibling renamed over it, keeping mode and owner.
int ReplaceExisting(const fs::path& target, const struct stat& status, std::string_view text) {
  {
    // The new file would be accepted even where the old one is read-only; refuse as the old
    // one does, so that a read-only configuration stays unchanged.
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (!probe.valid()) return errno;
  }
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor file(::mkstemp(temporary.data()));
  if (!file.valid()) return errno;
  int error = ::fchmod(file.get(), status.st_mode & 07777) == 0 ? 0 : errno;
  if (::fchown(file.get(), status.st_uid, status.st_gid) != 0) {
    // Another owner cannot be kept without privileges; the file stays the writer's own.
  }
  if (!error) error = WriteAll(file.get(), text);
  if (!error && ::fsync(file.get()) != 0) error = errno;
  if (const int closeError = file.Close(); !error) error = closeError;
  if (!error && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error) ::unlink(temporary.c_str());
  return error;
}

std::optional<std::string> Refusal(std::string_view section, std::string_view key, std::string_view value) {
  // A reader drops the blanks around a name, so a name with blanks around it (or all blanks)
  // would be looked up under another name than the one it was written as.
  const auto unreadable = [](std::string_view s) {
    return s.empty() || kBlanks.find(s.front()) != std::string_view::npos ||
           kBlanks.find(s.back()) != std::string_view::npos || s.find_first_of("\r\n") != std::string_view::npos;
  };
  if (unreadable(section) || section.find(']') != std::string_view::npos)
    return "the section name \"" + std::string(section) + "\" cannot be stored";
  if (unreadable(key) || key.find('=') != std::string_view::npos || key.front() == ';' || key.front() == '[')
    return "the key \"" + std::string(key) + "\" cannot be stored";
  const auto breaksLine = [](std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; };
  if (breaksLine(value)) return std::string("a value cannot hold a line break");
  return std::nullopt;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
  const std::string text = ReadWhole(path_).first;
  return std::string(ini::FindValue(text, section, key).value_or(defaultValue));
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  const std::string text = ReadWhole(path_).first;
  const auto value = ini::FindValue(text, section, key);
  return value ? ini::ParseInteger(*value).value_or(defaultValue) : defaultValue;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  return ini::SectionEntries(ReadWhole(path_).first, section);
}

std::optional<ini::Damage> IniFile::FindDamage() const { return ini::FindDamage(ReadWhole(path_).first); }

IniWriteResult IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const {
  if (const auto refusal = Refusal(section, key, value)) return {ErrorText(path_, *refusal)};
  fs::path target = path_;
  if (std::error_code ec; fs::is_symlink(fs::symlink_status(path_, ec))) {
    target = fs::canonical(path_, ec);
    if (ec) return {ErrorText(path_, ec.message())};
  }
  const auto [text, readError] = ReadWhole(target);
  if (readError) return {SystemErrorText(path_, readError)};
  const std::string updated = ini::WithValue(text, section, key, value);
  struct stat status {};
  const int error = ::stat(target.c_str(), &status) == 0 ? ReplaceExisting(target, status, updated)
                    : errno == ENOENT                    ? CreateFile(target, updated)
                                                         : errno;
  return {error ? SystemErrorText(path_, error) : std::string()};
}

IniWriteResult IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) const {
  return WriteString(section, key, std::to_string(value));
}

}  // namespace velkaro
