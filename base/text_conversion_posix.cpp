// Windows-1251 conversions through the C library's iconv.
#include "base/text_encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace velkaro {

namespace {

constexpr const char* kCodePage = "CP1251";
constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// One direction of conversion, by iconv's names of the encodings.
struct Conversion {
  const char* from;
  const char* to;
};

constexpr Conversion kUtf8To1251{"UTF-8", kCodePage};
constexpr Conversion k1251ToUtf8{kCodePage, "UTF-8"};
constexpr Conversion k1251ToUtf16{kCodePage, kUtf16};
constexpr Conversion kUtf16To1251{kUtf16, kCodePage};
constexpr std::array kConversions{kUtf8To1251, k1251ToUtf8, k1251ToUtf16, kUtf16To1251};

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

iconv_t OpenConverter(Conversion conversion) { return iconv_open(conversion.to, conversion.from); }

// Why the conversion could not be opened, errno being iconv_open's.
std::string Unavailable(Conversion conversion, int error) {
  return std::string("no text conversion from ") + conversion.from + " to " + conversion.to + " (" +
         std::generic_category().message(error) + ")";
}

// Bytes of one input character that the converter refused, so that it can be replaced by one '?'.
// Windows-1251 has a byte that maps to nothing (0x98); every other unit is sized by its encoding.
// A malformed UTF-8 sequence is replaced up to the first byte that cannot continue it.
size_t Utf8CharLength(const char* p, size_t left) {
  const auto lead = static_cast<unsigned char>(*p);
  const size_t expected = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
  size_t n = 1;
  while (n < expected && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// A high surrogate followed by a low one is one character; any other surrogate is a unit of its
// own, so that the character after a lone high surrogate is converted, not swallowed.
size_t Utf16CharLength(const char* p, size_t left) {
  char16_t unit;
  std::memcpy(&unit, p, sizeof unit);
  if (unit < 0xD800 || unit > 0xDBFF || left < 4) return 2;
  char16_t next;
  std::memcpy(&next, p + 2, sizeof next);
  return next >= 0xDC00 && next <= 0xDFFF ? 4 : 2;
}

size_t SingleByte(const char*, size_t) { return 1; }

// The one conversion routine behind every public function. A character the target cannot hold,
// or an input sequence that is not valid, becomes the replacement; nothing else is lost.
// iconv handles are opened per call: they are not shareable between threads.
template <typename Out>
Out Convert(Conversion conversion, const char* in, size_t inBytes, size_t (*refusedLength)(const char*, size_t),
            std::string_view replacement) {
  Out out;
  if (inBytes == 0) return out;
  iconv_t cd = OpenConverter(conversion);
  if (cd == kNoConverter) {
    const std::string reason = Unavailable(conversion, errno);
    std::fprintf(stderr, "%s: stopping\n", reason.c_str());
    std::abort();
  }
  std::array<char, 4096> buffer;
  char* input = const_cast<char*>(in);
  size_t left = inBytes;
  const auto flush = [&](char* end) {
    out.append(reinterpret_cast<const typename Out::value_type*>(buffer.data()),
               static_cast<size_t>(end - buffer.data()) / sizeof(typename Out::value_type));
  };
  while (left > 0) {
    char* output = buffer.data();
    size_t room = buffer.size();
    const size_t rc = iconv(cd, &input, &left, &output, &room);
    flush(output);
    if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL (truncated sequence at the end): replace one character and go on.
    const size_t skip = refusedLength(input, left);
    input += skip;
    left -= skip;
    out.append(reinterpret_cast<const typename Out::value_type*>(replacement.data()),
               replacement.size() / sizeof(typename Out::value_type));
  }
  iconv_close(cd);
  return out;
}

constexpr std::string_view kNarrowReplacement{"?", 1};
constexpr char16_t kWideReplacementUnit = u'?';
const std::string_view kWideReplacement{reinterpret_cast<const char*>(&kWideReplacementUnit), 2};

}  // namespace

Status CheckTextConversions() {
  std::string failures;
  for (const Conversion conversion : kConversions) {
    const iconv_t cd = OpenConverter(conversion);
    if (cd != kNoConverter) {
      iconv_close(cd);
      continue;
    }
    const int error = errno;
    if (!failures.empty()) failures += "; ";
    failures += Unavailable(conversion, error);
  }
  return failures.empty() ? Status::Ok() : Status::Failure(std::move(failures));
}

bool LocaleTextIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

std::string ErrorMessageUtf8(const std::error_code& error) { return error.message(); }

std::string W1251(std::string_view utf8) {
  return Convert<std::string>(kUtf8To1251, utf8.data(), utf8.size(), Utf8CharLength, kNarrowReplacement);
}

std::string Utf8From1251(std::string_view text1251) {
  return Convert<std::string>(k1251ToUtf8, text1251.data(), text1251.size(), SingleByte, kNarrowReplacement);
}

std::u16string Utf16From1251(std::string_view text1251) {
  return Convert<std::u16string>(k1251ToUtf16, text1251.data(), text1251.size(), SingleByte, kWideReplacement);
}

std::string W1251FromUtf16(std::u16string_view utf16) {
  return Convert<std::string>(kUtf16To1251, reinterpret_cast<const char*>(utf16.data()),
                              utf16.size() * sizeof(char16_t), Utf16CharLength, kNarrowReplacement);
}

}  // namespace velkaro
