// velkaro.exe: the gateway program on Windows, driven by the Win32 message loop with COM OPC DA
// servers. It has no tray icon yet; the operator's notices are message boxes (lines on stderr
// with --headless). A polite close of its hidden window (taskkill without /F) or the end of the
// session stops it in order. With --service and its siblings it is the Windows service
// (windows_service.h).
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
#include "opc/com/stream_formats.h"
#include "program/command_line.h"
#include "program/message_box_notice.h"
#include "program/stderr_notice.h"
#include "program/win32_event_loop.h"
#include "program/windows_service.h"

int main(int argc, char** argv) {
  int exitCode = 0;
  const auto options = velkaro::PrepareProgram(argc, argv, exitCode);
  if (!options) return exitCode;
  if (options->service != velkaro::ServiceCommand::None)
    return velkaro::RunServiceCommand(*options, velkaro::ExecutablePath(argv[0]));

  const velkaro::opc::com::ComApartment apartment;
  const auto formats = velkaro::opc::com::StreamFormats::Register();
  if (!apartment.ok() || !formats) {
    std::fprintf(stderr, "velkaro: COM cannot be used on this thread (0x%08lX)\n",
                 static_cast<unsigned long>(apartment.result()));
    return 1;
  }

  const std::filesystem::path configPath = velkaro::ConfigPath(velkaro::ExecutablePath(argv[0]), options->config);
  velkaro::SystemClock clock;
  velkaro::Gateway* running = nullptr;
  velkaro::Win32EventLoop loop([&running] {
    if (running != nullptr) running->Stop();
  });
  if (!loop.Ready()) {
    std::fprintf(stderr, "velkaro: no window for the message loop (error %lu)\n", GetLastError());
    return 1;
  }
  velkaro::opc::com::ComOpcServerFactory factory(*formats);
  velkaro::StderrNotice stderrNotice;
  velkaro::MessageBoxNotice boxNotice;
  velkaro::OperatorNotice& notice =
      options->headless ? static_cast<velkaro::OperatorNotice&>(stderrNotice) : boxNotice;
  velkaro::Gateway gateway(clock, loop, factory, notice, configPath);
  running = &gateway;

  gateway.Start();
  if (gateway.Stopping()) return static_cast<int>(gateway.ExitCode());
  return loop.Run();
}
