// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Conversion of Gregorian dates to the Chinese lunar calendar, from a table of one word per
// lunar year. It covers the lunar years 1900 to 2100, that is the Gregorian days from
// 1900-01-31 (lunar 1900/1/1) to 2101-01-28 (the last day of lunar year 2100); any other day,
// or a day that does not exist in the Gregorian calendar, has no conversion.

#include "types.h"

#include <optional>
#include <string>

namespace amor {

struct LunarDate {
  int year;   // the Gregorian year in which this lunar year's month 1 begins
  int month;  // 1..12; a leap month carries the number of the month it repeats
  int day;    // 1..30
  bool leap;  // true inside a leap month
  friend bool operator==(const LunarDate&, const LunarDate&) = default;
};

// First and last Gregorian day that converts, as {year, month, day}.
inline constexpr int kLunarFirstDay[3] = {1900, 1, 31};
inline constexpr int kLunarLastDay[3] = {2101, 1, 28};

// The lunar date of Gregorian day y-m-d, or nullopt outside the covered days or for a day
// that does not exist (month 13, 30 February...).
std::optional<LunarDate> GregorianToLunar(int y, int m, int d);

// One line "YYYY-MM-DD,lunarYear,lunarMonth,lunarDay,isLeap" (isLeap 0 or 1) for day y-m-d,
// or "YYYY-MM-DD,0,0,0,0" when the day has no conversion. No line break at the end.
std::string FormatLunarLine(int y, int m, int d);

// The festival gate: open on lunar 7/1..7/7 (a leap seventh month included). A
// date the calendar cannot convert keeps it closed, with month and day 0.
struct FestivalGate {
  int month = 0;
  int day = 0;
  bool leap = false;
  bool open = false;
};
FestivalGate EvaluateFestivalGate(const Date &date);

}  // namespace amor
