// velkaro-opcsim: the simulated OPC DA server of VELKARO and its control commands.
#include <iostream>
#include <string>
#include <vector>

#include "opc/sim/opc_registry.h"
#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/process/sim_control.h"
#include "tools/opcsim/process/sim_serve.h"

namespace {

// Only the words after the program name are parsed; argv[0] is left out.
velkaro::opcsim::ExitStatus Run(int argc, char** argv) {
  using namespace velkaro::opcsim;
  using namespace velkaro::opcsim::process;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.command) {
    std::cerr << "velkaro-opcsim: " << parsed.error << "\nTry 'velkaro-opcsim --help'.\n";
    return ExitStatus::Usage;
  }
  const Command& command = *parsed.command;
  if (command.verb == Verb::Help) {
    std::cout << UsageText();
    return ExitStatus::Done;
  }
  // Help has already returned, so it needs no registry directory; every other verb, serve
  // included, needs the ProgID's socket path in this directory.
  const auto directory = velkaro::opc::sim::OpcRegistryDirectory(velkaro::opc::sim::RegistryEnvironment::FromProcess());
  const auto socketPath = velkaro::opc::sim::ProgIdSocketPath(directory, command.progId);
  // An empty result means the ProgID cannot be turned into a socket name here, which is a usage
  // error and not a missing server.
  if (!socketPath) {
    std::cerr << "velkaro-opcsim: '" << command.progId << "' cannot name a socket in " << directory.string() << "\n";
    return ExitStatus::Usage;
  }
  // Serve listens on this path; each other verb connects to it as a control client.
  if (command.verb == Verb::Serve) return RunServe(command, *socketPath, std::cout, std::cerr);
  return RunControl(command, *socketPath, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) { return static_cast<int>(Run(argc, argv)); }
