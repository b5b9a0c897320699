#pragma once
// Date cases run in Tehran time (+03:30 now, +04:30 in summers up to 2022).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>  // tzset

#include "app/core/records/date_time.h"

namespace talvero::testing_support {

class TehranTime : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("TZ", "Asia/Tehran", 1);
    tzset();
  }
};

inline DateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, long micros = 0) {
  using namespace std::chrono;
  return time_point_cast<microseconds>(sys_days{year{y} / mo / d} + hours{h} + minutes{mi} +
                                       seconds{s}) +
         microseconds{micros};
}

// Tehran's wall clock, worked out here rather than through the C library the
// code uses: UTC+03:30, one hour more in the summers of 1991-2005 and
// 2008-2022 (from 1 Farvardin to the end of 31 Shahrivar: 22 March to
// 21 September inclusive; the first and last days moved by a day in some
// years, and no case here asks for an hour near them).
inline bool tehranSummer(int y, int mo, int d) {
  if (!((y >= 1991 && y <= 2005) || (y >= 2008 && y <= 2022))) return false;
  const int md = mo * 100 + d;
  return md >= 322 && md <= 921;
}

inline DateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  using namespace std::chrono;
  const minutes offset = hours{3} + minutes{30} + (tehranSummer(y, mo, d) ? hours{1} : hours{0});
  return utc(y, mo, d, h, mi, s) - offset;
}

}  // namespace talvero::testing_support
