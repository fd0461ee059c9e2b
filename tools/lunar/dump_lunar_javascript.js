// SPDX-License-Identifier: GPL-3.0-or-later
// Prints one line per Gregorian day, "YYYY-MM-DD,lunarYear,lunarMonth,lunarDay,isLeap",
// as computed by the npm package lunar-javascript (MIT, github.com/6tail/lunar-javascript).
// Usage: NODE_PATH=<dir with node_modules> node dump_lunar_javascript.js FROM TO
const { Solar } = require('lunar-javascript');
const [from, to] = process.argv.slice(2);
const pad = (n, w) => String(n).padStart(w, '0');
const out = [];
for (let t = Date.parse(from + 'T00:00:00Z'); t <= Date.parse(to + 'T00:00:00Z'); t += 86400000) {
  const g = new Date(t);
  const y = g.getUTCFullYear(), m = g.getUTCMonth() + 1, d = g.getUTCDate();
  const l = Solar.fromYmd(y, m, d).getLunar();
  const lm = l.getMonth();  // negative for a leap month
  out.push(`${pad(y, 4)}-${pad(m, 2)}-${pad(d, 2)},${l.getYear()},${Math.abs(lm)},${l.getDay()},${lm < 0 ? 1 : 0}`);
}
process.stdout.write(out.join('\n') + '\n');
