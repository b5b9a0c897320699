/*
 * Builds the Persian texts for numbers, prices, day counts and dates. Number formatters go through
 * toPersianDigits or persianizeDigits and append fixed words; date formatters first break the time
 * into local calendar fields, then convert the day to Jalali.
 */
#include "app/core/format/persian_format.h"

#include <ctime>

#include "app/core/format/format_texts.h"
#include "app/core/format/jalali.h"

namespace talvero {

const char* const kJalaliMonthNames[12] = {"فروردین", "اردیبهشت", "خرداد", "تیر",
                                           "مرداد",   "شهریور",   "مهر",   "آبان",
                                           "آذر",     "دی",       "بهمن",  "اسفند"};

namespace {

constexpr const char* kPersianDigits[10] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
constexpr const char* kGroupSeparator = "٬";  // U+066C
constexpr const char* kDateTimeSeparator = "، ";

std::tm localTm(DateTime t) {
  // Floor rounds towards the earlier second, also before 1970, where a plain cast would round up:
  // -0.5 s becomes -1.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t);
  const std::time_t tt = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::string jalaliDateOf(const std::tm& tm) {
  // tm_year counts from 1900 and tm_mon from 0, while the conversion expects the full year and
  // months from 1.
  const JalaliDate j = gregorianToJalali(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // Grouping is off because a year would otherwise get a separator after its first digit.
  return toPersianDigits(j.day, false) + " " + kJalaliMonthNames[j.month - 1] + " " +
         toPersianDigits(j.year, false);
}

}  // namespace

std::string toPersianDigits(std::int64_t n, bool group) {
  // The magnitude as unsigned, so the smallest integer has one too.
  const std::uint64_t magnitude =
      n < 0 ? ~static_cast<std::uint64_t>(n) + 1 : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  if (n < 0) out += '-';
  for (std::size_t j = 0; j < digits.size(); ++j) {
    // The separator goes where a multiple of three digits remains: in 250000 at j = 3. The j > 0
    // test keeps one from leading the number.
    if (group && j > 0 && (digits.size() - j) % 3 == 0) out += kGroupSeparator;
    out += kPersianDigits[digits[j] - '0'];
  }
  return out;
}

std::string formatDays(std::int64_t n) { return toPersianDigits(n) + format_texts::kDaysSuffix; }

std::string formatToman(std::int64_t amount) { return toPersianDigits(amount) + format_texts::kTomanSuffix; }

std::string formatDaysLeft(std::int64_t days) {
  // The limit is inclusive: 8999 still prints as a count, 9000 does not.
  if (days >= 9000) return format_texts::kNoEndDate;
  return formatDays(days) + format_texts::kRemainingSuffix;
}

std::string formatTwoDigits(std::int64_t n) {
  std::string text = std::to_string(n);
  // Padding counts characters, sign included: 5 becomes "05", but -5 already has two and stays.
  if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
  return persianizeDigits(text);
}

std::string persianizeDigits(std::string_view text) {
  // ASCII bytes never occur inside a multi-byte UTF-8 sequence, so a byte walk
  // leaves every other character as it was.
  std::string out;
  // A Persian digit takes two bytes in UTF-8, so twice the input length is the most the result can
  // need.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      out += kPersianDigits[c - '0'];
    } else {
      out += c;
    }
  }
  return out;
}

std::string formatJalaliDate(DateTime t) { return jalaliDateOf(localTm(t)); }

std::string formatDateTime(DateTime t) {
  // One conversion serves both parts, so the date and the clock time come from the same local
  // fields.
  const std::tm tm = localTm(t);
  return jalaliDateOf(tm) + kDateTimeSeparator + formatTwoDigits(tm.tm_hour) + ":" +
         formatTwoDigits(tm.tm_min);
}

// The closing mark ends the isolate, so the text after it keeps the direction of its sentence.
std::string isolatedLtr(std::string_view text) { return "\u2066" + std::string(text) + "\u2069"; }

}  // namespace talvero
