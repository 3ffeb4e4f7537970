// Public holidays by country: the tables that scripts/build-front writes
// from the date-holidays package (assets/vendor/holidays/XX.json, one per
// country, loaded only for the countries listed), and what a city's wall
// clock makes of them. Pure functions: the loading is holiday-loader.js's.
//
// A table holds the days off of a country as a whole: its public holidays
// and those on which banks and offices close, not observances or optional
// days. Regional holidays (a German Land's, a US state's) are not in it.

/**
 * A day off: its name, and the minute of the day it starts at (0 for the
 * whole day; Christmas Eve is off from 14:00 in Austria).
 * @typedef {Readonly<{ name: string, from: number }>} Holiday
 */

/**
 * A country's holidays by day (year × 10000 + month × 100 + day), for the
 * years the file covers (scripts/build-front's HOLIDAY_YEARS).
 * @typedef {Readonly<{ country: string, days: ReadonlyMap<number, Holiday> }>} HolidayTable
 */

/** @typedef {Readonly<Record<string, HolidayTable>>} HolidayBook the tables loaded, by country code */

/** @typedef {{ year: number, month: number, day: number, hour: number, minute: number }} WallTime */

/** The longest name kept: the data's are far shorter. */
const MAX_NAME = 120;

/**
 * A table from its file: { country, years: [first, last], names: [...],
 * days: [[yyyymmdd, name index, from minute?], ...] }; null when the file
 * is not one.
 * @param {unknown} doc
 * @returns {HolidayTable | null}
 */
export function holidayTable(doc) {
  const d = /** @type {{ country?: unknown, names?: unknown, days?: unknown }} */ (doc ?? {});
  if (typeof d.country !== 'string' || !Array.isArray(d.names) || !Array.isArray(d.days)) return null;
  const names = d.names.map((n) => (typeof n === 'string' ? n.slice(0, MAX_NAME) : ''));
  /** @type {Map<number, Holiday>} */
  const days = new Map();
  for (const entry of d.days) {
    if (!Array.isArray(entry)) continue;
    const [key, index, from = 0] = entry;
    const name = names[index];
    if (!Number.isInteger(key) || !name || !Number.isInteger(from) || from < 0 || from >= 1440) continue;
    days.set(key, Object.freeze({ name, from }));
  }
  return Object.freeze({ country: d.country, days });
}

/**
 * @param {{ year: number, month: number, day: number }} date
 */
const dayKey = (date) => date.year * 10000 + date.month * 100 + date.day;

/**
 * The holiday of the calendar day, whether or not it has begun; null on other days.
 * @param {HolidayTable | null | undefined} table
 * @param {{ year: number, month: number, day: number }} date
 * @returns {Holiday | null}
 */
export function holidayOn(table, date) {
  return table?.days.get(dayKey(date)) ?? null;
}

/**
 * The holiday a wall clock reads in: that of its day, once it has begun.
 * @param {HolidayTable | null | undefined} table
 * @param {WallTime} wall
 * @returns {Holiday | null}
 */
export function holidayAt(table, wall) {
  const h = holidayOn(table, wall);
  return h && wall.hour * 60 + wall.minute >= h.from ? h : null;
}

/**
 * The countries whose tables the cities need, each once, in order.
 * @param {readonly { countryCode?: string }[]} cities
 * @returns {string[]}
 */
export function countriesOf(cities) {
  const codes = cities.map((c) => c.countryCode || '').filter((c) => /^[A-Z]{2}$/.test(c));
  return [...new Set(codes)];
}
