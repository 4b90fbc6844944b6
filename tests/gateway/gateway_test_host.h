// One host of a test plant: a Gateway with its own hand-stepped event loop, its own in-process
// simulated OPC server under its own ProgID, its own configuration file in a temporary directory
// and the notices it gave. Several hosts may share one ManualClock; their loops do not move it
// (the test moves the clock and fires the timers), so two gateways see one and the same time.
//
// Threads: everything here runs on the test's thread, which is the main thread of every host.
// The peer links' server threads reach a host only through its gateway's frame builder.
// Lifetime: the clock and the directory must outlive the host; the gateway goes first, so its
// peer link is stopped while the loop, the engine and the factory still exist.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gateway/gateway.h"
#include "tests/gateway/recording_notice.h"
#include "tests/gateway/recording_server.h"
#include "tests/support/manual_clock.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/temp_dir.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/sim_server_registry.h"

namespace velkaro::test {

// What goes into a host's configuration file.
struct HostSpec {
  std::string name;             // the file is <name>.INI, the ProgID "Test.<name>"
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
  std::string extraOptions;     // further lines of section Options, "Key=Value\r\n" each
  std::string channelSections;  // the channel sections as they stand, or "" for none
  int readTimeout = 2000;       // ms, of section TCP/IP
  std::string diagnosticSection = "[Diagnostic]\r\nGateway.Status=0\r\nGateway.Heartbeat=0\r\n";
};

// The file text of setup: Options (with LogSize large enough to keep every line of a test),
// TCP/IP towards 127.0.0.1, the channel sections, and the Diagnostic section (two items unless
// the setup says otherwise).
std::string HostIniText(const HostSpec& setup);

// Channel sections of count entries each, "Local.<tag><i>=Remote.<tag><i>" with tag A, L and S
// for Asynchronous, AsynchronousLoaded and Synchronous.
std::string ChannelSections(size_t asynchronous, size_t loaded, size_t synchronous);

class GatewayHost {
 public:
  // Writes the configuration file unless writeConfig is false, registers the engine under the
  // host's ProgID unless serveOpc is false, and creates the gateway (not yet started).
  GatewayHost(ManualClock& clock, const TempDir& dir, const HostSpec& setup, bool writeConfig = true,
              bool serveOpc = true);
  ~GatewayHost();
  GatewayHost(const GatewayHost&) = delete;
  GatewayHost& operator=(const GatewayHost&) = delete;

  Gateway& gateway() { return *gateway_; }

  // Rewrites the configuration file, as an operator's edit would.
  void WriteConfig(const HostSpec& setup);
  // The gateway stops at once, as a killed process would: its peer link goes, its OPC server stays.
  void KillGateway();
  // A new gateway beside the same OPC server, on the same file (not yet started); the log lines
  // follow the earlier ones.
  void RecreateGateway();
  GatewayState& state() { return gateway_->State(); }

  // Fire the exchange and the supervision timer; each expects its timer to be running.
  void FireExchange();
  void FireSupervision();
  // Delivers the data-change notifications due at the clock's present moment.
  void DeliverChanges() { engine->Tick(clock_.SteadyNow()); }

  // The control side of the host's OPC server.
  void Set(const std::string& item, double value);
  // The item's value as a number; none while it holds nothing (never written).
  std::optional<double> Value(const std::string& item) const;

  // Lines of the host's log ending with utf8Message.
  size_t Lines(const std::string& utf8Message) const;
  bool Logged(const std::string& utf8Message) const { return Lines(utf8Message) > 0; }

  ManualEventLoop loop;
  std::shared_ptr<opcsim::SimEngine> engine;
  opcsim::SimServerRegistry registry;
  RecordingFactory factory;
  RecordingNotice notice;

 private:
  ManualClock& clock_;
  const std::string progId_;
  const std::string configPath_;
  std::unique_ptr<Gateway> gateway_;
};

}  // namespace velkaro::test
