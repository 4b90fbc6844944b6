// An OPC DA server reached through COM, as the gateway's opc::OpcServer: its IOPCServer.
//
// AddGroup asks for the group's IOPCItemMgt and takes its IOPCSyncIO and IDataObject; a group
// lacking one of them is removed again and the failure returned. Names go to the server as UTF-16
// from Windows-1251. Results pass through FromComResult (com_result.h). Must be used, and
// released, on the thread of the apartment that made it.
#pragma once

#include "opc/com/com_ptr.h"
#include "opc/com/opc_da.h"
#include "opc/com/stream_formats.h"
#include "opc/opc_server.h"

namespace velkaro::opc::com {

class ComOpcServer final : public OpcServer {
 public:
  ComOpcServer(ComPtr<IOPCServer> server, const StreamFormats& formats);

  HRESULT AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate, uint32_t clientGroup,
                   float percentDeadband, uint32_t lcid, uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                   std::shared_ptr<OpcGroup>& group) override;
  HRESULT RemoveGroup(uint32_t serverGroup, bool force) override;
  // IOPCServer.GetStatus; the structure and its vendor text are freed with CoTaskMemFree. A
  // server that reports success without a structure fails with E_FAIL.
  HRESULT GetStatus(ServerStatus& status) override;

 private:
  const ComPtr<IOPCServer> server_;
  const StreamFormats formats_;
};

}  // namespace velkaro::opc::com
