/*
 * Turns a ProgID into a ComOpcServer. The ProgID is resolved to a CLSID, then an IOPCServer is
 * created in-process or as a local server. lastFailure_ records which of the two steps failed and
 * with what result.
 */
#include "opc/com/com_opc_server_factory.h"

#include "base/text_encoding.h"
#include "opc/com/com_opc_server.h"
#include "opc/com/com_ptr.h"
#include "opc/com/com_result.h"
#include "opc/com/opc_da.h"

namespace velkaro::opc::com {

HRESULT ComOpcServerFactory::Create(const std::string& progId, std::shared_ptr<OpcServer>& server) {
  server.reset();
  // Cleared so that a success leaves no earlier failure behind.
  lastFailure_ = {};
  const std::u16string wideProgId = Utf16From1251(progId);
  CLSID clsid{};
  ::HRESULT hr = CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(wideProgId.c_str()), &clsid);
  if (FAILED(hr)) lastFailure_ = {"CLSIDFromProgID", FromComResult(hr)};
  // Both a malformed ProgID and an unregistered class return REGDB_E_CLASSNOTREG, while
  // lastFailure_ keeps the step's own result.
  if (hr == CO_E_CLASSSTRING || hr == REGDB_E_CLASSNOTREG) return REGDB_E_CLASSNOTREG;
  if (FAILED(hr)) return FromComResult(hr);
  ComPtr<IOPCServer> opcServer;
  // The server may be a DLL in this process or a separate executable on this machine. Remote
  // servers are not asked for.
  hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IOPCServer,
                        reinterpret_cast<void**>(opcServer.Receive()));
  if (FAILED(hr)) {
    lastFailure_ = {"CoCreateInstance", FromComResult(hr)};
    return FromComResult(hr);
  }
  server = std::make_shared<ComOpcServer>(std::move(opcServer), formats_);
  return S_OK;
}

}  // namespace velkaro::opc::com
