// SPDX-License-Identifier: GPL-3.0-or-later
#include "lunar.h"

#include <cstdint>
#include <cstdio>

namespace amor {
namespace {

// Converts Gregorian dates to lunar dates using a generated table with one packed word per lunar
// year from 1900. In each word, bits 0–12 give the month lengths of 29 or 30 days, bits 13–16 the
// leap month or zero, and bits 17–22 how many days after 1 January the lunar year begins.
// GregorianToLunar turns a date into a day count, picks the lunar year whose new year precedes it
// and walks that year's months. FormatLunarLine and EvaluateFestivalGate present the result.
constexpr std::uint32_t kYears[] = {
#include "lunar_table.inc"
};
constexpr int kFirstYear = 1900;
constexpr int kYearCount = static_cast<int>(sizeof kYears / sizeof kYears[0]);
constexpr int kLastYear = kFirstYear + kYearCount - 1;

constexpr int MonthCount(std::uint32_t w) { return (w >> 13 & 0xF) ? 13 : 12; }
constexpr int LeapMonth(std::uint32_t w) { return w >> 13 & 0xF; }
constexpr int MonthLength(std::uint32_t w, int index) { return 29 + (w >> index & 1); }
constexpr int NewYearDayOfYear(std::uint32_t w) { return w >> 17 & 0x3F; }

constexpr bool IsGregorianLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

constexpr int DaysInMonth(int y, int m) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsGregorianLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a valid Gregorian date (proleptic; H. Hinnant's days_from_civil).
constexpr long DaysFromCivil(int y, int m, int d) {
  // January and February count as months of the previous year, so the leap day falls at that
  // year's end; 1970-01-01 works out to 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr long NewYearDay(int lunarYear) {
  return DaysFromCivil(lunarYear, 1, 1) + NewYearDayOfYear(kYears[lunarYear - kFirstYear]);
}

}  // namespace

std::optional<LunarDate> GregorianToLunar(int y, int m, int d) {
  // kLastYear + 1 is accepted because its days before the new year belong to the last year in the
  // table.
  if (m < 1 || m > 12 || d < 1 || y < kFirstYear || y > kLastYear + 1 || d > DaysInMonth(y, m))
    return std::nullopt;
  const long day = DaysFromCivil(y, m, d);
  // A lunar year begins in January or February of the Gregorian year that bears its number.
  int lunarYear = y;
  if (lunarYear > kLastYear || day < NewYearDay(lunarYear)) --lunarYear;
  if (lunarYear < kFirstYear) return std::nullopt;

  const std::uint32_t w = kYears[lunarYear - kFirstYear];
  const int leap = LeapMonth(w);
  long offset = day - NewYearDay(lunarYear);
  for (int i = 0; i < MonthCount(w); ++i) {
    const int length = MonthLength(w, i);
    if (offset < length) {
      // Months run 1..leap, then the leap month repeating `leap`, then leap+1..12.
      const bool isLeap = leap != 0 && i == leap;
      // With leap month 4, indices 0–3 give months 1–4, index 4 gives leap month 4, and index 5
      // gives month 5.
      const int month = (leap != 0 && i >= leap) ? i : i + 1;
      return LunarDate{lunarYear, month, static_cast<int>(offset) + 1, isLeap};
    }
    offset -= length;
  }
  return std::nullopt;  // after the last day of the last lunar year
}

std::string FormatLunarLine(int y, int m, int d) {
  char buf[96];
  const std::optional<LunarDate> l = GregorianToLunar(y, m, d);
  // A date outside the table keeps its Gregorian part and reports 0,0,0,0 for the lunar fields.
  if (l)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d,%d,%d,%d,%d", y, m, d, l->year, l->month, l->day,
                  l->leap ? 1 : 0);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d,0,0,0,0", y, m, d);
  return buf;
}

FestivalGate EvaluateFestivalGate(const Date &date) {
  FestivalGate gate;
  if (const auto lunar = GregorianToLunar(date.y, date.m, date.d)) {
    gate.month = lunar->month;
    gate.day = lunar->day;
    gate.leap = lunar->leap;
  }
  // Open on days 1–7 of the seventh lunar month, leap or not; without a lunar date, the fields
  // keep their defaults.
  gate.open = gate.month == 7 && gate.day >= 1 && gate.day <= 7;
  return gate;
}

}  // namespace amor
