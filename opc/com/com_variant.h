// Conversions between the gateway's Variant (base/variant.h) and the Windows VARIANT.
//
// The kinds are the VarType kinds on both sides and the data keeps its bits: text stays UTF-16
// (a BSTR made with SysAllocStringLen, so embedded NULs survive), BOOL is VARIANT_TRUE (-1) or
// VARIANT_FALSE, CY is the value × 10000, DATE the day count. A VARIANT of any other kind (arrays,
// references, objects, DECIMAL, ...) has no Variant. Plain functions; any thread may call them.
#pragma once

#include <oaidl.h>

#include <optional>

#include "base/variant.h"

namespace velkaro::opc::com {

// Fills out (which must not hold a value that needs clearing) with value. False, and out left
// VT_EMPTY, when the text's BSTR cannot be allocated. The caller clears out with VariantClear.
bool ToComVariant(const Variant& value, VARIANT& out);

// The Variant of a VARIANT; none for a kind the gateway does not carry.
std::optional<Variant> FromComVariant(const VARIANT& value);

}  // namespace velkaro::opc::com
