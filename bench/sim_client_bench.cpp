// The gateway's OPC client against a real velkaro-opcsim process, with 65,536 items in one group:
// a synchronous cache read of all of them (one round trip), and a packetised write of all of them
// in packets of 10 and of 1000 items (one round trip per packet), each reported as items per
// second. Beside them, in the same run, the cost of one round trip through the simulator with a
// single item, and of one bare 16-byte round trip over a Unix-domain socket pair with an echo
// thread: the gap is what the protocol, the codec and the engine cost beyond the socket itself.
// Apart from these, the time to add the 400,006 items of a long channel list in calls of 1000.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gateway/opc_connection.h"
#include "opc/sim/sim_client.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/opcsim_server.h"

namespace velkaro {
namespace {

constexpr uint32_t kItemCount = 65536;
constexpr char kProgId[] = "Velkaro.Bench";

// One simulator process and one group of kItemCount items, made afresh for each benchmark.
class SimGroupFixture {
 public:
  SimGroupFixture() : sim_(VELKARO_OPCSIM_PROGRAM, kProgId), factory_(loop_, sim_.Registry()) {
    if (!sim_.started() || opc::Failed(factory_.Create(kProgId, server_))) return;
    uint32_t serverGroup = 0, revised = 0;
    if (opc::Failed(server_->AddGroup("SincWrite", true, 100, 0, 0.0f, 0, serverGroup, revised, group_))) return;
    std::vector<opc::ItemDef> defs;
    for (uint32_t i = 0; i < kItemCount; ++i) defs.push_back({"", "Item" + std::to_string(i), true, i, VT_EMPTY});
    std::vector<opc::ItemResult> results;
    std::vector<opc::HRESULT> errors;
    if (opc::Failed(group_->AddItems(defs, results, errors))) return;
    for (const opc::ItemResult& result : results) handles_.push_back(result.serverHandle);
    for (uint32_t i = 0; i < kItemCount; ++i) numbers_.push_back(i * 0.25);
    for (const double number : numbers_) values_.push_back(Variant::R8(number));
  }

  bool ready() const { return handles_.size() == kItemCount; }
  opc::OpcGroup& group() { return *group_; }
  const std::vector<uint32_t>& handles() const { return handles_; }
  const std::vector<double>& numbers() const { return numbers_; }
  const std::vector<Variant>& values() const { return values_; }  // numbers() as VT_R8 Variants

 private:
  test::OpcsimServer sim_;
  test::ManualEventLoop loop_;
  opc::sim::SimOpcServerFactory factory_;
  std::shared_ptr<opc::OpcServer> server_;
  std::shared_ptr<opc::OpcGroup> group_;
  std::vector<uint32_t> handles_;
  std::vector<double> numbers_;
  std::vector<Variant> values_;
};

void BM_SimSyncRead65536(benchmark::State& state) {
  SimGroupFixture fixture;
  if (!fixture.ready()) return state.SkipWithError("simulator not available");
  std::vector<opc::ItemState> states;
  std::vector<opc::HRESULT> errors;
  for (auto _ : state) {
    if (opc::Failed(fixture.group().Read(opc::DataSource::Cache, fixture.handles(), states, errors)))
      return state.SkipWithError("read failed");
    benchmark::DoNotOptimize(states.data());
  }
  state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_SimSyncRead65536)->Unit(benchmark::kMillisecond)->UseRealTime();

// A write of every item in packets of `packet` items: as one series (WritePackets, the gateway's
// way) or one Write call after the other, each waiting for its reply.
void BM_SimPacketisedWrite65536(benchmark::State& state) {
  SimGroupFixture fixture;
  if (!fixture.ready()) return state.SkipWithError("simulator not available");
  const auto packet = static_cast<size_t>(state.range(0));
  const bool series = state.range(1) != 0;
  const std::span<const uint32_t> handles(fixture.handles());
  const std::span<const double> numbers(fixture.numbers());
  std::vector<opc::WritePacket> packets;
  for (size_t first = 0; first < kItemCount; first += packet) {
    const size_t count = std::min(packet, kItemCount - first);
    packets.push_back({handles.subspan(first, count), numbers.subspan(first, count)});
  }
  const std::span<const Variant> values(fixture.values());
  std::vector<opc::HRESULT> results(packets.size());
  std::vector<opc::HRESULT> errors;
  for (auto _ : state) {
    if (series) {
      fixture.group().WritePackets(packets, results);
    } else {
      for (size_t i = 0; i < packets.size(); ++i) {
        const auto packetValues = values.subspan(i * packet, packets[i].values.size());
        results[i] = opc::ItemsResult(fixture.group().Write(packets[i].serverHandles, packetValues, errors), errors);
      }
    }
    if (std::ranges::any_of(results, opc::Failed)) return state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * kItemCount);
}
BENCHMARK(BM_SimPacketisedWrite65536)
    ->ArgNames({"packet", "series"})
    ->ArgsProduct({{10, 1000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Re-adding the items of a long channel list after a lost server: 400,006 items (two groups of
// 200,000 channels each, plus the other kinds' and the diagnostic items) added to a fresh group in
// calls of kItemsPerAddCall, as the gateway adds them. The simulator already knows the item IDs,
// as a server does that the gateway reconnects to.
void BM_SimAddItemsInBatches(benchmark::State& state) {
  constexpr uint32_t kReAddedItems = 400006;
  test::OpcsimServer sim(VELKARO_OPCSIM_PROGRAM, kProgId);
  test::ManualEventLoop loop;
  opc::sim::SimOpcServerFactory factory(loop, sim.Registry());
  std::shared_ptr<opc::OpcServer> server;
  if (!sim.started() || opc::Failed(factory.Create(kProgId, server))) return state.SkipWithError("simulator not available");
  std::vector<opc::ItemDef> defs;
  for (uint32_t i = 0; i < kReAddedItems; ++i) defs.push_back({"", "Item" + std::to_string(i), true, i, VT_EMPTY});
  const std::span<const opc::ItemDef> all(defs);
  std::vector<opc::ItemResult> results;
  std::vector<opc::HRESULT> errors;
  uint32_t round = 0;
  for (auto _ : state) {
    uint32_t serverGroup = 0, revised = 0;
    std::shared_ptr<opc::OpcGroup> group;
    if (opc::Failed(server->AddGroup("Group" + std::to_string(++round), true, 100, 0, 0.0f, 0, serverGroup, revised, group)))
      return state.SkipWithError("AddGroup failed");
    for (size_t first = 0; first < all.size(); first += kItemsPerAddCall) {
      const size_t count = std::min(kItemsPerAddCall, all.size() - first);
      if (opc::Failed(group->AddItems(all.subspan(first, count), results, errors)))
        return state.SkipWithError("AddItems failed");
    }
    state.PauseTiming();
    server->RemoveGroup(serverGroup, true);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kReAddedItems);
}
BENCHMARK(BM_SimAddItemsInBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimOneItemRoundTrip(benchmark::State& state) {
  SimGroupFixture fixture;
  if (!fixture.ready()) return state.SkipWithError("simulator not available");
  const std::span<const uint32_t> one = std::span(fixture.handles()).first(1);
  std::vector<opc::ItemState> states;
  std::vector<opc::HRESULT> errors;
  for (auto _ : state) {
    if (opc::Failed(fixture.group().Read(opc::DataSource::Cache, one, states, errors)))
      return state.SkipWithError("read failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimOneItemRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareUnixSocketRoundTrip(benchmark::State& state) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return state.SkipWithError("no socket pair");
  std::thread echo([fd = ends[1]] {
    std::array<char, 16> message;
    while (::recv(fd, message.data(), message.size(), MSG_WAITALL) == static_cast<ssize_t>(message.size()))
      ::send(fd, message.data(), message.size(), MSG_NOSIGNAL);
  });
  std::array<char, 16> message{};
  for (auto _ : state) {
    ::send(ends[0], message.data(), message.size(), MSG_NOSIGNAL);
    ::recv(ends[0], message.data(), message.size(), MSG_WAITALL);
  }
  ::shutdown(ends[0], SHUT_RDWR);
  echo.join();
  ::close(ends[0]);
  ::close(ends[1]);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareUnixSocketRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace velkaro
