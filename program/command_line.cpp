#include "program/command_line.h"

#include <algorithm>
#include <clocale>
#include <iterator>
#include <cstdio>

#include "base/program_invocation.h"
#include "base/text_encoding.h"
#include "gateway/gateway.h"

namespace velkaro {

namespace {

constexpr const char* kUsage =
    "Usage: velkaro [--config FILE] [--headless]\n"
    "       velkaro --service | --install-service [--config FILE] | --uninstall-service   (Windows)\n"
    "\n"
    "Mirrors process values between the OPC DA servers of two hosts through a peer gateway over TCP.\n"
    "\n"
    "  --config FILE  the configuration file (default: the executable's path with .INI appended);\n"
    "                 the event log is written beside it, with the extension .LOG\n"
    "  --headless     run without tray icon and dialogs (also the case without a display);\n"
    "                 the operator's notices go to stderr instead of message boxes\n"
    "  --service            (Windows) run as the Windows service VELKARO, as --headless; its start,\n"
    "                       stop and notices go to the Windows Event Log (source VELKARO)\n"
    "  --install-service    (Windows) register the service VELKARO: started with Windows, restarted\n"
    "                       after a crash, with --config FILE if given (administrator rights)\n"
    "  --uninstall-service  (Windows) stop the service VELKARO in order and remove it\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 orderly stop, 1 log file or Windows-1251 text conversion unusable,\n"
    "2 configuration file missing, 3 channel lists in both or neither configuration file,\n"
    "4 configuration file damaged (control bytes, an over-long line, an unended section header),\n"
    "5 the service could not be registered, removed or run, 64 bad command line.\n";

struct ServiceOption {
  const char* name;
  ServiceCommand command;
};
constexpr ServiceOption kServiceOptions[] = {
    {"--service", ServiceCommand::Run},
    {"--install-service", ServiceCommand::Install},
    {"--uninstall-service", ServiceCommand::Uninstall},
};

#ifdef _WIN32
constexpr const char* kDesktopEntryUsage = "";
#else
// The desktop entries that start the gateway, a Linux desktop's.
constexpr const char* kDesktopEntryUsage =
    "\n"
    "Desktop entries (written or removed, then the program exits; status 73 when it cannot):\n"
    "  --autostart on|off   start the gateway with this configuration file at log-in, or no longer\n"
    "                       (~/.config/autostart/velkaro.desktop)\n"
    "  --menu-entry on|off  the same for the desktop's application menu\n"
    "                       (~/.local/share/applications/velkaro.desktop)\n";
#endif

// A path from UTF-8 text, on Windows too.
std::filesystem::path PathFromUtf8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

}  // namespace

std::optional<Options> ParseArguments(const std::vector<std::string>& arguments, int& exitCode) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kDesktopEntryUsage, stdout);
      exitCode = 0;
      return std::nullopt;
    }
    if (arg == "--version") {
      std::printf("velkaro %s\n", VELKARO_VERSION);
      exitCode = 0;
      return std::nullopt;
    }
    if (arg == "--headless") {
      options.headless = true;
      continue;
    }
    if (const auto* service = std::find_if(std::begin(kServiceOptions), std::end(kServiceOptions),
                                           [&arg](const ServiceOption& option) { return arg == option.name; });
        service != std::end(kServiceOptions)) {
#ifdef _WIN32
      if (options.service != ServiceCommand::None && options.service != service->command) {
        std::fprintf(stderr, "velkaro: '%s' cannot be combined with another service option\n\n%s", arg.c_str(), kUsage);
        exitCode = 64;
        return std::nullopt;
      }
      options.service = service->command;
      continue;
#else
      std::fprintf(stderr,
                   "velkaro: '%s' is an option of the Windows program; on Linux let the service manager "
                   "(systemd) run 'velkaro --headless --config FILE'\n",
                   arg.c_str());
      exitCode = 64;
      return std::nullopt;
#endif
    }
    if (arg == "--config" && i + 1 < arguments.size()) {
      options.config = PathFromUtf8(arguments[++i]);
      continue;
    }
#ifndef _WIN32
    if ((arg == "--autostart" || arg == "--menu-entry") && i + 1 < arguments.size() &&
        (arguments[i + 1] == "on" || arguments[i + 1] == "off")) {
      options.desktopEntries.push_back({arg == "--autostart", arguments[++i] == "on"});
      continue;
    }
#endif
    std::fprintf(stderr, "velkaro: unknown argument '%s'\n\n%s%s", arg.c_str(), kUsage, kDesktopEntryUsage);
    exitCode = 64;
    return std::nullopt;
  }
  return options;
}

std::optional<Options> PrepareProgram(int argc, char** argv, int& exitCode) {
  auto options = ParseArguments(ProgramArguments(argc, argv), exitCode);
  if (!options) return std::nullopt;
  if (const std::string missing = CheckTextConversions(); !missing.empty()) {
    std::fprintf(stderr, "velkaro: %s\n", missing.c_str());
    exitCode = static_cast<int>(ExitStatus::NoLogFile);
    return std::nullopt;
  }
  std::setlocale(LC_ALL, "");
  return options;
}

}  // namespace velkaro
