#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Computes the Chinese lunar calendar from the sky, independently of any calendar table,
with PyEphem (Debian python3-ephem, LGPL-3):

- a month begins on the day, in China Standard Time (UTC+8), that holds the new moon
  (the calendars in force before 1929 were reckoned differently; see README.md);
- the principal terms are the moments when the Sun's apparent geocentric longitude is a
  multiple of 30 degrees; the term at 270 degrees (winter solstice) lies in month 11;
- when 13 months begin between one month 11 and the next, the first of them without a
  principal term is the leap month and repeats the number of the month before it;
- the lunar year begins with month 1.

Prints one line per Gregorian day, "YYYY-MM-DD,lunarYear,lunarMonth,lunarDay,isLeap".
With --events FILE it also writes every new moon and principal term, with its time in
UTC+8, so that the months settled by this script can be looked up.
Usage: /usr/bin/python3 astro_calendar.py FROM TO [--events FILE]"""
import datetime
import math
import sys

import ephem

CST = datetime.timedelta(hours=8)


def to_cst(d):
    """ephem.Date (UT) -> naive datetime in UTC+8."""
    return ephem.Date(d).datetime() + CST


def sun_longitude(t):
    """Apparent geocentric ecliptic longitude of the Sun, degrees, of date."""
    s = ephem.Sun()
    s.compute(ephem.Date(t), epoch=ephem.Date(t))
    ecl = ephem.Ecliptic(ephem.Equatorial(s.g_ra, s.g_dec, epoch=ephem.Date(t)), epoch=ephem.Date(t))
    return math.degrees(ecl.lon) % 360.0


def term_time(target, guess):
    """Moment when the Sun's longitude equals target degrees, near guess (ephem days)."""
    t = guess
    for _ in range(50):
        diff = (target - sun_longitude(t) + 180.0) % 360.0 - 180.0
        if abs(diff) < 1e-7:
            break
        t += diff / 0.9856
    return t


def main():
    start, end = (datetime.date.fromisoformat(a) for a in sys.argv[1:3])
    events_path = sys.argv[sys.argv.index('--events') + 1] if '--events' in sys.argv else None
    lo = ephem.Date(datetime.datetime(start.year - 1, 10, 1))
    hi = ephem.Date(datetime.datetime(end.year + 1, 12, 31))

    # New moons -> month start days (UTC+8).
    moons = []
    t = ephem.next_new_moon(lo)
    while t < hi:
        moons.append(t)
        t = ephem.next_new_moon(t + 1)
    starts = [to_cst(m).date() for m in moons]

    # Principal terms: longitude 30*k, each with the number of the month it marks.
    terms = []
    lon0 = sun_longitude(lo)
    k = int(lon0 // 30) + 1
    t = lo
    while t < hi:
        target = (30 * k) % 360
        t = term_time(target, t + ((target - sun_longitude(t)) % 360.0) / 0.9856)
        if t < hi:
            terms.append((t, target, (target // 30 + 1) % 12 + 1))
        k += 1

    # Which month (by index into starts) holds each term.
    def month_index(day):
        lo_i, hi_i = 0, len(starts) - 1
        while lo_i < hi_i:
            mid = (lo_i + hi_i + 1) // 2
            if starts[mid] <= day:
                lo_i = mid
            else:
                hi_i = mid - 1
        return lo_i

    has_term = [False] * len(starts)
    solstice_months = []
    for t, lon, _ in terms:
        i = month_index(to_cst(t).date())
        has_term[i] = True
        if lon == 270:
            solstice_months.append(i)

    # Number the months between consecutive solstice months.
    number = {}
    leap = {}
    for a, b in zip(solstice_months, solstice_months[1:]):
        n = b - a
        leap_found = n != 13
        m = 11
        for i in range(a, b):
            if i == a:
                number[i], leap[i] = 11, False
                continue
            if not leap_found and not has_term[i]:
                number[i], leap[i] = m, True
                leap_found = True
                continue
            m = m % 12 + 1
            number[i], leap[i] = m, False

    # Lunar year: the Gregorian year in which its month 1 begins. Months 11 and 12 before
    # the first month 1 computed belong to the year before it.
    year = {}
    current = None
    for i in sorted(number):
        if number[i] == 1 and not leap[i]:
            current = starts[i].year
        elif current is None and number[i] >= 11:
            current = starts[i].year if starts[i].month >= 10 else starts[i].year - 1
        year[i] = current

    d = start
    while d <= end:
        i = month_index(d)
        if i in number and year.get(i) is not None and i + 1 < len(starts):
            day = (d - starts[i]).days + 1
            print(f"{d.isoformat()},{year[i]},{number[i]},{day},{int(leap[i])}")
        d += datetime.timedelta(days=1)

    if events_path:
        with open(events_path, 'w') as f:
            for m in moons:
                f.write(f"newmoon,{to_cst(m).isoformat(sep=' ', timespec='seconds')}\n")
            for t, lon, mon in terms:
                f.write(f"term{lon:03d},{to_cst(t).isoformat(sep=' ', timespec='seconds')},month{mon}\n")


if __name__ == '__main__':
    main()
