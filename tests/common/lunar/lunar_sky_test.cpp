// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the calendar against the sky, independently of the table: every month must begin
// on the day (UTC+8) of a new moon, every month 11 must hold the winter solstice and every
// leap month must hold no principal term. The new moons come from the series of Meeus,
// Astronomical Algorithms (2nd ed., ch. 49, seconds), the Sun from its low-accuracy theory
// (ch. 25, about 0.01 degree, some 15 minutes of time). Events closer to midnight than
// these errors plus the uncertainty of Delta-T (and the Beijing local time of the calendars
// before 1929) may fall on either side.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "lunar.h"

namespace amor {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnixEpochJd = 2440587.5;
constexpr double kUtc8 = 8.0 / 24.0;
constexpr double kNewMoonTolerance = 15.0 / 1440.0;  // days
constexpr double kTermTolerance = 45.0 / 1440.0;

double Sin(double degrees) { return std::sin(degrees * kPi / 180.0); }

// Delta-T (TT - UT) in days, the long-term parabola; within a few minutes over 1900..2100.
double DeltaTDays(double jd) {
  const double u = ((jd - 2451545.0) / 365.25 + 2000.0 - 1820.0) / 100.0;
  return (-20.0 + 32.0 * u * u) / 86400.0;
}

// Julian day (TT) of the new moon of lunation k (k = 0 at 2000-01-06).
double NewMoonJde(double k) {
  const double T = k / 1236.85;
  double jde = 2451550.09766 + 29.530588861 * k + 0.00015437 * T * T - 0.000000150 * T * T * T;
  const double E = 1 - 0.002516 * T - 0.0000074 * T * T;
  const double M = 2.5534 + 29.10535670 * k - 0.0000014 * T * T;
  const double Mp = 201.5643 + 385.81693528 * k + 0.0107582 * T * T + 0.00001238 * T * T * T;
  const double F = 160.7108 + 390.67050284 * k - 0.0016118 * T * T - 0.00000227 * T * T * T;
  const double Om = 124.7746 - 1.56375588 * k + 0.0020672 * T * T;
  jde += -0.40720 * Sin(Mp) + 0.17241 * E * Sin(M) + 0.01608 * Sin(2 * Mp) + 0.01039 * Sin(2 * F) +
         0.00739 * E * Sin(Mp - M) - 0.00514 * E * Sin(Mp + M) + 0.00208 * E * E * Sin(2 * M) -
         0.00111 * Sin(Mp - 2 * F) - 0.00057 * Sin(Mp + 2 * F) + 0.00056 * E * Sin(2 * Mp + M) -
         0.00042 * Sin(3 * Mp) + 0.00042 * E * Sin(M + 2 * F) + 0.00038 * E * Sin(M - 2 * F) -
         0.00024 * E * Sin(2 * Mp - M) - 0.00017 * Sin(Om) - 0.00007 * Sin(Mp + 2 * M) +
         0.00004 * Sin(2 * Mp - 2 * F) + 0.00004 * Sin(3 * M) + 0.00003 * Sin(Mp + M - 2 * F) +
         0.00003 * Sin(2 * Mp + 2 * F) - 0.00003 * Sin(Mp + M + 2 * F) +
         0.00003 * Sin(Mp - M + 2 * F) - 0.00002 * Sin(Mp - M - 2 * F) - 0.00002 * Sin(3 * Mp + M) +
         0.00002 * Sin(4 * Mp);
  const double A[14] = {299.77 + 0.107408 * k - 0.009173 * T * T, 251.88 + 0.016321 * k,
                        251.83 + 26.651886 * k, 349.42 + 36.412478 * k, 84.66 + 18.206239 * k,
                        141.74 + 53.303771 * k, 207.14 + 2.453732 * k, 154.84 + 7.306860 * k,
                        34.52 + 27.261239 * k, 207.19 + 0.121824 * k, 291.34 + 1.844379 * k,
                        161.72 + 24.198154 * k, 239.56 + 25.513099 * k, 331.55 + 3.592518 * k};
  const double C[14] = {0.000325, 0.000165, 0.000164, 0.000126, 0.000110, 0.000062, 0.000060,
                        0.000056, 0.000047, 0.000042, 0.000040, 0.000037, 0.000035, 0.000023};
  for (int i = 0; i < 14; ++i) jde += C[i] * Sin(A[i]);
  return jde;
}

// Apparent longitude of the Sun in degrees, 0..360, at Julian day jde (TT).
double SunLongitude(double jde) {
  const double T = (jde - 2451545.0) / 36525.0;
  const double L0 = 280.46646 + 36000.76983 * T + 0.0003032 * T * T;
  const double M = 357.52911 + 35999.05029 * T - 0.0001537 * T * T;
  const double C = (1.914602 - 0.004817 * T - 0.000014 * T * T) * Sin(M) +
                   (0.019993 - 0.000101 * T) * Sin(2 * M) + 0.000289 * Sin(3 * M);
  const double lambda = L0 + C - 0.00569 - 0.00478 * Sin(125.04 - 1934.136 * T);
  return std::fmod(std::fmod(lambda, 360.0) + 360.0, 360.0);
}

// Local time (UTC+8), in days since 1970-01-01 00:00, of an event at Julian day jde (TT).
double LocalDays(double jde) { return jde - DeltaTDays(jde) + kUtc8 - kUnixEpochJd; }

struct Month {
  long start, end;  // local days since 1970-01-01, end exclusive
  LunarDate first;
};

// The months of the whole table, found by converting every covered day.
std::vector<Month> AllMonths() {
  std::vector<Month> months;
  auto daysIn = [](int y, int m) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
  };
  int y = kLunarFirstDay[0], m = kLunarFirstDay[1], d = kLunarFirstDay[2];
  long day = -25537;  // 1900-01-31
  for (;; ++day) {
    const std::optional<LunarDate> l = GregorianToLunar(y, m, d);
    if (!l) break;
    if (l->day == 1) {
      if (!months.empty()) months.back().end = day;
      months.push_back({day, 0, *l});
    }
    if (++d > daysIn(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
  months.back().end = day;
  return months;
}

TEST(LunarSky, EveryMonthBeginsOnTheDayOfANewMoon) {
  const std::vector<Month> months = AllMonths();
  ASSERT_EQ(months.size(), 2486u);  // 201 lunar years of 12 months, plus 74 leap months
  for (const Month& mo : months) {
    const double k = std::round((mo.start + kUnixEpochJd - 2451550.09766) / 29.530588861);
    const double t = LocalDays(NewMoonJde(k)) - mo.start;  // days after the month's first midnight
    EXPECT_TRUE(t >= -kNewMoonTolerance && t < 1 + kNewMoonTolerance)
        << mo.first.year << "/" << mo.first.month << (mo.first.leap ? " leap" : "") << ": new moon "
        << t * 24 << " h after the start";
  }
}

// Local time of the moment the Sun reaches `degrees`, searched near local day `near`.
double TermLocalDays(double degrees, double near) {
  double jde = near + kUnixEpochJd;
  for (int i = 0; i < 20; ++i) {
    const double diff = std::remainder(degrees - SunLongitude(jde), 360.0);
    jde += diff / 0.98564736;
    if (std::fabs(diff) < 1e-7) break;
  }
  return LocalDays(jde);
}

TEST(LunarSky, MonthElevenHoldsTheSolsticeAndLeapMonthsHoldNoPrincipalTerm) {
  int leapMonths = 0;
  for (const Month& mo : AllMonths()) {
    if (mo.first.month == 11 && !mo.first.leap) {
      const double t = TermLocalDays(270.0, mo.start + 15);
      EXPECT_TRUE(t >= mo.start - kTermTolerance && t < mo.end + kTermTolerance)
          << mo.first.year << "/11 misses the winter solstice";
    }
    if (mo.first.leap) {
      ++leapMonths;
      // Principal terms are the multiples of 30 degrees; a month spans about 29 degrees of
      // the Sun's course, so only the first two multiples after its start can fall inside.
      const double first = std::ceil(SunLongitude(mo.start - kUtc8 + kUnixEpochJd) / 30.0) * 30.0;
      for (const double degrees : {first, first + 30.0}) {
        const double t = TermLocalDays(std::fmod(degrees, 360.0), mo.start + (degrees - first) * 30.4 / 30.0);
        EXPECT_FALSE(t >= mo.start + kTermTolerance && t < mo.end - kTermTolerance)
            << mo.first.year << "/leap " << mo.first.month << " holds the term at " << degrees;
      }
    }
  }
  EXPECT_EQ(leapMonths, 74);
}

}  // namespace
}  // namespace amor
