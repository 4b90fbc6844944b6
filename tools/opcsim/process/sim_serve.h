// The serve command: one simulated OPC server for one ProgID, in this process, until it is
// stopped.
//
// It loads the items file (when given), claims the ProgID's socket (sim_serve_slot.h), prints
// "velkaro-opcsim: serving PROGID at SOCKET" on out once clients can connect, and runs the host
// loop until a `stop` command, SIGTERM or SIGINT; then it removes its socket and returns
// ExitStatus::Done. It returns ExitStatus::CannotServe, with one line on err, when the items file cannot be
// read or the socket cannot be claimed (another live server serves the ProgID included).
//
// Must run on the process's only thread: it blocks SIGTERM and SIGINT for the process and takes
// them through a signalfd.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/opcsim/sim_command_line.h"

namespace velkaro::opcsim::process {

ExitStatus RunServe(const Command& command, const std::filesystem::path& socketPath, std::ostream& out,
                    std::ostream& err);

}  // namespace velkaro::opcsim::process
