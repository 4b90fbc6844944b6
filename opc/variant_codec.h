// The byte form of a VARIANT, as OPC data streams and the simulator's messages carry it.
//
// A VARIANT is as large as the process that wrote it makes it: 16 bytes in a 32-bit process
// (VariantLayout::Bits32), 24 bytes in a 64-bit one (VariantLayout::Bits64), whose data union
// has room for two pointers. OPC DA 1.0 data streams carry the VARIANTs of the server's process
// as they are, so a 64-bit server writes 24-byte ones; the simulator's messages always use the
// 16-byte form. Layout, all integers little-endian, offsets from the start of the VARIANT:
//
//   0   vt            uint16   the VarType code
//   2   wReserved1-3  3 × uint16, written 0, not examined
//   8   data          8 bytes (Bits32) or 16 bytes (Bits64), by vt; a number takes the first 8,
//                     and bytes the kind does not use are written 0 and not examined:
//         VT_EMPTY, VT_NULL       nothing
//         VT_I1, VT_UI1           1 byte
//         VT_I2, VT_UI2           2 bytes
//         VT_BOOL                 int16: -1 true, 0 false (any other value reads as true)
//         VT_I4, VT_UI4, VT_ERROR 4 bytes
//         VT_R4                   IEEE float
//         VT_R8, VT_DATE          IEEE double (DATE: days since 30 Dec 1899)
//         VT_CY, VT_I8, VT_UI8    8 bytes (CY: value × 10000)
//         VT_BSTR                 0 (a pointer has no meaning outside its process)
//
// A VT_BSTR VARIANT is followed directly by its string data, at S = 16 (Bits32) or 24 (Bits64):
//
//   S     byteCount   uint32   bytes of the characters, without the terminator; always even
//   S+4   characters  byteCount bytes of UTF-16LE
//   S+4+byteCount     uint16 NUL terminator
//   then zero bytes up to the next multiple of 8 from the VARIANT's start, so that whatever
//   follows stays 8-byte aligned (the decoder does not require the padding to be present)
//
// Encoding never fails. Decoding is bounds-checked: it reads nothing outside the given block and
// refuses a VARIANT or string that does not fit, an odd byte count, and an unknown vt. Free
// functions on values; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/variant.h"

namespace velkaro::opc {

// The two sizes of a VARIANT.
enum class VariantLayout : uint8_t {
  Bits32,  // 16 bytes: the VARIANT of a 32-bit process
  Bits64,  // 24 bytes: the VARIANT of a 64-bit process
};

// The 16-byte form: a 32-bit process's VARIANT and the simulator messages' form of a value.
constexpr size_t kVariantSize = 16;
constexpr size_t kVariantSize64 = 24;

constexpr size_t VariantSize(VariantLayout layout) {
  return layout == VariantLayout::Bits64 ? kVariantSize64 : kVariantSize;
}

// The VARIANT of this process: what an OPC server written in it puts into its data streams.
// A reader never assumes it of the other side (the data stream tells its own, data_stream.h).
constexpr VariantLayout kProcessVariantLayout = sizeof(void*) == 8 ? VariantLayout::Bits64 : VariantLayout::Bits32;

enum class [[nodiscard]] VariantDecodeError {
  None,
  OutOfBounds,      // the VARIANT, the string's byte count, characters or terminator lie outside
  OddStringLength,  // a UTF-16 byte count that is not even
  UnsupportedType,  // a vt that is not one of the VarType kinds
};

struct DecodedVariant {
  Variant value;  // VT_EMPTY when error is not None
  VariantDecodeError error = VariantDecodeError::None;

  bool ok() const { return error == VariantDecodeError::None; }
};

// Whether a VARIANT of kind vt holds all its data within itself (a number, a boolean, an error
// code, EMPTY, NULL); false for a text, whose data follows it, and for kinds the codec refuses.
bool HoldsItsData(uint16_t vt);

// The functions below take the layout last; without it they use the 16-byte form.

// Bytes AppendVariant writes for value: the VARIANT's size, for VT_BSTR with its padded string data.
size_t EncodedVariantSize(const Variant& value, VariantLayout layout = VariantLayout::Bits32);

// Writes the VARIANT (and a string's data) at `at`, which has room for EncodedVariantSize(value)
// bytes that are zero; returns that size.
size_t PutVariant(const Variant& value, uint8_t* at, VariantLayout layout = VariantLayout::Bits32);

// Writes the VT_R8 VARIANT of number at `at`, which has room for kVariantSize bytes that are
// zero: the bytes PutVariant writes for Variant::R8(number), without a Variant.
void PutR8Variant(double number, uint8_t* at);

// Appends the VARIANT (and a string's data) to out.
void AppendVariant(const Variant& value, std::vector<uint8_t>& out, VariantLayout layout = VariantLayout::Bits32);

// Reads the VARIANT that starts at offset within block (and a string's data after it).
DecodedVariant DecodeVariant(std::span<const uint8_t> block, size_t offset,
                             VariantLayout layout = VariantLayout::Bits32);
// The same into value, which is VT_EMPTY when the result is not None.
VariantDecodeError DecodeVariantInto(std::span<const uint8_t> block, size_t offset, Variant& value,
                                     VariantLayout layout = VariantLayout::Bits32);

}  // namespace velkaro::opc
