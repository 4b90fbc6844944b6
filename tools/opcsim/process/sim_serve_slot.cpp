/*
 * Claims a ProgID's socket in a fixed order: it checks the directory, locks "<socket>.lock",
 * removes any stale socket, and then binds and listens. The lock decides which process owns the
 * ProgID, so the unlink only runs while the lock is held. Each failure closes what was opened so
 * far and leaves the outcome Failed, except a busy lock, which gives AlreadyServed.
 */
#include "tools/opcsim/process/sim_serve_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/status.h"

namespace velkaro::opcsim::process {

namespace {

std::string SystemError(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// An existing directory must be this user's and closed to other users' writes, since whoever can
// write there could put a socket of their own in the simulator's place.
Status UsableDirectory(const std::filesystem::path& directory) {
  // EEXIST is accepted so that an existing directory is checked below; a new one gets mode 0700,
  // minus whatever the umask removes.
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::Failure(SystemError("cannot create the registry directory", directory));
  struct stat info {};
  // lstat rather than stat, so a symlink in the directory's place fails S_ISDIR instead of being
  // followed.
  if (::lstat(directory.c_str(), &info) != 0)
    return Status::Failure(SystemError("cannot examine the registry directory", directory));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return Status::Failure("the registry directory " + directory.string() +
                           " is not a directory of this user closed to other users' writes");
  }
  return Status::Ok();
}

int Listen(const std::filesystem::path& socketPath, std::string& message) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = socketPath.native();
  // The check uses >= so that the terminating NUL, copied by the memcpy below, still fits in
  // sun_path.
  if (text.size() >= sizeof(address.sun_path)) {
    message = "socket path too long: " + text;
    return -1;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    message = SystemError("cannot create a socket for", socketPath);
    return -1;
  }
  // bind creates the socket file; with umask 0177 its mode is 0777 & ~0177 = 0600. The previous
  // umask is restored whether or not bind succeeded.
  const mode_t previous = ::umask(0177);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::umask(previous);
  if (!bound || ::listen(fd, SOMAXCONN) != 0) {
    message = SystemError("cannot listen on", socketPath);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

ServeSlot::Result ServeSlot::Claim(const std::filesystem::path& socketPath) {
  Result result;
  if (const Status usable = UsableDirectory(socketPath.parent_path()); !usable.ok()) {
    result.message = usable.message();
    return result;
  }

  const std::filesystem::path lockPath = socketPath.string() + ".lock";
  // O_NOFOLLOW refuses a symlink planted at the lock path; O_CREAT makes the file on first use,
  // and it stays afterwards.
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) {
    result.message = SystemError("cannot open the lock file", lockPath);
    return result;
  }
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    // Only a lock held elsewhere (EWOULDBLOCK, because of LOCK_NB) counts as AlreadyServed; any
    // other flock error is a plain failure.
    const bool held = errno == EWOULDBLOCK;
    result.message = held ? "a live server already serves this ProgID at " + socketPath.string()
                          : SystemError("cannot lock", lockPath);
    result.outcome = held ? Outcome::AlreadyServed : Outcome::Failed;
    ::close(lockFd);
    return result;
  }
  // With the lock held, a socket still there was left by a server that is gone.
  if (::unlink(socketPath.c_str()) != 0 && errno != ENOENT) {
    result.message = SystemError("cannot remove the stale socket", socketPath);
    ::close(lockFd);
    return result;
  }
  const int listenFd = Listen(socketPath, result.message);
  if (listenFd < 0) {
    ::close(lockFd);
    return result;
  }
  result.outcome = Outcome::Claimed;
  result.slot.reset(new ServeSlot(socketPath, lockFd, listenFd));
  return result;
}

// The socket is unlinked before the lock descriptor is closed, so a new server can only win the
// lock once the old socket is gone.
ServeSlot::~ServeSlot() {
  ::close(listenFd_);
  ::unlink(socketPath_.c_str());
  ::close(lockFd_);  // releases the lock only after the socket is gone
}

}  // namespace velkaro::opcsim::process
