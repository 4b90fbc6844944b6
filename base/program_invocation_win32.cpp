/*
 * Windows answers: arguments re-read from the wide command line as UTF-8, and the executable path
 * from the module's own file name.
 */
#include <windows.h>
#include <shellapi.h>

#include "base/program_invocation.h"

namespace velkaro {

std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const std::u8string utf8 = std::filesystem::path(wide[i]).u8string();
    arguments.emplace_back(utf8.begin(), utf8.end());
  }
  LocalFree(wide);
  return arguments;
}

std::filesystem::path ExecutablePath(const char*) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the name was cut short, so the buffer doubles and
    // the call repeats: a 300-character path gets 260, then fits in 520.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace velkaro
