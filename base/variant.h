// A tagged value of the OLE VARIANT kinds that an OPC server delivers and the gateway carries.
//
// A Variant is copied unchanged between the OPC server, the channel tables and the value frame.
// Text is held as UTF-16 (the server's BSTR) and shared between copies, so copying any Variant
// is cheap and never allocates. All operations are plain value operations: a Variant may be
// read from several threads at once, and written by one thread while nobody else reads it.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velkaro {

// The VARTYPE codes of the kinds the gateway handles.
enum VarType : uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
};

class Variant {
 public:
  Variant() = default;  // VT_EMPTY
  Variant(const Variant&) = default;
  Variant(Variant&&) noexcept = default;
  Variant& operator=(Variant&&) noexcept = default;
  // Tables copy numbers far more often than text: the shared text is touched only when either
  // side holds some.
  Variant& operator=(const Variant& other) {
    type_ = other.type_;
    bits_ = other.bits_;
    if (text_ || other.text_) text_ = other.text_;
    return *this;
  }

  static Variant Null();
  static Variant I1(int8_t v);
  static Variant I2(int16_t v);
  static Variant I4(int32_t v);
  static Variant I8(int64_t v);
  static Variant UI1(uint8_t v);
  static Variant UI2(uint16_t v);
  static Variant UI4(uint32_t v);
  static Variant UI8(uint64_t v);
  static Variant R4(float v);
  static Variant R8(double v) {
    Variant r;
    r.type_ = VT_R8;
    r.bits_ = std::bit_cast<uint64_t>(v);
    return r;
  }
  static Variant Bool(bool v);                  // VARIANT_BOOL: true is -1
  static Variant Currency(int64_t scaled);      // CY: value × 10000
  static Variant Date(double oleDate);          // days since 30 Dec 1899
  static Variant Error(int32_t scode);
  static Variant Text(std::u16string text);     // VT_BSTR

  VarType type() const { return type_; }
  bool isEmpty() const { return type_ == VT_EMPTY; }

  // Raw payload, as stored for the kind: signed kinds (and BOOL, CY, ERROR) in asSigned(),
  // unsigned kinds in asUnsigned(), R4/R8/DATE in asReal(), BSTR in text().
  int64_t asSigned() const { return static_cast<int64_t>(bits_); }
  uint64_t asUnsigned() const { return bits_; }
  double asReal() const { return std::bit_cast<double>(bits_); }
  const std::u16string& text() const;

  // The value as a number: numeric kinds by value, BOOL true as -1.0 and false as 0.0,
  // EMPTY as 0.0, CY divided by 10000, DATE as its day count, text parsed as a decimal
  // number (blanks around it allowed; '.' or the locale's decimal separator).
  // No value for NULL, ERROR, and text that is not a number.
  // Doubles, the kind the frame carries, take the inline path.
  std::optional<double> toDouble() const { return type_ == VT_R8 ? std::optional<double>(asReal()) : ConvertToDouble(); }

  // The number by which SameValue compares this value, so that tables of numbers can stand in
  // for Variants in change detection: two values that both have one are SameValue exactly when
  // their numbers are ==, and the number is then toDouble(). NaN for the values that have none:
  // text, NULL, ERROR, and integers of magnitude 2^53 and more, which SameValue compares beyond
  // a double's precision (a NaN value gives NaN as well).
  double ComparisonNumber() const;

  // The variant comparison used for change detection: numbers compare by numeric value
  // whatever their kinds (1 as an integer equals 1.0; EMPTY equals 0), text compares with
  // text exactly, text compares with a number through its numeric value. Values that
  // cannot be compared this way (NULL, ERROR, text that is not a number against a number)
  // are unequal.
  friend bool SameValue(const Variant& a, const Variant& b) {
    if (a.type_ == VT_R8 && b.type_ == VT_R8) return a.asReal() == b.asReal();
    return SameValueOfKinds(a, b);
  }

 private:
  std::optional<double> ConvertToDouble() const;
  static bool SameValueOfKinds(const Variant& a, const Variant& b);

  VarType type_ = VT_EMPTY;
  uint64_t bits_ = 0;  // the 8 data bytes of the kind: integer (sign-extended) or IEEE double
  std::shared_ptr<const std::u16string> text_;
};

}  // namespace velkaro
