// The place of one served ProgID in the OPC registry directory: its listening Unix socket.
//
// Claim makes the directory when it is missing (mode 0700), refuses a directory that belongs to
// another user or that other users may write to, takes an exclusive lock on "<socket>.lock" (held
// for the slot's life and released by the system when the process dies in any way), removes a
// socket left behind by a server that is gone, and listens on a fresh socket (mode 0600). A live
// server of the same ProgID holds the lock, so a second one is refused and the first is
// untouched. Destroying the slot removes its socket; the lock file stays, empty, so that two
// starting servers always lock the same file.
//
// Single-threaded: made and destroyed by the simulator's main thread.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace velkaro::opcsim::process {

class ServeSlot {
 public:
  enum class [[nodiscard]] Outcome{Claimed, AlreadyServed, Failed};

  struct [[nodiscard]] Result {
    Outcome outcome = Outcome::Failed;
    std::string message;  // why the slot could not be claimed (English)
    std::unique_ptr<ServeSlot> slot;
  };

  // socketPath is the ProgID's socket (opc::sim::ProgIdSocketPath); its parent is the directory.
  static Result Claim(const std::filesystem::path& socketPath);

  ~ServeSlot();
  ServeSlot(const ServeSlot&) = delete;
  ServeSlot& operator=(const ServeSlot&) = delete;

  // The listening socket, non-blocking; the slot owns it.
  int listenFd() const { return listenFd_; }

 private:
  ServeSlot(std::filesystem::path socketPath, int lockFd, int listenFd)
      : socketPath_(std::move(socketPath)), lockFd_(lockFd), listenFd_(listenFd) {}

  std::filesystem::path socketPath_;
  int lockFd_;
  int listenFd_;
};

}  // namespace velkaro::opcsim::process
