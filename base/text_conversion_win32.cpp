// Windows-1251 conversions through the system's code-page functions (MultiByteToWideChar and
// WideCharToMultiByte), with the same results as the iconv conversions on Linux: a character
// Windows-1251 cannot hold, a byte it does not define (0x98) and a malformed UTF-8 sequence each
// become one '?'; a surrogate pair is one character, a lone surrogate a character of its own.
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/text_encoding.h"

namespace velkaro {

namespace {

constexpr UINT kCodePage = 1251;

[[noreturn]] void Stop(const char* what) {
  std::fprintf(stderr, "no text conversion %s (error %lu): stopping\n", what, GetLastError());
  std::abort();
}

// The UTF-16 unit of each Windows-1251 byte, '?' for the one byte the code page leaves undefined:
// the system maps it to the C1 control of the same number, which is no character of the page.
std::array<char16_t, 256> MakeDecodeTable() {
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = L'?';
    if (MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, &in, 1, &out, 1) != 1) out = L'?';
    if (byte >= 0x80 && out >= 0x80 && out <= 0x9F) out = L'?';
    table[static_cast<size_t>(byte)] = static_cast<char16_t>(out);
  }
  return table;
}

const std::array<char16_t, 256>& DecodeTable() {
  static const std::array<char16_t, 256> table = MakeDecodeTable();
  return table;
}

bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// Appends the Windows-1251 form of a run of UTF-16 units holding no surrogate.
void AppendBmpRun(std::u16string_view run, std::string& out) {
  if (run.empty()) return;
  const auto* units = reinterpret_cast<const wchar_t*>(run.data());
  const int count = static_cast<int>(run.size());
  const size_t held = out.size();
  out.resize(held + run.size());  // one byte per unit in a single-byte code page
  const int written = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units, count, out.data() + held, count,
                                          "?", nullptr);
  if (written != count) Stop("from UTF-16 to CP1251");
}

}  // namespace

Status CheckTextConversions() {
  if (IsValidCodePage(kCodePage)) return Status::Ok();
  return Status::Failure("no text conversion from UTF-8 to CP1251 (code page 1251 is not installed)");
}

// The C runtime writes them in the ANSI code page.
bool LocaleTextIsUtf8() { return GetACP() == CP_UTF8; }

std::string ErrorMessageUtf8(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text),
                                      0, nullptr);
  std::wstring_view message(text, length);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.remove_suffix(1);
  std::string utf8 = message.empty() ? "error " + std::to_string(error.value()) : Utf8FromWide(message);
  LocalFree(text);
  return utf8;
}

std::string W1251(std::string_view utf8) {
  // U+FFFD, which the UTF-8 decoder puts for a malformed sequence, has no Windows-1251 form.
  return W1251FromUtf16(Utf16FromUtf8(utf8));
}

std::string Utf8From1251(std::string_view text1251) { return Utf8FromUtf16(Utf16From1251(text1251)); }

std::u16string Utf16From1251(std::string_view text1251) {
  const auto& table = DecodeTable();
  std::u16string out(text1251.size(), u'\0');
  for (size_t i = 0; i < text1251.size(); ++i) out[i] = table[static_cast<unsigned char>(text1251[i])];
  return out;
}

std::string W1251FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  size_t runStart = 0;
  for (size_t i = 0; i < utf16.size(); ++i) {
    if (!IsSurrogate(utf16[i])) continue;
    AppendBmpRun(utf16.substr(runStart, i - runStart), out);
    out += '?';
    const bool pair = utf16[i] <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF;
    if (pair) ++i;
    runStart = i + 1;
  }
  AppendBmpRun(utf16.substr(runStart), out);
  return out;
}

}  // namespace velkaro
