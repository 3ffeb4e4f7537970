// Times and days as Intl reads them, found by stepping a minute at a time:
// the reference the planner's hours are checked against, independent of
// the page's own arithmetic (zones.js, ribbon.js). Shared by the unit
// tests in Node and the browser tests.

const MINUTE = 60_000;
// Formatters by zone: each costs far more to make than to use.
const hm = new Map();
const ymd = new Map();

/**
 * "HH:MM" of the instant in the zone, from Intl.
 * @param {string} zone
 * @param {number} ms
 */
export function intlTime(zone, ms) {
  let f = hm.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
    hm.set(zone, f);
  }
  return f.format(ms);
}

/**
 * "YYYY-MM-DD" of the instant in the zone, from Intl.
 * @param {string} zone
 * @param {number} ms
 */
export function intlDate(zone, ms) {
  let f = ymd.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-CA', { timeZone: zone, year: 'numeric', month: '2-digit', day: '2-digit' });
    ymd.set(zone, f);
  }
  return f.format(ms);
}

/**
 * The first and the last instant (to the minute) of a calendar day in the zone, found by stepping through it.
 * @param {string} zone
 * @param {string} isoDate "YYYY-MM-DD"
 * @returns {{ start: number, end: number }}
 */
export function intlDay(zone, isoDate) {
  const noon = Date.parse(`${isoDate}T12:00:00Z`);
  let start = noon - 40 * 60 * MINUTE;
  while (intlDate(zone, start) < isoDate) start += MINUTE;
  let end = start;
  while (intlDate(zone, end) === isoDate) end += MINUTE;
  return { start, end };
}

/**
 * Where the user's columns begin, found by stepping through the day a
 * minute at a time: at its first instant, wherever the clock reads a whole
 * hour, and wherever it jumps (Lord Howe's half-hour change).
 * @param {string} zone
 * @param {{ start: number, end: number }} day
 * @returns {number[]}
 */
export function intlColumns(zone, { start, end }) {
  const minutes = (ms) => {
    const [h, m] = intlTime(zone, ms).split(':').map(Number);
    return h * 60 + m;
  };
  const columns = [start];
  for (let t = start + MINUTE; t < end; t += MINUTE) {
    const m = minutes(t);
    if (m % 60 === 0 || m !== (minutes(t - MINUTE) + 1) % 1440) columns.push(t);
  }
  return columns;
}
