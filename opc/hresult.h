// HRESULT-style results of the OPC server interface: bit 31 set means failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The Windows headers define the standard names below as macros of the same values. In a
// translation unit that includes them, the constants are declared with those macros set aside
// and the macros are put back afterwards: such a unit then spells the codes with the system's
// macros (S_OK, E_FAIL, ...), which mean the same values, while velkaro::opc::S_OK and the rest
// stay declared for every other unit. Elsewhere the push and pop change nothing.
#pragma push_macro("S_OK")
#pragma push_macro("S_FALSE")
#pragma push_macro("E_FAIL")
#pragma push_macro("E_NOTIMPL")
#pragma push_macro("E_NOINTERFACE")
#pragma push_macro("E_OUTOFMEMORY")
#pragma push_macro("E_INVALIDARG")
#pragma push_macro("REGDB_E_CLASSNOTREG")
#pragma push_macro("RPC_E_DISCONNECTED")
#pragma push_macro("DV_E_FORMATETC")
#pragma push_macro("CONNECT_E_ADVISELIMIT")
#pragma push_macro("OLE_E_NOCONNECTION")
#undef S_OK
#undef S_FALSE
#undef E_FAIL
#undef E_NOTIMPL
#undef E_NOINTERFACE
#undef E_OUTOFMEMORY
#undef E_INVALIDARG
#undef REGDB_E_CLASSNOTREG
#undef RPC_E_DISCONNECTED
#undef DV_E_FORMATETC
#undef CONNECT_E_ADVISELIMIT
#undef OLE_E_NOCONNECTION

namespace velkaro::opc {

using HRESULT = int32_t;

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

// The result as the log lines, events and control answers write it: "0x" and eight upper-case
// hexadecimal digits.
inline std::string HexText(HRESULT hr) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(hr));
  return text;
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);  // ProgID not registered
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(0x80010108u);   // server gone
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);         // unsupported stream format
constexpr HRESULT CONNECT_E_ADVISELIMIT = static_cast<HRESULT>(0x80040201u);  // format already subscribed
constexpr HRESULT OLE_E_NOCONNECTION = static_cast<HRESULT>(0x80040004u);     // unknown advise connection
constexpr HRESULT OPC_E_INVALIDHANDLE = static_cast<HRESULT>(0xC0040001u);
constexpr HRESULT OPC_E_UNKNOWNITEMID = static_cast<HRESULT>(0xC0040007u);
constexpr HRESULT OPC_E_INVALIDITEMID = static_cast<HRESULT>(0xC0040008u);
constexpr HRESULT OPC_E_BADTYPE = static_cast<HRESULT>(0xC0040004u);
constexpr HRESULT OPC_E_DUPLICATENAME = static_cast<HRESULT>(0xC004000Cu);

}  // namespace velkaro::opc

#pragma pop_macro("S_OK")
#pragma pop_macro("S_FALSE")
#pragma pop_macro("E_FAIL")
#pragma pop_macro("E_NOTIMPL")
#pragma pop_macro("E_NOINTERFACE")
#pragma pop_macro("E_OUTOFMEMORY")
#pragma pop_macro("E_INVALIDARG")
#pragma pop_macro("REGDB_E_CLASSNOTREG")
#pragma pop_macro("RPC_E_DISCONNECTED")
#pragma pop_macro("DV_E_FORMATETC")
#pragma pop_macro("CONNECT_E_ADVISELIMIT")
#pragma pop_macro("OLE_E_NOCONNECTION")
