// One group of the simulated server as a COM object: IOPCItemMgt (AddItems), IOPCSyncIO (Read,
// Write) and IDataObject (DAdvise, DUnadvise) over the engine's group.
//
// Results are the engine's (per-item errors with S_FALSE, E_INVALIDARG, E_FAIL after removal,
// RPC_E_DISCONNECTED once the session is lost), returned in COM's memory (CoTaskMemAlloc) for the
// caller to free. A written VARIANT of a kind the simulator does not carry gets OPC_E_BADTYPE and
// is not written. Item management beyond AddItems and the data-object methods other than the
// subscriptions answer E_NOTIMPL. Reference counted; lives on the server's apartment thread.
#pragma once

#include <memory>

#include "opc/opc_server.h"
#include "opc/com/com_object.h"
#include "opc/com/opc_da.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opcsim::com {

class ComSimGroup final : public opc::com::ComObject<IOPCItemMgt, IOPCSyncIO, IDataObject> {
 public:
  ComSimGroup(std::shared_ptr<opc::OpcGroup> group, const opc::com::StreamFormats& formats);

  HRESULT STDMETHODCALLTYPE AddItems(DWORD count, OPCITEMDEF* items, OPCITEMRESULT** results,
                                     HRESULT** errors) override;
  HRESULT STDMETHODCALLTYPE ValidateItems(DWORD, OPCITEMDEF*, BOOL, OPCITEMRESULT**, HRESULT**) override;
  HRESULT STDMETHODCALLTYPE RemoveItems(DWORD, OPCHANDLE*, HRESULT**) override;
  HRESULT STDMETHODCALLTYPE SetActiveState(DWORD, OPCHANDLE*, BOOL, HRESULT**) override;
  HRESULT STDMETHODCALLTYPE SetClientHandles(DWORD, OPCHANDLE*, OPCHANDLE*, HRESULT**) override;
  HRESULT STDMETHODCALLTYPE SetDatatypes(DWORD, OPCHANDLE*, VARTYPE*, HRESULT**) override;
  HRESULT STDMETHODCALLTYPE CreateEnumerator(REFIID, IUnknown**) override;

  HRESULT STDMETHODCALLTYPE Read(OPCDATASOURCE source, DWORD count, OPCHANDLE* handles, OPCITEMSTATE** states,
                                 HRESULT** errors) override;
  HRESULT STDMETHODCALLTYPE Write(DWORD count, OPCHANDLE* handles, VARIANT* values, HRESULT** errors) override;

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override;
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override;
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override;
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override;
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override;
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override;
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override;
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override;

 private:
  ~ComSimGroup() override = default;

  const std::shared_ptr<opc::OpcGroup> group_;
  const opc::com::StreamFormats formats_;
};

}  // namespace velkaro::opcsim::com
