// Windows-1251 text at the edges. The configuration file, the wire and the log hold Windows-1251
// bytes; the program's own texts are UTF-8 in the source; OPC text values are UTF-16.
//
// The conversions are the platform's: the C library's iconv on Linux, which may lack one on a
// badly installed system, and the code-page functions on Windows. CheckTextConversions tells at
// start-up. A conversion that fails later all the same (its module removed, memory or
// descriptors exhausted) ends the process with std::abort after a line on stderr naming it: an
// empty or unconverted text would otherwise reach the log, the peer and the OPC items as if it
// were right. Empty text converts to empty text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "base/status.h"

namespace velkaro {

// Opens each of the conversions below once. Succeeds when all of them can be opened; else the
// failure's text names the ones that cannot, joined by "; ", each as "no text conversion from
// UTF-8 to CP1251 (<reason>)". Any thread; for the program to call before its first log line and
// to stop with that text when it fails.
Status CheckTextConversions();

// UTF-8 to Windows-1251; a character with no Windows-1251 form becomes '?'.
std::string W1251(std::string_view utf8);
// Windows-1251 to UTF-8.
std::string Utf8From1251(std::string_view text1251);
// Between Windows-1251 and UTF-16; a character with no Windows-1251 form becomes '?'.
std::u16string Utf16From1251(std::string_view text1251);
std::string W1251FromUtf16(std::u16string_view utf16);

// Between UTF-8 and UTF-16, the same on every platform. A malformed UTF-8 sequence and a lone
// surrogate each become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);

#ifdef _WIN32
// Windows' wide strings, which hold UTF-16.
inline std::wstring WideFromUtf8(std::string_view utf8) {
  const std::u16string utf16 = Utf16FromUtf8(utf8);
  return std::wstring(utf16.begin(), utf16.end());
}
inline std::string Utf8FromWide(std::wstring_view wide) {
  return Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}
#endif

// A path as UTF-8 text and back, the same on every platform (path::string() is the ANSI code page
// on Windows, which may not hold the path's characters).
inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}
inline std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::u8string(utf8.begin(), utf8.end()); }

// The system's message for error as UTF-8: on Windows from the system's wide message table
// (error_code::message() gives it in the ANSI code page there), on Linux the C library's text.
std::string ErrorMessageUtf8(const std::error_code& error);

// Whether the C library's texts for the current locale (month and day names) are UTF-8.
bool LocaleTextIsUtf8();

// Case-insensitive equality of Windows-1251 text, Cyrillic letters included.
bool SameText1251(std::string_view a, std::string_view b);
// Hash and equality for hash maps keyed by views of Windows-1251 text, compared without regard to
// case: the hash is taken over the case-folded bytes, so texts that are SameText1251 hash alike.
// The keys are the texts as they stand; no folded copy is made.
struct FoldedHash1251 {
  size_t operator()(std::string_view text1251) const;
};
struct SameText1251Equal {
  bool operator()(std::string_view a, std::string_view b) const { return SameText1251(a, b); }
};

}  // namespace velkaro
