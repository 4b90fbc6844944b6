// Hands the simulator engine's data-change notifications to a client's IAdviseSink.
//
// Each data stream is copied into a new HGLOBAL and delivered as OnDataChange with a STGMEDIUM of
// TYMED_HGLOBAL, in the format as this session numbers it (com/stream_formats.h); the medium is
// freed after the call, since the receiver does not own it. Holds a reference to the client's
// sink until destroyed (DUnadvise, group removal or the end of the session). Called by the engine's
// Tick on the server's apartment thread.
#pragma once

#include "opc/opc_server.h"
#include "opc/com/com_ptr.h"
#include "opc/com/stream_formats.h"

namespace velkaro::opcsim::com {

class ComSimAdviseSink final : public opc::AdviseSink {
 public:
  ComSimAdviseSink(opc::com::ComPtr<IAdviseSink> sink, const opc::com::StreamFormats& formats)
      : sink_(std::move(sink)), formats_(formats) {}

  void OnDataChange(uint32_t format, std::span<const uint8_t> block) override;

 private:
  const opc::com::ComPtr<IAdviseSink> sink_;
  const opc::com::StreamFormats formats_;
};

}  // namespace velkaro::opcsim::com
