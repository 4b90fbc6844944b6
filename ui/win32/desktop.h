// The desktop's own programs that the operator's commands start: the browser showing the manual
// and Notepad showing the event log. Behind an interface so that tests see what would be started.
// Main thread only (the shell's functions want the thread's single-threaded apartment).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velkaro::ui::win32 {

// The editor of "Открыть протокол".
inline constexpr std::wstring_view kLogEditor = L"notepad.exe";

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens the HTML file manual in the user's browser, at anchor unless it is empty; false when no
  // program could be started for it.
  [[nodiscard]] virtual bool OpenManual(const std::filesystem::path& manual, std::string_view anchor) = 0;
  // Starts program (found by the system's usual search) without a shell, with argument as its one
  // argument; nothing is waited for, and a program that cannot be started is not reported.
  virtual void StartProgram(std::wstring_view program, std::wstring_view argument) = 0;
};

// The shell (ShellExecuteW) for the manual, CreateProcessW for programs.
class ShellDesktop final : public Desktop {
 public:
  [[nodiscard]] bool OpenManual(const std::filesystem::path& manual, std::string_view anchor) override;
  void StartProgram(std::wstring_view program, std::wstring_view argument) override;
};

// The command line of program with its one argument, which is always enclosed in double quotes:
// "notepad.exe" and C:\VELKARO\velkaro.LOG give notepad.exe "C:\VELKARO\velkaro.LOG". Both are
// written so that CommandLineToArgvW and the C runtime read back exactly these two texts: a double
// quote inside is escaped with a backslash, and backslashes are doubled where a quote follows them.
std::wstring CommandLine(std::wstring_view program, std::wstring_view argument);

// The manual's address: its file URL, with the anchor as the fragment unless it is empty.
std::wstring ManualUrl(const std::filesystem::path& manual, std::string_view anchor);

}  // namespace velkaro::ui::win32
