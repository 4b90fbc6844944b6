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

#include "tools/opcsim/com_serve.h"
#include "tools/opcsim/control_pipe_client.h"
#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/com_registration.h"

#include <windows.h>
#include <shellapi.h>

namespace {

using velkaro::opcsim::ExitStatus;

std::string Utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length > 0 ? length - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The arguments after the program name, as UTF-8.
std::vector<std::string> Arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

bool IsSwitch(const std::string& arg, const char* name) {
  return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-') && lstrcmpiA(arg.c_str() + 1, name) == 0;
}

std::wstring ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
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
    const long error = add ? velkaro::opcsim::RegisterProgId(args[i], ExecutablePath(), scope)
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
  std::vector<std::string> args = Arguments();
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
    std::cout << UsageText() << "  /RegServer [--all-users] PROGID...    register the ProgIDs as COM servers of this user\n"
              << "                                        (or of all users: Wine reads only those)\n"
              << "  /UnregServer [--all-users] PROGID...  remove their registration\n";
    return ExitStatus::Done;
  }
  if (command.verb == Verb::Serve) return RunComServe(command, startedByCom, std::cout, std::cerr);
  return RunPipeControl(args, command, std::cout, std::cerr);
}

}  // namespace

int main() { return static_cast<int>(Run()); }
