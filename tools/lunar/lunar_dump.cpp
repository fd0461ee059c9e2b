// SPDX-License-Identifier: GPL-3.0-or-later
// Prints FormatLunarLine for every day from FROM to TO (YYYY-MM-DD), so that the table in
// common/ can be compared day by day with the calendar libraries (see check.sh).
#include <cstdio>
#include <iostream>

#include "lunar.h"

namespace {
bool Parse(const char* s, int& y, int& m, int& d) { return std::sscanf(s, "%d-%d-%d", &y, &m, &d) == 3; }
int DaysIn(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}
}  // namespace

int main(int argc, char** argv) {
  int y, m, d, y2, m2, d2;
  if (argc != 3 || !Parse(argv[1], y, m, d) || !Parse(argv[2], y2, m2, d2)) {
    std::cerr << "usage: lunar_dump FROM TO\n";
    return 2;
  }
  while (y < y2 || (y == y2 && (m < m2 || (m == m2 && d <= d2)))) {
    std::cout << amor::FormatLunarLine(y, m, d) << '\n';
    if (++d > DaysIn(y, m)) {
      d = 1;
      if (++m > 12) m = 1, ++y;
    }
  }
}
