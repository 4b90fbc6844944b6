// The simulator process's main loop: accepts connections on the served socket, runs every peer
// (sim_peer.h), and ticks the engine often enough that a 100 ms update rate is kept (every
// kTickPeriod, whatever the traffic).
//
// Run returns when a peer asks to stop or when the stop descriptor (a signalfd for SIGTERM and
// SIGINT) becomes readable; the replies queued by then get one last chance to be written. The
// peers are closed when the host is destroyed, so the caller can first give up the served socket
// and a stopping control command sees its connection end only after that.
//
// Connections from processes of another user (other than root) are refused at once.
// Single-threaded: one thread makes the host and calls Run. The engine, the listening descriptor
// and the stop descriptor stay owned by the caller and must outlive the host.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/process/sim_peer.h"

namespace velkaro::opcsim::process {

class SimHost {
 public:
  static constexpr std::chrono::milliseconds kTickPeriod{10};

  SimHost(SimEngine& engine, const Clock& clock, int listenFd, int stopFd);

  void Run();

 private:
  void AcceptAll();

  SimEngine& engine_;
  const Clock& clock_;
  const int listenFd_;
  const int stopFd_;
  std::vector<std::unique_ptr<SimPeer>> peers_;
  bool stopping_ = false;
};

}  // namespace velkaro::opcsim::process
