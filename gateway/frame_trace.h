// The value frame's trace points: "Send to TCP " in the frame builder and "Received from TCP "
// in the frame applier. The trace rule follows at most one channel, so the builder and the
// applier ask the log once per kind and frame which position that is, instead of once per
// record. Pure functions of their arguments; any thread may call them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel_kind.h"
#include "base/variant.h"
#include "log/trace_rule.h"

namespace velkaro {

class EventLog;

// The position of kind whose records write a line at trace point point, if any.
// loggedSignal is the LoggedSignal setting that the log's trace selection was given.
std::optional<uint32_t> TracedPosition(const EventLog& log, int32_t loggedSignal, ChannelKind kind, TracePoint point);

// prefix + item + "=" + the value text of trace lines (Windows-1251).
std::string FrameTraceMessage(std::string_view prefix, std::string_view item, const Variant& value);

}  // namespace velkaro
