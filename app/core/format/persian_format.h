#pragma once
// Numbers, prices, day counts and dates as shown to the user: Persian digits
// and the Jalali calendar. Pure functions; dates use the process's local time.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/records/date_time.h"

namespace talvero {

// n in Persian digits; with `group`, "٬" before every group of three digits
// counted from the right. A negative n gets a leading ASCII "-".
std::string toPersianDigits(std::int64_t n, bool group = true);

// "۳۰ روز"
std::string formatDays(std::int64_t n);
// "۲۵۰٬۰۰۰ تومان"
std::string formatToman(std::int64_t amount);
// "۸٬۹۹۹ روز مانده"; 9000 or more stands for no end date: "بدون تاریخ پایان".
std::string formatDaysLeft(std::int64_t days);
// At least two digits, zero-padded: "۰۷".
std::string formatTwoDigits(std::int64_t n);
// Every ASCII digit replaced by its Persian digit; everything else unchanged.
std::string persianizeDigits(std::string_view text);

// Text that reads left to right inside a right-to-left sentence (a path):
// wrapped in left-to-right isolate marks, so a leading "/" stays at its start.
std::string isolatedLtr(std::string_view text);

// Local Jalali date: "۱ فروردین ۱۴۰۳".
std::string formatJalaliDate(DateTime t);
// Local Jalali date and time without seconds: "۱ فروردین ۱۴۰۳، ۰۹:۰۵".
std::string formatDateTime(DateTime t);

// The Jalali month names, Farvardin first.
extern const char* const kJalaliMonthNames[12];

}  // namespace talvero
