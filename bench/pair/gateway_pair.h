// A gateway pair on this machine, as the demo runs it: two simulated OPC servers (hosts A and B)
// and two gateways on loopback ports that were free when the pair started, in a run directory of
// their own (configuration files, event logs, the OPC registry directory, the programs' output).
//
// Start launches simulator A, simulator B (every source item holding 0, good, from the start),
// gateway A (which holds the channel lists), then
// gateway B, and returns once a change of the last Asynchronous source item on simulator A has
// been written into simulator B, that is once values flow through the whole channel list; it
// gives up after the time it is given.
// Stop (also run by the destructor) stops the gateways with SIGTERM, then the simulators; a
// process that does not end within a few seconds is killed. The run directory is removed
// afterwards unless it is to be kept. One thread uses the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "base/status.h"
#include "bench/pair/pair_layout.h"
#include "bench/pair/spawned_process.h"

namespace velkaro::bench {

struct PairPrograms {
  std::filesystem::path gateway;  // velkaro
  std::filesystem::path opcsim;   // velkaro-opcsim
};

enum class Host { A, B };

// A TCP port on which nothing listened at the moment of the call (bound to port 0, released).
uint16_t FreePort();

class GatewayPair {
 public:
  GatewayPair(PairPrograms programs, PairLayout layout, bool keepFiles);
  ~GatewayPair();
  GatewayPair(const GatewayPair&) = delete;
  GatewayPair& operator=(const GatewayPair&) = delete;

  // Fails, saying why, when a program did not start or values did not flow in time.
  Status Start(std::chrono::seconds limit);
  void Stop();

  const PairLayout& Layout() const { return layout_; }
  const std::filesystem::path& RunDirectory() const { return run_; }
  std::filesystem::path SimSocket(Host host) const;
  pid_t GatewayPid(Host host) const;
  pid_t SimPid(Host host) const;

 private:
  struct HostProcesses {
    std::unique_ptr<SpawnedProcess> sim;
    std::unique_ptr<SpawnedProcess> gateway;
  };

  Status StartSim(Host host, std::chrono::steady_clock::time_point deadline);
  Status StartGateway(Host host);
  Status AwaitFlow(std::chrono::steady_clock::time_point deadline);
  const HostProcesses& Of(Host host) const { return host == Host::A ? a_ : b_; }
  HostProcesses& Of(Host host) { return host == Host::A ? a_ : b_; }

  const PairPrograms programs_;
  const PairLayout layout_;
  const bool keepFiles_;
  std::filesystem::path run_;
  HostProcesses a_;
  HostProcesses b_;
};

}  // namespace velkaro::bench
