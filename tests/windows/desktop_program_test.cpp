// The whole Windows program with its face: velkaro.exe started without --headless beside the
// simulated OPC server's COM form, on this test's desktop; its tray window is found, "Выход" is
// chosen through the menu's message, and the program stops in order.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <thread>

#include "base/text_encoding.h"
#include "tests/opc/com/sim_com_server.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/win32/own_desktop.h"
#include "ui/win32/operator_interface.h"
#include "ui/win32/tray_menu.h"

namespace velkaro {
namespace {

using namespace std::chrono_literals;

// The ProgID that both the simulated server and the program's configuration use.
constexpr char kProgId[] = "Velkaro.Desktop.Test";

// GetModuleFileNameW with a null module gives this test executable's path, and the string is cut
// to the length it returns.
std::filesystem::path BesideThisTest(const wchar_t* relativePath) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return std::filesystem::path(path).parent_path() / relativePath;
}

// The log's lines, as UTF-8.
std::string LogText(const std::filesystem::path& log) { return Utf8From1251(test::ReadWholeFile(log.string())); }

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  // Each search resumes one character after the last match, so overlapping matches count: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The top-level window of class windowClass that process made; null if none.
HWND WindowOf(DWORD process, const wchar_t* windowClass) {
  // Passing the previous window as the child-after argument walks every top-level window of the
  // class, whichever process made it.
  for (HWND window = FindWindowExW(nullptr, nullptr, windowClass, nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, windowClass, nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process) return window;
  }
  return nullptr;
}

// Polls every 100 ms, with the limit counted from this call, and returns true as soon as done
// holds.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

TEST(DesktopProgramTest, ExitChosenFromTheTrayMenuStopsTheProgramInOrder) {
  // The ProgID is registered and served before the program starts, so its OPC connection can find
  // the class.
  const Status registered = opc::com::SimComServer::RegisterOnce(kProgId);
  ASSERT_TRUE(registered.ok()) << registered.message();
  opc::com::SimComServer server(kProgId);
  const Status started = server.Start();
  ASSERT_TRUE(started.ok()) << started.message();

  test::TempDir dir;
  const std::filesystem::path config = dir.path() / "velkaro.INI";
  // The peer never answers: the gateway reaches its OPC server and waits for the peer.
  std::ofstream(config, std::ios::binary) << "[Options]\r\nServerProgID=" << kProgId
                                          << "\r\n[TCP/IP]\r\nRemoteHost=127.0.0.1\r\nLocalPort=0\r\nRemotePort=1\r\n";
  const std::filesystem::path log = dir.path() / "velkaro.LOG";

  // Both paths are quoted so that spaces in them do not split the command line.
  std::wstring commandLine = L"\"" + BesideThisTest(VELKARO_PROGRAM).wstring() + L"\" --config \"" + config.wstring() + L"\"";
  std::wstring desktop = test::TestDesktopName();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // A null desktop makes the child start on this process's desktop.
  startup.lpDesktop = desktop.empty() ? nullptr : desktop.data();
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  // Only the process handle is used later.
  CloseHandle(process.hThread);
  const auto stopAnyway = [&] {
    // A zero wait tells whether the process still runs, and only a running one is terminated, with
    // exit code 9.
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 9);
  };

  // The whole log is read again on each poll, up to 30 seconds.
  const bool connected = WaitFor([&] { return Count(LogText(log), "Установлено соединение с OPC") > 0; }, 30s);
  HWND tray = nullptr;
  const bool found =
      WaitFor([&] { return (tray = WindowOf(process.dwProcessId, ui::win32::kTrayWindowClass)) != nullptr; }, 10s);
  // Looked up once, only after the tray window has been found.
  const HWND loopWindow = WindowOf(process.dwProcessId, L"VELKARO");
  // Stops the program before the assertions, since a failed ASSERT leaves the test at once and
  // would leave it running.
  if (!connected || !found) stopAnyway();
  ASSERT_TRUE(connected) << LogText(log);
  ASSERT_TRUE(found) << "no tray window";
  EXPECT_NE(loopWindow, nullptr) << "the hidden window that the setup program asks to close";
  EXPECT_FALSE(IsWindowVisible(tray));

  // Posts the Exit item's identifier straight to the tray window, just as choosing it from the
  // menu would, without opening the menu.
  PostMessageW(tray, WM_COMMAND, ui::win32::TrayMenu::CommandId(ui::MenuCommand::Exit), 0);
  const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
  if (!ended) stopAnyway();
  // Starts nonzero, so a failed GetExitCodeProcess cannot pass for a clean exit.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  // Closed before the assertions so that an early return does not leave the handle open.
  CloseHandle(process.hProcess);
  ASSERT_TRUE(ended) << LogText(log);
  EXPECT_EQ(exitCode, 0u);
  const std::string lines = LogText(log);
  // Exactly one start and one stop banner means the program ran once and went through its orderly
  // shutdown.
  EXPECT_EQ(Count(lines, " ********** Пуск программы **********"), 1u) << lines;
  EXPECT_EQ(Count(lines, " ********** Останов программы **********"), 1u) << lines;
  EXPECT_EQ(Count(lines, "Нет области уведомлений"), 0u) << lines;
  server.KillOthers();
}

}  // namespace
}  // namespace velkaro
