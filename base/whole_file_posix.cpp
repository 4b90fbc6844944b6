// Whole-file reads and replacements on POSIX file descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/whole_file.h"

namespace velkaro {

namespace {

namespace fs = std::filesystem;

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
  // Room for the whole file at once: a file of long channel lists is over 10 MB, and growing the
  // text step by step would copy it several times over.
  if (struct stat info {}; ::fstat(file.get(), &info) == 0 && info.st_size > 0)
    text.reserve(static_cast<size_t>(info.st_size));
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

std::error_code Errno(int error) { return {error, std::generic_category()}; }

}  // namespace

FileRead ReadWholeFile(const fs::path& path) {
  auto [text, error] = ReadWhole(path);
  return {std::move(text), Errno(error)};
}

std::error_code ReplaceWholeFile(const fs::path& target, std::string_view text) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) return Errno(ReplaceExisting(target, status, text));
  return Errno(errno == ENOENT ? CreateFile(target, text) : errno);
}

}  // namespace velkaro
