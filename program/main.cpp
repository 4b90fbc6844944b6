// velkaro: the gateway program.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/text_encoding.h"
#include "gateway/configuration.h"
#include "gateway/gateway.h"
#include "program/stderr_notice.h"
#include "program/qt_event_loop.h"
#include "opc/sim/sim_client.h"
#include "ui/qt/desktop.h"
#include "ui/qt/message_box_notice.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/operator_interface.h"

namespace {

// Printed whole to stdout for --help, and after the unknown-argument line on stderr. The exit
// statuses listed here must stay in step with what the gateway and main return.
constexpr const char* kUsage =
    "Usage: velkaro [--config FILE] [--headless]\n"
    "\n"
    "Mirrors process values between the OPC DA servers of two hosts through a peer gateway over TCP.\n"
    "\n"
    "  --config FILE  the configuration file (default: the executable's path with .INI appended);\n"
    "                 the event log is written beside it, with the extension .LOG\n"
    "  --headless     run without tray icon and dialogs (also the case without a display)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Exit status: 0 orderly stop, 1 log file or Windows-1251 text conversion unusable,\n"
    "2 configuration file missing, 3 channel lists in both or neither configuration file,\n"
    "4 configuration file damaged (control bytes, an over-long line, an unended section header),\n"
    "64 bad command line.\n";

struct Options {
  std::optional<std::filesystem::path> config;
  bool headless = false;
};

// The write end of the pipe through which SIGTERM and SIGINT reach the event loop.
int signalPipeWrite = -1;

// Runs in signal context, so it only writes one byte to the non-blocking pipe; the stop itself
// happens on the event loop. A failed write is ignored: a full pipe already holds unread bytes, so
// the stop is still seen.
void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipeWrite, &byte, 1);
}

// Scans argv from index 1, and the first --help, -h or --version ends parsing, even with bad
// arguments after it. A repeated --config keeps the last file. A --config with no following
// argument falls through to the unknown-argument case, so "--headless --config" reports '--config'
// and gives 64.
std::optional<Options> ParseArguments(int argc, char** argv, int& exitCode) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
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
    if (arg == "--config" && i + 1 < argc) {
      options.config = argv[++i];
      continue;
    }
    std::fprintf(stderr, "velkaro: unknown argument '%s'\n\n%s", arg.c_str(), kUsage);
    exitCode = 64;
    return std::nullopt;
  }
  return options;
}

// Reading /proc/self/exe gives the resolved executable. If that fails, argv0 is made absolute
// against the current directory, which can be wrong for a name found through PATH.
std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::absolute(argv0) : path;
}

// The tray icon and the dialogs need a display; without one (or with --headless) the gateway
// runs as before, its notices going to stderr.
bool HasDisplay() {
  // A variable that is set but empty counts as no display.
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = ParseArguments(argc, argv, exitCode);
  if (!options) return exitCode;

  // Without Windows-1251 every log line, frame text and item name would come out empty.
  if (const std::string missing = velkaro::CheckTextConversions(); !missing.empty()) {
    std::fprintf(stderr, "velkaro: %s\n", missing.c_str());
    return static_cast<int>(velkaro::ExitStatus::NoLogFile);
  }

  // Dates, times and numbers in the log follow the process's regional settings.
  std::setlocale(LC_ALL, "");
  // Ignoring SIGPIPE makes a write to a closed peer socket fail with an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  int signalPipe[2];
  // Non-blocking, so the signal handler never stalls and the drain loop below ends once the pipe
  // is empty. O_CLOEXEC keeps both ends out of any started program.
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("velkaro: pipe");
    return 1;
  }
  // Stored before the handlers are installed, so a signal never writes to -1.
  signalPipeWrite = signalPipe[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const bool desktop = !options->headless && HasDisplay();
  std::unique_ptr<QCoreApplication> application;
  if (desktop) {
    auto widgets = std::make_unique<QApplication>(argc, argv);
    // The dialogs are the only windows: closing the last one must not end the program.
    widgets->setQuitOnLastWindowClosed(false);
    application = std::move(widgets);
  } else {
    application = std::make_unique<QCoreApplication>(argc, argv);
  }
  QCoreApplication::setApplicationName("VELKARO");
  std::setlocale(LC_ALL, "");  // QCoreApplication may have changed the C library locale

  const std::filesystem::path executable = ExecutablePath(argv[0]);
  const std::filesystem::path configPath = velkaro::ConfigPath(executable, options->config);
  velkaro::SystemClock clock;
  velkaro::QtEventLoop loop;
  velkaro::opc::SimOpcServerFactory factory(loop);
  velkaro::ui::QtMessageBoxes boxes;
  velkaro::StderrNotice stderrNotice;
  velkaro::ui::MessageBoxNotice boxNotice(boxes);
  // Message boxes only with a desktop; headless, the same gateway texts go to stderr.
  velkaro::OperatorNotice& notice = desktop ? static_cast<velkaro::OperatorNotice&>(boxNotice) : stderrNotice;
  velkaro::Gateway gateway(clock, loop, factory, notice, configPath);
  velkaro::ui::QtDesktop desktopPrograms;
  std::unique_ptr<velkaro::ui::OperatorInterface> operatorInterface;
  // The tray and dialogs exist only on a desktop; headless, nothing but the gateway runs.
  if (desktop)
    operatorInterface = std::make_unique<velkaro::ui::OperatorInterface>(gateway, clock, executable, configPath, boxes,
                                                                         desktopPrograms);

  // Reads until read fails with EAGAIN, so several signals arriving together cause one Stop per
  // wake. stopWatch must stay alive until exec returns.
  auto stopWatch = loop.WatchReadable(signalPipe[0], [&] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    gateway.Stop();
  });

  gateway.Start();
  // Start can already begin stopping, for example without a usable configuration; the program then
  // ends with that status and never enters the event loop.
  if (gateway.Stopping()) return static_cast<int>(gateway.ExitCode());
  return QCoreApplication::exec();
}
