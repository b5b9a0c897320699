/*
 * Converts Gregorian dates to Jalali ones by counting days. The date becomes a Julian day number,
 * the year's Farvardin 1 is located from the break table, and the distance between the two gives
 * month and day.
 */
#include "app/core/format/jalali.h"

#include <array>

namespace talvero {

namespace {

constexpr std::array<long, 20> kBreaks = {-61,  9,    38,   199,  426,  686,  756,
                                          818,  1111, 1181, 1210, 1635, 2060, 2097,
                                          2192, 2262, 2324, 2394, 2456, 3178};

// C++ division already truncates toward zero; mod is the non-negative remainder.
long mod(long a, long b) {
  const long r = a % b;
  return r < 0 ? r + (b < 0 ? -b : b) : r;
}

}  // namespace

long gregorianToJulianDay(long gy, long gm, long gd) {
  // January and February count as months 10 and 11 of the previous year, which puts the leap day
  // last. 2024-03-20 gives 2460390.
  const long a = gy + (gm - 8) / 6 + 100100;
  return (a * 1461) / 4 + (153 * mod(gm + 9, 12) + 2) / 5 + gd - ((a / 100) * 3) / 4 - 34839656;
}

void julianDayToGregorian(long jdn, long& gy, long& gm, long& gd) {
  long j = 4 * jdn + (((4 * jdn + 183187720) / 146097) * 3 / 4) * 4 + 139357723;
  const long i = (mod(j, 1461) / 4) * 5 + 308;
  gd = mod(i, 153) / 5 + 1;
  gm = mod(i / 153, 12) + 1;
  gy = j / 1461 - 100100 + (8 - gm) / 6;
}

JalaliYearInfo jalaliYearInfo(long jy) {
  JalaliYearInfo info;
  info.gy = jy + 621;
  long leapJ = -14;
  long jp = kBreaks[0];
  long jump = 0;
  for (std::size_t i = 1; i < kBreaks.size(); ++i) {
    const long jm = kBreaks[i];
    jump = jm - jp;
    // Stops before adding this period, so jp is the start of the period holding jy and jump its
    // full length.
    if (jy < jm) break;
    leapJ += (jump / 33) * 8 + mod(jump, 33) / 4;
    jp = jm;
  }
  long n = jy - jp;
  leapJ += (n / 33) * 8 + (mod(n, 33) + 3) / 4;
  if (mod(jump, 33) == 4 && jump - n == 4) leapJ += 1;
  const long leapG = info.gy / 4 - ((info.gy / 100 + 1) * 3) / 4 - 150;
  info.march = 20 + leapJ - leapG;
  // The last five years before a break are counted towards that break: for 1209, n = 28 - 29 + 33
  // = 32, making leap 3 instead of 0.
  if (jump - n < 6) n = n - jump + ((jump + 4) / 33) * 33;
  info.leap = mod(mod(n + 1, 33) - 1, 4);
  return info;
}

JalaliDate gregorianToJalali(int gy, int gm, int gd) {
  const long jdn = gregorianToJulianDay(gy, gm, gd);
  long y = 0, m = 0, d = 0;
  julianDayToGregorian(jdn, y, m, d);
  long jy = y - 621;
  const JalaliYearInfo info = jalaliYearInfo(jy);
  long k = jdn - gregorianToJulianDay(info.gy, 3, info.march);
  // The first six months have 31 days, 186 in all: k = 185 is day 31 of month 6.
  if (k >= 0 && k <= 185) {
    return JalaliDate{static_cast<int>(jy), static_cast<int>(k / 31 + 1),
                      static_cast<int>(k % 31 + 1)};
  }
  if (k > 185) {
    k -= 186;
  } else {
    // Before Farvardin 1 the date belongs to the previous Jalali year. 2024-03-19 has k = -1, so
    // 178, which is 29 Esfand 1402; a leap previous year shifts this by one day.
    k += 179;
    if (info.leap == 1) k += 1;
    jy -= 1;
  }
  return JalaliDate{static_cast<int>(jy), static_cast<int>(k / 30 + 7),
                    static_cast<int>(k % 30 + 1)};
}

}  // namespace talvero
