/*
 * Implements OpcServer over an IOPCServer. AddGroup creates the server-side group, then collects
 * the three interfaces ComOpcGroup needs, and shares this server's StreamFormats with the new
 * group. GetStatus copies the server's status structure into a ServerStatus and frees the
 * structure. Every result is passed through FromComResult.
 */
#include "opc/com/com_opc_server.h"

#include "base/text_encoding.h"
#include "opc/com/com_opc_group.h"
#include "opc/com/com_result.h"

namespace velkaro::opc::com {

ComOpcServer::ComOpcServer(ComPtr<IOPCServer> server, const StreamFormats& formats)
    : server_(std::move(server)), formats_(formats) {}

HRESULT ComOpcServer::AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate,
                               uint32_t clientGroup, float percentDeadband, uint32_t lcid, uint32_t& serverGroup,
                               uint32_t& revisedUpdateRate, std::shared_ptr<OpcGroup>& group) {
  // Outputs are reset first, so every failure path leaves them zero and null.
  group.reset();
  serverGroup = 0;
  revisedUpdateRate = 0;
  std::u16string wideName = Utf16From1251(name);
  FLOAT deadband = percentDeadband;
  OPCHANDLE handle = 0;
  DWORD revised = 0;
  ComPtr<IOPCItemMgt> itemMgt;
  ::HRESULT hr = server_->AddGroup(reinterpret_cast<LPCWSTR>(wideName.c_str()), active ? TRUE : FALSE,
                                   requestedUpdateRate, clientGroup, nullptr, &deadband, lcid, &handle, &revised,
                                   IID_IOPCItemMgt, reinterpret_cast<IUnknown**>(itemMgt.Receive()));
  if (FAILED(hr)) return FromComResult(hr);
  ComPtr<IOPCSyncIO> syncIo;
  ComPtr<IDataObject> dataObject;
  // If the group lacks either interface, it is removed with force, so no unusable group stays on
  // the server. itemMgt is released when it goes out of scope.
  if (FAILED(hr = itemMgt.As(syncIo)) || FAILED(hr = itemMgt.As(dataObject))) {
    server_->RemoveGroup(handle, TRUE);
    return FromComResult(hr);
  }
  serverGroup = handle;
  revisedUpdateRate = revised;
  group = std::make_shared<ComOpcGroup>(std::move(itemMgt), std::move(syncIo), std::move(dataObject), formats_);
  // hr here is the successful result of the last As call.
  return FromComResult(hr);
}

HRESULT ComOpcServer::RemoveGroup(uint32_t serverGroup, bool force) {
  return FromComResult(server_->RemoveGroup(serverGroup, force ? TRUE : FALSE));
}

namespace {

uint64_t FromFileTime(const FILETIME& time) {
  // Joins the two 32-bit halves into one count of 100-nanosecond ticks.
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

HRESULT ComOpcServer::GetStatus(ServerStatus& status) {
  OPCSERVERSTATUS* reported = nullptr;
  const ::HRESULT hr = server_->GetStatus(&reported);
  // The structure and its vendor text are freed even when the call failed. status is written only
  // on success.
  if (reported != nullptr) {
    if (SUCCEEDED(hr)) {
      status = {static_cast<ServerState>(reported->dwServerState), FromFileTime(reported->ftStartTime),
                FromFileTime(reported->ftCurrentTime), reported->dwGroupCount};
    }
    CoTaskMemFree(reported->szVendorInfo);
    CoTaskMemFree(reported);
  }
  if (SUCCEEDED(hr) && reported == nullptr) return E_FAIL;
  return FromComResult(hr);
}

}  // namespace velkaro::opc::com
