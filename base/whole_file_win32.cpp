// Whole-file reads and replacements on Windows file handles. An existing file is replaced by a
// rename over it (MoveFileExW), which readers see at once or not at all; a read-only file is
// refused.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "base/whole_file.h"

namespace velkaro {

namespace {

namespace fs = std::filesystem;

std::error_code LastError() { return {static_cast<int>(GetLastError()), std::system_category()}; }

// A file that another handle holds open cannot be replaced, nor opened while it is being
// replaced: the reader and the writer each wait for the other this often, this long at most.
constexpr int kBusyRetries = 100;
constexpr DWORD kBusyPauseMs = 5;

bool Busy(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED; }

// Closes a handle on every path out of a scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  FileHandle& operator=(FileHandle&& other) noexcept {
    Close();
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    return *this;
  }
  ~FileHandle() { Close(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (valid()) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_;
};

std::error_code WriteAll(HANDLE file, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, text.data(), chunk, &written, nullptr)) return LastError();
    text.remove_prefix(written);
  }
  return {};
}

// Writes text into a new file at path, flushed to the disk; the file must not exist yet.
std::error_code WriteNew(const fs::path& path, std::string_view text) {
  FileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  if (std::error_code error = WriteAll(file.get(), text)) return error;
  if (!FlushFileBuffers(file.get())) return LastError();
  return {};
}

}  // namespace

FileRead ReadWholeFile(const fs::path& path) {
  const auto open = [&] {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  FileHandle file(open());
  for (int retry = 0; !file.valid() && Busy(GetLastError()) && retry < kBusyRetries; ++retry) {
    Sleep(kBusyPauseMs);
    file = FileHandle(open());
  }
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return {std::string(), {static_cast<int>(error), std::system_category()}};
  }
  FileRead read;
  // Room for the whole file at once: a file of long channel lists is over 10 MB, and growing the
  // text step by step would copy it several times over.
  if (LARGE_INTEGER size{}; GetFileSizeEx(file.get(), &size) && size.QuadPart > 0)
    read.text.reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return {std::string(), LastError()};
    if (got == 0) return read;
    read.text.append(buffer, got);
  }
}

std::error_code ReplaceWholeFile(const fs::path& target, std::string_view text) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return WriteNew(target, text);
    return {static_cast<int>(error), std::system_category()};
  }
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::permission_denied);
  const fs::path temporary = target.parent_path() / (L"." + target.filename().wstring() + L".new");
  DeleteFileW(temporary.c_str());  // the leftover of a write that was cut off
  std::error_code error = WriteNew(temporary, text);
  const auto moveOver = [&] {
    return MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  };
  if (!error) {
    bool moved = moveOver();
    for (int retry = 0; !moved && Busy(GetLastError()) && retry < kBusyRetries; ++retry) {
      Sleep(kBusyPauseMs);
      moved = moveOver();
    }
    if (!moved) error = LastError();
  }
  if (error) DeleteFileW(temporary.c_str());
  return error;
}

}  // namespace velkaro
