#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints one line per Gregorian day, "YYYY-MM-DD,lunarYear,lunarMonth,lunarDay,isLeap",
as computed by Debian's python3-lunardate (GPL-3), whose table covers lunar years 1900-2099.
Days outside its table are skipped: it does not reject them itself, so a result counts only
when it converts back to the same day.
Usage: /usr/bin/python3 dump_lunardate.py FROM TO"""
import datetime
import sys

from lunardate import LunarDate

start, end = (datetime.date.fromisoformat(a) for a in sys.argv[1:3])
d = start
while d <= end:
    try:
        l = LunarDate.fromSolarDate(d.year, d.month, d.day)
        if LunarDate(l.year, l.month, l.day, l.isLeapMonth).toSolarDate() == d:
            print(f"{d.isoformat()},{l.year},{l.month},{l.day},{int(l.isLeapMonth)}")
    except (ValueError, IndexError):
        pass
    d += datetime.timedelta(days=1)
