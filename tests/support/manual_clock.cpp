/*
 * Holds a local time and a steady time under one mutex; Advance and Sleep move both by the same
 * amount, while Set changes local time alone.
 */
#include "tests/support/manual_clock.h"

namespace velkaro::test {

// Steady time begins one hour past its zero, so a test can subtract up to an hour from it without
// going below zero.
ManualClock::ManualClock(LocalTime start) : now_(start), steady_(SteadyTime{} + std::chrono::hours(1)) {}

LocalTime ManualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

SteadyTime ManualClock::SteadyNow() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

void ManualClock::Sleep(std::chrono::milliseconds duration) { Advance(duration); }

void ManualClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  now_ += duration;
  steady_ += duration;
}

void ManualClock::Set(LocalTime now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

LocalTime ManualClock::At(int year, unsigned month, unsigned day, int hour, int minute, int second,
                          int millisecond) {
  using namespace std::chrono;
  // The hour, minute and smaller fields are added as durations, so they may carry into the next
  // day: At(2026, 6, 15, 25) gives 16 June 01:00.
  return LocalTime{local_days{std::chrono::year{year} / month / day}} + hours{hour} + minutes{minute} +
         seconds{second} + milliseconds{millisecond};
}

}  // namespace velkaro::test
