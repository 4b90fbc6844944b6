// velkaro-opcsim.exe: the simulated OPC DA server of VELKARO as a local COM server, and its
// control commands.
//
//   velkaro-opcsim /RegServer [--all-users] [SERVE OPTIONS] PROGID...
//                              register each ProgID for this user, or for all users
//                              (com_registration.h); COM starts its server with the serve options
//   velkaro-opcsim /UnregServer [--all-users] PROGID...   remove their registration
//   velkaro-opcsim serve PROGID [SERVE OPTIONS] [-Embedding]
//   velkaro-opcsim set|get|quality|dump|watch|fail|stop PROGID ...   as on Linux
//
// The serve options are those of Linux and --single-use (sim_command_line.h). COM starts
// "serve PROGID [SERVE OPTIONS] -Embedding" by itself when a client creates a registered ProgID
// and no server serves it; such a server ends when its last client lets go of it.
#include <iostream>
#include <string>
#include <vector>

#include "base/program_invocation.h"
#include "tools/opcsim/com/com_serve.h"
#include "tools/opcsim/com/control_pipe_client.h"
#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/com/com_registration.h"

#include <windows.h>
#include <shellapi.h>

namespace {

using velkaro::opcsim::ExitStatus;

bool IsSwitch(const std::string& arg, const char* name) {
  return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && lstrcmpiA(arg.c_str() + 1, name) == 0;
}

ExitStatus Registration(const std::vector<std::string>& args, bool add) {
  using namespace velkaro::opcsim;
  using namespace velkaro::opcsim::com;
  const bool allUsers = args.size() > 1 && args[1] == "--all-users";
  const RegistrationScope scope = allUsers ? RegistrationScope::AllUsers : RegistrationScope::CurrentUser;
  // The serve options (those starting with "--", with the value --variant-size takes), then the ProgIDs.
  std::vector<std::string> options;
  std::vector<std::string> progIds;
  for (size_t i = allUsers ? 2 : 1; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      progIds.push_back(args[i]);
    } else if (add) {
      options.push_back(args[i]);
      if (args[i] == "--variant-size" && i + 1 < args.size()) options.push_back(args[++i]);
    } else {
      std::cerr << "velkaro-opcsim: " << args[0] << " takes no option " << args[i] << "\n";
      return ExitStatus::Usage;
    }
  }
  if (progIds.empty()) {
    std::cerr << "velkaro-opcsim: " << args[0] << " needs at least one ProgID\n";
    return ExitStatus::Usage;
  }
  std::vector<std::string> serve{"serve", progIds.front()};
  serve.insert(serve.end(), options.begin(), options.end());
  const ParsedCommandLine parsed = ParseCommandLine(serve);
  if (!parsed.command) {
    std::cerr << "velkaro-opcsim: " << parsed.error << "\n";
    return ExitStatus::Usage;
  }
  const std::vector<std::string> serveOptions = ServeOptionArguments(*parsed.command);
  for (const std::string& progId : progIds) {
    const long error = add ? RegisterProgId(progId, velkaro::ExecutablePath(nullptr).wstring(), serveOptions, scope)
                           : UnregisterProgId(progId, scope);
    if (error != 0) {
      std::cerr << "velkaro-opcsim: cannot " << (add ? "register " : "unregister ") << progId << " (error " << error
                << ")\n";
      return ExitStatus::Refused;
    }
  }
  return ExitStatus::Done;
}

ExitStatus Run() {
  using namespace velkaro::opcsim;
  using namespace velkaro::opcsim::com;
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
