// The class object of one ProgID of the simulated server: each CreateInstance opens a new engine
// session (subject to the engine's injected "Create" failures) and returns its server object
// (com_sim_server.h). Aggregation is refused. The engine is shared; ComServerObjects must outlive
// the factory and the objects it made. Reference counted; lives on the server's apartment thread.
#pragma once

#include <memory>

#include "tools/opcsim/com/com_server_objects.h"
#include "tools/opcsim/sim_engine.h"
#include "opc/com/com_object.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opcsim::com {

class ComSimClassFactory final : public opc::com::ComObject<IClassFactory> {
 public:
  ComSimClassFactory(std::shared_ptr<SimEngine> engine, const opc::com::StreamFormats& formats,
                     ComServerObjects& objects);

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  ~ComSimClassFactory() override = default;

  const std::shared_ptr<SimEngine> engine_;
  const opc::com::StreamFormats formats_;
  ComServerObjects& objects_;
};

}  // namespace velkaro::opcsim::com
