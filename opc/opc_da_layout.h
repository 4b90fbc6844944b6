// The byte layouts of the OPC DA structures our IDL declares (opc/com/opc_da.idl), in a 32-bit and
// in a 64-bit process, written down once.
//
// The structures cross process boundaries as the marshalling lays them out, but an in-process
// server and its client share them as the compiler lays them out, and that follows the bitness:
// pointers take 4 or 8 bytes, a VARIANT 16 or 24 (opc/variant_codec.h), and every field is aligned
// to its size, a VARIANT to 8 in both (it holds doubles), a FILETIME (two DWORDs) to 4. Offsets in
// bytes from the start of the structure:
//
//                        32-bit   64-bit
//   OPCITEMDEF           size 28  size 48
//     szAccessPath          0        0
//     szItemID              4        8
//     bActive               8       16
//     hClient              12       20
//     dwBlobSize           16       24
//     pBlob                20       32
//     vtRequestedDataType  24       40
//     wReserved            26       42
//   OPCITEMRESULT        size 20  size 24
//     hServer               0        0
//     vtCanonicalDataType   4        4
//     wReserved             6        6
//     dwAccessRights        8        8
//     dwBlobSize           12       12
//     pBlob                16       16
//   OPCITEMSTATE         size 32  size 40
//     hClient               0        0
//     ftTimeStamp           4        4
//     wQuality             12       12
//     wReserved            14       14
//     vDataValue           16       16
//   OPCSERVERSTATUS      size 48  size 56
//     ftStartTime, ftCurrentTime, ftLastUpdateTime   0, 8, 16 in both
//     dwServerState, dwGroupCount, dwBandWidth       24, 28, 32 in both
//     wMajorVersion, wMinorVersion, wBuildNumber, wReserved   36, 38, 40, 42 in both
//     szVendorInfo         44       48
//
// OPCHANDLE is a DWORD in both: server and client handles are 32-bit whatever the bitness.
//
// The layouts are computed from the fields by those alignment rules; the Windows builds check
// them against the compiler's layout of the declarations widl makes (opc/com), each for its own
// bitness, and the tests check the rules against the table above for both. Pure constexpr
// functions; any thread may use them.
#pragma once

#include <array>
#include <cstddef>

#include "opc/variant_codec.h"

namespace velkaro::opc {

enum class Bitness { Bits32, Bits64 };

constexpr Bitness kProcessBitness = sizeof(void*) == 8 ? Bitness::Bits64 : Bitness::Bits32;

constexpr VariantLayout VariantLayoutOf(Bitness bitness) {
  return bitness == Bitness::Bits64 ? VariantLayout::Bits64 : VariantLayout::Bits32;
}

// The kinds of fields the OPC DA structures are made of.
enum class FieldKind { Word, Dword, Pointer, FileTime, Variant };

constexpr size_t FieldSize(FieldKind kind, Bitness bitness) {
  switch (kind) {
    case FieldKind::Word:
      return 2;
    case FieldKind::Dword:
      return 4;
    case FieldKind::Pointer:
      return bitness == Bitness::Bits64 ? 8 : 4;
    case FieldKind::FileTime:
      return 8;
    case FieldKind::Variant:
      break;
  }
  return VariantSize(VariantLayoutOf(bitness));
}

constexpr size_t FieldAlignment(FieldKind kind, Bitness bitness) {
  switch (kind) {
    case FieldKind::FileTime:
      return 4;
    case FieldKind::Variant:
      return 8;
    default:
      return FieldSize(kind, bitness);
  }
}

template <size_t N>
struct StructLayout {
  std::array<size_t, N> offsets{};
  size_t size = 0;
};

// The offsets of the fields, in order, and the size of the structure they make.
template <size_t N>
constexpr StructLayout<N> LayOut(const std::array<FieldKind, N>& fields, Bitness bitness) {
  StructLayout<N> layout;
  size_t at = 0;
  size_t alignment = 1;
  for (size_t i = 0; i < N; ++i) {
    const size_t align = FieldAlignment(fields[i], bitness);
    at = (at + align - 1) / align * align;
    layout.offsets[i] = at;
    at += FieldSize(fields[i], bitness);
    alignment = align > alignment ? align : alignment;
  }
  layout.size = (at + alignment - 1) / alignment * alignment;
  return layout;
}

// The fields of each structure, in declaration order (the table above names them).
namespace opc_da_fields {
using enum FieldKind;
inline constexpr std::array kItemDef{Pointer, Pointer, Dword, Dword, Dword, Pointer, Word, Word};
inline constexpr std::array kItemResult{Dword, Word, Word, Dword, Dword, Pointer};
inline constexpr std::array kItemState{Dword, FileTime, Word, Word, Variant};
inline constexpr std::array kServerStatus{FileTime, FileTime, FileTime, Dword, Dword, Dword,
                                          Word,     Word,     Word,     Word,  Pointer};
}  // namespace opc_da_fields

constexpr auto ItemDefLayout(Bitness bitness) { return LayOut(opc_da_fields::kItemDef, bitness); }
constexpr auto ItemResultLayout(Bitness bitness) { return LayOut(opc_da_fields::kItemResult, bitness); }
constexpr auto ItemStateLayout(Bitness bitness) { return LayOut(opc_da_fields::kItemState, bitness); }
constexpr auto ServerStatusLayout(Bitness bitness) { return LayOut(opc_da_fields::kServerStatus, bitness); }

}  // namespace velkaro::opc
