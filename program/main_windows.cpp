// velkaro.exe: the gateway program on Windows, driven by the Win32 message loop with COM OPC DA
// servers. On a desktop it shows its tray icon, menu and dialogs (ui/win32/) and its notices are
// message boxes; with --headless, or where the session has no desktop, it shows nothing and its
// notices are lines on stderr. The hidden window's polite close (taskkill without /F), "Выход",
// the end of the session and, in a console, Ctrl+C stop it in order. With --service and its
// siblings it is the Windows service (windows_service.h).
//
// The order of a run: the command line, then COM on the main thread with the process's COM
// security, then the program itself.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/program_invocation.h"
#include "gateway/configuration.h"
#include "gateway/gateway.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_opc_server_factory.h"
#include "opc/com/com_security.h"
#include "opc/com/stream_formats.h"
#include "program/command_line.h"
#include "program/console_output.h"
#include "program/stderr_notice.h"
#include "program/win32_event_loop.h"
#include "program/windows_service.h"
#include "ui/message_box_notice.h"
#include "ui/win32/desktop.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/operator_interface.h"
#include "ui/win32/tray_icon.h"

namespace {

// The gateway with its face on a desktop, or without one headless; returns the exit status.
// console tells whether the standard streams reach the console the program was started from.
int RunGateway(const velkaro::Options& options, const velkaro::opc::com::StreamFormats& formats,
               const std::filesystem::path& executable, bool console) {
  const std::filesystem::path configPath = velkaro::ConfigPath(executable, options.config);
  velkaro::SystemClock clock;
  velkaro::Gateway* gatewayRunning = nullptr;
  velkaro::ui::win32::OperatorInterface* faceShown = nullptr;
  // A polite close and the end of the session: the orderly stop, through the face when it shows,
  // so that the icon leaves the tray with it.
  velkaro::Win32EventLoop loop([&] {
    if (faceShown != nullptr)
      faceShown->Stop();
    else if (gatewayRunning != nullptr)
      gatewayRunning->Stop();
  });
  if (!loop.Ready()) {
    std::fprintf(stderr, "velkaro: no window for the message loop (error %lu)\n", GetLastError());
    return 1;
  }
  const bool desktop = !options.headless && loop.HasDesktop();

  velkaro::opc::com::ComOpcServerFactory factory(formats);
  velkaro::ui::win32::SystemMessageBoxes boxes;
  velkaro::ui::MessageBoxNotice<velkaro::ui::win32::MessageBoxes> boxNotice(boxes);
  velkaro::StderrNotice stderrNotice;
  velkaro::OperatorNotice& notice = desktop ? static_cast<velkaro::OperatorNotice&>(boxNotice) : stderrNotice;
  velkaro::Gateway gateway(clock, loop, factory, notice, configPath);
  gatewayRunning = &gateway;

  velkaro::ui::win32::ShellDesktop shell;
  velkaro::ui::win32::ShellNotifyArea notifyArea;
  std::unique_ptr<velkaro::ui::win32::OperatorInterface> face;
  if (desktop) {
    face = std::make_unique<velkaro::ui::win32::OperatorInterface>(gateway, clock, executable, configPath, boxes, shell,
                                                                   notifyArea);
    faceShown = face.get();
  }
  if (console) velkaro::StopOnConsoleEvents([&loop, &gateway] { loop.Post([&gateway] { gateway.Stop(); }); });

  gateway.Start();
  const int exitCode = gateway.Stopping() ? static_cast<int>(gateway.ExitCode()) : loop.Run();
  velkaro::Stopped();
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A GUI program: its --help, --version and headless notices reach the console it was started
  // from only through that console.
  bool console = velkaro::AttachParentConsole();
  int exitCode = 0;
  const auto options = velkaro::PrepareProgram(argc, argv, exitCode);
  if (!options) return exitCode;
  if (options->service != velkaro::ServiceCommand::None)
    return velkaro::RunServiceCommand(*options, velkaro::ExecutablePath(argv[0]));
  // The tray program lives on its own: closing the console it came from must not end it.
  if (console && !options->headless) {
    FreeConsole();
    console = false;
  }

  const velkaro::opc::com::ComApartment apartment;
  const velkaro::opc::HRESULT security = apartment.ok() ? velkaro::opc::com::SetProcessComSecurity() : 0;
  const auto formats = velkaro::opc::com::StreamFormats::Register();
  if (!apartment.ok() || !formats) {
    std::fprintf(stderr, "velkaro: COM cannot be used on this thread (%s)\n",
                 velkaro::opc::HexText(apartment.result()).c_str());
    return 1;
  }
  if (velkaro::opc::Failed(security))
    std::fprintf(stderr,
                 "velkaro: the process's COM security cannot be set (%s): servers running under other "
                 "accounts may be refused when they report data changes\n",
                 velkaro::opc::HexText(security).c_str());

  return RunGateway(*options, *formats, velkaro::ExecutablePath(argv[0]), console);
}
