// The control commands of velkaro-opcsim (set, get, quality, dump, watch, fail, stop): each
// connects to the live server of its ProgID as a control client, sends its request and prints the
// outcome.
//
// Output: get prints one item line, dump one line per item (sim_value_text.h ItemLine); watch
// prints "watching PROGID" once every later event is sure to be seen, then one line per event,
// flushed at once, "set ", "quality " or "write " followed by the item line (for a write, the writer's value, and ",
// unchanged" when it changed nothing) until the server stops; the others print nothing on success. Failures go to err
// as one line starting with "velkaro-opcsim: ". Every wait for a reply is bounded by replyWait; watch waits for events
// without limit. Returns the exit status (sim_command_line.h). Runs on the calling thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>

#include "tools/opcsim/sim_command_line.h"

namespace velkaro::opcsim::process {

ExitStatus RunControl(const Command& command, const std::filesystem::path& socketPath, std::ostream& out,
                      std::ostream& err, std::chrono::milliseconds replyWait = std::chrono::seconds(5));

}  // namespace velkaro::opcsim::process
