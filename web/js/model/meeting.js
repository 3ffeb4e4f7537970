// A meeting in the planner: a span of quarter hours (QUARTER_MINUTES, the
// shortest meeting and the step of its length) from a start, which
// cities' working time holds it whole, the starts that suit the most
// cities, the next good time, the proposal that gives each city its start
// and end, and the clock changes that make the planned time read otherwise
// than it does today. Pure functions of their arguments, like ribbon.js.
// Whether a city is at work is asked of ribbon.js's `atWork` alone, one
// quarter hour at a time, so that a span that crosses a city's midnight,
// weekend or clock change is judged in each of its parts.

import { dayMonthText, hoursMinutes, shortTime } from '../time/format.js';
import { icsCalendar, icsFileName } from './ics.js';
import { atWork, bestHours, dayHours, plainDate, spans } from './ribbon.js';
import { DAY, MINUTE, QUARTER, QUARTER_MINUTES } from '../time/time.js';
import { nextTransition, offsetWalk, wallClock, zoneOffset } from '../time/zones.js';

/** @typedef {import('./ribbon.js').WorkPlace} WorkPlace */
/** @typedef {Omit<import('./ribbon.js').WorkOptions, 'minutes' | 'offset'>} WorkContext what the working-time check is to know beside the city and the instant */
/** @typedef {{ name: string, timeZone: string }} Place a row of the planner, as a proposal names it */

/** The longest meeting, in minutes: a working day. */
export const MAX_LENGTH = 480;
/** A meeting's length until the user sets another, in minutes. */
export const DEFAULT_LENGTH = 60;
/** The lengths the length control offers. */
export const LENGTHS = Object.freeze([30, 60, 90, 120]);
/** How far the next good time is looked for. */
export const SEARCH_DAYS = 14;
/** How far ahead a clock change is told of. */
export const CHANGE_DAYS = 30;

const QUARTERS_A_DAY = DAY / QUARTER;

/**
 * Whether `minutes` is a meeting's length: whole quarter hours, from 15 minutes to 8 hours.
 * @param {unknown} minutes
 * @returns {minutes is number}
 */
export function isLength(minutes) {
  return Number.isInteger(minutes) && /** @type {number} */ (minutes) >= QUARTER_MINUTES
    && /** @type {number} */ (minutes) <= MAX_LENGTH && /** @type {number} */ (minutes) % QUARTER_MINUTES === 0;
}

/**
 * The length `minutes` brought within the allowed ones, to the quarter hour below.
 * @param {number} minutes
 * @returns {number}
 */
export function clampLength(minutes) {
  if (!Number.isFinite(minutes)) return DEFAULT_LENGTH;
  const quarters = Math.floor(minutes / QUARTER_MINUTES) * QUARTER_MINUTES;
  return Math.min(MAX_LENGTH, Math.max(QUARTER_MINUTES, quarters));
}

/**
 * For each quarter hour from `from` on, `count` of them, how many quarter
 * hours of working time run on from it without a break: a span of q quarters
 * from the i-th fits where the i-th run is at least q. The zone's offset is
 * looked up at its changes only: asked of Intl for each quarter hour, a
 * fortnight of them would take a good part of a second.
 * @param {WorkPlace} city
 * @param {number} from
 * @param {number} count
 * @param {WorkContext} context
 * @returns {Int32Array}
 */
function workRuns(city, from, count, context) {
  const offsetAt = offsetWalk(city.timeZone, from, from + count * QUARTER);
  const work = new Uint8Array(count);
  for (let i = 0; i < count; i++) {
    const t = from + i * QUARTER;
    work[i] = atWork(city, t, { ...context, minutes: QUARTER_MINUTES, offset: offsetAt(t) }) ? 1 : 0;
  }
  const runs = new Int32Array(count + 1);
  for (let i = count - 1; i >= 0; i--) runs[i] = work[i] ? runs[i + 1] + 1 : 0;
  return runs;
}

/**
 * The best starts among `starts` (quarter hours, in order) for a meeting of
 * `length` minutes: how many of the cities its whole span suits from each
 * start, and the starts that suit the most, as ribbon.js's bestHours gives
 * them ({ counts, max, best }, `best` indices into `starts`).
 * @param {readonly WorkPlace[]} cities
 * @param {readonly number[]} starts
 * @param {number} length
 * @param {WorkContext} [context]
 * @returns {{ counts: number[], max: number, best: number[] }}
 */
export function bestStarts(cities, starts, length, context = {}) {
  if (!starts.length) return bestHours([], 0);
  const quarters = length / QUARTER_MINUTES;
  const first = starts[0];
  const count = Math.round((starts[starts.length - 1] - first) / QUARTER) + quarters;
  const rows = cities.map((city) => {
    const runs = workRuns(city, first, count, context);
    return starts.map((t) => ({ work: runs[Math.round((t - first) / QUARTER)] >= quarters }));
  });
  return bestHours(rows, starts.length);
}

/**
 * The summary of the best starts: "Best: 09:00–10:00, 15:00–17:00 your
 * time, 2 of 3 cities in working hours", each range from the first good
 * start to the end of a meeting at the last good one; '' without cities.
 * @param {{ max: number, best: readonly number[] }} found what bestStarts found
 * @param {number} total the cities asked about
 * @param {readonly number[]} starts the instants the columns begin at
 * @param {string} zone the user's own
 * @param {number} length in minutes
 * @param {boolean} hour12
 * @returns {string}
 */
export function bestText({ max, best }, total, starts, zone, length, hour12) {
  if (!total) return '';
  if (!max) return 'No hour of this day is in working hours anywhere';
  const at = (/** @type {number} */ t) => shortTime(wallIn(zone, t), hour12);
  const ranges = spans(best).map(([a, b]) => `${at(starts[a])}–${at(starts[b] + length * MINUTE)}`);
  const who = max === total ? (total === 1 ? 'in working hours' : `all ${total} cities in working hours`) : `${max} of ${total} cities in working hours`;
  return `Best: ${ranges.join(', ')} your time, ${who}`;
}

/**
 * The first quarter hour from `from` on, within `days` days, at which a
 * meeting of `length` minutes suits every city, or, when none does, the
 * first at which it suits the most: { at, fits } with `fits` the number of
 * cities it suits; null when it suits none at any.
 * @param {readonly WorkPlace[]} cities
 * @param {number} from
 * @param {number} length
 * @param {{ days?: number } & WorkContext} [options] `days` to look through, and what the working-time check is to know
 * @returns {{ at: number, fits: number } | null}
 */
export function nextGoodTime(cities, from, length, { days = SEARCH_DAYS, ...context } = {}) {
  const first = Math.ceil(from / QUARTER) * QUARTER;
  const quarters = length / QUARTER_MINUTES;
  const starts = days * QUARTERS_A_DAY;
  const counts = new Int32Array(starts);
  for (const city of cities) {
    const runs = workRuns(city, first, starts + quarters - 1, context);
    for (let i = 0; i < starts; i++) if (runs[i] >= quarters) counts[i] += 1;
  }
  let best = -1;
  for (let i = 0; i < starts; i++) {
    if (best < 0 ? counts[i] > 0 : counts[i] > counts[best]) best = i;
    if (best >= 0 && counts[best] === cities.length) break;
  }
  return best < 0 ? null : { at: first + best * QUARTER, fits: counts[best] };
}

/**
 * The zone's wall clock at the instant.
 * @param {string} zone
 * @param {number} t
 */
const wallIn = (zone, t) => wallClock(t, zoneOffset(zone, t));

/**
 * A meeting proposal: "Thu 15 Jul 2027 · 15:00–16:30 Berlin · 09:00–10:30
 * New York · 22:00–23:30 Tokyo", the date as the first place's clocks read
 * it at the start. A place whose meeting falls on other days says which:
 * "00:30–02:00 Sydney (Fri 16 Jul)", "23:30–01:00 Tokyo (Thu 15 Jul–Fri 16 Jul)".
 * @param {number} start
 * @param {number} length in minutes
 * @param {readonly Place[]} places the user's own first
 * @param {boolean} hour12
 * @returns {string}
 */
export function proposalText(start, length, places, hour12) {
  if (!places.length) return '';
  const end = start + length * MINUTE;
  const date = wallIn(places[0].timeZone, start);
  const parts = places.map((p) => {
    const from = wallIn(p.timeZone, start);
    // A meeting that ends at midnight ends on the day it began.
    const last = wallIn(p.timeZone, end - MINUTE);
    const days = last.dayNumber === from.dayNumber ? [from] : [from, last];
    const other = days.length > 1 || from.dayNumber !== date.dayNumber ? ` (${days.map((w) => plainDate(w, false)).join('–')})` : '';
    return `${shortTime(from, hour12)}–${shortTime(wallIn(p.timeZone, end), hour12)} ${p.name}${other}`;
  });
  return [plainDate(date), ...parts].join(' · ');
}

/**
 * "Meeting: 15:00–16:30 your time, 1 h 30 min".
 * @param {number} start
 * @param {number} length
 * @param {string} zone the user's own
 * @param {boolean} hour12
 * @returns {string}
 */
export function spanText(start, length, zone, hour12) {
  const end = start + length * MINUTE;
  return `Meeting: ${shortTime(wallIn(zone, start), hour12)}–${shortTime(wallIn(zone, end), hour12)} your time, ${hoursMinutes(length)}`;
}

/**
 * The instants at which the zone's clocks change after `from`, up to `until`.
 * @param {string} zone
 * @param {number} from
 * @param {number} until
 * @returns {number[]}
 */
function changesUntil(zone, from, until) {
  const out = [];
  for (let t = from; ;) {
    const change = nextTransition(zone, t, Math.max(1, Math.ceil((until - t) / DAY)));
    if (!change || change.at > until) return out;
    out.push(change.at);
    t = change.at;
  }
}

/**
 * The places whose clocks, at the planned `start`, stand otherwise to the
 * user's own than they do `now`, because a clock changed (theirs or the
 * user's) within `days` days from now and on or before the start: for each,
 * the first such change. Nothing when the start is not ahead.
 * @param {readonly Place[]} places the user's own first
 * @param {number} start
 * @param {number} now
 * @param {number} [days]
 * @returns {{ at: number, place: Place }[]}
 */
export function clockChanges(places, start, now, days = CHANGE_DAYS) {
  if (start <= now || places.length < 2) return [];
  const [own, ...others] = places;
  const until = Math.min(start, now + days * DAY);
  /** @param {Place} p @param {number} t */
  const gap = (p, t) => zoneOffset(p.timeZone, t) - zoneOffset(own.timeZone, t);
  const ownChanges = changesUntil(own.timeZone, now, until);
  const out = [];
  for (const place of others) {
    if (gap(place, start) === gap(place, now)) continue;
    const today = gap(place, now);
    const at = [...ownChanges, ...changesUntil(place.timeZone, now, until)].sort((a, b) => a - b).find((t) => gap(place, t) !== today);
    if (at !== undefined) out.push({ at, place });
  }
  return out;
}

/**
 * What the clock changes mean for the planned time, a line for each day a
 * change takes effect: "From 28 Mar, 15:00 Berlin is 14:00 London".
 * @param {readonly Place[]} places the user's own first
 * @param {number} start
 * @param {number} now
 * @param {boolean} hour12
 * @returns {string[]}
 */
export function clockChangeNotes(places, start, now, hour12) {
  const changes = clockChanges(places, start, now);
  if (!changes.length) return [];
  const own = places[0];
  const here = `${shortTime(wallIn(own.timeZone, start), hour12)} ${own.name}`;
  /** @type {Map<string, string[]>} */
  const byDay = new Map();
  for (const { at, place } of changes.sort((a, b) => a.at - b.at)) {
    const day = dayMonthText(wallIn(own.timeZone, at));
    const there = `${shortTime(wallIn(place.timeZone, start), hour12)} ${place.name}`;
    byDay.set(day, [...(byDay.get(day) || []), there]);
  }
  return [...byDay].map(([day, there]) => `From ${day}, ${here} is ${there.join(', ')}`);
}

/**
 * The proposal to copy or to put in a calendar: proposalText() and, below
 * it, what the clock changes on the way do to it (clockChangeNotes()).
 * @param {number} start
 * @param {number} length in minutes
 * @param {readonly Place[]} places the user's own first
 * @param {number} now
 * @param {boolean} hour12
 * @returns {string}
 */
export function proposal(start, length, places, now, hour12) {
  return [proposalText(start, length, places, hour12), ...clockChangeNotes(places, start, now, hour12)].join('\n');
}

/**
 * Where "Next good time" goes: the next start, from the user's day shown on
 * (but not before now), at which the meeting suits every city, or the most;
 * asked again there, it looks from the next day on.
 * @param {object} ask
 * @param {readonly WorkPlace[]} ask.cities the planner's rows
 * @param {string} ask.zone the user's own
 * @param {number} ask.shown the instant the clocks show
 * @param {number} ask.start the meeting's start now
 * @param {boolean} ask.planned whether the clocks show a planned moment rather than the present
 * @param {number} ask.length in minutes
 * @param {number} ask.now
 * @param {WorkContext['holidays']} [ask.holidays]
 * @returns {{ at: number, fits: number } | null}
 */
export function nextGoodStart({ cities, zone, shown, start, planned, length, now, holidays }) {
  const search = (/** @type {number} */ from) => nextGoodTime(cities, Math.max(from, now), length, { holidays });
  const found = search(dayHours(zone, shown).start);
  return found && found.at === start && planned ? search(dayHours(zone, start).end) : found;
}

/**
 * What the user is told of nextGoodStart()'s answer: `found` among `total`
 * cities, `when` its proposal.
 * @param {{ fits: number } | null} found
 * @param {number} total
 * @param {string} when
 * @returns {{ text: string, error: boolean }}
 */
export function nextGoodText(found, total, when) {
  if (!found) return { text: `No time in the next ${SEARCH_DAYS} days falls in anyone's working hours`, error: true };
  const text = found.fits === total
    ? `Next good time, ${total === 1 ? 'in working hours' : `all ${total} cities`}: ${when}`
    : `No time in the next ${SEARCH_DAYS} days suits all ${total} cities; the next for ${found.fits} of them: ${when}`;
  return { text, error: false };
}

/**
 * The meeting as a calendar file, in UTC, named for its start on the user's
 * own clock (`zone`): its places in the summary, the proposal as its
 * description.
 * @param {object} meeting
 * @param {number} meeting.start
 * @param {number} meeting.length in minutes
 * @param {readonly Place[]} meeting.places the user's own first
 * @param {string} meeting.zone the user's own
 * @param {string} meeting.uid
 * @param {number} meeting.now
 * @param {boolean} meeting.hour12
 * @returns {{ name: string, text: string }}
 */
export function meetingFile({ start, length, places, zone, uid, now, hour12 }) {
  const text = icsCalendar({
    uid,
    stamp: now,
    start,
    end: start + length * MINUTE,
    summary: `Meeting: ${places.map((p) => p.name).join(', ')}`,
    description: proposal(start, length, places, now, hour12),
  });
  return { name: icsFileName(wallIn(zone, start)), text };
}
