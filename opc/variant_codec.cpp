/*
 * Converts between Variant values and the VARIANT byte form. PutData and GetData map each vt to
 * its data bytes at offset 8, and the string helpers add the counted, terminated, padded UTF-16
 * block after a BSTR. The encoders write only the bytes that carry something, into room the caller
 * has sized with EncodedVariantSize and zeroed, so reserved bytes, terminator and padding come out
 * zero; AppendVariant does that sizing and zeroing itself. The decoders check every read against
 * the block, and DecodeVariantInto resets the value to VT_EMPTY on any error.
 */
#include "opc/variant_codec.h"

#include <bit>
#include <utility>

#include "base/little_endian.h"

namespace velkaro::opc {

namespace {

// Positions within the byte form: the data at 8, then the string's count and terminator, and the
// alignment its padding keeps.
constexpr size_t kDataOffset = 8;
constexpr size_t kStringCountSize = 4;
constexpr size_t kTerminatorSize = 2;
constexpr size_t kAlignment = 8;

// String data bytes after the VARIANT, padding included, so that VARIANT and data together end on
// a multiple of 8. For example, 3 characters in the 16-byte form give 16+4+6+2 = 28, rounded up to
// 32, so 16 bytes; in the 24-byte form 24+4+6+2 = 36 rounds up to 40, again 16.
size_t StringDataSize(size_t characters, size_t variantSize) {
  const size_t unpadded = variantSize + kStringCountSize + characters * 2 + kTerminatorSize;
  return (unpadded + kAlignment - 1) / kAlignment * kAlignment - variantSize;
}

// Writes only the bytes the kind uses, little-endian. Integer kinds take asUnsigned cut to their
// width, VT_R4 narrows asReal to float, and the rest of the data union is left as the caller
// zeroed it.
void PutData(const Variant& value, uint8_t* data) {
  switch (value.type()) {
    case VT_I1:
    case VT_UI1:
      data[0] = static_cast<uint8_t>(value.asUnsigned());
      break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      PutLittleEndian(data, static_cast<uint16_t>(value.asUnsigned()));
      break;
    case VT_I4:
    case VT_UI4:
    case VT_ERROR:
      PutLittleEndian(data, static_cast<uint32_t>(value.asUnsigned()));
      break;
    case VT_R4:
      PutLittleEndian(data, std::bit_cast<uint32_t>(static_cast<float>(value.asReal())));
      break;
    case VT_R8:
    case VT_DATE:
      PutLittleEndian(data, std::bit_cast<uint64_t>(value.asReal()));
      break;
    case VT_CY:
    case VT_I8:
    case VT_UI8:
      PutLittleEndian(data, value.asUnsigned());
      break;
    default:  // EMPTY, NULL and BSTR carry no data bytes
      break;
  }
}

// Sets value to the kind vt with its data bytes; false for a vt that is not one of the kinds.
bool GetData(uint16_t vt, const uint8_t* data, Variant& value) {
  // Signed kinds are read at their own width as signed, so the sign survives widening into the
  // Variant. VT_BOOL takes any nonzero int16 as true. EMPTY and NULL read no bytes. VT_BSTR is not
  // handled here but in DecodeInto, so it falls to false.
  switch (vt) {
    case VT_EMPTY:
      value = Variant();
      return true;
    case VT_NULL:
      value = Variant::Null();
      return true;
    case VT_I1:
      value = Variant::I1(static_cast<int8_t>(data[0]));
      return true;
    case VT_UI1:
      value = Variant::UI1(data[0]);
      return true;
    case VT_I2:
      value = Variant::I2(GetLittleEndian<int16_t>(data));
      return true;
    case VT_UI2:
      value = Variant::UI2(GetLittleEndian<uint16_t>(data));
      return true;
    case VT_BOOL:
      value = Variant::Bool(GetLittleEndian<int16_t>(data) != 0);
      return true;
    case VT_I4:
      value = Variant::I4(GetLittleEndian<int32_t>(data));
      return true;
    case VT_UI4:
      value = Variant::UI4(GetLittleEndian<uint32_t>(data));
      return true;
    case VT_ERROR:
      value = Variant::Error(GetLittleEndian<int32_t>(data));
      return true;
    case VT_R4:
      value = Variant::R4(std::bit_cast<float>(GetLittleEndian<uint32_t>(data)));
      return true;
    case VT_R8:
      value = Variant::R8(std::bit_cast<double>(GetLittleEndian<uint64_t>(data)));
      return true;
    case VT_DATE:
      value = Variant::Date(std::bit_cast<double>(GetLittleEndian<uint64_t>(data)));
      return true;
    case VT_CY:
      value = Variant::Currency(GetLittleEndian<int64_t>(data));
      return true;
    case VT_I8:
      value = Variant::I8(GetLittleEndian<int64_t>(data));
      return true;
    case VT_UI8:
      value = Variant::UI8(GetLittleEndian<uint64_t>(data));
      return true;
    default:
      return false;
  }
}

// The string data after a BSTR VARIANT of variantSize bytes at offset into value; the VARIANT
// itself is known to fit.
VariantDecodeError DecodeString(std::span<const uint8_t> block, size_t offset, size_t variantSize, Variant& value) {
  // countAt is within the block, because DecodeInto checked that the VARIANT fits, so the
  // subtraction below cannot wrap.
  const size_t countAt = offset + variantSize;
  if (block.size() - countAt < kStringCountSize) return VariantDecodeError::OutOfBounds;
  const uint32_t byteCount = GetLittleEndian<uint32_t>(block.data() + countAt);
  // The evenness is checked before the bounds, so an odd count reports OddStringLength even when
  // it also runs past the block.
  if (byteCount % 2 != 0) return VariantDecodeError::OddStringLength;
  const size_t charactersAt = countAt + kStringCountSize;
  // Compared as remaining room, so that no sum can wrap around.
  if (block.size() - charactersAt < kTerminatorSize ||
      block.size() - charactersAt - kTerminatorSize < byteCount)
    return VariantDecodeError::OutOfBounds;
  // The character count comes from byteCount alone. The terminator must fit, but its value is not
  // read, and no padding after it is needed.
  std::u16string text(byteCount / 2, u'\0');
  const uint8_t* source = block.data() + charactersAt;
  for (char16_t& c : text) {
    c = GetLittleEndian<uint16_t>(source);
    source += 2;
  }
  value = Variant::Text(std::move(text));
  return VariantDecodeError::None;
}

// offset is compared with the size before it is subtracted, so block.size() - offset cannot wrap;
// an offset just past the end gives OutOfBounds rather than reading.
VariantDecodeError DecodeInto(std::span<const uint8_t> block, size_t offset, VariantLayout layout, Variant& value) {
  const size_t variantSize = VariantSize(layout);
  if (offset > block.size() || block.size() - offset < variantSize) return VariantDecodeError::OutOfBounds;
  const uint8_t* at = block.data() + offset;
  const uint16_t vt = GetLittleEndian<uint16_t>(at);
  if (vt == VT_BSTR) return DecodeString(block, offset, variantSize, value);
  // The data bytes lie inside the VARIANT already checked to fit, so GetData needs no bounds of
  // its own.
  return GetData(vt, at + kDataOffset, value) ? VariantDecodeError::None : VariantDecodeError::UnsupportedType;
}

}  // namespace

// Tries GetData on eight zero bytes: any kind it accepts keeps its data in place. BSTR is excluded
// explicitly because its data follows the VARIANT.
bool HoldsItsData(uint16_t vt) {
  Variant ignored;
  const uint8_t data[8] = {};
  return vt != VT_BSTR && GetData(vt, data, ignored);
}

// text().size() counts UTF-16 code units, two bytes each, matching the byte count PutVariant
// writes.
size_t EncodedVariantSize(const Variant& value, VariantLayout layout) {
  const size_t variantSize = VariantSize(layout);
  if (value.type() != VT_BSTR) return variantSize;
  return variantSize + StringDataSize(value.text().size(), variantSize);
}

// Writes vt at 0 and the data at 8. For a BSTR, the count and characters follow at variantSize,
// and the terminator and padding are the caller's zero bytes, never written here. It returns the
// size EncodedVariantSize reports for the same value and layout.
size_t PutVariant(const Variant& value, uint8_t* at, VariantLayout layout) {
  const size_t variantSize = VariantSize(layout);
  PutLittleEndian(at, static_cast<uint16_t>(value.type()));
  PutData(value, at + kDataOffset);
  if (value.type() != VT_BSTR) return variantSize;
  const std::u16string& text = value.text();
  PutLittleEndian(at + variantSize, static_cast<uint32_t>(text.size() * 2));
  uint8_t* character = at + variantSize + kStringCountSize;
  for (char16_t c : text) {
    PutLittleEndian(character, static_cast<uint16_t>(c));
    character += 2;
  }
  return variantSize + StringDataSize(text.size(), variantSize);
}

// Writes only vt and the double, so it equals PutVariant's 16-byte form only when the other bytes
// are already zero.
void PutR8Variant(double number, uint8_t* at) {
  PutLittleEndian(at, static_cast<uint16_t>(VT_R8));
  PutLittleEndian(at + kDataOffset, std::bit_cast<uint64_t>(number));
}

// resize with 0 provides the zeroed room that PutVariant relies on for reserved bytes, terminator
// and padding.
void AppendVariant(const Variant& value, std::vector<uint8_t>& out, VariantLayout layout) {
  const size_t start = out.size();
  out.resize(start + EncodedVariantSize(value, layout), 0);
  PutVariant(value, out.data() + start, layout);
}

// A failed decode may have assigned nothing or a partial result, so any error resets value to
// VT_EMPTY before returning.
VariantDecodeError DecodeVariantInto(std::span<const uint8_t> block, size_t offset, Variant& value,
                                     VariantLayout layout) {
  const VariantDecodeError error = DecodeInto(block, offset, layout, value);
  if (error != VariantDecodeError::None) value = Variant();
  return error;
}

DecodedVariant DecodeVariant(std::span<const uint8_t> block, size_t offset, VariantLayout layout) {
  DecodedVariant decoded;
  decoded.error = DecodeVariantInto(block, offset, decoded.value, layout);
  return decoded;
}

}  // namespace velkaro::opc
