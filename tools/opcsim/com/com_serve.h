// The serve command of the simulator's COM server form: one simulated OPC server for one ProgID,
// served to COM clients from this process until it is stopped.
//
// The thread enters a single-threaded apartment, registers the ProgID's class object
// (CoRegisterClassObject), opens the control pipe (control_pipe.h), and prints
// "velkaro-opcsim: serving PROGID as {CLASS}" on out. The class is registered as real OPC servers
// register theirs, REGCLS_MULTIPLEUSE: one process serves every client, each with a session of its
// own. command.singleUse registers it REGCLS_SINGLEUSE instead, one client per process, COM
// starting a new process for the next client: the kill-and-reconnect tests need that form under
// Wine 8, which keeps handing out a killed multi-use server's registration to the next client
// instead of starting the server again (measured, also after another process registered the
// class anew). A server ended by the stop command revokes its class object and is no such
// trouble. Its message loop dispatches the
// clients' calls and ticks the engine every kTickPeriod, so data changes are delivered from this
// thread. It returns ExitStatus::Done after a stop command, or, when COM started it
// (startedByCom), once its last server object has been released; ExitStatus::CannotServe with one
// line on err when the items file cannot be read or the class object cannot be registered.
#pragma once

#include <chrono>
#include <ostream>

#include "tools/opcsim/sim_command_line.h"

namespace velkaro::opcsim::com {

constexpr std::chrono::milliseconds kTickPeriod{10};

ExitStatus RunComServe(const Command& command, bool startedByCom, std::ostream& out, std::ostream& err);

}  // namespace velkaro::opcsim::com
