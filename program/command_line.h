// The gateway's command line, the same on both platforms.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velkaro {

// The Windows service options: run as the service, register it, remove it. The Linux program
// refuses them (a service manager runs it with --headless there).
enum class ServiceCommand { None, Run, Install, Uninstall };

// A desktop entry to write (on) or remove (off), then end: --autostart starts the gateway with its
// configuration at log-in, --menu-entry from the application menu. Linux only.
struct DesktopEntryChange {
  bool autostart;  // else the application menu's
  bool on;
};

struct Options {
  std::optional<std::filesystem::path> config;
  bool headless = false;
  ServiceCommand service = ServiceCommand::None;
  std::vector<DesktopEntryChange> desktopEntries;
};

// The text of --help for this platform: the configuration's default name, the tray, the options,
// how the program is stopped and the exit statuses.
std::string UsageText();

// The options of the arguments (UTF-8, without the program's name). For --help and --version,
// and for an argument it does not know, it prints what it has to say (stdout, or stderr with the
// usage) and gives no options; exitCode is then the status to end with (0, or 64).
[[nodiscard]] std::optional<Options> ParseArguments(const std::vector<std::string>& arguments, int& exitCode);

// What both programs do first: the options of their command line (ProgramArguments), then the
// check that Windows-1251 text can be converted (without it every log line, frame text and item
// name would come out empty: a line on stderr and ExitStatus::NoLogFile), then the user's regional
// settings for the log's dates, times and numbers. No options when the program is to end with
// exitCode.
[[nodiscard]] std::optional<Options> PrepareProgram(int argc, char** argv, int& exitCode);

}  // namespace velkaro
