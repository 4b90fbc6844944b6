/*
 * Turns the log's trace selection into at most one traced position per channel kind, and composes
 * the text of a trace line.
 */
#include "gateway/frame_trace.h"

#include "log/event_log.h"
#include "log/log_text.h"

namespace velkaro {

std::optional<uint32_t> TracedPosition(const EventLog& log, int32_t loggedSignal, ChannelKind kind, TracePoint point) {
  // The check rejects a negative LoggedSignal before the cast, so it never wraps into a large
  // position.
  if (loggedSignal < 0 || !log.Traces(TracedKindOf(kind), loggedSignal, point)) return std::nullopt;
  return static_cast<uint32_t>(loggedSignal);
}

std::string FrameTraceMessage(std::string_view prefix, std::string_view item, const Variant& value) {
  std::string message(prefix);
  message.append(item).append("=").append(TraceValueText(value));
  return message;
}

}  // namespace velkaro
