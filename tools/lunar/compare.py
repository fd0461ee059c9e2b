#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compares day-by-day dumps ("YYYY-MM-DD,year,month,day,leap") with a reference dump and
prints every run of consecutive differing days, with the new moons (UTC+8, from the events
file of astro_calendar.py) that fall within two days of the run's start and end.
Days that a dump lacks or marks as not converted (",0,0,0,0") are counted, not compared.
Usage: compare.py EVENTS REFERENCE OTHER..."""
import datetime
import sys


def load(path):
    rows = {}
    with open(path) as f:
        for line in f:
            date, rest = line.strip().split(',', 1)
            if rest != '0,0,0,0':
                rows[date] = rest
    return rows


def moons_near(moons, day):
    d = datetime.date.fromisoformat(day)
    return [m for m in moons if abs((datetime.date.fromisoformat(m[:10]) - d).days) <= 2]


events = sys.argv[1]
moons = [line.split(',')[1].strip() for line in open(events) if line.startswith('newmoon')]
ref = load(sys.argv[2])
for other_path in sys.argv[3:]:
    other = load(other_path)
    common = sorted(set(ref) & set(other))
    print(f"== {other_path} against {sys.argv[2]}: {len(common)} days compared, "
          f"{len(set(ref) - set(other))} only in the reference, {len(set(other) - set(ref))} only in {other_path}")
    run = []
    for day in common + [None]:
        if day is not None and ref[day] != other[day]:
            if run and (datetime.date.fromisoformat(day) - datetime.date.fromisoformat(run[-1])).days == 1:
                run.append(day)
                continue
        if run:
            near = sorted(set(moons_near(moons, run[0]) + moons_near(moons, run[-1])))
            print(f"  {run[0]} .. {run[-1]} ({len(run)} days): reference {ref[run[0]]}, "
                  f"other {other[run[0]]}; new moons {', '.join(near)}")
            run = []
        if day is not None and ref[day] != other[day]:
            run = [day]
