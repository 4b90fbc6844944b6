// velkaro.exe as the Windows service "VELKARO", for hosts where the gateway must run without a
// logged-on user.
//
//   velkaro --install-service [--config FILE]   registers the service (administrator rights): its
//       command is this executable with --service and FILE made absolute (a service starts in the
//       system folder); started with Windows after the COM service (RpcSs), restarted by the
//       service control manager 10 s after a crash (twice), then after 60 s, the count forgotten
//       after a day; and the event source VELKARO (windows_event_log.h). Registering again
//       updates the command and keeps the rest.
//   velkaro --uninstall-service                  stops a running service in order and removes it
//       and the event source; nothing registered is not a failure.
//   velkaro --service                            what the service control manager starts.
//
// The service runs the gateway as --headless does, on a thread of its own in a single-threaded
// apartment with its own Win32 message loop: the configuration and the log are where the desktop
// program has them (beside the executable, or FILE and beside it). The operator's notices and
// the start, the orderly stop and every other end of the gateway become events of the source
// VELKARO. A stop or the system's shutdown runs the gateway's orderly stop ("Останов программы"),
// as "Выход" does; the service then reports itself stopped with exit code 0, or, after a fatal
// stop, with the gateway's exit status as its service-specific error (recovery restarts only
// after a crash: a configuration the operator must mend would fail again).
//
// Each function prints one line on stdout when it succeeds, on stderr when it fails, and returns
// the program's exit status: 0, or kServiceCommandFailed; RunService returns the gateway's exit
// status once the service has stopped.
#pragma once

#include <filesystem>

#include "program/command_line.h"

namespace velkaro {

inline constexpr int kServiceCommandFailed = 5;

// What options.service asks for (not ServiceCommand::None).
int RunServiceCommand(const Options& options, const std::filesystem::path& executable);

int InstallService(const std::optional<std::filesystem::path>& config, const std::filesystem::path& executable);
int UninstallService();
int RunService(const std::filesystem::path& configPath);

}  // namespace velkaro
