// A stand-in for Notepad in the desktop's tests: writes the arguments it was started with, one a
// line in UTF-8, into the file that VELKARO_ARGUMENT_RECORD names.
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>

#include "base/text_encoding.h"

int main() {
  wchar_t record[MAX_PATH];
  if (GetEnvironmentVariableW(L"VELKARO_ARGUMENT_RECORD", record, MAX_PATH) == 0) return 1;
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string lines;
  for (int i = 1; i < count; ++i) lines += velkaro::Utf8FromWide(arguments[i]) + "\n";
  LocalFree(arguments);
  // Written whole under another name first, so that the test never reads half a file.
  const std::wstring partial = std::wstring(record) + L".part";
  std::ofstream(partial.c_str(), std::ios::binary) << lines;
  return MoveFileW(partial.c_str(), record) ? 0 : 1;
}
