// The gateway's IAdviseSink: receives a group's data changes from an OPC server and hands each
// data stream to an opc::AdviseSink.
//
// The stream arrives as a STGMEDIUM holding an HGLOBAL; the sink is given the locked bytes
// (GlobalLock, GlobalSize) for the duration of its call, with the format translated to its
// opc::StreamFormat constant, and a null span when the medium is not an HGLOBAL or cannot be
// locked. The medium stays the caller's (IAdviseSink does not own it). The other notifications
// are ignored. Reference counted like any COM object; made with Create, which returns it with one
// reference. Called on the apartment's thread while it handles messages.
#pragma once

#include <objidl.h>

#include <memory>

#include "opc/com/com_object.h"
#include "opc/com/com_ptr.h"
#include "opc/com/stream_formats.h"
#include "opc/opc_server.h"

namespace velkaro::opc::com {

class ComAdviseSink final : public ComObject<IAdviseSink> {
 public:
  static ComPtr<IAdviseSink> Create(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats);

  void STDMETHODCALLTYPE OnDataChange(FORMATETC* format, STGMEDIUM* medium) override;
  void STDMETHODCALLTYPE OnViewChange(DWORD, LONG) override {}
  void STDMETHODCALLTYPE OnRename(IMoniker*) override {}
  void STDMETHODCALLTYPE OnSave() override {}
  void STDMETHODCALLTYPE OnClose() override {}

 private:
  ComAdviseSink(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats);
  ~ComAdviseSink() override = default;

  const std::shared_ptr<opc::AdviseSink> sink_;
  const StreamFormats formats_;
};

}  // namespace velkaro::opc::com
