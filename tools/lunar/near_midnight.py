#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Lists the new moons that fall within a few minutes of midnight in UTC+8, the cases in
which calendars disagree. For each it gives the moment from PyEphem and from the
new-moon series of Meeus, Astronomical Algorithms (2nd ed., ch. 49), both in Terrestrial
Time, and the value of Delta-T (TT - UT) at which the new moon would cross midnight:
with a larger Delta-T the moon falls before midnight, with a smaller one after it.
Usage: /usr/bin/python3 near_midnight.py [MINUTES]   (default 3; lunar years 1900-2100)"""
import datetime
import math
import sys

import ephem

MINUTES = float(sys.argv[1]) if len(sys.argv) > 1 else 3.0


def meeus_new_moon_jde(k):
    """JDE (TT) of the new moon of lunation k (k = 0 at 2000-01-06), Meeus ch. 49."""
    T = k / 1236.85
    jde = (2451550.09766 + 29.530588861 * k + 0.00015437 * T**2
           - 0.000000150 * T**3 + 0.00000000073 * T**4)
    E = 1 - 0.002516 * T - 0.0000074 * T**2
    r = math.radians
    M = r(2.5534 + 29.10535670 * k - 0.0000014 * T**2 - 0.00000011 * T**3)
    Mp = r(201.5643 + 385.81693528 * k + 0.0107582 * T**2 + 0.00001238 * T**3
           - 0.000000058 * T**4)
    F = r(160.7108 + 390.67050284 * k - 0.0016118 * T**2 - 0.00000227 * T**3
          + 0.000000011 * T**4)
    Om = r(124.7746 - 1.56375588 * k + 0.0020672 * T**2 + 0.00000215 * T**3)
    s = math.sin
    jde += (-0.40720 * s(Mp) + 0.17241 * E * s(M) + 0.01608 * s(2 * Mp) + 0.01039 * s(2 * F)
            + 0.00739 * E * s(Mp - M) - 0.00514 * E * s(Mp + M) + 0.00208 * E * E * s(2 * M)
            - 0.00111 * s(Mp - 2 * F) - 0.00057 * s(Mp + 2 * F) + 0.00056 * E * s(2 * Mp + M)
            - 0.00042 * s(3 * Mp) + 0.00042 * E * s(M + 2 * F) + 0.00038 * E * s(M - 2 * F)
            - 0.00024 * E * s(2 * Mp - M) - 0.00017 * s(Om) - 0.00007 * s(Mp + 2 * M)
            + 0.00004 * s(2 * Mp - 2 * F) + 0.00004 * s(3 * M) + 0.00003 * s(Mp + M - 2 * F)
            + 0.00003 * s(2 * Mp + 2 * F) - 0.00003 * s(Mp + M + 2 * F)
            + 0.00003 * s(Mp - M + 2 * F) - 0.00002 * s(Mp - M - 2 * F)
            - 0.00002 * s(3 * Mp + M) + 0.00002 * s(4 * Mp))
    A = [299.77 + 0.107408 * k - 0.009173 * T**2, 251.88 + 0.016321 * k,
         251.83 + 26.651886 * k, 349.42 + 36.412478 * k, 84.66 + 18.206239 * k,
         141.74 + 53.303771 * k, 207.14 + 2.453732 * k, 154.84 + 7.306860 * k,
         34.52 + 27.261239 * k, 207.19 + 0.121824 * k, 291.34 + 1.844379 * k,
         161.72 + 24.198154 * k, 239.56 + 25.513099 * k, 331.55 + 3.592518 * k]
    C = [0.000325, 0.000165, 0.000164, 0.000126, 0.000110, 0.000062, 0.000060,
         0.000056, 0.000047, 0.000042, 0.000040, 0.000037, 0.000035, 0.000023]
    return jde + sum(c * math.sin(r(a)) for c, a in zip(C, A))


JD_EPHEM = 2415020.0  # ephem.Date 0 is JD 2415020.0 (1899-12-31 12:00)


def fmt_tt8(jde):
    """A TT Julian day shown as a clock reading in TT+8 h."""
    t = datetime.datetime(1899, 12, 31, 12) + datetime.timedelta(days=jde - JD_EPHEM, hours=8)
    return t.isoformat(sep=' ', timespec='seconds')


t = ephem.next_new_moon(ephem.Date('1900/1/1'))
end = ephem.Date('2101/2/1')
print('ephem UT+8            ephem TT+8          Meeus TT+8          DeltaT(ephem) DeltaT crossing midnight')
while t < end:
    local = ephem.Date(t).datetime() + datetime.timedelta(hours=8)
    midnight = datetime.datetime(local.year, local.month, local.day)
    off = (local - midnight).total_seconds()
    if off > 43200:
        off -= 86400
    if abs(off) <= MINUTES * 60:
        dt = ephem.delta_t(t)
        jde_e = t + JD_EPHEM + dt / 86400
        k = round((jde_e - 2451550.09766) / 29.530588861)
        jde_m = meeus_new_moon_jde(k)
        # TT+8 reading of the moment, in seconds after the nearest midnight.
        tt_off = off + dt
        print(f"{local.isoformat(sep=' ', timespec='seconds')}  {fmt_tt8(jde_e)}  {fmt_tt8(jde_m)}  "
              f"{dt:7.1f} s      {tt_off:7.1f} s")
    t = ephem.next_new_moon(t + 1)
