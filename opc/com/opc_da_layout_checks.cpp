// The compiler's layout of the OPC DA declarations widl makes from our IDL, checked against the
// layouts written down in opc/opc_da_layout.h for this build's bitness: a field out of place in the
// IDL, or a rule of the 32-bit layout we got wrong, stops the build that has it. Compiled in the
// 64-bit and the 32-bit Windows build alike.
#include <cstddef>

#include "opc/com/opc_da.h"
#include "opc/opc_da_layout.h"
#include "opc/variant_codec.h"

namespace velkaro::opc::com {

namespace {

// Picks the layout tables of this build; every table below is evaluated at compile time, so a
// mismatch fails the build rather than a run.
constexpr Bitness kBits = kProcessBitness;

static_assert(sizeof(OPCHANDLE) == 4, "server and client handles are 32-bit in both bitnesses");
// Ties the IDL's VARIANT to the size the variant codec reads and writes for this process.
static_assert(sizeof(VARIANT) == VariantSize(kProcessVariantLayout), "the VARIANT of this process");
// vt at 0 and the value at 8 in both bitnesses: three reserved words follow vt, so a number's
// payload sits at the same offset whatever the layout.
static_assert(offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, dblVal) == 8);
// The VARIANT's alignment decides where vDataValue falls inside OPCITEMSTATE and how much trailing
// padding that struct gets.
static_assert(alignof(VARIANT) == FieldAlignment(FieldKind::Variant, kBits));
// FILETIME is two DWORDs, so it needs only 4-byte alignment even where pointers need 8.
static_assert(sizeof(FILETIME) == FieldSize(FieldKind::FileTime, kBits) &&
              alignof(FILETIME) == FieldAlignment(FieldKind::FileTime, kBits));
// Pointer size moves every field that follows a string or blob pointer.
static_assert(sizeof(LPWSTR) == FieldSize(FieldKind::Pointer, kBits) &&
              alignof(LPWSTR) == FieldAlignment(FieldKind::Pointer, kBits));

// The offsets array follows the struct's declaration order, and the checks below index it in that
// order.
constexpr auto kItemDef = ItemDefLayout(kBits);
// Sizes include trailing padding, so the stride of an array of these structs matches too.
static_assert(sizeof(OPCITEMDEF) == kItemDef.size);
static_assert(offsetof(OPCITEMDEF, szAccessPath) == kItemDef.offsets[0]);
static_assert(offsetof(OPCITEMDEF, szItemID) == kItemDef.offsets[1]);
static_assert(offsetof(OPCITEMDEF, bActive) == kItemDef.offsets[2]);
static_assert(offsetof(OPCITEMDEF, hClient) == kItemDef.offsets[3]);
static_assert(offsetof(OPCITEMDEF, dwBlobSize) == kItemDef.offsets[4]);
static_assert(offsetof(OPCITEMDEF, pBlob) == kItemDef.offsets[5]);
static_assert(offsetof(OPCITEMDEF, vtRequestedDataType) == kItemDef.offsets[6]);
static_assert(offsetof(OPCITEMDEF, wReserved) == kItemDef.offsets[7]);

// The same checks for OPCITEMRESULT, whose last field is the pointer pBlob.
constexpr auto kItemResult = ItemResultLayout(kBits);
static_assert(sizeof(OPCITEMRESULT) == kItemResult.size);
static_assert(offsetof(OPCITEMRESULT, hServer) == kItemResult.offsets[0]);
static_assert(offsetof(OPCITEMRESULT, vtCanonicalDataType) == kItemResult.offsets[1]);
static_assert(offsetof(OPCITEMRESULT, wReserved) == kItemResult.offsets[2]);
static_assert(offsetof(OPCITEMRESULT, dwAccessRights) == kItemResult.offsets[3]);
static_assert(offsetof(OPCITEMRESULT, dwBlobSize) == kItemResult.offsets[4]);
static_assert(offsetof(OPCITEMRESULT, pBlob) == kItemResult.offsets[5]);

// Here the VARIANT comes last, so its size and alignment end the struct.
constexpr auto kItemState = ItemStateLayout(kBits);
static_assert(sizeof(OPCITEMSTATE) == kItemState.size);
static_assert(offsetof(OPCITEMSTATE, hClient) == kItemState.offsets[0]);
static_assert(offsetof(OPCITEMSTATE, ftTimeStamp) == kItemState.offsets[1]);
static_assert(offsetof(OPCITEMSTATE, wQuality) == kItemState.offsets[2]);
static_assert(offsetof(OPCITEMSTATE, wReserved) == kItemState.offsets[3]);
static_assert(offsetof(OPCITEMSTATE, vDataValue) == kItemState.offsets[4]);

// szVendorInfo, a pointer, is the last field, so its offset shows any padding the bitness adds
// before it.
constexpr auto kServerStatus = ServerStatusLayout(kBits);
static_assert(sizeof(OPCSERVERSTATUS) == kServerStatus.size);
static_assert(offsetof(OPCSERVERSTATUS, ftStartTime) == kServerStatus.offsets[0]);
static_assert(offsetof(OPCSERVERSTATUS, ftCurrentTime) == kServerStatus.offsets[1]);
static_assert(offsetof(OPCSERVERSTATUS, ftLastUpdateTime) == kServerStatus.offsets[2]);
static_assert(offsetof(OPCSERVERSTATUS, dwServerState) == kServerStatus.offsets[3]);
static_assert(offsetof(OPCSERVERSTATUS, dwGroupCount) == kServerStatus.offsets[4]);
static_assert(offsetof(OPCSERVERSTATUS, dwBandWidth) == kServerStatus.offsets[5]);
static_assert(offsetof(OPCSERVERSTATUS, wMajorVersion) == kServerStatus.offsets[6]);
static_assert(offsetof(OPCSERVERSTATUS, wMinorVersion) == kServerStatus.offsets[7]);
static_assert(offsetof(OPCSERVERSTATUS, wBuildNumber) == kServerStatus.offsets[8]);
static_assert(offsetof(OPCSERVERSTATUS, wReserved) == kServerStatus.offsets[9]);
static_assert(offsetof(OPCSERVERSTATUS, szVendorInfo) == kServerStatus.offsets[10]);

}  // namespace

}  // namespace velkaro::opc::com
