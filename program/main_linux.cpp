// velkaro: the gateway program on Linux.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/clock.h"
#include "base/program_invocation.h"
#include "gateway/configuration.h"
#include "gateway/gateway.h"
#include "program/command_line.h"
#include "program/stderr_notice.h"
#include "program/qt_event_loop.h"
#include "opc/sim/sim_client.h"
#include "ui/qt/desktop.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/operator_interface.h"
#include "ui/desktop_entry.h"
#include "ui/message_box_notice.h"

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

// The picture the desktop entries show, beside the executable (the build puts it there).
constexpr const char* kEntryIcon = "velkaro.png";
// The exit status of a desktop entry that could not be written or removed (sysexits' EX_CANTCREAT).
constexpr int kEntryNotChanged = 73;

// Writes or removes the desktop entries the command line asks for, each reported on stdout (or
// its failure on stderr); the exit status.
int ChangeDesktopEntries(const std::vector<velkaro::DesktopEntryChange>& changes,
                         const std::filesystem::path& executable, const std::filesystem::path& configPath) {
  namespace ui = velkaro::ui;
  std::error_code error;
  const std::filesystem::path config = std::filesystem::absolute(configPath, error);
  for (const velkaro::DesktopEntryChange& change : changes) {
    const auto kind = change.autostart ? ui::DesktopEntryKind::Autostart : ui::DesktopEntryKind::Menu;
    const std::filesystem::path entry =
        ui::DesktopEntryPath(kind, std::getenv(change.autostart ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME"), std::getenv("HOME"));
    if (entry.empty()) {
      std::fprintf(stderr, "velkaro: no home folder (HOME) for the desktop entry\n");
      return kEntryNotChanged;
    }
    velkaro::Status changed;
    if (change.on) {
      if (!std::filesystem::is_regular_file(config, error)) {
        std::fprintf(stderr, "velkaro: no configuration file %s: the entry would start a gateway without one\n",
                     config.c_str());
        return static_cast<int>(velkaro::ExitStatus::NoConfiguration);
      }
      const std::string text = ui::DesktopEntryText(kind, executable, config, executable.parent_path() / kEntryIcon);
      changed = text.empty() ? velkaro::Status::Failure("a path holds a control character")
                             : ui::WriteDesktopEntry(entry, text);
    } else {
      changed = ui::RemoveDesktopEntry(entry);
    }
    if (!changed.ok()) {
      std::fprintf(stderr, "velkaro: %s: %s\n", entry.c_str(), changed.message().c_str());
      return kEntryNotChanged;
    }
    std::printf("velkaro: %s %s\n", change.on ? "wrote" : "removed", entry.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = velkaro::PrepareProgram(argc, argv, exitCode);
  if (!options) return exitCode;
  if (!options->desktopEntries.empty()) {
    const std::filesystem::path executable = velkaro::ExecutablePath(argv[0]);
    return ChangeDesktopEntries(options->desktopEntries, executable, velkaro::ConfigPath(executable, options->config));
  }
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
  // Qt's own texts (the edit fields' context menus) in Russian, like the program's, where the
  // desktop has Qt's translations.
  QTranslator qtTexts;
  if (desktop) {
    auto widgets = std::make_unique<QApplication>(argc, argv);
    // The dialogs are the only windows: closing the last one must not end the program.
    widgets->setQuitOnLastWindowClosed(false);
    QIcon icon;
    for (const int size : {16, 32, 64}) icon.addFile(QStringLiteral(":/velkaro/pictures/tray-0-%1.png").arg(size));
    QApplication::setWindowIcon(icon);
    QGuiApplication::setDesktopFileName("velkaro");
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      QCoreApplication::installTranslator(&qtTexts);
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
  velkaro::opc::sim::SimOpcServerFactory factory(loop);
  velkaro::ui::qt::QtMessageBoxes boxes;
  velkaro::StderrNotice stderrNotice;
  velkaro::ui::MessageBoxNotice<velkaro::ui::qt::MessageBoxes> boxNotice(boxes);
  velkaro::OperatorNotice& notice = desktop ? static_cast<velkaro::OperatorNotice&>(boxNotice) : stderrNotice;
  velkaro::Gateway gateway(clock, loop, factory, notice, configPath);
  velkaro::ui::qt::QtDesktop desktopPrograms;
  std::unique_ptr<velkaro::ui::qt::OperatorInterface> operatorInterface;
  if (desktop)
    operatorInterface = std::make_unique<velkaro::ui::qt::OperatorInterface>(gateway, clock, executable, configPath,
                                                                             boxes, desktopPrograms);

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
