// Whether a configuration text is an INI text at all: a file that holds bytes no text holds, a
// line far longer than any setting or channel entry, or a section header that never ends is
// damaged (overwritten, truncated or not a configuration file), and reading keys out of it
// would only give defaults that nobody chose. The first damaged line is named, counted from 1.
// Pure; any thread may call it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velkaro::ini {

// Longest line a configuration file may hold, its line end (LF, or CR LF) excluded: far beyond any ProgID, host
// name or "source=destination" channel entry.
inline constexpr size_t kMaxLineLength = 1 << 20;

struct Damage {
  size_t line = 0;   // counted from 1
  std::string what;  // in Russian, UTF-8, for the operator's message
};

// The first damaged line of text: a control byte other than tab, vertical tab, form feed, CR
// and LF (NUL included), a line over kMaxLineLength bytes, or a line whose first non-blank
// character is '[' without a later ']'. None for a sound text.
std::optional<Damage> FindDamage(std::string_view text);

}  // namespace velkaro::ini
