/*
 * Moves the calling thread into a new mount namespace, makes every mount there private and mounts
 * a size-limited tmpfs over the directory, storing in why_ the first step that failed. The
 * destructor undoes only the steps that succeeded. Fill appends to a filler file until the tmpfs
 * reports ENOSPC, and Free removes that file.
 */
#include "tests/e2e/small_disk.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velkaro::test {

namespace {

constexpr char kFiller[] = "filler";

std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

SmallDisk::SmallDisk(std::filesystem::path directory, size_t bytes) : directory_(std::move(directory)) {
  // Kept open so that the destructor can setns the thread back into this namespace.
  original_ = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) {
    why_ = SystemError("cannot open this thread's mount namespace");
    return;
  }
  if (::unshare(CLONE_NEWNS) != 0) {
    why_ = SystemError("cannot make a mount namespace (needs root)");
    return;
  }
  unshared_ = true;
  // Without MS_PRIVATE, a mount made under a shared parent would propagate into the original
  // namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    why_ = SystemError("cannot keep the namespace's mounts to itself");
    return;
  }
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_ = SystemError("cannot mount a tmpfs over " + directory_.string());
    return;
  }
  mounted_ = true;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts lazily, so a file still open in the tmpfs does not make the unmount fail.
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  if (original_ >= 0) {
    if (unshared_) ::setns(original_, CLONE_NEWNS);
    ::close(original_);
  }
}

bool SmallDisk::Fill() {
  const int fd = ::open((directory_ / kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::vector<char> block(4096, 'f');
  size_t chunk = block.size();
  // Whole blocks first, then single bytes for what a block no longer fits.
  while (true) {
    const ssize_t written = ::write(fd, block.data(), chunk);
    if (written > 0) continue;
    // A short write counts as progress. The first ENOSPC drops to one-byte writes, and an ENOSPC
    // at one byte means full. Any other error gives false.
    if (errno != ENOSPC) break;
    if (chunk == 1) {
      ::close(fd);
      return true;
    }
    chunk = 1;
  }
  ::close(fd);
  return false;
}

void SmallDisk::Free() { std::filesystem::remove(directory_ / kFiller); }

}  // namespace velkaro::test
