// The days of the week a city works: by default those outside its country's
// weekend, or the set the user chose for it. A set is a bit mask with bit d
// for weekday d (0 is Sunday, as Date counts), so that two sets compare with
// === and a city's working hours stay a flat record.

import { weekdayText } from './format.js';

/** @typedef {number} DaySet bits 0 (Sunday) to 6 (Saturday) */

// Countries whose weekend is not Saturday and Sunday (0 is Sunday).
/** @type {Readonly<Record<string, readonly number[]>>} */
const WEEKENDS = {
  AF: [4, 5], IR: [5], NP: [6], BN: [0, 5],
  SA: [5, 6], QA: [5, 6], KW: [5, 6], BH: [5, 6], OM: [5, 6], EG: [5, 6], IQ: [5, 6], JO: [5, 6],
  DZ: [5, 6], SY: [5, 6], YE: [5, 6], LY: [5, 6], SD: [5, 6], IL: [5, 6], BD: [5, 6], MV: [5, 6],
};

/** The days as the settings document writes them, Sunday first. */
const STORED_NAMES = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];

/** Every day of the week. */
export const ALL_DAYS = 0b1111111;

/** The weekdays in the order a week is shown: Monday first. */
export const WEEK_ORDER = Object.freeze([1, 2, 3, 4, 5, 6, 0]);

/**
 * The days of the week on which the country rests.
 * @param {string | undefined} countryCode
 * @returns {readonly number[]}
 */
export function weekendDays(countryCode) {
  return WEEKENDS[countryCode || ''] || [0, 6];
}

/**
 * The days the country works.
 * @param {string | undefined} countryCode
 * @returns {DaySet}
 */
export function countryWorkDays(countryCode) {
  return weekendDays(countryCode).reduce((set, d) => set & ~(1 << d), ALL_DAYS);
}

/**
 * The days a city works: its own set, or its country's.
 * @param {{ days?: DaySet }} work
 * @param {string | undefined} countryCode
 * @returns {DaySet}
 */
export function workDaysOf(work, countryCode) {
  return work.days ?? countryWorkDays(countryCode);
}

/**
 * @param {DaySet} set
 * @param {number} weekday 0 is Sunday
 */
export function worksOn(set, weekday) {
  return (set & (1 << weekday)) !== 0;
}

/**
 * A set from the days it holds.
 * @param {Iterable<number>} weekdays
 * @returns {DaySet}
 */
export function daySet(weekdays) {
  let set = 0;
  for (const d of weekdays) set |= 1 << d;
  return set;
}

/**
 * Whether the value is a set of at least one day.
 * @param {unknown} set
 * @returns {set is DaySet}
 */
export function isDaySet(set) {
  return Number.isInteger(set) && /** @type {number} */ (set) > 0 && /** @type {number} */ (set) <= ALL_DAYS;
}

/**
 * The stored form, ["mon", "tue", …], into a set; undefined for anything
 * else (no day, an unknown name), which leaves the city on its country's days.
 * @param {unknown} stored
 * @returns {DaySet | undefined}
 */
export function daysFromStored(stored) {
  if (!Array.isArray(stored)) return undefined;
  const days = stored.map((name) => STORED_NAMES.indexOf(typeof name === 'string' ? name.toLowerCase() : ''));
  if (days.some((d) => d < 0)) return undefined;
  const set = daySet(days);
  return isDaySet(set) ? set : undefined;
}

/**
 * The set as the settings document keeps it, Monday first.
 * @param {DaySet} set
 * @returns {string[]}
 */
export function daysToStored(set) {
  return WEEK_ORDER.filter((d) => worksOn(set, d)).map((d) => STORED_NAMES[d]);
}

/**
 * The weekday's short name in the page's language: "Mon".
 * @param {number} weekday 0 is Sunday
 * @returns {string}
 */
export function weekdayName(weekday) {
  // 4 January 1970 was a Sunday.
  return weekdayText({ year: 1970, month: 1, day: 4 + weekday });
}

/**
 * The set as a reader takes it in: "Mon–Fri", "Sun–Thu", "Sat–Thu",
 * "Mon, Wed, Fri": runs of three or more days joined, in the week's order
 * from Monday, or from the day a run through Sunday into Monday begins.
 * @param {DaySet} set
 * @returns {string}
 */
export function daysText(set) {
  if (set === ALL_DAYS) return 'every day';
  let first = 1;
  while (worksOn(set, (first + 6) % 7)) first = (first + 6) % 7;
  /** @type {number[][]} */
  const runs = [];
  let run = /** @type {number[]} */ ([]);
  for (let i = 0; i < 7; i++) {
    const d = (first + i) % 7;
    if (worksOn(set, d)) {
      run.push(d);
    } else if (run.length) {
      runs.push(run);
      run = [];
    }
  }
  if (run.length) runs.push(run);
  return runs.flatMap((r) => (r.length >= 3 ? [`${weekdayName(r[0])}–${weekdayName(r[r.length - 1])}`] : r.map(weekdayName))).join(', ');
}
