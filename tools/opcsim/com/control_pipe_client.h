// The control commands of the simulator's COM server form (set, get, quality, dump, watch, fail,
// stop): each sends its arguments over the ProgID's control pipe (control_pipe.h) and prints the
// outcome exactly as the Linux commands do (process/sim_control.h): the same lines on out, the
// same "velkaro-opcsim: " failure lines on err and the same exit statuses. Every wait for a reply
// is bounded by replyWait; watch waits for events without limit. Runs on the calling thread.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "tools/opcsim/sim_command_line.h"

namespace velkaro::opcsim::com {

// args: the command line's arguments (UTF-8) from which command was parsed.
ExitStatus RunPipeControl(const std::vector<std::string>& args, const Command& command, std::ostream& out,
                          std::ostream& err, std::chrono::milliseconds replyWait = std::chrono::seconds(5));

}  // namespace velkaro::opcsim::com
