#include "log/log_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace velkaro {

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kChunkBytes = 256 * 1024;

bool ReadAt(std::ifstream& in, uint64_t offset, char* data, uint64_t count) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(data, static_cast<std::streamsize>(count));
  return in.gcount() == static_cast<std::streamsize>(count);
}

// Where the kept tail begins: just past the first LF at from - 1 or later, so that the tail
// starts with a whole line at or after from; size when no line begins there. Requires from > 0.
std::optional<uint64_t> KeptTailOffset(std::ifstream& in, uint64_t from, uint64_t size, std::vector<char>& buffer) {
  for (uint64_t offset = from - 1; offset < size;) {
    const uint64_t count = std::min<uint64_t>(buffer.size(), size - offset);
    if (!ReadAt(in, offset, buffer.data(), count)) return std::nullopt;
    if (const void* lf = std::memchr(buffer.data(), '\n', count))
      return offset + static_cast<uint64_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
    offset += count;
  }
  return size;
}

bool CopyRange(std::ifstream& in, uint64_t from, uint64_t to, std::ofstream& out, std::vector<char>& buffer) {
  for (uint64_t offset = from; offset < to;) {
    const uint64_t count = std::min<uint64_t>(buffer.size(), to - offset);
    if (!ReadAt(in, offset, buffer.data(), count)) return false;
    if (!out.write(buffer.data(), static_cast<std::streamsize>(count))) return false;
    offset += count;
  }
  return true;
}

// Writes bytes [from, size) of the open file into a fresh file at trimPath.
bool WriteTail(std::ifstream& in, uint64_t size, uint64_t limit, const fs::path& trimPath) {
  std::vector<char> buffer(std::min<uint64_t>(kChunkBytes, limit + 1));
  const auto cut = KeptTailOffset(in, size - limit, size, buffer);
  if (!cut) return false;
  std::ofstream out(trimPath, std::ios::binary | std::ios::trunc);
  if (!out || !CopyRange(in, *cut, size, out, buffer)) return false;
  out.close();
  return !out.fail();
}

}  // namespace

bool OpenOrCreateLogFile(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) return fs::is_regular_file(status) && std::ifstream(path, std::ios::binary).is_open();
  return std::ofstream(path, std::ios::binary).is_open();
}

bool AppendToLogFile(const fs::path& path, std::string_view bytes) {
  // in | out opens an existing file without truncating it and never creates one.
  std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!out) return false;
  out.seekp(0, std::ios::end);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

bool TrimLogFile(const fs::path& path, int64_t limit) {
  const uint64_t keep = static_cast<uint64_t>(std::max<int64_t>(limit, 0));
  fs::path trimPath = path;
  trimPath += ".trim";
  std::error_code error;
  bool written = false;
  {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff end = in.tellg();
    if (end < 0) return false;
    const uint64_t size = static_cast<uint64_t>(end);
    if (size <= keep) return true;
    // A stale name (even a link planted there) is removed rather than written through.
    fs::remove(trimPath, error);
    written = WriteTail(in, size, keep, trimPath);
  }  // the log is closed before it is replaced: some platforms refuse to rename over an open file
  if (written) {
    const fs::perms permissions = fs::status(path, error).permissions();
    if (!error) fs::permissions(trimPath, permissions, error);
    fs::rename(trimPath, path, error);
    if (!error) return true;
  }
  fs::remove(trimPath, error);
  return false;
}

}  // namespace velkaro
