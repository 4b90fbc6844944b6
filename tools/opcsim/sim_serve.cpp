/*
 * Runs the serve command: reads the item IDs, takes the stop signals as a descriptor, claims the
 * ProgID's socket, then runs a SimHost over a fresh engine until it stops. Each setup failure is
 * reported on err and returns CannotServe, closing only what had already been opened.
 */
#include "tools/opcsim/sim_serve.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "base/clock.h"
#include "base/text_encoding.h"
#include "tools/opcsim/sim_engine.h"
#include "tools/opcsim/sim_host.h"
#include "tools/opcsim/sim_serve_slot.h"

namespace velkaro::opcsim {

namespace {

// SIGTERM and SIGINT, blocked and readable from a descriptor; -1 when that fails.
int StopSignalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocking the signals keeps them from ending the process, so they queue for the descriptor
  // instead; the descriptor is non-blocking and is closed on exec.
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

// Each line that is neither blank nor a comment becomes one item ID, whole and converted to
// Windows-1251, after a trailing CR is dropped; only a read error, not end of file, makes it
// false.
bool ReadItemsFile(const std::filesystem::path& file, std::vector<std::string>& itemIds) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    itemIds.push_back(W1251(line));
  }
  return !in.bad();
}

ExitStatus RunServe(const Command& command, const std::filesystem::path& socketPath, std::ostream& out, std::ostream& err) {
  std::vector<std::string> itemIds;
  if (!command.itemsFile.empty() && !ReadItemsFile(command.itemsFile, itemIds)) {
    err << "velkaro-opcsim: cannot read the items file " << command.itemsFile << "\n";
    return ExitStatus::CannotServe;
  }
  const int stopFd = StopSignalDescriptor();
  if (stopFd < 0) {
    err << "velkaro-opcsim: cannot take SIGTERM and SIGINT\n";
    return ExitStatus::CannotServe;
  }
  ServeSlot::Result claim = ServeSlot::Claim(socketPath);
  if (claim.outcome != ServeSlot::Outcome::Claimed) {
    err << "velkaro-opcsim: cannot serve " << command.progId << ": " << claim.message << "\n";
    ::close(stopFd);
    return ExitStatus::CannotServe;
  }

  SystemClock clock;
  // Declared after clock, the engine is released before the clock when the function returns.
  const auto engine = std::make_shared<SimEngine>(clock, command.strict ? ItemPolicy::Strict : ItemPolicy::AnyItem);
  for (const std::string& itemId : itemIds) engine->Define(itemId);
  {
    SimHost host(*engine, clock, claim.slot->listenFd(), stopFd);
    out << "velkaro-opcsim: serving " << command.progId << " at " << socketPath.string() << std::endl;
    host.Run();
    claim.slot.reset();  // the ProgID is free before any client sees its connection end
  }
  ::close(stopFd);
  return ExitStatus::Done;
}

}  // namespace velkaro::opcsim
