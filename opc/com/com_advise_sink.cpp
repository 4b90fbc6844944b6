#include "opc/com/com_advise_sink.h"

#include <span>

namespace velkaro::opc::com {

ComPtr<IAdviseSink> ComAdviseSink::Create(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats) {
  return ComPtr<IAdviseSink>::Adopt(new ComAdviseSink(std::move(sink), formats));
}

ComAdviseSink::ComAdviseSink(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats)
    : sink_(std::move(sink)), formats_(formats) {}

::HRESULT ComAdviseSink::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IAdviseSink) {
    *object = static_cast<IAdviseSink*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG ComAdviseSink::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

ULONG ComAdviseSink::Release() {
  const LONG left = InterlockedDecrement(&references_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

void ComAdviseSink::OnDataChange(FORMATETC* format, STGMEDIUM* medium) {
  const uint32_t opcFormat = format ? formats_.FromClipboard(format->cfFormat) : 0;
  if (medium == nullptr || medium->tymed != TYMED_HGLOBAL || medium->hGlobal == nullptr) {
    sink_->OnDataChange(opcFormat, {});
    return;
  }
  const void* bytes = GlobalLock(medium->hGlobal);
  if (bytes == nullptr) {
    sink_->OnDataChange(opcFormat, {});
    return;
  }
  sink_->OnDataChange(opcFormat, std::span(static_cast<const uint8_t*>(bytes), GlobalSize(medium->hGlobal)));
  GlobalUnlock(medium->hGlobal);
}

}  // namespace velkaro::opc::com
