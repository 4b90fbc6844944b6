/*
 * Adapts COM data-change notifications to an opc::AdviseSink. The clipboard format is mapped back
 * to the stream format, and the HGLOBAL's bytes are locked only for the duration of the inner
 * call.
 */
#include "opc/com/com_advise_sink.h"

#include <span>

namespace velkaro::opc::com {

ComPtr<IAdviseSink> ComAdviseSink::Create(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats) {
  return ComPtr<IAdviseSink>::Adopt(new ComAdviseSink(std::move(sink), formats));
}

ComAdviseSink::ComAdviseSink(std::shared_ptr<opc::AdviseSink> sink, const StreamFormats& formats)
    : sink_(std::move(sink)), formats_(formats) {}

void ComAdviseSink::OnDataChange(FORMATETC* format, STGMEDIUM* medium) {
  // A null FORMATETC is reported as format 0.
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
  // The span's length is GlobalSize, the size of the allocation. The span is valid only until
  // GlobalUnlock, so the sink must copy whatever it keeps.
  sink_->OnDataChange(opcFormat, std::span(static_cast<const uint8_t*>(bytes), GlobalSize(medium->hGlobal)));
  GlobalUnlock(medium->hGlobal);
}

}  // namespace velkaro::opc::com
