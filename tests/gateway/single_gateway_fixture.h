// The test bench of one gateway: a GatewayHost whose peer is a ScriptedPeer on loopback, both on
// free ports, with one hand-moved clock. The test makes the frames the gateway receives and
// fetches the frames it builds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/gateway/gateway_test_host.h"
#include "tests/gateway/scripted_peer.h"
#include "tests/support/manual_clock.h"
#include "tests/support/temp_dir.h"

namespace velkaro::test {

class SingleGatewayTest : public ::testing::Test {
 protected:
  // Writes the gateway's file (its channel sections, further Options lines, its Diagnostic
  // section) and the peer's
  // file (the channel sections the peer serves), and creates both ends.
  void Configure(const std::string& ownSections, const std::string& peerSections,
                 const std::string& extraOptions = {}, const std::string& diagnosticSection = HostSpec{}.diagnosticSection);
  // The peer listens, then the gateway starts and finds it at once; fails the test unless the
  // gateway is connected to its OPC server and to the peer.
  void StartConnected();
  // Moves the clock by one exchange interval, delivers the data changes due and fires the exchange timer.
  void Exchange();
  // One exchange with a peer that is older than the gateway: the slave step ends the alignment.
  void EndTheAlignmentAsTheSlave();
  // The gateway's uptime at the clock's present moment.
  double OwnUptimeNow() const { return Uptime(host->state(), clock.SteadyNow()); }

  TempDir dir;
  ManualClock clock;
  HostSpec hostSpec;  // what Configure wrote into the gateway's file
  std::unique_ptr<GatewayHost> host;
  std::unique_ptr<ScriptedPeer> peer;
};

}  // namespace velkaro::test
