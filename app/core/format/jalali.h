#pragma once
// Gregorian to Jalali (Persian solar) dates: Borkowski's 33-year-cycle
// conversion over the table of break years, through Julian day numbers.

namespace talvero {

struct JalaliDate {
  int year = 0;
  int month = 0;  // 1 (Farvardin) to 12 (Esfand)
  int day = 0;

  friend bool operator==(const JalaliDate&, const JalaliDate&) = default;
};

JalaliDate gregorianToJalali(int gy, int gm, int gd);

// The Julian day number of a Gregorian date, and back.
long gregorianToJulianDay(long gy, long gm, long gd);
void julianDayToGregorian(long jdn, long& gy, long& gm, long& gd);

// The Gregorian year in which Jalali year jy starts, the day of March of its
// Farvardin 1, and its place in the leap cycle: 1 exactly when the year
// before jy is a leap year (its Esfand has 30 days).
struct JalaliYearInfo {
  long gy = 0;
  long march = 0;
  long leap = 0;
};
JalaliYearInfo jalaliYearInfo(long jy);

}  // namespace talvero
