/*
 * Each CreateInstance connects a new engine session and wraps it in a ComSimServer that shares the
 * factory's formats and object count. A null out-pointer, an aggregation request or a failed
 * connection returns before any server object is made.
 */
#include "tools/opcsim/com/com_sim_class_factory.h"

#include "tools/opcsim/com/com_sim_server.h"

namespace velkaro::opcsim::com {

ComSimClassFactory::ComSimClassFactory(std::shared_ptr<SimEngine> engine, const opc::com::StreamFormats& formats,
                                       ComServerObjects& objects)
    : engine_(std::move(engine)), formats_(formats), objects_(objects) {}

HRESULT ComSimClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  std::shared_ptr<opc::OpcServer> session;
  const HRESULT hr = engine_->Connect(session);
  if (FAILED(hr)) return hr;
  auto* server = new ComSimServer(std::move(session), formats_, objects_);
  const HRESULT asked = server->QueryInterface(iid, object);
  // Gives back the reference taken at creation, so the object lives only through the one that
  // QueryInterface handed out, and nothing keeps it once QueryInterface has failed.
  server->Release();
  return asked;
}

}  // namespace velkaro::opcsim::com
