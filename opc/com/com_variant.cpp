/*
 * ToComVariant starts from an empty VARIANT, writes the union member named by the Variant's kind
 * and sets vt last; FromComVariant switches on vt and builds the Variant from that same member, so
 * a value that makes the round trip keeps its kind.
 */
#include "opc/com/com_variant.h"

#include <oleauto.h>

#include <string>

namespace velkaro::opc::com {

bool ToComVariant(const Variant& value, VARIANT& out) {
  // Gives out a known VT_EMPTY state, which the early return on a failed allocation relies on.
  VariantInit(&out);
  switch (value.type()) {
    case VT_EMPTY: break;
    case VT_NULL: break;
    // A value outside the kind's range keeps only its low bits: 300 as VT_I1 becomes 44.
    case VT_I1: out.cVal = static_cast<CHAR>(value.asSigned()); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(value.asUnsigned()); break;
    case VT_I2: out.iVal = static_cast<SHORT>(value.asSigned()); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(value.asUnsigned()); break;
    case VT_I4: out.lVal = static_cast<LONG>(value.asSigned()); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(value.asUnsigned()); break;
    case VT_I8: out.llVal = value.asSigned(); break;
    case VT_UI8: out.ullVal = value.asUnsigned(); break;
    case VT_R4: out.fltVal = static_cast<FLOAT>(value.asReal()); break;
    case VT_R8: out.dblVal = value.asReal(); break;
    case VT_DATE: out.date = value.asReal(); break;
    case VT_CY: out.cyVal.int64 = value.asSigned(); break;
    // Any nonzero value becomes VARIANT_TRUE, so 2 is written as -1.
    case VT_BOOL: out.boolVal = value.asSigned() != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_ERROR: out.scode = static_cast<SCODE>(value.asSigned()); break;
    case VT_BSTR: {
      const std::u16string& text = value.text();
      out.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
      if (out.bstrVal == nullptr) return false;
      break;
    }
  }
  // Set only after the payload, so the BSTR failure above returns with vt still VT_EMPTY.
  out.vt = value.type();
  return true;
}

std::optional<Variant> FromComVariant(const VARIANT& value) {
  switch (value.vt) {
    case VT_EMPTY: return Variant();
    case VT_NULL: return Variant::Null();
    case VT_I1: return Variant::I1(static_cast<int8_t>(value.cVal));
    case VT_UI1: return Variant::UI1(value.bVal);
    case VT_I2: return Variant::I2(value.iVal);
    case VT_UI2: return Variant::UI2(value.uiVal);
    case VT_I4: return Variant::I4(value.lVal);
    case VT_UI4: return Variant::UI4(value.ulVal);
    case VT_I8: return Variant::I8(value.llVal);
    case VT_UI8: return Variant::UI8(value.ullVal);
    case VT_R4: return Variant::R4(value.fltVal);
    case VT_R8: return Variant::R8(value.dblVal);
    case VT_DATE: return Variant::Date(value.date);
    case VT_CY: return Variant::Currency(value.cyVal.int64);
    // Any nonzero boolVal counts as true, not only VARIANT_TRUE.
    case VT_BOOL: return Variant::Bool(value.boolVal != VARIANT_FALSE);
    case VT_ERROR: return Variant::Error(value.scode);
    case VT_BSTR: {
      const auto* characters = reinterpret_cast<const char16_t*>(value.bstrVal);
      // A null BSTR reads as empty text; SysStringLen counts characters, not bytes.
      return Variant::Text(characters ? std::u16string(characters, SysStringLen(value.bstrVal)) : std::u16string());
    }
    default: return std::nullopt;
  }
}

}  // namespace velkaro::opc::com
