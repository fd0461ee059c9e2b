// SPDX-License-Identifier: GPL-3.0-or-later
// The lunar calendar: known dates from published calendars, the ends of the covered days,
// rejected input, the output line, and a walk over every covered day that checks the
// calendar's own rules (days, months and years follow each other in order).
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "lunar.h"

namespace amor {

void PrintTo(const LunarDate& l, std::ostream* os) {
  *os << l.year << '/' << (l.leap ? "leap " : "") << l.month << '/' << l.day;
}

namespace {

struct KnownDay {
  const char* what;
  int y, m, d;
  LunarDate lunar;
};

void PrintTo(const KnownDay& k, std::ostream* os) {
  *os << k.what << " " << k.y << "-" << k.m << "-" << k.d;
}

class KnownDays : public ::testing::TestWithParam<KnownDay> {};

TEST_P(KnownDays, Converts) {
  const KnownDay& k = GetParam();
  EXPECT_EQ(GregorianToLunar(k.y, k.m, k.d), std::optional<LunarDate>(k.lunar));
}

INSTANTIATE_TEST_SUITE_P(
    NewYears, KnownDays,
    ::testing::Values(KnownDay{"new year", 1901, 2, 19, {1901, 1, 1, false}},
                      // Reckoned in Beijing local time then: the new moon fell at 23:50
                      // local time on 3 February, five minutes after midnight in UTC+8.
                      KnownDay{"new year", 1916, 2, 3, {1916, 1, 1, false}},
                      KnownDay{"new year", 1949, 1, 29, {1949, 1, 1, false}},
                      KnownDay{"new year", 2000, 2, 5, {2000, 1, 1, false}},
                      KnownDay{"new year", 2020, 1, 25, {2020, 1, 1, false}},
                      KnownDay{"new year", 2023, 1, 22, {2023, 1, 1, false}},
                      KnownDay{"eve", 2024, 2, 9, {2023, 12, 30, false}},
                      KnownDay{"new year", 2024, 2, 10, {2024, 1, 1, false}},
                      KnownDay{"new year", 2026, 2, 17, {2026, 1, 1, false}},
                      KnownDay{"new year", 2100, 2, 9, {2100, 1, 1, false}}));

INSTANTIATE_TEST_SUITE_P(
    Qixi, KnownDays,
    ::testing::Values(KnownDay{"qixi", 2017, 8, 28, {2017, 7, 7, false}},
                      KnownDay{"qixi", 2019, 8, 7, {2019, 7, 7, false}},
                      KnownDay{"qixi", 2022, 8, 4, {2022, 7, 7, false}},
                      KnownDay{"qixi", 2024, 8, 10, {2024, 7, 7, false}},
                      KnownDay{"qixi", 2025, 8, 29, {2025, 7, 7, false}},
                      KnownDay{"6/30", 2013, 8, 6, {2013, 6, 30, false}},
                      KnownDay{"7/1", 2013, 8, 7, {2013, 7, 1, false}},
                      KnownDay{"7/8", 2025, 8, 30, {2025, 7, 8, false}},
                      KnownDay{"end of leap 6", 2025, 8, 22, {2025, 6, 29, true}},
                      KnownDay{"7/1 after leap 6", 2025, 8, 23, {2025, 7, 1, false}},
                      // After 2048 as well: the festival keeps coming every year.
                      KnownDay{"7/1", 2049, 7, 30, {2049, 7, 1, false}},
                      // The new moon falls seconds before midnight (UTC+8); see
                      // tools/lunar/README.md.
                      KnownDay{"7/1", 2097, 8, 7, {2097, 7, 1, false}}));

INSTANTIATE_TEST_SUITE_P(
    LeapMonths, KnownDays,
    ::testing::Values(KnownDay{"before leap 6", 2017, 7, 22, {2017, 6, 29, false}},
                      KnownDay{"leap 6", 2017, 7, 23, {2017, 6, 1, true}},
                      KnownDay{"after leap 6", 2017, 8, 22, {2017, 7, 1, false}},
                      KnownDay{"leap 4", 2020, 5, 23, {2020, 4, 1, true}},
                      KnownDay{"leap 2", 2023, 3, 22, {2023, 2, 1, true}},
                      KnownDay{"leap 2 end", 2023, 4, 19, {2023, 2, 29, true}},
                      KnownDay{"leap 6", 2025, 7, 25, {2025, 6, 1, true}},
                      KnownDay{"leap 7", 1968, 8, 24, {1968, 7, 1, true}},
                      KnownDay{"leap 7", 2006, 8, 24, {2006, 7, 1, true}},
                      KnownDay{"leap 7 day 7", 2006, 8, 30, {2006, 7, 7, true}},
                      KnownDay{"leap 7 day 8", 2006, 8, 31, {2006, 7, 8, true}},
                      KnownDay{"leap 7", 2044, 8, 23, {2044, 7, 1, true}},
                      KnownDay{"leap 11", 2033, 12, 22, {2033, 11, 1, true}},
                      // Settled month: the new moon of 2057-09-29 00:00 (UTC+8).
                      KnownDay{"8/30", 2057, 9, 28, {2057, 8, 30, false}},
                      KnownDay{"9/1", 2057, 9, 29, {2057, 9, 1, false}}));

INSTANTIATE_TEST_SUITE_P(
    RangeEnds, KnownDays,
    ::testing::Values(KnownDay{"first day", 1900, 1, 31, {1900, 1, 1, false}},
                      KnownDay{"last day of 2048", 2048, 12, 31, {2048, 11, 27, false}},
                      KnownDay{"new year's eve 2100", 2100, 12, 31, {2100, 12, 1, false}},
                      KnownDay{"last day", 2101, 1, 28, {2100, 12, 29, false}}));

TEST(GregorianToLunar, FailsOutsideTheCoveredDaysAndForDaysThatDoNotExist) {
  struct Case { int y, m, d; };
  for (const Case c : {Case{1900, 1, 30}, Case{1899, 12, 31}, Case{1, 1, 1}, Case{-5, 3, 1},
                       Case{2101, 1, 29}, Case{2101, 12, 31}, Case{9999, 1, 1},
                       Case{2023, 2, 29}, Case{2024, 2, 30}, Case{1900, 2, 29},
                       Case{2024, 4, 31}, Case{2024, 0, 10}, Case{2024, 13, 1},
                       Case{2024, 5, 0}, Case{2024, 5, -1}, Case{2024, 5, 32}})
    EXPECT_EQ(GregorianToLunar(c.y, c.m, c.d), std::nullopt) << c.y << "-" << c.m << "-" << c.d;
  EXPECT_NE(GregorianToLunar(2024, 2, 29), std::nullopt);
  EXPECT_NE(GregorianToLunar(2000, 2, 29), std::nullopt);
}

TEST(FormatLunarLine, WritesTheConversionOrZeros) {
  EXPECT_EQ(FormatLunarLine(2023, 3, 22), "2023-03-22,2023,2,1,1");
  EXPECT_EQ(FormatLunarLine(2025, 8, 29), "2025-08-29,2025,7,7,0");
  EXPECT_EQ(FormatLunarLine(2024, 2, 9), "2024-02-09,2023,12,30,0");
  EXPECT_EQ(FormatLunarLine(1900, 1, 30), "1900-01-30,0,0,0,0");
  EXPECT_EQ(FormatLunarLine(2101, 1, 29), "2101-01-29,0,0,0,0");
  EXPECT_EQ(FormatLunarLine(2023, 2, 29), "2023-02-29,0,0,0,0");
}

// Walks every day from the first to the last covered day and checks that consecutive days
// follow the calendar's rules. This catches a wrong bit, a shifted new year or a month put
// in the wrong place anywhere in the table, since each year's start must join the end of the
// year before it.
TEST(GregorianToLunar, EveryCoveredDayFollowsTheDayBefore) {
  auto daysIn = [](int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
  };
  int y = kLunarFirstDay[0], m = kLunarFirstDay[1], d = kLunarFirstDay[2];
  std::optional<LunarDate> prev = GregorianToLunar(y, m, d);
  ASSERT_EQ(prev, std::optional<LunarDate>(LunarDate{1900, 1, 1, false}));
  int days = 1, monthLength = 1, yearLength = 1, monthsInYear = 1, leapMonths = 0;
  while (!(y == kLunarLastDay[0] && m == kLunarLastDay[1] && d == kLunarLastDay[2])) {
    if (++d > daysIn(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
    const std::optional<LunarDate> cur = GregorianToLunar(y, m, d);
    ASSERT_TRUE(cur) << y << "-" << m << "-" << d;
    const LunarDate& p = *prev;
    const LunarDate& c = *cur;
    ++days;
    if (c.day != 1) {
      ASSERT_EQ(c, (LunarDate{p.year, p.month, p.day + 1, p.leap})) << y << "-" << m << "-" << d;
      ++monthLength;
      ++yearLength;
    } else {
      ASSERT_TRUE(monthLength == 29 || monthLength == 30) << y << "-" << m << "-" << d;
      ASSERT_EQ(p.day, monthLength);
      monthLength = 1;
      if (c.month == 1 && !c.leap) {
        // New year: after month 12 (or a leap 12), 12 or 13 months, in January or February.
        ASSERT_EQ(p.month, 12) << y << "-" << m << "-" << d;
        ASSERT_EQ(c.year, p.year + 1);
        ASSERT_EQ(c.year, y);
        ASSERT_TRUE((m == 1 && d >= 21) || (m == 2 && d <= 20)) << y << "-" << m << "-" << d;
        ASSERT_TRUE(monthsInYear == 12 + leapMonths) << p.year;
        ASSERT_TRUE(leapMonths == 0 ? (yearLength >= 353 && yearLength <= 355)
                                    : (yearLength >= 383 && yearLength <= 385))
            << p.year << " has " << yearLength << " days";
        yearLength = 1;
        monthsInYear = 1;
        leapMonths = 0;
      } else {
        ASSERT_EQ(c.year, p.year) << y << "-" << m << "-" << d;
        if (c.leap) {
          // A leap month repeats the month just before it, at most once a year.
          ASSERT_FALSE(p.leap);
          ASSERT_EQ(c.month, p.month) << y << "-" << m << "-" << d;
          ++leapMonths;
          ASSERT_EQ(leapMonths, 1) << c.year;
        } else {
          ASSERT_EQ(c.month, p.month + 1) << y << "-" << m << "-" << d;
        }
        ++monthsInYear;
        ++yearLength;
      }
    }
    prev = cur;
  }
  EXPECT_EQ(days, 73412);  // 1900-01-31 .. 2101-01-28
  EXPECT_EQ(prev, std::optional<LunarDate>(LunarDate{2100, 12, 29, false}));
}

}  // namespace
}  // namespace amor
