/*
 * Runs the serve command by reading the items file, taking SIGTERM and SIGINT as a descriptor,
 * claiming the ProgID's socket, and then handing the engine, clock, listening socket and signal
 * descriptor to SimHost until its loop returns. Each setup failure writes one line on err and
 * returns CannotServe, after closing what was already opened.
 */
#include "tools/opcsim/process/sim_serve.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <memory>

#include "base/clock.h"
#include "tools/opcsim/sim_serve_engine.h"
#include "tools/opcsim/process/sim_host.h"
#include "tools/opcsim/sim_items_file.h"
#include "tools/opcsim/process/sim_serve_slot.h"

namespace velkaro::opcsim::process {

namespace {

// SIGTERM and SIGINT, blocked and readable from a descriptor; -1 when that fails.
int StopSignalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // The signals are blocked before signalfd is made, so one that arrives now stays pending and is
  // read from the descriptor instead of ending the process.
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

ExitStatus RunServe(const Command& command, const std::filesystem::path& socketPath, std::ostream& out,
                    std::ostream& err) {
  std::vector<ItemsFileEntry> items;
  // An empty itemsFile means no --items was given, so the engine starts with no listed items.
  if (!command.itemsFile.empty() && !ReadItemsFile(command.itemsFile, items)) {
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
  const std::shared_ptr<SimEngine> engine = ServeEngine(command, clock, items);
  {
    SimHost host(*engine, clock, claim.slot->listenFd(), stopFd);
    out << "velkaro-opcsim: serving " << command.progId << " at " << socketPath.string() << std::endl;
    host.Run();
    // Resetting the slot inside the block runs before the host's destructor, so the socket is
    // unlinked and the lock released before the host is torn down.
    claim.slot.reset();  // the ProgID is free before any client sees its connection end
  }
  ::close(stopFd);
  return ExitStatus::Done;
}

}  // namespace velkaro::opcsim::process
