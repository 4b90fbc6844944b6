// The text of log lines: event lines, trace lines and the value text of trace messages.
//
// Dates, times and numbers follow the C library locale of the process (LC_TIME, LC_NUMERIC),
// which stands for the operator's regional formats. Messages and results are Windows-1251
// bytes; the returned lines carry no line end. Pure functions of their arguments and the
// process locale: any thread may call them, as long as nobody changes the locale meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/variant.h"

namespace velkaro {

// The date-time text of an event line: the short date (%x), then a blank and the long time
// (%X) unless hours, minutes and seconds are all zero.
std::string EventDateTimeText(LocalTime now);

// "<date-time> <message>", or "<date-time> ********** <message> **********" when "програм"
// first occurs at the second character of message or later.
std::string EventLineText(LocalTime now, std::string_view message);

// "<long time>.<millisecond as three digits> <message>".
std::string TraceLineText(LocalTime now, std::string_view message);

// The value text of trace lines: the value as a number in the general format with at most 15
// significant digits and the locale's decimal separator (fixed notation for ordinary
// magnitudes, else a mantissa and an exponent such as 1E20 or 1.5E-6); text that is no number
// shows as itself; NULL and ERROR, which carry neither, show as the empty text.
std::string TraceValueText(const Variant& value);

}  // namespace velkaro
