#pragma once
// Date cases run in Tehran time (+03:30 now, +04:30 in summers up to 2022).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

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

inline DateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return DateTime{std::chrono::seconds{std::mktime(&tm)}};
}

}  // namespace talvero::testing_support
