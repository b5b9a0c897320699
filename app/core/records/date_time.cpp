#include "app/core/records/date_time.h"

#include <ctime>

namespace talvero {

namespace {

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

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<DateTime> parseIsoDateTime(std::string_view text) {
  Reader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long long nanos = 0;
  if (!r.digits(4, year)) return std::nullopt;
  const bool dashes = r.accept('-');
  if (!r.digits(2, month)) return std::nullopt;
  if (dashes && !r.accept('-')) return std::nullopt;
  if (!r.digits(2, day)) return std::nullopt;

  bool hasZone = false;
  int offsetSeconds = 0;
  if (r.acceptAny("T ")) {
    if (!r.digits(2, hour)) return std::nullopt;
    const bool colons = r.accept(':');
    if (colons || r.peekDigit()) {
      if (!r.digits(2, minute)) return std::nullopt;
      const bool colon2 = colons ? r.accept(':') : false;
      if (colon2 || (!colons && r.peekDigit())) {
        if (!r.digits(2, second)) return std::nullopt;
        if (r.acceptAny(".,")) {
          if (!r.peekDigit()) return std::nullopt;
          long long scale = 100000000;
          while (r.peekDigit()) {
            int d = 0;
            r.digits(1, d);
            nanos += d * scale;
            scale /= 10;
          }
        }
      } else if (colons && r.peek() == ':') {
        return std::nullopt;
      }
    }
    r.accept(' ');
    if (r.acceptAny("Zz")) {
      hasZone = true;
    } else if (r.peek() == '+' || r.peek() == '-') {
      const int sign = r.peek() == '-' ? -1 : 1;
      r.acceptAny("+-");
      int oh = 0, om = 0;
      if (!r.digits(2, oh)) return std::nullopt;
      const bool colon = r.accept(':');
      if (colon || r.peekDigit()) {
        if (!r.digits(2, om)) return std::nullopt;
      }
      if (oh > 23 || om > 59) return std::nullopt;
      hasZone = true;
      offsetSeconds = sign * (oh * 3600 + om * 60);
    }
  }
  if (!r.done()) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59) {
    return std::nullopt;
  }

  std::chrono::sys_seconds seconds;
  if (hasZone) {
    const std::chrono::sys_days days{std::chrono::year{year} / month / day};
    seconds = days + std::chrono::hours{hour} + std::chrono::minutes{minute} +
              std::chrono::seconds{second} - std::chrono::seconds{offsetSeconds};
  } else {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_wday == -1) return std::nullopt;
    seconds = std::chrono::sys_seconds{std::chrono::seconds{t}};
  }
  return std::chrono::time_point_cast<DateTime::duration>(seconds) +
         std::chrono::duration_cast<DateTime::duration>(std::chrono::nanoseconds{nanos});
}

DateTime nowDateTime() {
  return std::chrono::time_point_cast<DateTime::duration>(std::chrono::system_clock::now());
}

}  // namespace talvero
