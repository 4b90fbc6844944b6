/*
 * Sets up and runs one gateway pair inside a fresh temporary run directory. Start writes a shared
 * items file and one velkaro.INI per host with crossed ports, then launches both simulators,
 * gateway A and gateway B. It then sets negative probe values on simulator A until one is written
 * on simulator B. Nearly all state is the run directory and the two process holders a_ and b_,
 * which Start fills and which Stop and the destructor empty in reverse order. One deadline, fixed
 * when Start begins, bounds both the simulator probing and the flow probing.
 */
#include "bench/pair/gateway_pair.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "bench/pair/sim_bench_client.h"
#include "opc/sim/opc_registry.h"

namespace velkaro::bench {

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// How long Stop lets each process end; the four processes are stopped one after another, not
// together.
constexpr milliseconds kStopWait{5000};
// Used twice: as the reply wait of each connection probe to a simulator, and as the longest wait
// for write events after each probe value in AwaitFlow.
constexpr milliseconds kProbeWait{500};
// Gateway A starts first so that it is the older one, the master, as in the demo.
constexpr milliseconds kGatewayStagger{500};

// The same string is the simulator's serve argument, the name SimSocket looks up in the registry
// and the ProgID written into the host's INI, so these three must stay equal.
std::string ProgIdOf(Host host) { return host == Host::A ? "Velkaro.Bench.HostA" : "Velkaro.Bench.HostB"; }
std::string NameOf(Host host) { return host == Host::A ? "host-a" : "host-b"; }

// mkdtemp replaces the trailing XXXXXX of pattern in place, which is why the string's own buffer
// is passed and then returned; an empty path means failure, which Start reports and the destructor
// skips.
std::filesystem::path MakeRunDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-pair-XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}

}  // namespace

uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  // The address is all zero, so port 0 lets the kernel choose a free port, which getsockname then
  // reads back; any failure leaves port at 0.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}


// run_ is made here and the constructor cannot fail; a run directory that could not be made shows
// as an empty run_ when Start is called.
GatewayPair::GatewayPair(PairPrograms programs, PairLayout layout, bool keepFiles)
    : programs_(std::move(programs)), layout_(layout), keepFiles_(keepFiles), run_(MakeRunDirectory()) {}

// Stop runs first so no process still writes into the run directory while it is removed; the
// error_code overload keeps a failed removal from throwing out of the destructor.
GatewayPair::~GatewayPair() {
  Stop();
  std::error_code ignored;
  if (!keepFiles_ && !run_.empty()) std::filesystem::remove_all(run_, ignored);
}

std::filesystem::path GatewayPair::SimSocket(Host host) const {
  // An empty path when the registry gives none; connecting to it then fails like a simulator that
  // is not there.
  return opc::sim::ProgIdSocketPath(run_ / "opc", ProgIdOf(host)).value_or(std::filesystem::path());
}

// -1 for a host whose gateway (or, below, simulator) was never started.
pid_t GatewayPair::GatewayPid(Host host) const { return Of(host).gateway ? Of(host).gateway->Pid() : -1; }
pid_t GatewayPair::SimPid(Host host) const { return Of(host).sim ? Of(host).sim->Pid() : -1; }

Status GatewayPair::Start(std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  if (run_.empty()) return Status::Failure("cannot make a run directory");
  // AwaitFlow probes channel asynchronous - 1, which would wrap to the largest uint32_t when the
  // count is 0.
  if (layout_.asynchronous == 0)
    return Status::Failure("values are seen to flow through the last Asynchronous channel: the layout needs one");
  std::filesystem::create_directories(run_ / "opc");
  // Every source item starts with a value: an item never written waits for initial data, and a
  // channel without a good value sends nothing, which would leave the pair less to do than a
  // plant's pair has.
  {
    // The braces close and flush the file before either simulator is started with it.
    std::ofstream items(run_ / "items.txt", std::ios::binary);
    for (const auto& [kind, count] : {std::pair{ChannelKind::Asynchronous, layout_.asynchronous},
                                      std::pair{ChannelKind::AsynchronousLoaded, layout_.loaded},
                                      std::pair{ChannelKind::Synchronous, layout_.synchronous}})
      for (uint32_t i = 0; i < count; ++i) items << SourceItem(kind, i) << "=0\n";
  }
  // Each port is released before the next call, so two calls can return the same number; B is
  // drawn again until the two differ.
  const uint16_t portA = FreePort();
  uint16_t portB = FreePort();
  while (portB == portA) portB = FreePort();
  for (Host host : {Host::A, Host::B}) {
    const bool isA = host == Host::A;
    std::filesystem::create_directories(run_ / NameOf(host));
    // Host A listens on portA and talks to portB, host B the reverse; only A gets isA true.
    std::ofstream(run_ / NameOf(host) / "velkaro.INI", std::ios::binary)
        << HostIniText(layout_, HostAddress{ProgIdOf(host), isA ? portA : portB, isA ? portB : portA}, isA);
  }
  // Both simulators share the one deadline, so a slow simulator A leaves less time for B and for
  // the flow probe.
  for (Host host : {Host::A, Host::B})
    if (Status started = StartSim(host, deadline); !started.ok()) return started;
  if (Status started = StartGateway(Host::A); !started.ok()) return started;
  std::this_thread::sleep_for(kGatewayStagger);
  if (Status started = StartGateway(Host::B); !started.ok()) return started;
  return AwaitFlow(deadline);
}

Status GatewayPair::StartSim(Host host, Clock::time_point deadline) {
  // Both simulators get the same VELKARO_OPC_DIR, the registry directory in which SimSocket then
  // finds their sockets.
  Of(host).sim =
      std::make_unique<SpawnedProcess>(programs_.opcsim,
                                       std::vector<std::string>{"serve", ProgIdOf(host), "--items", (run_ / "items.txt").string()},
                                       std::vector<std::string>{"VELKARO_OPC_DIR=" + (run_ / "opc").string()},
                                       run_ / ("opcsim-" + NameOf(host) + ".out"));
  // Polls every 50 ms and gives up early once the simulator process has ended.
  while (Clock::now() < deadline && Of(host).sim->Running()) {
    // The probe connection is dropped at once; success only means the simulator accepts a control
    // connection.
    if (SimBenchClient::Connect(SimSocket(host), opc::sim::ClientRole::Control, kProbeWait)) return Status::Ok();
    std::this_thread::sleep_for(milliseconds(50));
  }
  return Status::Failure("simulator " + ProgIdOf(host) + " did not start (" + programs_.opcsim.string() + ")");
}

Status GatewayPair::StartGateway(Host host) {
  const std::filesystem::path dir = run_ / NameOf(host);
  Of(host).gateway = std::make_unique<SpawnedProcess>(
      programs_.gateway, std::vector<std::string>{"--config", (dir / "velkaro.INI").string(), "--headless"},
      std::vector<std::string>{"VELKARO_OPC_DIR=" + (run_ / "opc").string()}, dir / "output.txt");
  // Only the launch is checked here; whether the gateway keeps running is checked on every probe
  // in AwaitFlow.
  if (Of(host).gateway->Started()) return Status::Ok();
  return Status::Failure("gateway " + NameOf(host) + " did not start (" + programs_.gateway.string() + ")");
}

Status GatewayPair::AwaitFlow(Clock::time_point deadline) {
  auto setter = SimBenchClient::Connect(SimSocket(Host::A), opc::sim::ClientRole::Control);
  auto watcher = SimBenchClient::Connect(SimSocket(Host::B), opc::sim::ClientRole::Control);
  // The watch starts before the first Set, so a write on simulator B can only be missed once a
  // probe has already timed out.
  if (!setter || !watcher || !watcher->StartWatch()) return Status::Failure("cannot control the simulators");
  // The last channel: a gateway B that took a shortened list from A never writes it.
  const std::string source = SourceItem(ChannelKind::Asynchronous, layout_.asynchronous - 1);
  const std::string destination = DestinationItem(ChannelKind::Asynchronous, layout_.asynchronous - 1);
  // Negative probe values: the measurements use positive ones. Until the alignment has finished
  // the first changes are only recorded, so the probe repeats with new values.
  for (int probe = 1; Clock::now() < deadline; ++probe) {
    if (!a_.gateway->Running() || !b_.gateway->Running())
      return Status::Failure("a gateway ended during start-up; see " + run_.string());
    // A simulator A that no longer answers ends the probing with the timeout failure below.
    if (!setter->Set(source, Variant::R8(-probe))) break;
    const auto probeEnd = std::min(deadline, Clock::now() + kProbeWait);
    opc::sim::WatchEvent event;
    while (watcher->NextEvent(event, probeEnd) == opc::sim::ChannelStatus::Ok) {
      const auto value = event.item.value.toDouble();
      // Any negative value counts, not just the current probe's, so a late arrival of an earlier
      // probe also ends the wait.
      if (event.cause == opc::sim::WatchCause::Write && event.item.itemId == destination && value && *value < 0)
        return Status::Ok();
    }
  }
  return Status::Failure("values did not flow from host A to host B in time; see " + run_.string());
}

void GatewayPair::Stop() {
  // The gateways stop first, B before A, while their simulators still run; the simulators follow
  // in the same order.
  for (HostProcesses* host : {&b_, &a_})
    if (host->gateway) host->gateway->Stop(kStopWait);
  for (HostProcesses* host : {&b_, &a_})
    if (host->sim) host->sim->Stop(kStopWait);
}

}  // namespace velkaro::bench
