/*
 * Implements the system clock from the C library's local broken-down time plus the millisecond
 * part of the system clock, and measures a local time from the start of its year.
 */
#include "base/clock.h"

#include <ctime>
#include <thread>

namespace velkaro {

LocalTime SystemClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &secs);
#else
  localtime_r(&secs, &local);
#endif
  // A remainder below zero, which % gives for times before the epoch, is moved into 0..999 below
  // (-250 becomes 750).
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
  const local_days day = local_days{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
  return LocalTime{day} + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} +
         milliseconds{ms.count() < 0 ? ms.count() + 1000 : ms.count()};
}

SteadyTime SystemClock::SteadyNow() const { return std::chrono::steady_clock::now(); }

void SystemClock::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

int64_t YearMilliseconds(LocalTime t) {
  using namespace std::chrono;
  // floor, not a cast, so that t's own day gives the year.
  const year_month_day date{floor<days>(t)};
  const LocalTime newYear{local_days{date.year() / January / 1}};
  return (t - newYear).count();
}

}  // namespace velkaro
