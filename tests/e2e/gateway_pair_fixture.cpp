/*
 * Runs a gateway pair end to end. The constructor picks two distinct free ports and builds both
 * simulators, SetUp writes each host's INI file, and StartGateway launches a gateway process on
 * that file. Values move through the simulators' control commands: SetItem writes a number on one
 * side, ItemNumber parses the `get` reply, and WaitForNumber polls the peer until it matches.
 * ExpectMirrored joins these into one crossing. Changes to options, ports or channel lists reach
 * the file only when WriteConfiguration runs again.
 */
#include "tests/e2e/gateway_pair_fixture.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <limits>
#include <sstream>

#include "tests/support/raw_tcp.h"
#include "tests/support/wait_until.h"

namespace velkaro::test {

namespace {

std::string NumberText(double value) {
  std::ostringstream text;
  // max_digits10 lets the text round-trip to the same double, so a value read back from the peer
  // compares equal with ==.
  text << std::setprecision(std::numeric_limits<double>::max_digits10) << value;
  return text.str();
}

// `get` prints "ITEM = VALUE (TYPE, quality 0xQQ)"; the value is what stands between.
std::optional<double> NumberFromGetLine(const std::string& item, const std::string& line) {
  // Example: for item "Local.Counter1" and the line "Local.Counter1 = 1001 (r8, quality 0xQQ)",
  // the slice between the prefix and the last " (" is "1001".
  const std::string prefix = item + " = ";
  const size_t typeStart = line.rfind(" (");
  // Rejects a line for another item, a line with no type suffix, and a suffix that starts inside
  // the prefix.
  if (line.rfind(prefix, 0) != 0 || typeStart == std::string::npos || typeStart < prefix.size()) return std::nullopt;
  const char* first = line.data() + prefix.size();
  const char* last = line.data() + typeStart;
  double number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  // The whole slice must parse. An empty slice or trailing text such as "1001x" gives nullopt, not
  // a partial number.
  if (error != std::errc() || end != last || first == last) return std::nullopt;
  return number;
}

uint16_t FreePortOtherThan(uint16_t taken) {
  // Repeats until FreePort returns a port other than A's, so the two gateways never get the same
  // LocalPort.
  uint16_t port = FreePort();
  while (port == taken) port = FreePort();
  return port;
}

}  // namespace

GatewayPairTest::GatewayPairTest(const std::vector<std::string>& simulatorOptions, const std::string& knownItems)
    : hosts_{Host{dir_.File("host-a.INI"), FreePort(),
                  OpcsimServer(VELKARO_OPCSIM_PROGRAM, "Velkaro.E2E.HostA", SimulatorArguments(simulatorOptions, knownItems)),
                  std::nullopt, false, {}, nullptr},
             Host{dir_.File("host-b.INI"), 0,
                  OpcsimServer(VELKARO_OPCSIM_PROGRAM, "Velkaro.E2E.HostB", SimulatorArguments(simulatorOptions, knownItems)),
                  std::nullopt, false, {}, nullptr}} {
  hosts_[1].port = FreePortOtherThan(hosts_[0].port);
}

std::vector<std::string> GatewayPairTest::SimulatorArguments(std::vector<std::string> options,
                                                              const std::string& knownItems) const {
  // Both simulators call this with the same text, so the second call rewrites known-items.txt with
  // the same content.
  if (knownItems.empty()) return options;
  const std::string path = dir_.File("known-items.txt");
  WriteWholeFile(path, knownItems);
  // options is a copy, so the caller's vector stays unchanged.
  options.insert(options.end(), {"--items", path, "--strict"});
  return options;
}

void GatewayPairTest::SetUp() {
  ASSERT_FALSE(dir_.path().empty());
  for (Side side : {Side::A, Side::B}) {
    ASSERT_TRUE(Simulator(side).started()) << "simulator of host " << Name(side) << " does not serve";
    // Only host A is written with the channel lists; B starts without them.
    WriteConfiguration(side, side == Side::A);
  }
}

void GatewayPairTest::SendRequestsTo(Side side, uint16_t port) {
  host(side).requestPort = port;
  WriteConfiguration(side, host(side).withChannelLists);
}

// The flag is stored so that SendRequestsTo can rewrite the file without changing whether it holds
// the lists.
void GatewayPairTest::WriteConfiguration(Side side, bool withChannelLists) {
  host(side).withChannelLists = withChannelLists;
  const HostOptions& options = host(side).options;
  std::ostringstream ini;
  ini << "[Options]\n"
      << "ServerProgID=" << Simulator(side).progId() << "\n"
      << "TimeInterval=100\nOPCPacketSize=10\nAddSendPercent=1\nNoQuery=0\nLogSize=64\n\n"
      << "[TCP/IP]\n"
      << "RemoteHost=" << options.remoteHost << "\n"
      << "LocalPort=" << host(side).port << "\n"
      << "RemotePort=" << host(side).requestPort.value_or(host(Other(side)).port) << "\n"
      << "SearchInterval=1\n";
  if (options.readTimeout > 0) ini << "ReadTimeout=" << options.readTimeout << "\n";
  ini << "\n";
  // Sections given through UseChannelSections replace the fixed lists and the bulk channels
  // entirely.
  if (withChannelLists && channelSections_) {
    ini << *channelSections_;
  } else if (withChannelLists) {
    ini << "[Asynchronous]\n"
        << items::kAsyncSource << "=" << items::kAsyncDestination << "\n";
    for (size_t i = 0; i < bulkChannels_; ++i) ini << items::BulkSource(i) << "=" << items::BulkDestination(i) << "\n";
    ini << "\n";
    if (options.loadedList) {
      ini << "[AsynchronousLoaded]\n"
          << items::kLoadedSource << "=" << items::kLoadedDestination << "\n"
          << items::kSharedLoaded << "=" << items::kSharedLoaded << "\n\n";
    }
    ini << "[Synchronous]\n"
        << items::kSyncSource << "=" << items::kSyncDestination << "\n\n";
  }
  ini << "[Diagnostic]\n";
  const char* const diagnostic[] = {items::kStatusFlags, items::kHeartbeat};
  // The count is clamped to the two known items. For example, diagnosticItems 1 writes only
  // Gateway.Status, and 0 leaves the section empty.
  for (size_t i = 0; i < std::min<size_t>(options.diagnosticItems, 2); ++i) ini << diagnostic[i] << "=0\n";
  WriteWholeFile(host(side).configPath, ini.str());
}

GatewayProcess& GatewayPairTest::StartGateway(Side side) {
  Host& chosen = host(side);
  // Resetting first ends the old process before the new one starts on the same file and log, so
  // two gateways never run at once for one host.
  chosen.gateway.reset();
  chosen.gateway = std::make_unique<GatewayProcess>(VELKARO_PROGRAM, chosen.configPath, chosen.simulator.Environment());
  return *chosen.gateway;
}

::testing::AssertionResult GatewayPairTest::StartPairExchanging() {
  // B starts only after A's log shows its OPC connection, which makes A the older of the two.
  if (!StartGateway(Side::A).started()) return ::testing::AssertionFailure() << "gateway A did not start";
  if (auto connected = WaitForLogLines(Side::A, "Установлено соединение с OPC"); !connected) return connected;
  if (!StartGateway(Side::B).started()) return ::testing::AssertionFailure() << "gateway B did not start";
  return WaitUntilExchanging();
}

::testing::AssertionResult GatewayPairTest::WaitUntilExchanging() {
  // Each round uses new values (1001 and 2001, then 1002 and 2002, and so on), so a destination
  // left over from an earlier round cannot satisfy the wait.
  ++exchangeRound_;
  const double fromA = 1000 + exchangeRound_;
  const double fromB = 2000 + exchangeRound_;
  if (auto crossed = ExpectMirrored(Side::A, items::kSyncSource, fromA, items::kSyncDestination); !crossed)
    return crossed;
  return ExpectMirrored(Side::B, items::kSyncSource, fromB, items::kSyncDestination);
}

::testing::AssertionResult GatewayPairTest::SetItem(Side side, const std::string& item, double value) {
  const CommandResult set = Simulator(side).Control("set", {item, NumberText(value)});
  if (set.exitStatus == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "simulator of host " << Name(side) << " refused " << item << ": " << set.err;
}

std::optional<double> GatewayPairTest::ItemNumber(Side side, const std::string& item) {
  const CommandResult get = Simulator(side).Control("get", {item});
  if (get.exitStatus != 0) return std::nullopt;
  // Only the first line of the `get` output is parsed.
  return NumberFromGetLine(item, get.out.substr(0, get.out.find('\n')));
}

::testing::AssertionResult GatewayPairTest::WaitForNumber(Side side, const std::string& item, double value,
                                                         std::chrono::milliseconds wait) {
  std::optional<double> seen;
  // The lambda stores each reading in seen, so on timeout the message shows the last value
  // observed.
  if (WaitUntil([&] { return (seen = ItemNumber(side, item)) == value; }, wait))
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << item << " on host " << Name(side) << " is ";
  if (seen) failure << *seen;
  else failure << "no number";
  failure << ", not " << value << ", after " << wait.count() << " ms";
  // Logs are attached only for hosts whose gateway has been started, because Gateway dereferences
  // the pointer.
  for (Side each : {Side::A, Side::B})
    if (host(each).gateway) failure << "\nlog of host " << Name(each) << ":\n" << Gateway(each).LogText();
  return failure;
}

::testing::AssertionResult GatewayPairTest::WaitForLogLines(Side side, std::string_view text, size_t count) {
  // Gateway(side) must already be started. The log is reread on every poll, and success needs at
  // least count matching lines.
  if (WaitUntil([&] { return Gateway(side).CountLogLines(text) >= count; }, kWait))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "fewer than " << count << " lines with \"" << text << "\" in the log of host "
                                       << Name(side) << " after " << kWait.count() << " s:\n"
                                       << Gateway(side).LogText();
}

::testing::AssertionResult GatewayPairTest::ExpectMirrored(Side from, const std::string& sourceItem, double value,
                                                          const std::string& destinationItem,
                                                          std::chrono::milliseconds wait) {
  if (auto set = SetItem(from, sourceItem, value); !set) return set;
  // The value is set on the from side and checked on the other side's destination item.
  return WaitForNumber(Other(from), destinationItem, value, wait);
}

}  // namespace velkaro::test
