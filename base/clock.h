// The clock seam: local wall-clock time for the log, the uptimes and the status menu, a steady
// time for waits, and the one blocking wait that handles no messages.
//
// The gateway takes every reading of time through a Clock, so that tests move time by hand
// instead of sleeping. Local time is a zone-less wall-clock reading (as the operator's clock
// shows it), which is what uptimes and log lines are computed from.
#pragma once

#include <chrono>
#include <cstdint>

namespace velkaro {

using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;
using SteadyTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // The current local date and time, to the millisecond.
  virtual LocalTime Now() const = 0;
  // A monotonic reading for timing waits; unaffected by clock changes and New Year.
  virtual SteadyTime SteadyNow() const = 0;
  // Blocks the calling thread for the given time without handling any messages.
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The process's own clock: local time from the C library's time zone.
class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
  SteadyTime SteadyNow() const override;
  void Sleep(std::chrono::milliseconds duration) override;
};

// Milliseconds from 1 January 00:00 of t's year to t.
int64_t YearMilliseconds(LocalTime t);

}  // namespace velkaro
