// Day-by-day sweep of gregorianToJalali from 1990 to 2100, checked against
// ICU's Persian calendar and against the calendar's own month lengths.

#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <chrono>
#include <memory>

#include "app/core/format/jalali.h"
#include "app/core/format/persian_format.h"
#include "tests/app/core/records/tehran_time.h"

namespace talvero {
namespace {

using namespace std::chrono;

const auto* const kTehran = ::testing::AddGlobalTestEnvironment(new testing_support::TehranTime);

class PersianOracle {
 public:
  PersianOracle() {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                  icu::Locale("fa_IR@calendar=persian"), status));
    if (U_FAILURE(status)) calendar_.reset();
  }
  bool ok() const { return calendar_ != nullptr && std::string(calendar_->getType()) == "persian"; }

  // The Persian date of the civil day `day` (ICU months count from 0).
  JalaliDate at(sys_days day) {
    UErrorCode status = U_ZERO_ERROR;
    const auto noon = day + hours{12};
    calendar_->setTime(static_cast<UDate>(duration_cast<milliseconds>(noon.time_since_epoch()).count()),
                       status);
    JalaliDate j{calendar_->get(UCAL_EXTENDED_YEAR, status), calendar_->get(UCAL_MONTH, status) + 1,
                 calendar_->get(UCAL_DATE, status)};
    EXPECT_TRUE(U_SUCCESS(status));
    return j;
  }

  // Whether Persian year jy has 366 days.
  bool isLeap(int jy) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_->clear();
    calendar_->set(UCAL_EXTENDED_YEAR, jy);
    calendar_->set(UCAL_MONTH, 0);
    calendar_->set(UCAL_DATE, 1);
    const int length = calendar_->getActualMaximum(UCAL_DAY_OF_YEAR, status);
    EXPECT_TRUE(U_SUCCESS(status));
    return length == 366;
  }

 private:
  std::unique_ptr<icu::Calendar> calendar_;
};

int monthLength(int month, bool leapYear) {
  if (month <= 6) return 31;
  if (month <= 11) return 30;
  return leapYear ? 30 : 29;
}

TEST(JalaliSweep, EveryDayFrom1990To2100) {
  PersianOracle oracle;
  ASSERT_TRUE(oracle.ok()) << "ICU has no Persian calendar";

  const sys_days first{year{1990} / January / 1};
  const sys_days last{year{2100} / December / 31};
  JalaliDate previous{};
  int count = 0;
  int mismatches = 0;
  for (sys_days day = first; day <= last; day += days{1}) {
    const year_month_day g{day};
    const JalaliDate j = gregorianToJalali(static_cast<int>(g.year()),
                                           static_cast<int>(unsigned(g.month())),
                                           static_cast<int>(unsigned(g.day())));
    const JalaliDate expected = oracle.at(day);
    if (j != expected && ++mismatches <= 10) {
      ADD_FAILURE() << static_cast<int>(g.year()) << "-" << unsigned(g.month()) << "-" << unsigned(g.day())
                    << ": got " << j.year << "/" << j.month << "/" << j.day << ", ICU "
                    << expected.year << "/" << expected.month << "/" << expected.day;
    }
    if (count > 0) {
      // One Jalali day later: the next day of the month, or day 1 of the next
      // month exactly when the previous month is full.
      const bool leap = oracle.isLeap(previous.year);
      if (previous.day < monthLength(previous.month, leap)) {
        EXPECT_EQ(j, (JalaliDate{previous.year, previous.month, previous.day + 1}));
      } else if (previous.month < 12) {
        EXPECT_EQ(j, (JalaliDate{previous.year, previous.month + 1, 1}));
      } else {
        EXPECT_EQ(j, (JalaliDate{previous.year + 1, 1, 1}));
      }
    }
    previous = j;
    ++count;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(count, 40542);  // 111 years, 27 of them leap
}

TEST(JalaliSweep, YearInfoMatchesTheOracle) {
  // Farvardin 1 falls on the March day jalaliYearInfo gives, and its leap
  // position marks the years after ICU's leap years.
  PersianOracle oracle;
  ASSERT_TRUE(oracle.ok());
  int leapYears = 0;
  for (int jy = 1368; jy <= 1480; ++jy) {
    const bool leap = oracle.isLeap(jy);
    EXPECT_EQ(jalaliYearInfo(jy + 1).leap == 1, leap) << jy;
    leapYears += leap;
    // The day before Farvardin 1 of the next year.
    const JalaliYearInfo next = jalaliYearInfo(jy + 1);
    const sys_days nowruz{year{static_cast<int>(next.gy)} / March / static_cast<unsigned>(next.march)};
    const JalaliDate eve = oracle.at(nowruz - days{1});
    EXPECT_EQ(eve.day, leap ? 30 : 29) << jy;
    EXPECT_EQ(oracle.at(nowruz), (JalaliDate{jy + 1, 1, 1})) << jy;
  }
  EXPECT_EQ(leapYears, 27);  // 8 in every 33 years
}

TEST(JalaliSweep, FormattedLocalNoonMatchesTheConversion) {
  // formatJalaliDate goes through local time; at local noon every day of the
  // sweep must give the oracle's date with the month name of its month.
  PersianOracle oracle;
  ASSERT_TRUE(oracle.ok());
  for (sys_days day{year{1990} / January / 1}; day <= sys_days{year{2100} / December / 31};
       day += days{7}) {
    const year_month_day g{day};
    const JalaliDate j = oracle.at(day);
    const std::string expected = toPersianDigits(j.day, false) + " " +
                                 kJalaliMonthNames[j.month - 1] + " " +
                                 toPersianDigits(j.year, false);
    ASSERT_EQ(formatJalaliDate(testing_support::local(static_cast<int>(g.year()),
                                                      static_cast<int>(unsigned(g.month())),
                                                      static_cast<int>(unsigned(g.day())), 12)),
              expected)
        << static_cast<int>(g.year()) << "-" << unsigned(g.month()) << "-" << unsigned(g.day());
  }
}

}  // namespace
}  // namespace talvero
