// The planner's hours: one day of the user's own time cut into hours, what
// each city's clock reads in each of them, which of them fall in the city's
// working hours (on its work days, outside its holidays), where its clocks
// change, and which hours suit the most cities. Pure functions of their
// arguments, like zones.js, so that any day can be laid out and tested.

import { DEFAULT_WORK } from './city.js';
import { dayText, shortTime } from '../time/format.js';
import { dayNoteOn, holidayAt, tableFor } from '../time/holidays.js';
import { DAY_MINUTES, HOUR, MINUTE } from '../time/time.js';
import { workDaysOf, worksOn } from '../time/workdays.js';
import { nextTransition, offsetWalk, wallClock, zoneOffset, zonedInstant } from '../time/zones.js';

/** @typedef {import('./city.js').Work} Work */
/** @typedef {import('../time/holidays.js').Holiday} Holiday */
/** @typedef {import('../time/holidays.js').HolidayBook} HolidayBook */
/** @typedef {import('../time/zones.js').Wall} Wall */

/** @typedef {{ timeZone: string, countryCode?: string, region?: string, work?: Work }} WorkPlace a city, as far as its working time goes */

/**
 * "09:00–17:00" or "9:00 AM–5:00 PM".
 * @param {Work} work
 * @param {boolean} hour12
 * @returns {string}
 */
export function workText(work, hour12) {
  /** @param {number} m */
  const at = (m) => shortTime({ hour: Math.floor(m / 60) % 24, minute: m % 60 }, hour12);
  return `${at(work.start)}–${work.end === DAY_MINUTES ? (hour12 ? '12:00 AM' : '24:00') : at(work.end)}`;
}

/**
 * Whether `length` minutes from `minute` (of the day) on lie wholly in the working hours; a night shift may run past midnight.
 * @param {number} minute
 * @param {number} length
 * @param {Work} work
 */
function inWork(minute, length, work) {
  const end = minute + length;
  if (work.start < work.end) return minute >= work.start && end <= work.end;
  return minute >= work.start || end <= work.end;
}

/**
 * What a city's day holds at a wall-clock time: whether it is one of its
 * days off (not a work day, or a holiday once that has begun), the
 * holiday, and the day's note (a holiday that only some have off, or a
 * weekend day that is worked).
 * @param {WorkPlace} city
 * @param {Wall} wall
 * @param {HolidayBook | null | undefined} holidays
 * @returns {{ workDay: boolean, rest: boolean, holiday: Holiday | null, note: Holiday | null }}
 */
function dayOf(city, wall, holidays) {
  const table = tableFor(holidays, city);
  const holiday = holidayAt(table, wall);
  const note = dayNoteOn(table, wall);
  // A weekend day the country makes a working day (China's make-up Saturdays) is worked.
  const workDay = note?.kind === 'work' || worksOn(workDaysOf(city.work || DEFAULT_WORK, city.countryCode), wall.weekday);
  return { workDay, rest: !workDay || holiday !== null, holiday, note };
}

/**
 * What else the working-time check is to know: the country's `holidays`,
 * `minutes` from the instant that must all be working time (none: the
 * instant alone), and the zone's `offset` there, when the caller knows it
 * already.
 * @typedef {{ holidays?: HolidayBook | null, minutes?: number, offset?: number }} WorkOptions
 */

/**
 * Whether the city is at work at the instant `at`, or, given `minutes`,
 * through the minutes from it: within its working hours, on one of its work
 * days, and not on a holiday of its country. The one test of it, for the
 * planner's cells and everything that looks for a time to meet.
 * @param {WorkPlace} city
 * @param {number} at
 * @param {WorkOptions} [options]
 * @returns {boolean}
 */
export function atWork(city, at, { holidays = null, minutes = 0, offset = zoneOffset(city.timeZone, at) } = {}) {
  const wall = wallClock(at, offset);
  return !dayOf(city, wall, holidays).rest && inWork(wall.hour * 60 + wall.minute, Math.max(1, minutes), city.work || DEFAULT_WORK);
}

/**
 * The first instant of a calendar day in the zone (a day whose midnight is skipped starts at the change).
 * @param {string} zone
 * @param {number} year
 * @param {number} month
 * @param {number} day
 */
function dayStart(zone, year, month, day) {
  const t = zonedInstant(zone, year, month, day, 0, 0);
  const wall = wallClock(t, zoneOffset(zone, t));
  if (wall.year === year && wall.month === month && wall.day === day) return t;
  const change = nextTransition(zone, t, 1);
  return change ? change.at : t;
}

/**
 * The hours of the user's day that holds `ms`: { start, end, hours, wall },
 * `hours` the instants at which each column begins: wherever the user's
 * clock reads a whole hour, and where it changes. 23 or 25 hours on a day
 * the clocks change by an hour, 24 on others; a change by half an hour
 * (Lord Howe's) leaves one column of half an hour, and whole hours around it.
 * @typedef {{ start: number, end: number, hours: number[], wall: Wall }} Day
 * @param {string} zone
 * @param {number} ms
 * @returns {Day}
 */
export function dayHours(zone, ms) {
  const wall = wallClock(ms, zoneOffset(zone, ms));
  const start = dayStart(zone, wall.year, wall.month, wall.day);
  const next = new Date(Date.UTC(wall.year, wall.month - 1, wall.day + 1));
  const end = dayStart(zone, next.getUTCFullYear(), next.getUTCMonth() + 1, next.getUTCDate());
  const hours = [];
  let change = nextTransition(zone, start, 2);
  for (let t = start; t < end;) {
    hours.push(t);
    while (change && change.at <= t) change = nextTransition(zone, change.at, 2);
    const wholeHour = t + (60 - wallClock(t, zoneOffset(zone, t)).minute) * MINUTE;
    t = change && change.at < wholeHour ? change.at : wholeHour;
  }
  return { start, end, hours, wall };
}

/**
 * The instant column `k` of the day ends at.
 * @param {Day} day
 * @param {number} k
 * @returns {number}
 */
export function columnEnd(day, k) {
  return k + 1 < day.hours.length ? day.hours[k + 1] : day.end;
}

/**
 * One city's row: for each column, what its clocks read ({ wall, offset }),
 * and whether it is a working hour, the night (22:00 to 06:00), a day it
 * does not work (`weekend`) or its country's holiday (the holiday, or
 * null), and the day's `note`, if any. `newDay` marks the first column of each of its calendar days;
 * `change` is how far its clocks moved since the column before, in minutes
 * (0 where they did not). The columns begin at `hours`; the last ends at
 * `end`, an hour after it begins unless given.
 * @typedef {{ at: number, wall: Wall, offset: number, weekend: boolean, holiday: Holiday | null, note: Holiday | null, work: boolean, night: boolean, newDay: boolean, change: number }} Cell
 * @param {WorkPlace} city
 * @param {readonly number[]} hours
 * @param {{ end?: number, holidays?: HolidayBook | null }} [options]
 * @returns {Cell[]}
 */
export function rowCells(city, hours, { end = hours[hours.length - 1] + HOUR, holidays = null } = {}) {
  const work = city.work || DEFAULT_WORK;
  let lastDay = NaN;
  let lastOffset = NaN;
  const offsetAt = offsetWalk(city.timeZone, hours[0], end);
  return hours.map((at, k) => {
    const offset = offsetAt(at);
    const wall = wallClock(at, offset);
    const minute = wall.hour * 60 + wall.minute;
    const length = Math.round(((k + 1 < hours.length ? hours[k + 1] : end) - at) / MINUTE);
    const { workDay, rest, holiday, note } = dayOf(city, wall, holidays);
    const cell = {
      at,
      wall,
      offset,
      weekend: !workDay,
      holiday,
      note,
      work: !rest && inWork(minute, length, work),
      night: minute < 360 || minute >= 1320,
      newDay: wall.dayNumber !== lastDay,
      change: k > 0 ? offset - lastOffset : 0,
    };
    lastDay = wall.dayNumber;
    lastOffset = offset;
    return cell;
  });
}

/**
 * How many rows are in working hours in each column, and the columns where
 * the most are: { counts, max, best }. No column is best when no city works
 * in any of them.
 * @param {readonly (readonly { work: boolean }[])[]} rows
 * @param {number} columns
 * @returns {{ counts: number[], max: number, best: number[] }}
 */
export function bestHours(rows, columns) {
  const counts = Array.from({ length: columns }, (_, k) => rows.reduce((n, r) => n + (r[k]?.work ? 1 : 0), 0));
  const max = Math.max(0, ...counts);
  const best = max > 0 ? counts.flatMap((n, k) => (n === max ? [k] : [])) : [];
  return { counts, max, best };
}

/**
 * Consecutive columns as spans: [2, 3, 4, 7] gives [[2, 4], [7, 7]].
 * @param {readonly number[]} columns
 * @returns {[number, number][]}
 */
export function spans(columns) {
  /** @type {[number, number][]} */
  const out = [];
  for (const k of columns) {
    const last = out[out.length - 1];
    if (last && last[1] === k - 1) last[1] = k;
    else out.push([k, k]);
  }
  return out;
}

/**
 * The planner's day: "Thu, 15 Jul 2027", or "Thu 15 Jul" without the year,
 * as the formats locale writes it.
 * @param {{ year: number, month: number, day: number }} wall
 * @param {boolean} [withYear]
 * @returns {string}
 */
export function plainDate(wall, withYear = true) {
  return dayText(wall, withYear);
}
