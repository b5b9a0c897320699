#pragma once
// Date-time values of the records and the ISO 8601 reader the parsers use.

#include <chrono>
#include <optional>
#include <string_view>

namespace talvero {

// An instant, in microseconds (covers every four-digit year). Local time only
// matters when it is shown (see app/core/format).
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// The current instant.
DateTime nowDateTime();

// Parses "YYYY-MM-DD" with an optional time after "T" or a blank
// ("HH", "HH:MM", "HH:MM:SS", each part also without colons), an optional
// fraction of a second after "." or ",", and an optional zone ("Z" or
// "+HH", "+HH:MM", "+HHMM", "-..."). With a zone the instant is read as UTC
// shifted by the offset; without one as local time. Out-of-range fields
// (month 13, 30 February, hour 24, ...) or any other text give nullopt.
std::optional<DateTime> parseIsoDateTime(std::string_view text);

}  // namespace talvero
