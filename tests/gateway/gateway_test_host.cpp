/*
 * Turns a HostSpec into the INI text a Gateway reads, builds channel sections for such a spec, and
 * wires one Gateway to the host's own loop, recording factory, recording notice and simulated
 * engine. The test then drives it by firing its timers on the shared ManualClock.
 */
#include "tests/gateway/gateway_test_host.h"

#include <gtest/gtest.h>

#include "tests/gateway/opc_client_fixture.h"

namespace velkaro::test {

std::string HostIniText(const HostSpec& setup) {
  std::string text = "[Options]\r\n";
  text += "ServerProgID=Test." + setup.name + "\r\n";
  text += "LogSize=4096\r\n";
  // Added unchanged inside Options, so each of its lines must bring its own CRLF.
  text += setup.extraOptions;
  text += "[TCP/IP]\r\n";
  text += "RemoteHost=127.0.0.1\r\n";
  text += "LocalPort=" + std::to_string(setup.localPort) + "\r\n";
  text += "RemotePort=" + std::to_string(setup.remotePort) + "\r\n";
  text += "SearchInterval=1\r\n";
  text += "ConnectTimeout=2000\r\n";
  text += "ReadTimeout=" + std::to_string(setup.readTimeout) + "\r\n";
  // Both are added unchanged after TCP/IP, so an empty channelSections adds no section at all.
  text += setup.channelSections;
  text += setup.diagnosticSection;
  return text;
}

std::string ChannelSections(size_t asynchronous, size_t loaded, size_t synchronous) {
  const auto section = [](const std::string& name, const std::string& tag, size_t count) {
    std::string text = "[" + name + "]\r\n";
    // For tag "A" the section opens with "[Asynchronous]", and each entry comes from Entries with
    // the prefixes "Local.A" and "Remote.A".
    for (const std::string& entry : Entries("Local." + tag, "Remote." + tag, count)) text += entry + "\r\n";
    return text;
  };
  return section("Asynchronous", "A", asynchronous) + section("AsynchronousLoaded", "L", loaded) +
         section("Synchronous", "S", synchronous);
}

GatewayHost::GatewayHost(ManualClock& clock, const TempDir& dir, const HostSpec& setup, bool writeConfig,
                         bool serveOpc)
    : engine(std::make_shared<opcsim::SimEngine>(clock, opcsim::ItemPolicy::AnyItem)),
      factory(registry, clock),
      clock_(clock),
      progId_("Test." + setup.name),
      configPath_(dir.File(setup.name + ".INI")) {
  // The file is written before the Gateway is built, because the constructor is handed its path.
  if (writeConfig) WriteWholeFile(configPath_, HostIniText(setup));
  // The factory was built on this registry, so the engine becomes reachable under progId_ through
  // it.
  if (serveOpc) registry.Register(progId_, engine);
  gateway_ = std::make_unique<Gateway>(clock, loop, factory, notice, configPath_);
}

// The gateway is destroyed before any other member.
GatewayHost::~GatewayHost() { gateway_.reset(); }

void GatewayHost::WriteConfig(const HostSpec& setup) { WriteWholeFile(configPath_, HostIniText(setup)); }

void GatewayHost::KillGateway() { gateway_.reset(); }

void GatewayHost::RecreateGateway() {
  // The old gateway is gone before the new one opens the same file on the same loop, so the two
  // never coexist.
  gateway_.reset();
  gateway_ = std::make_unique<Gateway>(clock_, loop, factory, notice, configPath_);
}

// The ProgID tells which host failed when several share one test.
void GatewayHost::FireExchange() { EXPECT_TRUE(loop.FireTimer(gateway_->ExchangeTimer())) << progId_; }

void GatewayHost::FireSupervision() { EXPECT_TRUE(loop.FireTimer(gateway_->SupervisionTimer())) << progId_; }

void GatewayHost::Set(const std::string& item, double value) {
  EXPECT_EQ(engine->Set(item, Variant::R8(value)), opc::S_OK) << item;
}

std::optional<double> GatewayHost::Value(const std::string& item) const {
  const std::optional<opcsim::SimItem> found = engine->Get(item);
  // An absent item, or one still holding VT_EMPTY, gives no value at all rather than a number.
  if (!found || found->value.type() == VT_EMPTY) return std::nullopt;
  return found->value.toDouble();
}

// Reads whichever gateway exists now, which after RecreateGateway is the new one.
size_t GatewayHost::Lines(const std::string& utf8Message) const { return CountLines(gateway_->Log(), utf8Message); }

}  // namespace velkaro::test
