// velkaro: the gateway program on Linux.
#include <fcntl.h>
#include <malloc.h>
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
#include <string>

#include "base/clock.h"
#include "base/program_invocation.h"
#include "gateway/configuration.h"
#include "gateway/gateway.h"
#include "program/command_line.h"
#include "program/stderr_notice.h"
#include "program/qt_event_loop.h"
#include "opc/sim/sim_client.h"
#include "ui/qt/desktop.h"
#include "ui/qt/message_box_notice.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/operator_interface.h"

namespace {

// The write end of the pipe through which SIGTERM and SIGINT reach the event loop.
int signalPipeWrite = -1;

void OnStopSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signalPipeWrite, &byte, 1);
}

// The tray icon and the dialogs need a display; without one (or with --headless) the gateway
// runs as before, its notices going to stderr.
bool HasDisplay() {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = velkaro::PrepareProgram(argc, argv, exitCode);
  if (!options) return exitCode;
  std::signal(SIGPIPE, SIG_IGN);
  // Blocks of a megabyte and more (a frame's buffers, up to a 64 MiB answer the peer may send)
  // are mapped for themselves and given back to the system when freed. Otherwise the C library
  // raises that threshold after the first large block is freed and keeps later ones in its heap,
  // so that one large answer would cost resident memory for good.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

  int signalPipe[2];
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("velkaro: pipe");
    return 1;
  }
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

  const std::filesystem::path executable = velkaro::ExecutablePath(argv[0]);
  const std::filesystem::path configPath = velkaro::ConfigPath(executable, options->config);
  velkaro::SystemClock clock;
  velkaro::QtEventLoop loop;
  velkaro::opc::SimOpcServerFactory factory(loop);
  velkaro::ui::QtMessageBoxes boxes;
  velkaro::StderrNotice stderrNotice;
  velkaro::ui::MessageBoxNotice boxNotice(boxes);
  velkaro::OperatorNotice& notice = desktop ? static_cast<velkaro::OperatorNotice&>(boxNotice) : stderrNotice;
  velkaro::Gateway gateway(clock, loop, factory, notice, configPath);
  velkaro::ui::QtDesktop desktopPrograms;
  std::unique_ptr<velkaro::ui::OperatorInterface> operatorInterface;
  if (desktop)
    operatorInterface = std::make_unique<velkaro::ui::OperatorInterface>(gateway, clock, executable, configPath, boxes,
                                                                         desktopPrograms);

  auto stopWatch = loop.WatchReadable(signalPipe[0], [&] {
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    gateway.Stop();
  });

  gateway.Start();
  if (gateway.Stopping()) return static_cast<int>(gateway.ExitCode());
  return QCoreApplication::exec();
}
