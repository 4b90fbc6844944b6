/*
 * Builds Variant values through the factories, each keeping a type tag and its value in 64 bits,
 * or its text behind a shared pointer, and reads them back as numbers. Integers are stored widened
 * to 64 bits and reals as double bits. ConvertToDouble gives the value a conversion uses.
 * ComparisonNumber gives a number that is NaN for text, for integers too large to be exact and for
 * kinds with no value. SameValueOfKinds decides equality: text by its characters, integers by
 * their exact bits.
 */
#include "base/variant.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace velkaro {

namespace {

// What text() returns for a Variant that holds no text.
const std::u16string& EmptyText() {
  static const std::u16string empty;
  return empty;
}

// VT_BOOL counts as signed because Bool stores all ones, which is -1 as a signed 64-bit value.
bool IsSignedKind(VarType t) {
  return t == VT_I1 || t == VT_I2 || t == VT_I4 || t == VT_I8 || t == VT_BOOL;
}
bool IsUnsignedKind(VarType t) { return t == VT_UI1 || t == VT_UI2 || t == VT_UI4 || t == VT_UI8; }

// Parses text as a decimal number. Accepts '.' and the locale's decimal separator.
std::optional<double> ParseNumber(const std::u16string& text) {
  // Any character outside ASCII rejects the text, and the locale's decimal separator becomes '.',
  // so the check below sees one form.
  std::string narrow;
  narrow.reserve(text.size());
  const char localePoint = *std::localeconv()->decimal_point;
  for (char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    char ch = static_cast<char>(c);
    narrow.push_back(ch == localePoint ? '.' : ch);
  }
  const auto first = narrow.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = narrow.find_last_not_of(" \t");
  narrow = narrow.substr(first, last - first + 1);
  for (char c : narrow) {
    const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!allowed) return std::nullopt;  // no hex, inf or nan
  }
  // strtod follows the C locale's decimal point; parse in the "C" convention by hand-swapping.
  std::string cText = narrow;
  // strtod needs the locale's separator back: with a ',' locale, "1,5" became "1.5" above and
  // turns into "1,5" again here, giving 1.5.
  if (localePoint != '.') {
    for (char& c : cText)
      if (c == '.') c = localePoint;
  }
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(cText.c_str(), &end);
  // Trailing characters or a value out of range reject the number.
  if (end != cText.c_str() + cText.size() || errno == ERANGE) return std::nullopt;
  return value;
}

}  // namespace

// Sign-extends to 64 bits, so I1(-1) stores all ones, the 64-bit form of -1.
#define VELKARO_SIGNED_FACTORY(Name, Type, Vt) \
  Variant Variant::Name(Type v) {              \
    Variant r;                                 \
    r.type_ = Vt;                              \
    r.bits_ = static_cast<uint64_t>(static_cast<int64_t>(v));                             \
    return r;                                  \
  }
VELKARO_SIGNED_FACTORY(I1, int8_t, VT_I1)
VELKARO_SIGNED_FACTORY(I2, int16_t, VT_I2)
VELKARO_SIGNED_FACTORY(I4, int32_t, VT_I4)
VELKARO_SIGNED_FACTORY(I8, int64_t, VT_I8)
VELKARO_SIGNED_FACTORY(Currency, int64_t, VT_CY)
VELKARO_SIGNED_FACTORY(Error, int32_t, VT_ERROR)
#undef VELKARO_SIGNED_FACTORY

#define VELKARO_UNSIGNED_FACTORY(Name, Type, Vt) \
  Variant Variant::Name(Type v) {                \
    Variant r;                                   \
    r.type_ = Vt;                                \
    r.bits_ = static_cast<uint64_t>(v);         \
    return r;                                    \
  }
VELKARO_UNSIGNED_FACTORY(UI1, uint8_t, VT_UI1)
VELKARO_UNSIGNED_FACTORY(UI2, uint16_t, VT_UI2)
VELKARO_UNSIGNED_FACTORY(UI4, uint32_t, VT_UI4)
VELKARO_UNSIGNED_FACTORY(UI8, uint64_t, VT_UI8)
#undef VELKARO_UNSIGNED_FACTORY

Variant Variant::Null() {
  Variant r;
  r.type_ = VT_NULL;
  return r;
}

Variant Variant::R4(float v) {
  Variant r;
  r.type_ = VT_R4;
  // Widened to double, so R4, R8 and DATE are all read back by the same double accessor.
  r.bits_ = std::bit_cast<uint64_t>(static_cast<double>(v));
  return r;
}

Variant Variant::Date(double oleDate) {
  Variant r;
  r.type_ = VT_DATE;
  r.bits_ = std::bit_cast<uint64_t>(oleDate);
  return r;
}

Variant Variant::Bool(bool v) {
  Variant r;
  r.type_ = VT_BOOL;
  r.bits_ = v ? ~uint64_t{0} : 0;
  return r;
}

Variant Variant::Text(std::u16string text) {
  Variant r;
  r.type_ = VT_BSTR;
  r.text_ = std::make_shared<const std::u16string>(std::move(text));
  return r;
}

const std::u16string& Variant::text() const { return text_ ? *text_ : EmptyText(); }

std::optional<double> Variant::ConvertToDouble() const {
  switch (type_) {
    case VT_EMPTY:
      return 0.0;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
      return asReal();
    case VT_CY:
      // Currency holds ten-thousandths: stored 12345 gives 1.2345.
      return static_cast<double>(asSigned()) / 10000.0;
    case VT_BSTR:
      return ParseNumber(text());
    default:
      if (IsSignedKind(type_)) return static_cast<double>(asSigned());
      if (IsUnsignedKind(type_)) return static_cast<double>(asUnsigned());
      return std::nullopt;
  }
}

double Variant::ComparisonNumber() const {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  constexpr uint64_t kExactBound = uint64_t{1} << 53;  // integers below it in magnitude are exact doubles
  if (type_ == VT_R8) return asReal();
  if (IsSignedKind(type_)) {
    const int64_t v = asSigned();
    // Negating through uint64_t keeps INT64_MIN from overflowing. A magnitude of 2^53 or more
    // gives NaN, so an integer is compared only when its double is exact.
    return (v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v)) < kExactBound ? static_cast<double>(v) : kNone;
  }
  if (IsUnsignedKind(type_)) return asUnsigned() < kExactBound ? static_cast<double>(asUnsigned()) : kNone;
  // Text gives NaN, so it never compares equal as a number.
  if (type_ == VT_BSTR) return kNone;
  return ConvertToDouble().value_or(kNone);  // EMPTY, R4, DATE, CY by value; NULL and ERROR have none
}

bool Variant::SameValueOfKinds(const Variant& a, const Variant& b) {
  if (a.type_ == VT_BSTR && b.type_ == VT_BSTR) return a.text() == b.text();
  // Integers of any width compare exactly; everything else through its numeric value.
  const bool aInt = IsSignedKind(a.type_) || IsUnsignedKind(a.type_) || a.type_ == VT_EMPTY;
  const bool bInt = IsSignedKind(b.type_) || IsUnsignedKind(b.type_) || b.type_ == VT_EMPTY;
  // The negativity check keeps UI8 0xFFFFFFFFFFFFFFFF apart from I8 -1, whose stored bits are the
  // same.
  if (aInt && bInt) {
    const bool aNegative = IsSignedKind(a.type_) && a.asSigned() < 0;
    const bool bNegative = IsSignedKind(b.type_) && b.asSigned() < 0;
    return aNegative == bNegative && a.asSigned() == b.asSigned();
  }
  // If either side has no numeric value, the two are unequal.
  const auto x = a.toDouble();
  const auto y = b.toDouble();
  return x && y && *x == *y;
}

}  // namespace velkaro
