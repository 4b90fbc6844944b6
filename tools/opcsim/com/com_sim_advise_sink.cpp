/*
 * Copies each data block into a new movable HGLOBAL and hands it to the client's sink, labelled
 * with the clipboard format that the session's StreamFormats maps the engine's format to. If the
 * memory cannot be had or locked, the notification is dropped.
 */
#include "tools/opcsim/com/com_sim_advise_sink.h"

#include <cstring>

namespace velkaro::opcsim::com {

void ComSimAdviseSink::OnDataChange(uint32_t format, std::span<const uint8_t> block) {
  const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
  if (memory == nullptr) return;
  if (void* bytes = GlobalLock(memory)) {
    std::memcpy(bytes, block.data(), block.size());
    GlobalUnlock(memory);
    FORMATETC formatEtc{formats_.ToClipboard(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    sink_->OnDataChange(&formatEtc, &medium);
  }
  // Freed in both paths, since the sink only borrows the medium during the call.
  GlobalFree(memory);
}

}  // namespace velkaro::opcsim::com
