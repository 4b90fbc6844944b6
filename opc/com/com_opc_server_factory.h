// Creates OPC DA servers through COM: CLSIDFromProgID, then CoCreateInstance of the class, in
// process or as a local server, for its IOPCServer.
//
// The ProgID is Windows-1251 text, as the configuration file holds it. A ProgID that is not
// registered fails with REGDB_E_CLASSNOTREG; a registered server that cannot be started fails with
// what COM reports (CO_E_SERVER_EXEC_FAILURE and the like), a lost server with RPC_E_DISCONNECTED.
// The thread must be in the single-threaded apartment of a ComApartment, and the servers made are
// that thread's.
#pragma once

#include "opc/com/stream_formats.h"
#include "opc/opc_server.h"

namespace velkaro::opc::com {

class ComOpcServerFactory final : public OpcServerFactory {
 public:
  explicit ComOpcServerFactory(const StreamFormats& formats) : formats_(formats) {}

  HRESULT Create(const std::string& progId, std::shared_ptr<OpcServer>& server) override;
  // "CLSIDFromProgID" (the ProgID is not registered where COM looks) or "CoCreateInstance" (the
  // server cannot be started, or its interfaces cannot be marshalled), with COM's own result.
  CreateFailure LastFailure() const override { return lastFailure_; }

 private:
  const StreamFormats formats_;
  CreateFailure lastFailure_;
};

}  // namespace velkaro::opc::com
