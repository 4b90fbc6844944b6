/*
 * Serves IOPCServer for one client's session by forwarding each call to the engine's session.
 * AddGroup converts the group name, lets the engine make the group and wraps it in a ComSimGroup
 * for the asked interface. GetStatus copies the engine's status into COM task memory. The
 * constructor and destructor call Add and Remove on ComServerObjects, so its count covers this
 * object's whole life.
 */
#include "tools/opcsim/com/com_sim_server.h"

#include <cwchar>
#include <iterator>
#include <utility>

#include "base/text_encoding.h"
#include "tools/opcsim/com/com_sim_group.h"

namespace velkaro::opcsim::com {

namespace {

// Splits the engine's 64-bit time into FILETIME's low and high DWORDs without rescaling;
// 0x0000000100000002 gives dwLowDateTime 2 and dwHighDateTime 1.
FILETIME ToFileTime(uint64_t time) { return {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)}; }

}  // namespace

ComSimServer::ComSimServer(std::shared_ptr<opc::OpcServer> session, const opc::com::StreamFormats& formats,
                           ComServerObjects& objects)
    : session_(std::move(session)), formats_(formats), objects_(objects) {
  objects_.Add();
}

ComSimServer::~ComSimServer() { objects_.Remove(); }

HRESULT ComSimServer::AddGroup(LPCWSTR name, BOOL active, DWORD requestedUpdateRate, OPCHANDLE clientGroup, LONG*,
                               FLOAT* percentDeadband, DWORD lcid, OPCHANDLE* serverGroup, DWORD* revisedUpdateRate,
                               REFIID iid, IUnknown** group) {
  // timeBias is ignored and percentDeadband may be null (a deadband of 0). The outputs are cleared
  // first, so every failure path below leaves them null or zero.
  if (serverGroup == nullptr || revisedUpdateRate == nullptr || group == nullptr) return E_INVALIDARG;
  *serverGroup = 0;
  *revisedUpdateRate = 0;
  *group = nullptr;
  // A null name becomes an empty string rather than a failure.
  const std::string name1251 = name ? W1251FromUtf16(reinterpret_cast<const char16_t*>(name)) : std::string();
  std::shared_ptr<opc::OpcGroup> engineGroup;
  uint32_t handle = 0;
  uint32_t revised = 0;
  const HRESULT hr = session_->AddGroup(name1251, active != FALSE, requestedUpdateRate, clientGroup,
                                        percentDeadband ? *percentDeadband : 0.0f, lcid, handle, revised, engineGroup);
  if (FAILED(hr)) return hr;
  auto* object = new ComSimGroup(std::move(engineGroup), formats_);
  // Release right after QueryInterface drops the reference held since construction, leaving only
  // the one QueryInterface handed to the caller; if QueryInterface failed, nothing holds the
  // object any more.
  const HRESULT asked = object->QueryInterface(iid, reinterpret_cast<void**>(group));
  object->Release();
  if (FAILED(asked)) {
    // The engine's group made above is removed with force, so a refused interface leaves no group
    // behind and the outputs stay cleared.
    session_->RemoveGroup(handle, true);
    return asked;
  }
  *serverGroup = handle;
  *revisedUpdateRate = revised;
  // The engine's own success code is passed on, not replaced by S_OK.
  return hr;
}

HRESULT ComSimServer::GetErrorString(HRESULT, LCID, LPWSTR*) { return E_NOTIMPL; }
HRESULT ComSimServer::GetGroupByName(LPCWSTR, REFIID, IUnknown**) { return E_NOTIMPL; }
HRESULT ComSimServer::CreateGroupEnumerator(OPCENUMSCOPE, REFIID, IUnknown**) { return E_NOTIMPL; }

HRESULT ComSimServer::GetStatus(OPCSERVERSTATUS** status) {
  if (status == nullptr) return E_INVALIDARG;
  *status = nullptr;
  opc::ServerStatus engineStatus;
  if (const HRESULT hr = session_->GetStatus(engineStatus); FAILED(hr)) return hr;
  static constexpr wchar_t kVendor[] = L"VELKARO simulated OPC server";
  *status = static_cast<OPCSERVERSTATUS*>(CoTaskMemAlloc(sizeof(OPCSERVERSTATUS)));
  // The vendor text gets its own CoTaskMemAlloc block because the caller frees szVendorInfo apart
  // from the structure.
  auto* vendor = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kVendor));
  if (*status == nullptr || vendor == nullptr) {
    // Either allocation may have failed alone; both are freed, since CoTaskMemFree accepts null,
    // and *status is reset to null.
    CoTaskMemFree(std::exchange(*status, nullptr));
    CoTaskMemFree(vendor);
    return E_OUTOFMEMORY;
  }
  // std::size counts the terminating null, so it is copied too.
  std::wmemcpy(vendor, kVendor, std::size(kVendor));
  OPCSERVERSTATUS& s = **status;
  // Zeroing first leaves every field not set below, such as the build number and bandwidth, at
  // zero.
  s = OPCSERVERSTATUS{};
  s.ftStartTime = ToFileTime(engineStatus.startTime);
  s.ftCurrentTime = ToFileTime(engineStatus.currentTime);
  // The engine's state is cast, not mapped, so it has to use OPCSERVERSTATE's numbering.
  s.dwServerState = static_cast<OPCSERVERSTATE>(engineStatus.state);
  s.dwGroupCount = engineStatus.groupCount;
  s.wMajorVersion = 1;
  s.wMinorVersion = 7;
  s.szVendorInfo = vendor;
  return S_OK;
}

HRESULT ComSimServer::RemoveGroup(OPCHANDLE serverGroup, BOOL force) {
  // Any nonzero BOOL counts as a forced removal.
  return session_->RemoveGroup(serverGroup, force != FALSE);
}

}  // namespace velkaro::opcsim::com
