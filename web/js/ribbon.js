// The planner's hours: one day of the user's own time cut into hours, what
// each city's clock reads in each of them, which of them fall in the city's
// working hours, and which suit the most cities. Pure functions of their
// arguments, like zones.js, so that any day can be laid out and tested.

import { DEFAULT_WORK } from './city.js';
import { dayText, shortTime } from './format.js';
import { DAY_MINUTES, HOUR } from './time.js';
import { nextTransition, wallClock, zoneOffset, zonedInstant } from './zones.js';

/** @typedef {import('./city.js').Work} Work */
/** @typedef {import('./zones.js').Wall} Wall */

// Countries whose weekend is not Saturday and Sunday (0 is Sunday).
const WEEKENDS = {
  AF: [4, 5], IR: [5], NP: [6], BN: [0, 5],
  SA: [5, 6], QA: [5, 6], KW: [5, 6], BH: [5, 6], OM: [5, 6], EG: [5, 6], IQ: [5, 6], JO: [5, 6],
  DZ: [5, 6], SY: [5, 6], YE: [5, 6], LY: [5, 6], SD: [5, 6], IL: [5, 6], BD: [5, 6], MV: [5, 6],
};

/**
 * The days of the week on which the country rests.
 * @param {string} countryCode
 * @returns {readonly number[]}
 */
export function weekendDays(countryCode) {
  return WEEKENDS[countryCode] || [0, 6];
}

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
 * Whether the hour from `minute` (of the day) on lies wholly in the working hours; a night shift may run past midnight.
 * @param {number} minute
 * @param {Work} work
 */
function inWork(minute, work) {
  const endOfHour = minute + 60;
  if (work.start < work.end) return minute >= work.start && endOfHour <= work.end;
  return minute >= work.start || endOfHour <= work.end;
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
 * `hours` the instants at which each hour begins, counted from the day's
 * first instant in steps of an hour: 23 or 25 of them on a day the clocks
 * change by an hour, 24 on others.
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
  for (let t = start; t < end; t += HOUR) hours.push(t);
  return { start, end, hours, wall };
}

/**
 * One city's row: for each hour, what its clocks read ({ wall, offset }),
 * and whether it is a working hour, the night (22:00 to 06:00) or its
 * weekend. `newDay` marks the first hour of each of its calendar days.
 * @typedef {{ at: number, wall: Wall, offset: number, weekend: boolean, work: boolean, night: boolean, newDay: boolean }} Cell
 * @param {{ timeZone: string, countryCode?: string, work?: Work }} city
 * @param {readonly number[]} hours
 * @returns {Cell[]}
 */
export function rowCells(city, hours) {
  const weekend = weekendDays(city.countryCode);
  let lastDay = NaN;
  return hours.map((at) => {
    const offset = zoneOffset(city.timeZone, at);
    const wall = wallClock(at, offset);
    const minute = wall.hour * 60 + wall.minute;
    const rest = weekend.includes(wall.weekday);
    const cell = {
      at,
      wall,
      offset,
      weekend: rest,
      work: !rest && inWork(minute, city.work || DEFAULT_WORK),
      night: minute < 360 || minute >= 1320,
      newDay: wall.dayNumber !== lastDay,
    };
    lastDay = wall.dayNumber;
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

/**
 * A meeting proposal for the instant: "Thu 15 Jul 2027 · 15:00 Berlin ·
 * 09:00 New York · 22:00 Tokyo", the date as the first place's clocks read
 * it; a place on another day says so: "01:00 Sydney (Fri 16 Jul)".
 * `places` are { name, timeZone }, the user's own first.
 * @param {number} at
 * @param {readonly { name: string, timeZone: string }[]} places
 * @param {boolean} hour12
 * @returns {string}
 */
export function proposalText(at, places, hour12) {
  if (!places.length) return '';
  const walls = places.map((p) => wallClock(at, zoneOffset(p.timeZone, at)));
  const first = walls[0];
  const parts = places.map((p, i) => {
    const w = walls[i];
    const other = w.dayNumber !== first.dayNumber ? ` (${plainDate(w, false)})` : '';
    return `${shortTime(w, hour12)} ${p.name}${other}`;
  });
  return [plainDate(first), ...parts].join(' · ');
}
