#include "base/text_encoding.h"

#include <array>
#include <cstdint>
#include <utility>

namespace velkaro {

namespace {

// Windows-1251 case folding to lower case: ASCII, the Russian alphabet (0xC0-0xDF -> 0xE0-0xFF),
// Ё/ё and the Serbian, Macedonian, Ukrainian and Belarusian letters of the code page.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<unsigned char>(c + 0x20);
  for (int c = 0xC0; c <= 0xDF; ++c) table[c] = static_cast<unsigned char>(c + 0x20);
  constexpr std::pair<unsigned char, unsigned char> kPairs[] = {
      {0x80, 0x90},  // Ђ ђ
      {0x81, 0x83},  // Ѓ ѓ
      {0x8A, 0x9A},  // Љ љ
      {0x8C, 0x9C},  // Њ њ
      {0x8D, 0x9D},  // Ќ ќ
      {0x8E, 0x9E},  // Ћ ћ
      {0x8F, 0x9F},  // Џ џ
      {0xA1, 0xA2},  // Ў ў
      {0xA3, 0xBC},  // Ј ј
      {0xA5, 0xB4},  // Ґ ґ
      {0xA8, 0xB8},  // Ё ё
      {0xAA, 0xBA},  // Є є
      {0xAF, 0xBF},  // Ї ї
      {0xB2, 0xB3},  // І і
      {0xBD, 0xBE},  // Ѕ ѕ
  };
  for (const auto& [upper, lower] : kPairs) table[upper] = lower;
  return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

char Fold(char c) { return static_cast<char>(kFold[static_cast<unsigned char>(c)]); }

}  // namespace

bool SameText1251(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

size_t FoldedHash1251::operator()(std::string_view text1251) const {
  // FNV-1a over the folded bytes.
  uint64_t hash = 14695981039346656037ull;
  for (char c : text1251) hash = (hash ^ static_cast<unsigned char>(Fold(c))) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

}  // namespace velkaro
