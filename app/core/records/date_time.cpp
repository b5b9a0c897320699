/*
 * Turns ISO 8601 text into an instant, and reads the current one. One Reader cursor passes through
 * the date, time and zone steps, which fill a shared Fields and check little more than shape.
 * Month, day and clock limits wait for inRange, which has to run before toSeconds because mktime
 * would roll 30 February over into March. The fraction is added last, outside the calendar
 * conversion.
 */
#include "app/core/records/date_time.h"

#include <ctime>

namespace talvero {

namespace {

// A cursor over text it does not own. The accept calls move it only on a match, so they can probe
// for optional parts.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool done() const { return pos_ == s_.size(); }
  bool peekDigit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  bool accept(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool acceptAny(std::string_view chars) {
    if (pos_ < s_.size() && chars.find(s_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Exactly `count` digits.
  bool digits(int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i) {
      // Digits read before the failure stay consumed, so a caller has to give up rather than try
      // another form.
      if (!peekDigit()) return false;
      out = out * 10 + (s_[pos_++] - '0');
    }
    return true;
  }
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  std::size_t pos() const { return pos_; }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// 2000 and 2024 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month has to be 1 to 12, since it indexes the table.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The fields read from the text; the offset counts only with hasZone.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long long nanos = 0;
  bool hasZone = false;
  int offsetSeconds = 0;
};

// Date: yyyy-mm-dd or yyyymmdd.
bool readDate(Reader& r, Fields& f) {
  if (!r.digits(4, f.year)) return false;
  // The first dash fixes the form for the rest: 2024-0315 and 202403-15 are both refused.
  const bool dashes = r.accept('-');
  if (!r.digits(2, f.month)) return false;
  if (dashes && !r.accept('-')) return false;
  return r.digits(2, f.day);
}

// Time after the T: hh, hh:mm, hh:mm:ss[.fraction] or the same without colons.
bool readTime(Reader& r, Fields& f) {
  if (!r.digits(2, f.hour)) return false;
  const bool colons = r.accept(':');
  if (!colons && !r.peekDigit()) return true;
  if (!r.digits(2, f.minute)) return false;
  const bool colon2 = colons ? r.accept(':') : false;
  // The time may end after the minutes. For 12:3045 it ends at 12:30, and the leftover 45 makes
  // parseIsoDateTime refuse the text.
  if (!colon2 && (colons || !r.peekDigit())) return !(colons && r.peek() == ':');
  if (!r.digits(2, f.second)) return false;
  if (!r.acceptAny(".,")) return true;
  if (!r.peekDigit()) return false;
  // The first digit is worth 100,000,000 ns, so .25 adds 200,000,000 and 50,000,000. After nine
  // digits the scale is 0 and further digits are consumed without effect.
  long long scale = 100000000;
  while (r.peekDigit()) {
    int d = 0;
    r.digits(1, d);
    f.nanos += d * scale;
    scale /= 10;
  }
  return true;
}

// An optional zone after the time: Z, +hh, +hh:mm or +hhmm (also with -).
bool readZone(Reader& r, Fields& f) {
  r.accept(' ');
  if (r.acceptAny("Zz")) {
    f.hasZone = true;
    return true;
  }
  // Other leftover text is no error here; the done() check in parseIsoDateTime catches it.
  if (r.peek() != '+' && r.peek() != '-') return true;
  const int sign = r.peek() == '-' ? -1 : 1;
  r.acceptAny("+-");
  int oh = 0, om = 0;
  if (!r.digits(2, oh)) return false;
  const bool colon = r.accept(':');
  if (colon || r.peekDigit()) {
    if (!r.digits(2, om)) return false;
  }
  // Checked here because inRange does not look at the offset.
  if (oh > 23 || om > 59) return false;
  f.hasZone = true;
  // The sign covers the minutes too: -03:30 gives -(10800 + 1800) = -12600.
  f.offsetSeconds = sign * (oh * 3600 + om * 60);
  return true;
}

bool inRange(const Fields& f) {
  // The month test comes first and guards the table lookup in daysInMonth. Clock fields need no
  // lower bound, as digits alone cannot give a negative number.
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= daysInMonth(f.year, f.month) && f.hour <= 23 &&
         f.minute <= 59 && f.second <= 59;
}

// Whole seconds: with a zone as given, without one in local time (none when
// local time has no such moment).
std::optional<std::chrono::sys_seconds> toSeconds(const Fields& f) {
  if (f.hasZone) {
    const std::chrono::sys_days days{std::chrono::year{f.year} / f.month / f.day};
    // Local time minus offset gives UTC: 12:00 at +03:30 becomes 08:30.
    return days + std::chrono::hours{f.hour} + std::chrono::minutes{f.minute} + std::chrono::seconds{f.second} -
           std::chrono::seconds{f.offsetSeconds};
  }
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  // A negative value lets mktime work out whether daylight saving time applies.
  tm.tm_isdst = -1;
  tm.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time
  const std::time_t t = std::mktime(&tm);
  if (tm.tm_wday == -1) return std::nullopt;
  return std::chrono::sys_seconds{std::chrono::seconds{t}};
}

}  // namespace

std::optional<DateTime> parseIsoDateTime(std::string_view text) {
  Reader r(text);
  Fields f;
  if (!readDate(r, f)) return std::nullopt;
  // A separator demands at least an hour, and a zone is read only after a time. A bare date keeps
  // zero clock fields and so means local midnight.
  if (r.acceptAny("T ") && (!readTime(r, f) || !readZone(r, f))) return std::nullopt;
  if (!r.done() || !inRange(f)) return std::nullopt;
  const auto seconds = toSeconds(f);
  if (!seconds) return std::nullopt;
  // Digits beyond microseconds are cut off, not rounded: .1234567 keeps 123456.
  return std::chrono::time_point_cast<DateTime::duration>(*seconds) +
         std::chrono::duration_cast<DateTime::duration>(std::chrono::nanoseconds{f.nanos});
}

DateTime nowDateTime() {
  return std::chrono::time_point_cast<DateTime::duration>(std::chrono::system_clock::now());
}

}  // namespace talvero
