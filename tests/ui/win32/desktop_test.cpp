/*
 * Checks how the desktop builds a program's command line and the manual's file address, and that
 * ShellDesktop::StartProgram really starts a program with one argument. Command lines are checked
 * by parsing them back with CommandLineToArgvW, the rules a started program reads them by. The
 * quoting must therefore survive blanks, embedded quotes, trailing backslashes, an empty argument
 * and Cyrillic letters.
 */
#include "ui/win32/desktop.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <thread>

#include "base/text_encoding.h"
#include "tests/support/temp_dir.h"

namespace velkaro::ui::win32 {
namespace {

using namespace std::chrono_literals;

// The command line's arguments as programs read them back.
std::vector<std::wstring> Arguments(const std::wstring& commandLine) {
  // count receives the number of elements, the program's name included as the first.
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(commandLine.c_str(), &count);
  // The strings are copied into the vector before LocalFree releases the array that
  // CommandLineToArgvW allocated.
  std::vector<std::wstring> read(arguments, arguments + count);
  LocalFree(arguments);
  return read;
}

TEST(DesktopTest, TheLogPathIsNotepadsOneArgumentInDoubleQuotes) {
  EXPECT_EQ(CommandLine(kLogEditor, L"C:\\VELKARO\\velkaro.LOG"), L"notepad.exe \"C:\\VELKARO\\velkaro.LOG\"");
}

// Under these parsing rules, a run of backslashes right before a quote escapes it. The
// trailing-backslash and embedded-quote cases check that the quoting handles this, and the empty
// argument must still count as one argument.
TEST(DesktopTest, EveryArgumentReadsBackWhole) {
  const std::wstring arguments[] = {
      L"C:\\VELKARO\\velkaro.LOG",
      L"C:\\Program Files\\VELKARO\\velkaro.LOG",
      L"\\\\plant-a\\share\\velkaro.LOG",
      L"C:\\dir with blanks\\",  // backslashes before the closing quote
      L"a\"b",
      L"a\\\"b",
      L"",
      L"C:\\Шлюз\\velkaro.LOG",
  };
  for (const std::wstring& argument : arguments) {
    const std::wstring line = CommandLine(kLogEditor, argument);
    EXPECT_EQ(Arguments(line), (std::vector<std::wstring>{L"notepad.exe", argument})) << line;
  }
  // A program path with a blank must also read back as one element.
  const std::wstring line = CommandLine(L"C:\\Program Files\\editor.exe", L"x");
  EXPECT_EQ(Arguments(line), (std::vector<std::wstring>{L"C:\\Program Files\\editor.exe", L"x"})) << line;
}

TEST(DesktopTest, TheManualsAddressCarriesTheTopicAsItsFragment) {
  // Backslashes become slashes, the blank becomes %20, and an empty topic leaves off the "#"
  // fragment entirely.
  EXPECT_EQ(ManualUrl(L"C:\\VELKARO\\VELKARO.html", "settings"), L"file:///C:/VELKARO/VELKARO.html#settings");
  const std::wstring contents = ManualUrl(L"C:\\Program Files\\VELKARO\\VELKARO.html", "");
  EXPECT_EQ(contents, L"file:///C:/Program%20Files/VELKARO/VELKARO.html");
}

// The program is found by the system's search (here: beside this test program), started without a
// shell, and reads the one argument back whole.
TEST(DesktopTest, StartProgramGivesTheProgramItsOneArgument) {
  // The recorder writes its arguments to the file the environment variable names. The test polls
  // up to 20 s, every 20 ms, because the started program runs on its own.
  test::TempDir dir;
  const std::filesystem::path record = dir.path() / "arguments.txt";
  ASSERT_TRUE(SetEnvironmentVariableW(L"VELKARO_ARGUMENT_RECORD", record.c_str()));
  const std::wstring logPath = (dir.path() / "folder with blanks" / "velkaro.LOG").wstring();
  ShellDesktop().StartProgram(L"argument_recorder.exe", logPath);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  // The variable is cleared before the assertions, so a failed assertion does not leave it set for
  // later tests.
  SetEnvironmentVariableW(L"VELKARO_ARGUMENT_RECORD", nullptr);
  ASSERT_TRUE(std::filesystem::exists(record));
  // The recorder writes one UTF-8 line per argument, so this single line proves that exactly one
  // argument arrived whole.
  EXPECT_EQ(test::ReadWholeFile(record.string()), Utf8FromPath(logPath) + "\n");
}

}  // namespace
}  // namespace velkaro::ui::win32
