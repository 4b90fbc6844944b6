// A clock that tests move by hand: Sleep advances it instead of blocking.
#pragma once

#include <atomic>
#include <mutex>

#include "base/clock.h"

namespace velkaro::test {

class ManualClock final : public Clock {
 public:
  // Starts at the given local date and time (default 2026-06-15 12:00:00.000).
  explicit ManualClock(LocalTime start = DefaultStart());

  LocalTime Now() const override;
  SteadyTime SteadyNow() const override;
  void Sleep(std::chrono::milliseconds duration) override;  // advances, returns at once

  void Advance(std::chrono::milliseconds duration);
  void Set(LocalTime now);  // moves local time only; steady time is unaffected

  static LocalTime At(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0,
                      int millisecond = 0);
  static LocalTime DefaultStart() { return At(2026, 6, 15, 12); }

 private:
  mutable std::mutex mutex_;
  LocalTime now_;
  SteadyTime steady_;
};

}  // namespace velkaro::test
