#include "ui/win32/desktop.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <vector>

#include "base/text_encoding.h"

namespace velkaro::ui::win32 {

namespace {

// text between double quotes, as CommandLineToArgvW reads it back.
std::wstring Quoted(std::wstring_view text) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and one more escapes it.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');  // before the closing quote
  return quoted + L"\"";
}

bool NeedsQuotes(std::wstring_view text) {
  return text.empty() || text.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

bool ShellOpen(const wchar_t* file, const wchar_t* parameters) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace

std::wstring CommandLine(std::wstring_view program, std::wstring_view argument) {
  return (NeedsQuotes(program) ? Quoted(program) : std::wstring(program)) + L" " + Quoted(argument);
}

std::wstring ManualUrl(const std::filesystem::path& manual, std::string_view anchor) {
  std::vector<wchar_t> url(2084);  // INTERNET_MAX_URL_LENGTH
  DWORD length = static_cast<DWORD>(url.size());
  std::wstring address = SUCCEEDED(UrlCreateFromPathW(manual.c_str(), url.data(), &length, 0))
                             ? std::wstring(url.data(), length)
                             : L"file:///" + manual.generic_wstring();
  if (!anchor.empty()) address += L"#" + WideFromUtf8(anchor);
  return address;
}

bool ShellDesktop::OpenManual(const std::filesystem::path& manual, std::string_view anchor) {
  if (anchor.empty()) return ShellOpen(manual.c_str(), nullptr);
  const std::wstring url = ManualUrl(manual, anchor);
  // Opened by its type, a file loses the anchor with some browsers; the browser of the web's
  // addresses, given the whole address, keeps it.
  wchar_t browser[MAX_PATH];
  DWORD length = MAX_PATH;
  if (SUCCEEDED(AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_EXECUTABLE, L"http", L"open", browser, &length)) &&
      ShellOpen(browser, Quoted(url).c_str()))
    return true;
  return ShellOpen(url.c_str(), nullptr);
}

void ShellDesktop::StartProgram(std::wstring_view program, std::wstring_view argument) {
  std::wstring commandLine = CommandLine(program, argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

}  // namespace velkaro::ui::win32
