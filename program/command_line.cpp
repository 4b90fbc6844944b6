/*
 * Builds the usage text and turns the program's arguments into Options; the Windows build knows
 * the service options, and the other build knows the desktop-entry options. ParseArguments walks
 * the arguments once, left to right. --help and --version print and end parsing with exit code 0,
 * and an unknown or incomplete argument prints the usage to stderr with exit code 64.
 * PrepareProgram runs that parse, then checks the text conversions, then sets the locale, and
 * hands back Options only when every step passed.
 */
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

#ifdef _WIN32
// Each platform supplies kProgram, kConfigOption, kPlatformOptions and kStopSignals, which
// UsageText splices into the shared text.
constexpr const char* kProgram = "velkaro.exe";
constexpr const char* kConfigOption =
    "  --config FILE  the configuration file; by default the executable's path with its\n"
    "                 extension replaced by .INI (velkaro.INI beside velkaro.exe). The event\n"
    "                 log is written beside it, with the extension .LOG\n";
// The Windows service's commands.
constexpr const char* kPlatformOptions =
    "  --service            run as the Windows service VELKARO, as --headless; its start, stop\n"
    "                       and notices go to the Windows Event Log (source VELKARO)\n"
    "  --install-service    register the service VELKARO: started with Windows, restarted after\n"
    "                       a crash, with --config FILE if given (administrator rights)\n"
    "  --uninstall-service  stop the service VELKARO in order and remove it\n";
constexpr const char* kStopSignals = "Closing its hidden window (taskkill without /F), the end of the session\n"
                                     "and, in a console, Ctrl+C stop it in order.\n";
#else
constexpr const char* kProgram = "velkaro";
constexpr const char* kConfigOption =
    "  --config FILE  the configuration file; by default the executable's path with .INI\n"
    "                 appended (velkaro.INI beside velkaro). The event log is written beside\n"
    "                 it, with the extension .LOG\n";
// The desktop entries that start the gateway, a Linux desktop's: written or removed, then the
// program exits.
constexpr const char* kPlatformOptions =
    "  --autostart on|off   start the gateway with this configuration file at log-in, or no\n"
    "                       longer (~/.config/autostart/velkaro.desktop); exits after writing\n"
    "  --menu-entry on|off  the same for the desktop's application menu\n"
    "                       (~/.local/share/applications/velkaro.desktop)\n";
constexpr const char* kStopSignals = "SIGTERM and SIGINT stop it in order.\n";
#endif

// Pairs an option's exact spelling with the service command it selects.
struct ServiceOption {
  const char* name;
  ServiceCommand command;
};
// Compiled on every platform, so the non-Windows build can recognise these options and refuse them
// with their own message instead of calling them unknown.
constexpr ServiceOption kServiceOptions[] = {
    {"--service", ServiceCommand::Run},
    {"--install-service", ServiceCommand::Install},
    {"--uninstall-service", ServiceCommand::Uninstall},
};

}  // namespace

// The first operand is a std::string, so the chain of + appends the const char* parts. Each #ifdef
// branch is a literal that joins the adjacent literals into one, such as the usage's second line
// with the blank line and description after it.
std::string UsageText() {
  return std::string("Usage: ") + kProgram + " [--config FILE] [--headless]\n" +
#ifdef _WIN32
         "       velkaro.exe --service | --install-service [--config FILE] | --uninstall-service\n"
#else
         "       velkaro [--config FILE] --autostart on|off | --menu-entry on|off\n"
#endif
         "\n"
         "Mirrors process values between the OPC DA servers of two hosts through a peer gateway over TCP.\n"
         "On a desktop it shows its state in an icon in the notification area (tray): the icon's menu\n"
         "shows the state of the connections and opens the About box, the manual, the settings dialog\n"
         "and the event log, and stops the gateway; a double click opens the settings.\n"
         "\n" +
         kConfigOption +
         "  --headless     run without tray icon and dialogs (also the case without a desktop);\n"
         "                 the operator's notices go to stderr instead of message boxes\n" +
         kPlatformOptions +
         "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\n" +
         kStopSignals +
         "Exit status: 0 orderly stop, 1 log file or Windows-1251 text conversion unusable,\n"
         "2 configuration file missing, 3 channel lists in both or neither configuration file,\n"
         "4 configuration file damaged (control bytes, an over-long line, an unended section header),\n"
#ifdef _WIN32
         "5 the service could not be registered, removed or run, 64 bad command line.\n";
#else
         "64 bad command line, 73 a desktop entry could not be written or removed.\n";
#endif
}

// A later --config replaces an earlier one, and a repeated --headless changes nothing. exitCode is
// written only when nullopt is returned, so a caller must not read it after a successful parse.
std::optional<Options> ParseArguments(const std::vector<std::string>& arguments, int& exitCode) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Help and version end the parse at once, so any argument after them, even an invalid one, is
    // never checked.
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
    if (const auto* service = std::find_if(std::begin(kServiceOptions), std::end(kServiceOptions),
                                           [&arg](const ServiceOption& option) { return arg == option.name; });
        service != std::end(kServiceOptions)) {
#ifdef _WIN32
      // Repeating the same service option is accepted: --service --service passes, but --service
      // --uninstall-service fails with 64.
      if (options.service != ServiceCommand::None && options.service != service->command) {
        std::fprintf(stderr, "velkaro: '%s' cannot be combined with another service option\n\n%s", arg.c_str(),
                     UsageText().c_str());
        exitCode = 64;
        return std::nullopt;
      }
      options.service = service->command;
      continue;
#else
      // Any of the three service options ends the parse here with 64, wherever it stands among the
      // arguments.
      std::fprintf(stderr,
                   "velkaro: '%s' is an option of the Windows program; on Linux let the service manager "
                   "(systemd) run 'velkaro --headless --config FILE'\n",
                   arg.c_str());
      exitCode = 64;
      return std::nullopt;
#endif
    }
    // A --config with no value after it falls through to the unknown-argument error, which names
    // --config itself.
    if (arg == "--config" && i + 1 < arguments.size()) {
      options.config = PathFromUtf8(arguments[++i]);
      continue;
    }
#ifndef _WIN32
    // The value must be exactly on or off; any other value, or none, is reported as an unknown
    // argument naming the option.
    if ((arg == "--autostart" || arg == "--menu-entry") && i + 1 < arguments.size() &&
        (arguments[i + 1] == "on" || arguments[i + 1] == "off")) {
      // Records whether the option was --autostart and whether the value was on. Every occurrence
      // is kept in order, so --autostart on --autostart off records both.
      options.desktopEntries.push_back({arg == "--autostart", arguments[++i] == "on"});
      continue;
    }
#endif
    // Also reached for an option that is missing its value, so the message names the option even
    // though only its value was wrong.
    std::fprintf(stderr, "velkaro: unknown argument '%s'\n\n%s", arg.c_str(), UsageText().c_str());
    exitCode = 64;
    return std::nullopt;
  }
  return options;
}

// exitCode is set only when nullopt is returned: the parse's own code, or ExitStatus::NoLogFile
// when the text conversion check fails.
std::optional<Options> PrepareProgram(int argc, char** argv, int& exitCode) {
  auto options = ParseArguments(ProgramArguments(argc, argv), exitCode);
  if (!options) return std::nullopt;
  // The check runs after parsing, so --help, --version and command-line errors are reported even
  // where the conversions are unusable.
  if (const Status conversions = CheckTextConversions(); !conversions.ok()) {
    std::fprintf(stderr, "velkaro: %s\n", conversions.message().c_str());
    exitCode = static_cast<int>(ExitStatus::NoLogFile);
    return std::nullopt;
  }
  // The locale is taken from the environment only after the conversion check has passed, so the
  // check runs before that locale is applied.
  std::setlocale(LC_ALL, "");
  return options;
}

}  // namespace velkaro
