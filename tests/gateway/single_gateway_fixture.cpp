/*
 * Configure builds the bench and must run first; StartConnected then brings both ends up, and each
 * Exchange moves the clock and fires one exchange.
 */
#include "tests/gateway/single_gateway_fixture.h"

#include "tests/support/raw_tcp.h"
#include "tests/support/value_frames.h"

namespace velkaro::test {

using namespace std::chrono_literals;

void SingleGatewayTest::Configure(const std::string& ownSections, const std::string& peerSections,
                                  const std::string& extraOptions, const std::string& diagnosticSection) {
  const uint16_t gatewayPort = FreePort();
  // The two ports must differ because each end's remote port is the other's local port; a
  // collision draws again.
  uint16_t peerPort = FreePort();
  while (peerPort == gatewayPort) peerPort = FreePort();
  hostSpec = HostSpec{"Gateway", gatewayPort, peerPort, extraOptions, ownSections};
  hostSpec.diagnosticSection = diagnosticSection;
  host = std::make_unique<GatewayHost>(clock, dir, hostSpec);
  const HostSpec peerSpec{"Peer", peerPort, gatewayPort, "", peerSections};
  WriteWholeFile(dir.File("Peer.INI"), HostIniText(peerSpec));
  peer = std::make_unique<ScriptedPeer>(dir.File("Peer.INI"));
}

void SingleGatewayTest::StartConnected() {
  peer->Start();
  host->gateway().Start();
  ASSERT_TRUE(Has(host->state().StatusFlags, StatusFlag::OpcConnected));
  ASSERT_EQ(host->gateway().Link().Mode(), LinkMode::Connected);
  ASSERT_TRUE(Has(host->state().StatusFlags, StatusFlag::TcpConnected));
}

void SingleGatewayTest::Exchange() {
  clock.Advance(100ms);
  host->DeliverChanges();
  host->FireExchange();
}

void SingleGatewayTest::EndTheAlignmentAsTheSlave() {
  // The peer's uptime is set 60000 above the gateway's, making the peer the older side; after one
  // exchange the gateway must no longer await first values.
  peer->Answer(MakeFrame(OwnUptimeNow() + 60000));
  Exchange();
  ASSERT_FALSE(host->state().AwaitFirstValues);
}

}  // namespace velkaro::test
