// SPDX-License-Identifier: GPL-3.0-or-later
// Prints one line per Gregorian day, "YYYY-MM-DD,lunarYear,lunarMonth,lunarDay,isLeap",
// as computed by ICU's Chinese calendar through the ECMAScript Intl API of Node.js
// (Node's bundled ICU; Unicode License). Usage: node dump_icu.js FROM TO
const [from, to] = process.argv.slice(2);
const fmt = new Intl.DateTimeFormat('en-u-ca-chinese',
  { year: 'numeric', month: 'numeric', day: 'numeric', timeZone: 'UTC' });
const pad = (n, w) => String(n).padStart(w, '0');
const out = [];
for (let t = Date.parse(from + 'T00:00:00Z'); t <= Date.parse(to + 'T00:00:00Z'); t += 86400000) {
  const g = new Date(t);
  const p = Object.fromEntries(fmt.formatToParts(g).map(x => [x.type, x.value]));
  const leap = p.month.endsWith('bis');  // ICU marks a leap month as e.g. "6bis"
  out.push(`${pad(g.getUTCFullYear(), 4)}-${pad(g.getUTCMonth() + 1, 2)}-${pad(g.getUTCDate(), 2)},` +
           `${p.relatedYear},${parseInt(p.month, 10)},${parseInt(p.day, 10)},${leap ? 1 : 0}`);
}
process.stdout.write(out.join('\n') + '\n');
