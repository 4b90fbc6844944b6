// One client's session of the simulated server as a COM object: IOPCServer over the engine's
// session.
//
// AddGroup makes the engine's group and hands out its COM object (com_sim_group.h) for the asked
// interface; RemoveGroup removes it; GetStatus reports what the engine's session reports (and
// fails as its calls fail). GetErrorString, GetGroupByName and CreateGroupEnumerator answer
// E_NOTIMPL. Releasing the last reference drops the session, which removes its groups and
// subscriptions. Counted in ComServerObjects, which must outlive it. Reference counted; lives on
// the server's apartment thread.
#pragma once

#include <memory>

#include "opc/opc_server.h"
#include "tools/opcsim/com/com_server_objects.h"
#include "opc/com/com_object.h"
#include "opc/com/opc_da.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opcsim::com {

class ComSimServer final : public opc::com::ComObject<IOPCServer> {
 public:
  ComSimServer(std::shared_ptr<opc::OpcServer> session, const opc::com::StreamFormats& formats,
               ComServerObjects& objects);

  HRESULT STDMETHODCALLTYPE AddGroup(LPCWSTR name, BOOL active, DWORD requestedUpdateRate, OPCHANDLE clientGroup,
                                     LONG* timeBias, FLOAT* percentDeadband, DWORD lcid, OPCHANDLE* serverGroup,
                                     DWORD* revisedUpdateRate, REFIID iid, IUnknown** group) override;
  HRESULT STDMETHODCALLTYPE GetErrorString(HRESULT, LCID, LPWSTR*) override;
  HRESULT STDMETHODCALLTYPE GetGroupByName(LPCWSTR, REFIID, IUnknown**) override;
  HRESULT STDMETHODCALLTYPE GetStatus(OPCSERVERSTATUS** status) override;
  HRESULT STDMETHODCALLTYPE RemoveGroup(OPCHANDLE serverGroup, BOOL force) override;
  HRESULT STDMETHODCALLTYPE CreateGroupEnumerator(OPCENUMSCOPE, REFIID, IUnknown**) override;

 private:
  ~ComSimServer() override;

  const std::shared_ptr<opc::OpcServer> session_;
  const opc::com::StreamFormats formats_;
  ComServerObjects& objects_;
};

}  // namespace velkaro::opcsim::com
