/*
 * Converts between command-line text and Variant values. Type names map to VarType through two
 * tables, and ParseValue picks a type (the named one, or r8 or str by the text's shape) and hands
 * the text to ParseAs. ValueText and ItemLine print values back. Integer parsing goes through
 * ParseUnsigned, with ParseSigned adding the sign and the range check, and reals go through
 * ParseDecimal.
 */
#include "tools/opcsim/sim_value_text.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "base/text_encoding.h"

namespace velkaro::opcsim {

namespace {

struct TypeEntry {
  std::string_view name;
  VarType type;
};

// Only these names are accepted by ParseValue; TypeName looks here first.
constexpr std::array kSettableTypes{
    TypeEntry{"r8", VT_R8},   TypeEntry{"r4", VT_R4},   TypeEntry{"i1", VT_I1},   TypeEntry{"i2", VT_I2},
    TypeEntry{"i4", VT_I4},   TypeEntry{"i8", VT_I8},   TypeEntry{"ui1", VT_UI1}, TypeEntry{"ui2", VT_UI2},
    TypeEntry{"ui4", VT_UI4}, TypeEntry{"ui8", VT_UI8}, TypeEntry{"bool", VT_BOOL}, TypeEntry{"str", VT_BSTR},
};
// Named only for printing: SettableType never finds these, so they cannot be set.
constexpr std::array kPrintOnlyTypes{
    TypeEntry{"empty", VT_EMPTY}, TypeEntry{"null", VT_NULL}, TypeEntry{"cy", VT_CY},
    TypeEntry{"date", VT_DATE},   TypeEntry{"error", VT_ERROR},
};

std::optional<VarType> SettableType(std::string_view name) {
  for (const TypeEntry& entry : kSettableTypes)
    if (entry.name == name) return entry.type;
  return std::nullopt;
}

// A decimal number in plain notation: digits, sign, point and exponent only (no inf, nan, hex).
std::optional<double> ParseDecimal(std::string_view text) {
  // The character filter turns away "inf", "nan" and hex floats before from_chars sees them;
  // malformed runs such as "1-2" pass it, and from_chars then leaves them unconsumed.
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos) return std::nullopt;
  double value = 0;
  if (text.front() == '+') {
    text.remove_prefix(1);  // from_chars takes no plus sign
    // Otherwise "+-5" would be read as -5.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range text such as "1e999" fails here too, as result_out_of_range.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<int64_t> ParseSigned(std::string_view text, int64_t min, int64_t max) {
  const bool negative = !text.empty() && text.front() == '-';
  // A negative value may reach one past max in magnitude: for i1, "-128" gives 128, which is
  // allowed against 127 + 1.
  const std::optional<uint64_t> magnitude =
      ParseUnsigned(negative ? text.substr(1) : text, static_cast<uint64_t>(max) + (negative ? 1 : 0));
  if (!magnitude) return std::nullopt;
  // Negating in unsigned arithmetic keeps the INT64_MIN magnitude, 2^63, from overflowing a signed
  // negation.
  const int64_t value = negative ? static_cast<int64_t>(0 - *magnitude) : static_cast<int64_t>(*magnitude);
  if (value < min) return std::nullopt;
  return value;
}

template <class T>
std::string Shortest(T value) {
  std::array<char, 64> buffer;
  // With no precision given, to_chars writes the shortest text that reads back as the same value;
  // "?" comes back only if the buffer is too small.
  const auto [end, status] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return status == std::errc() ? std::string(buffer.data(), end) : std::string("?");
}

std::optional<Variant> ParseAs(VarType type, std::string_view text) {
  auto integer = [&](int64_t min, int64_t max) { return ParseSigned(text, min, max); };
  auto natural = [&](uint64_t max) { return ParseUnsigned(text, max); };
  switch (type) {
    case VT_R8:
      if (const auto v = ParseDecimal(text)) return Variant::R8(*v);
      return std::nullopt;
    case VT_R4: {
      const auto v = ParseDecimal(text);
      // The range is checked in double first, so a value past the float range fails instead of
      // turning infinite: "1e39" fails as r4 but is a valid r8.
      if (!v || *v > std::numeric_limits<float>::max() || *v < -std::numeric_limits<float>::max()) return std::nullopt;
      return Variant::R4(static_cast<float>(*v));
    }
    case VT_I1: if (const auto v = integer(INT8_MIN, INT8_MAX)) return Variant::I1(static_cast<int8_t>(*v)); break;
    case VT_I2: if (const auto v = integer(INT16_MIN, INT16_MAX)) return Variant::I2(static_cast<int16_t>(*v)); break;
    case VT_I4: if (const auto v = integer(INT32_MIN, INT32_MAX)) return Variant::I4(static_cast<int32_t>(*v)); break;
    case VT_I8: if (const auto v = integer(INT64_MIN, INT64_MAX)) return Variant::I8(*v); break;
    case VT_UI1: if (const auto v = natural(UINT8_MAX)) return Variant::UI1(static_cast<uint8_t>(*v)); break;
    case VT_UI2: if (const auto v = natural(UINT16_MAX)) return Variant::UI2(static_cast<uint16_t>(*v)); break;
    case VT_UI4: if (const auto v = natural(UINT32_MAX)) return Variant::UI4(static_cast<uint32_t>(*v)); break;
    case VT_UI8: if (const auto v = natural(UINT64_MAX)) return Variant::UI8(*v); break;
    case VT_BOOL:
      if (text == "true" || text == "1") return Variant::Bool(true);
      if (text == "false" || text == "0") return Variant::Bool(false);
      break;
    // Text passes through Windows-1251, so characters with no form there arrive as '?' in the
    // UTF-16 value.
    case VT_BSTR: return Variant::Text(Utf16From1251(W1251(text)));
    default: break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> ParseUnsigned(std::string_view text, uint64_t max) {
  int base = 10;
  // The prefix needs at least one digit after it: "0x" alone is read as decimal and fails on the
  // 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be consumed, so "12ab" fails; with max 255, "0x1F" gives 31 and "0x100" is
  // too large.
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

bool IsSettableTypeName(std::string_view typeName) { return SettableType(typeName).has_value(); }

std::string_view TypeName(VarType type) {
  for (const TypeEntry& entry : kSettableTypes)
    if (entry.type == type) return entry.name;
  for (const TypeEntry& entry : kPrintOnlyTypes)
    if (entry.type == type) return entry.name;
  return "unknown";
}

std::optional<Variant> ParseValue(std::string_view utf8, std::optional<std::string_view> typeName, std::string& error) {
  // Without a type the text's shape decides: "2.5" and "-3" become r8, while "0x10" and "true"
  // become str, because ParseDecimal accepts no letter but e.
  if (!typeName) return ParseDecimal(utf8) ? ParseAs(VT_R8, utf8) : ParseAs(VT_BSTR, utf8);
  const std::optional<VarType> type = SettableType(*typeName);
  if (!type) {
    error = "unknown type '" + std::string(*typeName) + "'";
    return std::nullopt;
  }
  std::optional<Variant> value = ParseAs(*type, utf8);
  if (!value) error = "'" + std::string(utf8) + "' is not a value of type " + std::string(*typeName);
  return value;
}

std::string ValueText(const Variant& value) {
  switch (value.type()) {
    case VT_EMPTY:
    case VT_NULL: return std::string();
    case VT_R8:
    // A date prints as its raw double, the same way as r8.
    case VT_DATE: return Shortest(value.asReal());
    case VT_R4: return Shortest(static_cast<float>(value.asReal()));
    // Any non-zero value counts as true.
    case VT_BOOL: return value.asSigned() != 0 ? "true" : "false";
    // A currency value is an integer in ten-thousandths: 12345 prints as 1.2345.
    case VT_CY: return Shortest(static_cast<double>(value.asSigned()) / 10000.0);
    case VT_BSTR: return "\"" + Utf8From1251(W1251FromUtf16(value.text())) + "\"";
    case VT_ERROR:
      return opc::HexText(static_cast<opc::HRESULT>(value.asSigned()));
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8: return std::to_string(value.asUnsigned());
    default: return std::to_string(value.asSigned());
  }
}

std::string ItemLine(const std::string& itemId1251, uint16_t quality, const Variant& value) {
  std::array<char, 8> hex;
  // Quality 0xC0 gives "0xC0"; the largest, 0xFFFF, takes six characters plus the terminator,
  // which fits in the eight.
  std::snprintf(hex.data(), hex.size(), "0x%02X", quality);
  // For example "Tank = 1.5 (r8, quality 0xC0)".
  return Utf8From1251(itemId1251) + " = " + ValueText(value) + " (" + std::string(TypeName(value.type())) +
         ", quality " + hex.data() + ")";
}

namespace {

struct KnownResult {
  opc::HRESULT hr;
  std::string_view meaning;
};

constexpr std::array kKnownResults{
    KnownResult{opc::E_FAIL, "failure"},
    KnownResult{opc::E_INVALIDARG, "invalid argument"},
    KnownResult{opc::OPC_E_INVALIDITEMID, "invalid item ID"},
    KnownResult{opc::OPC_E_UNKNOWNITEMID, "unknown item ID"},
};

}  // namespace

std::string HresultText(opc::HRESULT hr) {
  const std::string hex = opc::HexText(hr);
  // Only exact matches get a meaning; other results print as bare hex.
  for (const KnownResult& known : kKnownResults)
    if (known.hr == hr) return hex + " (" + std::string(known.meaning) + ")";
  return hex;
}

}  // namespace velkaro::opcsim
