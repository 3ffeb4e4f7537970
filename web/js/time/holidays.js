// Public holidays by country: the tables that scripts/build-front writes
// from the date-holidays package (assets/vendor/holidays/XX.json, one per
// country, loaded only for the countries listed), and what a city's wall
// clock makes of them. Pure functions: the loading is holiday-loader.js's.
//
// A table holds the days of a country as a whole: its days off for everyone
// at work (public holidays, and the days a government moves off), the
// weekend days it makes working days, and notes on days that only some have
// off ("Youth Day: afternoon off for ages 14–28", "banks closed").
// Regional holidays (a German Land's, a US state's) are not in it.

/**
 * What a day of the table is: a day off, a note on a day that is worked,
 * or a day of the weekend that is worked.
 * @typedef {'off' | 'note' | 'work'} DayKind
 */

/**
 * A day of the table: its name, the minute of the day a day off starts at
 * (0 for the whole day; a half-day is off from 12:00), and its kind.
 * @typedef {Readonly<{ name: string, from: number, kind: DayKind }>} Holiday
 */

/** The kinds by their number in the file's fourth field. */
const KINDS = /** @type {const} */ (['off', 'note', 'work']);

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
    const [key, index, from = 0, kind = 0] = entry;
    const name = names[index];
    if (!Number.isInteger(key) || !name || !Number.isInteger(from) || from < 0 || from >= 1440 || !KINDS[kind]) continue;
    days.set(key, Object.freeze({ name, from, kind: KINDS[kind] }));
  }
  return Object.freeze({ country: d.country, days });
}

/**
 * @param {{ year: number, month: number, day: number }} date
 */
const dayKey = (date) => date.year * 10000 + date.month * 100 + date.day;

/**
 * The table's day for the calendar day, of any kind, whether or not it has begun; null on other days.
 * @param {HolidayTable | null | undefined} table
 * @param {{ year: number, month: number, day: number }} date
 * @returns {Holiday | null}
 */
export function holidayOn(table, date) {
  return table?.days.get(dayKey(date)) ?? null;
}

/**
 * The day off a wall clock reads in: that of its day, once it has begun.
 * @param {HolidayTable | null | undefined} table
 * @param {WallTime} wall
 * @returns {Holiday | null}
 */
export function holidayAt(table, wall) {
  const h = holidayOn(table, wall);
  return h && h.kind === 'off' && wall.hour * 60 + wall.minute >= h.from ? h : null;
}

/**
 * What a day holds besides a day off: a note on it, or that a weekend day
 * is worked; null on other days.
 * @param {HolidayTable | null | undefined} table
 * @param {{ year: number, month: number, day: number }} date
 * @returns {Holiday | null}
 */
export function dayNoteOn(table, date) {
  const h = holidayOn(table, date);
  return h && h.kind !== 'off' ? h : null;
}

/**
 * What a card or a cell says of the day: "Holiday: Christmas Day", "Holiday
 * from 14:00: Christmas Eve", or a note as it is named ("Youth Day:
 * afternoon off for ages 14–28", "Working day, made up for Spring Festival").
 * @param {Holiday} h
 * @param {(minute: number) => string} time the minute of the day as the user reads times
 * @returns {string}
 */
export function holidayText(h, time) {
  if (h.kind !== 'off') return h.name;
  return `Holiday${h.from ? ` from ${time(h.from)}` : ''}: ${h.name}`;
}

/** The table key of a city's region ("US-NY"), or '' for a city without one. */
const regionKey = (/** @type {{ countryCode?: string, region?: string }} */ c) => (c.region && c.countryCode ? `${c.countryCode}-${c.region}` : '');

/**
 * The tables the cities need, each once, in order: each city's region's
 * ("US-NY", where the build wrote one: its holidays differ from the
 * country's) and its country's.
 * @param {readonly { countryCode?: string, region?: string }[]} cities
 * @returns {string[]}
 */
export function countriesOf(cities) {
  const codes = cities.flatMap((c) => [regionKey(c), c.countryCode || '']).filter((c) => /^[A-Z]{2}(-[A-Z0-9]{1,4})?$/.test(c));
  return [...new Set(codes)];
}

/**
 * The table whose days count for the city: its region's where there is one,
 * else its country's.
 * @param {HolidayBook | null | undefined} book
 * @param {{ countryCode?: string, region?: string }} city
 * @returns {HolidayTable | undefined}
 */
export function tableFor(book, city) {
  const key = regionKey(city);
  return (key && book?.[key]) || book?.[city.countryCode || ''];
}
