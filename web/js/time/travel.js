// The planned moment: which instant the clocks show while the user plans a
// time, and how the slider counts. The slider works in quarter hours from
// the one the present began in, so that a step lands on :00, :15, :30 or
// :45; once the user goes to a day more than a day away, it counts from a
// moment of that day instead (it is "anchored" there). Pure functions.

import { DAY, MINUTE, QUARTER, QUARTER_MINUTES } from './time.js';
import { wallClock, zoneOffset, zonedInstant } from './zones.js';

/**
 * The moment shown: `at`, and the instant `base` the slider counts from.
 * @typedef {Readonly<{ at: number, base: number, anchor: boolean }>} Travel
 */

/**
 * The quarter hour that holds the instant.
 * @param {number} ms
 * @returns {number}
 */
export function quarterOf(ms) {
  return Math.floor(ms / QUARTER) * QUARTER;
}

/**
 * The planned moment that shows `at`, wherever it is: the slider keeps its
 * base unless `at` lies more than a day from it.
 * @param {Travel | null} travel the moment shown so far; null at the present
 * @param {number} at
 * @param {number} now
 * @returns {Travel}
 */
export function travelTo(travel, at, now) {
  let base = travel ? travel.base : quarterOf(now);
  let anchor = travel ? travel.anchor : false;
  if (Math.abs(at - base) > DAY) {
    base = quarterOf(at);
    anchor = true;
  }
  return Object.freeze({ at, base, anchor });
}

/**
 * The moment the slider shows at `minutes` from its base; null for the
 * present, where a slider that is not anchored stands at 0.
 * @param {Travel | null} travel
 * @param {number} minutes
 * @param {number} now
 * @returns {Travel | null}
 */
export function travelBySlider(travel, minutes, now) {
  const anchor = Boolean(travel?.anchor);
  if (minutes === 0 && !anchor) return null;
  const base = travel ? travel.base : quarterOf(now);
  return Object.freeze({ at: base + minutes * MINUTE, base, anchor });
}

/**
 * Where the slider stands for the moment, in minutes from its base (a whole number of quarter hours).
 * @param {Travel | null} travel
 * @returns {number}
 */
export function sliderMinutes(travel) {
  return travel ? Math.round((travel.at - travel.base) / QUARTER) * QUARTER_MINUTES : 0;
}

/**
 * The same time of the user's day, `step` days on.
 * @param {string} zone the user's own
 * @param {number} ms the instant shown
 * @param {number} step
 * @returns {number}
 */
export function dayShifted(zone, ms, step) {
  const w = wallClock(ms, zoneOffset(zone, ms));
  const d = new Date(Date.UTC(w.year, w.month - 1, w.day + step));
  return zonedInstant(zone, d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), w.hour, w.minute);
}

/**
 * That time of the day shown: "09:30" on the day the clocks show.
 * @param {string} zone
 * @param {number} ms
 * @param {{ hour: number, minute: number }} time
 * @returns {number}
 */
export function timeOnDay(zone, ms, { hour, minute }) {
  const day = wallClock(ms, zoneOffset(zone, ms));
  return zonedInstant(zone, day.year, day.month, day.day, hour, minute);
}

/**
 * The time shown, on another day: "the same time, on Thursday".
 * @param {string} zone
 * @param {number} ms
 * @param {{ year: number, month: number, day: number }} date
 * @returns {number}
 */
export function dayAtTime(zone, ms, { year, month, day }) {
  const w = wallClock(ms, zoneOffset(zone, ms));
  return zonedInstant(zone, year, month, day, w.hour, w.minute);
}
