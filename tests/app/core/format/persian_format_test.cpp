// Persian digits, amounts, day counts, Jalali dates and the digits-only filter.

#include <gtest/gtest.h>

#include <string>

#include "app/core/format/digits_only_formatter.h"
#include "app/core/format/jalali.h"
#include "app/core/format/persian_format.h"
#include "tests/app/core/records/tehran_time.h"

namespace talvero {
namespace {

using testing_support::local;
using testing_support::utc;

// Registered during static initialisation, before the tests run; googletest then owns the
// environment and sets it up ahead of the first test. The variable exists only to make the call
// happen. The date tests below need the Tehran time zone.
const auto* const kTehran = ::testing::AddGlobalTestEnvironment(new testing_support::TehranTime);

TEST(PersianDigits, NumbersAndGrouping) {
  // Grouping starts at four digits: 999 has no separator and 1000 has one. INT64_MIN is here
  // because its magnitude does not fit in int64_t, so simply negating it would overflow.
  const std::tuple<std::int64_t, bool, const char*> cases[] = {
      {0, true, "۰"},
      {7, true, "۷"},
      {999, true, "۹۹۹"},
      {1000, true, "۱٬۰۰۰"},
      {250000, true, "۲۵۰٬۰۰۰"},
      {1234567, true, "۱٬۲۳۴٬۵۶۷"},
      {-1234567, true, "-۱٬۲۳۴٬۵۶۷"},
      {-12, true, "-۱۲"},
      {1403, false, "۱۴۰۳"},
      {-1234567, false, "-۱۲۳۴۵۶۷"},
      {INT64_MAX, true, "۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۷"},
      {INT64_MIN, true, "-۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸"},
  };
  for (const auto& [n, group, expected] : cases) {
    EXPECT_EQ(toPersianDigits(n, group), expected) << n << " group=" << group;
  }
  EXPECT_EQ(toPersianDigits(1000), "۱٬۰۰۰");  // grouping is the default
}

TEST(PersianDigits, AmountsAndDayCounts) {
  EXPECT_EQ(formatToman(250000), "۲۵۰٬۰۰۰ تومان");
  EXPECT_EQ(formatToman(0), "۰ تومان");
  EXPECT_EQ(formatDays(30), "۳۰ روز");
  EXPECT_EQ(formatDays(1200), "۱٬۲۰۰ روز");
  // The limit lies between these two: 8999 still shows its count, while 9000 and above show the
  // text for no end date. Negative counts keep their sign.
  EXPECT_EQ(formatDaysLeft(8999), "۸٬۹۹۹ روز مانده");
  EXPECT_EQ(formatDaysLeft(9000), "بدون تاریخ پایان");
  EXPECT_EQ(formatDaysLeft(36500), "بدون تاریخ پایان");
  EXPECT_EQ(formatDaysLeft(-2), "-۲ روز مانده");
  EXPECT_EQ(formatDaysLeft(0), "۰ روز مانده");
  EXPECT_EQ(formatTwoDigits(7), "۰۷");
  EXPECT_EQ(formatTwoDigits(0), "۰۰");
  EXPECT_EQ(formatTwoDigits(12), "۱۲");
  // Two digits are a minimum width, so a longer number is not cut.
  EXPECT_EQ(formatTwoDigits(123), "۱۲۳");
}

TEST(PersianDigits, PersianizeLeavesEverythingElse) {
  // Digits are replaced wherever they stand, even inside a name such as x86_64.
  EXPECT_EQ(persianizeDigits("1.2.4 (x86_64)"), "۱.۲.۴ (x۸۶_۶۴)");
  EXPECT_EQ(persianizeDigits("نسخه ۱.2 😀3"), "نسخه ۱.۲ 😀۳");  // Persian digits and emoji kept
  EXPECT_EQ(persianizeDigits(""), "");
  EXPECT_EQ(persianizeDigits("abc"), "abc");
}

TEST(JalaliDate, KnownDates) {
  // The pairs sit on both sides of a month or year end. Year 1402 ends on day 29 and the leap year
  // 1403 on day 30, so the new year moves from 20 March 2024 to 21 March 2025.
  const std::tuple<int, int, int, const char*> cases[] = {
      {2024, 3, 19, "۲۹ اسفند ۱۴۰۲"}, {2024, 3, 20, "۱ فروردین ۱۴۰۳"},
      {2025, 3, 20, "۳۰ اسفند ۱۴۰۳"}, {2025, 3, 21, "۱ فروردین ۱۴۰۴"},
      {2024, 9, 21, "۳۱ شهریور ۱۴۰۳"}, {2024, 9, 22, "۱ مهر ۱۴۰۳"},
      {2000, 1, 1, "۱۱ دی ۱۳۷۸"},
  };
  for (const auto& [y, m, d, expected] : cases) {
    SCOPED_TRACE(std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d));
    // Local midnight and the last second of the local day give the same date.
    EXPECT_EQ(formatJalaliDate(local(y, m, d)), expected);
    EXPECT_EQ(formatJalaliDate(local(y, m, d, 23, 59, 59)), expected);
  }
}

// The 1969 instant lies just before 20:30 UTC, which is -12600 seconds. Cutting its fraction
// toward zero would give -12600, local midnight and so the next day; flooring gives -12601, still
// the 10th.
TEST(JalaliDate, UsesTheLocalDayNotTheUtcDay) {
  // Tehran is 3:30 ahead: 20:30 UTC on 19 March 2024 is local midnight of Nowruz.
  EXPECT_EQ(formatJalaliDate(utc(2024, 3, 19, 20, 29, 59)), "۲۹ اسفند ۱۴۰۲");
  EXPECT_EQ(formatJalaliDate(utc(2024, 3, 19, 20, 30, 0)), "۱ فروردین ۱۴۰۳");
  // Sub-second instants before 1970 still floor to the right second.
  EXPECT_EQ(formatJalaliDate(utc(1969, 12, 31, 20, 29, 59, 999999)), "۱۰ دی ۱۳۴۸");
}

// Seconds are dropped, not rounded: 09:05:59 shows as 09:05. In the summer case 07:30 UTC plus
// 4:30 is 12:00, where the standard offset would give 11:00.
TEST(JalaliDate, DateTime) {
  EXPECT_EQ(formatDateTime(local(2024, 3, 20, 9, 5, 59)), "۱ فروردین ۱۴۰۳، ۰۹:۰۵");
  EXPECT_EQ(formatDateTime(local(2024, 9, 22, 23, 0)), "۱ مهر ۱۴۰۳، ۲۳:۰۰");
  // Summer time of 2021 (+04:30).
  EXPECT_EQ(formatDateTime(utc(2021, 6, 1, 7, 30)), "۱۱ خرداد ۱۴۰۰، ۱۲:۰۰");
}

TEST(DigitsOnly, FiltersEveryEdit) {
  // At most ten digits are kept, counted as digits and not as bytes: twelve Persian digits, two
  // bytes each, still give ten. The broken UTF-8 literal is split in two because the 2 would
  // otherwise be read as part of the hex escape.
  const std::pair<const char*, const char*> cases[] = {
      {"۱۲۳", "123"},
      {"٤٥ 000-12", "4500012"},
      {"123456789012", "1234567890"},
      {"۱۲۳۴۵۶۷۸۹۰۱۲", "1234567890"},
      {"abc", ""},
      {"", ""},
      {"1😀2", "12"},
      {"1\xff\xfe" "2", "12"},          // broken UTF-8 is dropped
      {"\xdb", ""},                     // a lone lead byte at the end
      {"١,٢٣٤", "1234"},
      {"𝟙2", "2"},                      // other digit forms are not digits here
  };
  DigitsOnlyFormatter formatter;
  for (const auto& [typed, kept] : cases) {
    SCOPED_TRACE(typed);
    // Both values carry a selection, affinity and composing range that differ from what is
    // expected, so anything copied through from either would show.
    TextEditingValue old{"99", 1, 2, TextAffinity::upstream, 0, 2};
    TextEditingValue edit{typed, 0, 0, TextAffinity::upstream, 0, 1};
    const TextEditingValue out = formatter.formatEditUpdate(old, edit);
    EXPECT_EQ(out.text, kept);
    // The kept text is plain ASCII, so its byte size is also the cursor position after the last
    // digit, and 0 when nothing is kept.
    const long end = static_cast<long>(std::string(kept).size());
    EXPECT_EQ(out.selectionBase, end);
    EXPECT_EQ(out.selectionExtent, end);
    EXPECT_EQ(out.affinity, TextAffinity::downstream);
    EXPECT_EQ(out.composingStart, -1);
    EXPECT_EQ(out.composingEnd, -1);
  }
}

}  // namespace
}  // namespace talvero
