// The trace selection's vocabulary: which kind of channel is followed (the LogSignal setting)
// and at which points its one channel writes a line (the bits of LogDetailization).
#pragma once

#include <cstdint>

#include "base/channel_kind.h"

namespace velkaro {

// Trace points, bits of LogDetailization.
enum class TracePoint : int32_t {
  Advise = 0x01,
  ReadFirstValue = 0x02,
  Read = 0x04,
  Write = 0x08,
  Received = 0x10,
  Send = 0x20,
};

// Values of LogSignal: the kind whose one channel is traced.
enum class TracedKind : int32_t {
  None = 0,
  AsynchronousLoaded = 1,
  Asynchronous = 2,
  Synchronous = 3,
  Diagnostic = 4,
};

// The settings' integer values of a trace point (a LogDetailization bit) and of a traced kind (a
// LogSignal value).
constexpr int32_t Bit(TracePoint point) { return static_cast<int32_t>(point); }
constexpr int32_t Code(TracedKind kind) { return static_cast<int32_t>(kind); }

constexpr TracedKind TracedKindOf(ChannelKind kind) {
  switch (kind) {
    case ChannelKind::AsynchronousLoaded:
      return TracedKind::AsynchronousLoaded;
    case ChannelKind::Asynchronous:
      return TracedKind::Asynchronous;
    case ChannelKind::Synchronous:
      return TracedKind::Synchronous;
  }
  return TracedKind::None;
}

}  // namespace velkaro
