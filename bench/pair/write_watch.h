// A thread that sees every write a client makes into one simulator, as it happens.
//
// The watch is registered with the simulator before the constructor returns, so every write
// made after construction is seen (Watching() tells whether that worked). onWrite runs on the
// watch's own thread for each client write whose item ID starts with itemPrefix, with the moment
// the event was read; it must not block. The thread ends when the object goes or the connection
// to the simulator breaks (Broken() then holds); the destructor joins it within a tenth of a
// second.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "opc/sim/sim_protocol.h"

namespace velkaro::bench {

class WriteWatch {
 public:
  using OnWrite = std::function<void(const opc::sim::WatchEvent& event, std::chrono::steady_clock::time_point seen)>;

  WriteWatch(const std::filesystem::path& simSocket, std::string itemPrefix, OnWrite onWrite);
  ~WriteWatch();
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  bool Watching() const { return watching_; }
  bool Broken() const { return broken_; }

 private:
  bool watching_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> broken_{false};
  std::thread thread_;
};

}  // namespace velkaro::bench
