// velkaro-opcsim.exe: the simulated OPC DA server of VELKARO as a local COM server, and its
// control commands.
//
//   velkaro-opcsim /RegServer [--all-users] PROGID...     register each ProgID for this user, or
//                                                        for all users (com_registration.h)
//   velkaro-opcsim /UnregServer [--all-users] PROGID...   remove their registration
//   velkaro-opcsim serve PROGID [--items FILE] [--strict] [-Embedding]
//   velkaro-opcsim set|get|quality|dump|watch|fail|stop PROGID ...   as on Linux
//
// COM starts "serve PROGID -Embedding" by itself when a client creates a registered ProgID; such a
// server ends when its client lets go of it.
#include <iostream>
#include <string>
#include <vector>

#include "base/program_invocation.h"
#include "tools/opcsim/com_serve.h"
#include "tools/opcsim/control_pipe_client.h"
#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/com_registration.h"

#include <windows.h>
#include <shellapi.h>

namespace {

using velkaro::opcsim::ExitStatus;

bool IsSwitch(const std::string& arg, const char* name) {
  return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && lstrcmpiA(arg.c_str() + 1, name) == 0;
}

ExitStatus Registration(const std::vector<std::string>& args, bool add) {
  using velkaro::opcsim::RegistrationScope;
  const bool allUsers = args.size() > 1 && args[1] == "--all-users";
  const RegistrationScope scope = allUsers ? RegistrationScope::AllUsers : RegistrationScope::CurrentUser;
  if (args.size() < (allUsers ? 3u : 2u)) {
    std::cerr << "velkaro-opcsim: " << args[0] << " needs at least one ProgID\n";
    return ExitStatus::Usage;
  }
  for (size_t i = allUsers ? 2 : 1; i < args.size(); ++i) {
    const long error = add ? velkaro::opcsim::RegisterProgId(args[i], velkaro::ExecutablePath(nullptr).wstring(), scope)
                           : velkaro::opcsim::UnregisterProgId(args[i], scope);
    if (error != 0) {
      std::cerr << "velkaro-opcsim: cannot " << (add ? "register " : "unregister ") << args[i] << " (error " << error << ")\n";
      return ExitStatus::Refused;
    }
  }
  return ExitStatus::Done;
}

ExitStatus Run() {
  using namespace velkaro::opcsim;
  std::vector<std::string> args = velkaro::ProgramArguments(0, nullptr);
  if (!args.empty() && IsSwitch(args[0], "RegServer")) return Registration(args, true);
  if (!args.empty() && IsSwitch(args[0], "UnregServer")) return Registration(args, false);
  const bool startedByCom = !args.empty() && IsSwitch(args.back(), "Embedding");
  if (startedByCom) args.pop_back();
  const ParsedCommandLine parsed = ParseCommandLine(args);
  if (!parsed.command) {
    std::cerr << "velkaro-opcsim: " << parsed.error << "\nTry 'velkaro-opcsim --help'.\n";
    return ExitStatus::Usage;
  }
  const Command& command = *parsed.command;
  if (command.verb == Verb::Help) {
    std::cout << WindowsUsageText();
    return ExitStatus::Done;
  }
  if (command.verb == Verb::Serve) return RunComServe(command, startedByCom, std::cout, std::cerr);
  return RunPipeControl(args, command, std::cout, std::cerr);
}

}  // namespace

int main() { return static_cast<int>(Run()); }
