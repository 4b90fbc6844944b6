// Fuzz target: the simulator protocol in both directions, the bytes a simulator reads from a
// client and those a client reads from the simulator. The first input byte gives the size of the
// pieces (1 to 256) in which the rest is fed to a FrameBuffer, as a socket would deliver it. Each
// whole frame's body is decoded as every request, reply and notice body. Properties: a frame
// never announces more than kMaxBodyLength, a buffer found oversize stays so, and a body that
// decodes is encoded into a frame that reassembles and decodes to the same bytes again.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "opc/sim/sim_frame_buffer.h"
#include "opc/sim/sim_protocol.h"

namespace velkaro::opc::sim {
namespace {

using fuzz::FuzzCheck;

template <class Body>
void CheckRoundTrip(const Frame& frame) {
  Body body;
  if (!DecodeBody(frame.body, body)) return;
  const std::vector<uint8_t> encoded = EncodeFrame(frame.type, body);
  FrameBuffer buffer;
  buffer.Append(encoded);
  Frame back;
  FuzzCheck(buffer.Take(back) == FrameBuffer::Next::Frame && back.type == frame.type && buffer.Pending() == 0,
            "an encoded frame reassembles whole");
  Body again;
  FuzzCheck(DecodeBody(back.body, again), "an encoded body decodes");
  FuzzCheck(EncodeFrame(frame.type, again) == encoded, "a body survives encoding and decoding");
}

template <class... Bodies>
void CheckEachBody(const Frame& frame) {
  (CheckRoundTrip<Bodies>(frame), ...);
}

}  // namespace
}  // namespace velkaro::opc::sim

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velkaro::opc::sim;
  using velkaro::fuzz::FuzzCheck;
  if (size < 1) return 0;
  const size_t piece = size_t{data[0]} + 1;
  std::span<const uint8_t> rest(data + 1, size - 1);
  FrameBuffer buffer;
  bool oversize = false;
  while (!rest.empty()) {
    const size_t length = std::min(piece, rest.size());
    buffer.Append(rest.first(length));
    rest = rest.subspan(length);
    for (;;) {
      Frame frame;
      const FrameBuffer::Next next = buffer.Take(frame);
      FuzzCheck(!oversize || next == FrameBuffer::Next::Oversize, "an oversize stream stays oversize");
      if (next == FrameBuffer::Next::Oversize) oversize = true;
      if (next != FrameBuffer::Next::Frame) break;
      FuzzCheck(frame.body.size() <= kMaxBodyLength, "no body is longer than kMaxBodyLength");
      CheckEachBody<Hello, StatusReply, AddGroupRequest, AddGroupReply, RemoveGroupRequest, AddItemsRequest,
                    AddItemsReply, ReadRequest, ReadReply, WriteRequest, WriteReply, DAdviseRequest, DAdviseReply,
                    DUnadviseRequest, DataChangeNotice, SetRequest, QualityRequest, GetRequest, GetReply,
                    DumpRequest, DumpReply, WatchRequest, FailRequest, StopRequest, WatchEvent>(frame);
    }
  }
  return 0;
}
