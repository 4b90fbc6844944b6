// A gateway pair run as real processes on loopback: host A and host B, each with its simulated
// OPC server (in an OPC registry directory of its own) and its gateway, whose configuration
// files and logs lie in a fresh temporary directory. The ports are free loopback ports picked per test; the channel lists stand in A's
// configuration file only, unless a test writes them into both. Every wait is bounded by kWait;
// the processes are killed when the fixture goes.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/gateway_process.h"
#include "tests/support/opcsim_server.h"
#include "tests/support/temp_dir.h"

namespace velkaro::test {

enum class Side { A, B };

// The items of the channel lists and of the Diagnostic section. Each channel runs both ways: a
// host reads the source item from its own server and the peer writes the value into its own
// destination item. Shared.Mode is both the source and the destination of its channel, so both
// hosts hold one value of it.
namespace items {
inline constexpr char kAsyncSource[] = "Local.Pump1.State";
inline constexpr char kAsyncDestination[] = "Remote.Pump1.State";
inline constexpr char kLoadedSource[] = "Local.Valve1.Setpoint";
inline constexpr char kLoadedDestination[] = "Remote.Valve1.Setpoint";
inline constexpr char kSharedLoaded[] = "Shared.Mode";
inline constexpr char kSyncSource[] = "Local.Counter1";
inline constexpr char kSyncDestination[] = "Remote.Counter1";
inline constexpr char kStatusFlags[] = "Gateway.Status";
inline constexpr char kHeartbeat[] = "Gateway.Heartbeat";
// Further Asynchronous channels a test may ask for (see AddBulkChannels), numbered from 0.
inline std::string BulkSource(size_t i) { return "Local.Bulk" + std::to_string(i); }
inline std::string BulkDestination(size_t i) { return "Remote.Bulk" + std::to_string(i); }
}  // namespace items

// StatusFlags bits as published in the first Diagnostic item.
namespace status_flags {
inline constexpr double kOwnLists = 0x01;
inline constexpr double kPeerLists = 0x02;
inline constexpr double kTcpConnected = 0x04;
inline constexpr double kOpcConnected = 0x08;
inline constexpr double kTcpReadError = 0x10;
}  // namespace status_flags

// What a host's configuration file holds besides its ports and, on host A, the channel lists.
struct HostOptions {
  std::string remoteHost = "127.0.0.1";  // RemoteHost: the only address whose connections it serves
  bool loadedList = true;                // the AsynchronousLoaded list, where the lists are written
  size_t diagnosticItems = 2;            // the first items of Gateway.Status, Gateway.Heartbeat
  int readTimeout = 0;                   // ReadTimeout in ms; 0 leaves the key out (2000)
};

class GatewayPairTest : public ::testing::Test {
 protected:
  static constexpr std::chrono::seconds kWait{20};

  // simulatorOptions: serve options of both simulators (velkaro-opcsim --help), beside their
  // defaults; knownItems, when not empty: the only items they know (one a line), every other one
  // refused, as a strict server does.
  explicit GatewayPairTest(const std::vector<std::string>& simulatorOptions = {}, const std::string& knownItems = "");
  // Starts both simulators and writes both configuration files.
  void SetUp() override;

  // (Re)writes one host's configuration file, with or without the channel lists.
  void WriteConfiguration(Side side, bool withChannelLists);
  // The directory of both configuration files and logs.
  const std::filesystem::path& Directory() const { return dir_.path(); }
  // Adds `count` Asynchronous channels items::BulkSource(i) = items::BulkDestination(i) to the
  // channel lists written from now on, beside the fixed ones.
  void AddBulkChannels(size_t count) { bulkChannels_ = count; }
  // The channel sections written from now on, as they stand in the file, in place of the fixed
  // ones (and the bulk channels).
  void UseChannelSections(std::string sections) { channelSections_ = std::move(sections); }
  // The port one host's gateway listens on.
  uint16_t Port(Side side) { return host(side).port; }
  // Makes one host's gateway send its requests to port instead of its peer's (RemotePort), for a
  // relay that stands between them; rewrites its configuration file.
  void SendRequestsTo(Side side, uint16_t port);
  // One host's options, written into its configuration file from the next WriteConfiguration on.
  HostOptions& Options(Side side) { return host(side).options; }
  // Starts one host's gateway; a gateway still running there is killed first.
  GatewayProcess& StartGateway(Side side);
  GatewayProcess& Gateway(Side side) { return *host(side).gateway; }
  OpcsimServer& Simulator(Side side) { return host(side).simulator; }
  // Sets an item's value on one host's simulator (a number is stored as r8).
  ::testing::AssertionResult SetItem(Side side, const std::string& item, double value);
  // An item's value on one host's simulator as a number; nullopt when the simulator is not there
  // or the item is empty or holds no number.
  std::optional<double> ItemNumber(Side side, const std::string& item);

  // Starts A, and B once A serves OPC (so A is the older one), then waits until both exchange.
  ::testing::AssertionResult StartPairExchanging();
  // A fresh Synchronous value has crossed both ways: both gateways send and take every kind, and
  // every Asynchronous change from now on is sent.
  ::testing::AssertionResult WaitUntilExchanging();
  ::testing::AssertionResult WaitForNumber(Side side, const std::string& item, double value,
                                           std::chrono::milliseconds wait = kWait);
  ::testing::AssertionResult WaitForLogLines(Side side, std::string_view text, size_t count = 1);
  // Sets the item on one host and waits until the other host holds the value in its item.
  ::testing::AssertionResult ExpectMirrored(Side from, const std::string& sourceItem, double value,
                                            const std::string& destinationItem, std::chrono::milliseconds wait = kWait);

  static Side Other(Side side) { return side == Side::A ? Side::B : Side::A; }
  static std::string Name(Side side) { return side == Side::A ? "A" : "B"; }

 private:
  struct Host {
    std::string configPath;
    uint16_t port;
    OpcsimServer simulator;
    std::optional<uint16_t> requestPort;  // RemotePort when it is not the peer's port
    bool withChannelLists = false;
    HostOptions options;
    std::unique_ptr<GatewayProcess> gateway;
  };
  Host& host(Side side) { return hosts_[side == Side::A ? 0 : 1]; }
  // The simulators' serve arguments: options, and for knownItems a file of the directory.
  std::vector<std::string> SimulatorArguments(std::vector<std::string> options, const std::string& knownItems) const;

  TempDir dir_;
  std::array<Host, 2> hosts_;
  int exchangeRound_ = 0;
  size_t bulkChannels_ = 0;
  std::optional<std::string> channelSections_;
};

}  // namespace velkaro::test
