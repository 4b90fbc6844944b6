#include "program/command_line.h"

#include <clocale>
#include <cstdio>

#include "base/program_invocation.h"
#include "base/text_encoding.h"
#include "gateway/gateway.h"

namespace velkaro {

namespace {

#ifdef _WIN32
constexpr const char* kProgram = "velkaro.exe";
constexpr const char* kConfigOption =
    "  --config FILE  the configuration file; by default the executable's path with its\n"
    "                 extension replaced by .INI (velkaro.INI beside velkaro.exe). The event\n"
    "                 log is written beside it, with the extension .LOG\n";
constexpr const char* kStopSignals = "Closing its hidden window (taskkill without /F), the end of the session\n"
                                     "and, in a console, Ctrl+C stop it in order.\n";
#else
constexpr const char* kProgram = "velkaro";
constexpr const char* kConfigOption =
    "  --config FILE  the configuration file; by default the executable's path with .INI\n"
    "                 appended (velkaro.INI beside velkaro). The event log is written beside\n"
    "                 it, with the extension .LOG\n";
constexpr const char* kStopSignals = "SIGTERM and SIGINT stop it in order.\n";
#endif

}  // namespace

std::string UsageText() {
  return std::string("Usage: ") + kProgram +
         " [--config FILE] [--headless]\n"
         "\n"
         "Mirrors process values between the OPC DA servers of two hosts through a peer gateway over TCP.\n"
         "On a desktop it shows its state in an icon in the notification area (tray): the icon's menu\n"
         "shows the state of the connections and opens the About box, the manual, the settings dialog\n"
         "and the event log, and stops the gateway; a double click opens the settings.\n"
         "\n" +
         std::string(kConfigOption) +
         "  --headless     run without tray icon and dialogs (also the case without a desktop);\n"
         "                 the operator's notices go to stderr instead of message boxes\n"
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\n" +
         kStopSignals +
         "Exit status: 0 orderly stop, 1 log file or Windows-1251 text conversion unusable,\n"
         "2 configuration file missing, 3 channel lists in both or neither configuration file,\n"
         "4 configuration file damaged (control bytes, an over-long line, an unended section header),\n"
         "64 bad command line.\n";
}

std::optional<Options> ParseArguments(const std::vector<std::string>& arguments, int& exitCode) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText().c_str(), stdout);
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
    if (arg == "--config" && i + 1 < arguments.size()) {
      options.config = PathFromUtf8(arguments[++i]);
      continue;
    }
    std::fprintf(stderr, "velkaro: unknown argument '%s'\n\n%s", arg.c_str(), UsageText().c_str());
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
