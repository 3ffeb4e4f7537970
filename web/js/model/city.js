// A city as the page keeps it: the one record that the cards, the planner,
// the map and the settings document share, with its working hours and its
// stored form. Records are frozen; a change makes a new one, with the same
// `id`, so that a view can tell a renamed city from another city.
//
// The settings document belongs to the page, but a newer version may have
// written keys inside a city that this one does not know, and a hand may
// have written values this one cannot use. `extra` is the entry as stored,
// so that a save writes back what it does not own, and what it owns as long
// as the city still means what the stored entry does.

import { dayText, offsetText, shortTime } from '../time/format.js';
import { DAY_MINUTES } from '../time/time.js';
import { daysFromStored, daysToStored, isDaySet } from '../time/workdays.js';
import { isValidZone, wallClock, zoneOffset } from '../time/zones.js';

/**
 * Working hours in minutes of the day. `end` may come before `start` (a
 * night shift); 1440 is the midnight that ends the day. `days`, the days of
 * the week worked (workdays.js), is left out while the city works its
 * country's days.
 * @typedef {Readonly<{ start: number, end: number, days?: import('../time/workdays.js').DaySet }>} Work
 */

/**
 * A place as the city list (or a first start) offers it, before it is a
 * city of the user's list.
 * @typedef {object} Place
 * @property {string} name
 * @property {string} timeZone
 * @property {string} [ascii]
 * @property {string} [country]
 * @property {string} [countryCode]
 * @property {string} [province]
 * @property {string} [region] its region for holidays, by date-holidays' code (a US state, a German Land, a British nation)
 * @property {number} [lat]
 * @property {number} [lng]
 * @property {number} [pop]
 * @property {boolean} [yourZone] offered because it lies in the user's zone
 */

/**
 * A city of the user's list.
 * @typedef {Readonly<{
 *   id: number,
 *   name: string,
 *   country: string,
 *   countryCode: string,
 *   province: string,
 *   region: string,
 *   timeZone: string,
 *   lat: number | undefined,
 *   lng: number | undefined,
 *   label: string,
 *   work: Work,
 *   known: boolean,
 *   extra: Readonly<Record<string, unknown>>,
 * }>} City
 * `id` is the page's own, never stored; `label` is the user's name for the
 * city ('' for its own); `known` whether this browser knows the zone;
 * `extra` the entry as stored ({} for a city the user added); `region`
 * the region whose holidays count ('' for the country's common ones).
 */

/** @type {Work} Working hours when the user has set none: 09:00 to 17:00. */
export const DEFAULT_WORK = Object.freeze({ start: 540, end: 1020 });

/** The longest name the user can give a city. */
export const MAX_LABEL = 60;

let lastId = 0;

/**
 * @param {Omit<City, 'id' | 'known'>} fields
 * @returns {City}
 */
function record(fields) {
  lastId += 1;
  return Object.freeze({ id: lastId, ...fields, known: isValidZone(fields.timeZone) });
}

/**
 * A place of the list, or a zone with no city, as a city of the user's list.
 * @param {Place} place
 * @returns {City}
 */
export function makeCity(place) {
  return record({
    name: place.name,
    country: place.country || '',
    countryCode: place.countryCode || '',
    province: place.province || '',
    region: place.region || '',
    timeZone: place.timeZone,
    lat: place.lat,
    lng: place.lng,
    label: '',
    work: DEFAULT_WORK,
    extra: Object.freeze({}),
  });
}

/** The deadline zone "Anywhere on Earth": UTC−12 all year. */
export const AOE_ZONE = 'Etc/GMT+12';

/**
 * The place of a zone that no city stands for, named by the zone's last
 * part ("Berlin" for Europe/Berlin); a fixed offset by its offset, the
 * right way round ("UTC−5" for Etc/GMT+5, whose name counts west as plus).
 * @param {string} zone
 * @returns {Place}
 */
export function zonePlace(zone) {
  const place = { name: zone.split('/').pop().replace(/_/g, ' '), country: '', countryCode: '', province: '', timeZone: zone };
  if (zone === 'UTC' || zone === 'Etc/UTC') return { ...place, name: 'UTC' };
  const etc = /^Etc\/GMT([+-])(\d{1,2})$/.exec(zone);
  if (!etc) return place;
  const minutes = (etc[1] === '+' ? -60 : 60) * Number(etc[2]);
  return { ...place, name: offsetText(minutes), province: zone === AOE_ZONE ? 'Anywhere on Earth (AoE)' : '' };
}

/**
 * The city of a zone that no city stands for; see zonePlace().
 * @param {string} zone
 * @returns {City}
 */
export function zoneCity(zone) {
  return makeCity(zonePlace(zone));
}

/**
 * The same city under the user's name for it ('' for its own).
 * @param {City} city
 * @param {string} label
 * @returns {City}
 */
export function withLabel(city, label) {
  return Object.freeze({ ...city, label: label.slice(0, MAX_LABEL) });
}

/**
 * The same city with other working hours.
 * @param {City} city
 * @param {Work} work
 * @returns {City}
 */
export function withWork(city, work) {
  return Object.freeze({ ...city, work: workOf(work) });
}

/**
 * The name the city is shown by: the user's own for it, or its own.
 * @param {{ name: string, label?: string }} city
 * @returns {string}
 */
export function displayName(city) {
  return city.label || city.name;
}

/**
 * Whether the city is a place on Earth (not UTC or Etc/GMT+12), which a map can show.
 * @param {{ country?: string, lat?: number, lng?: number }} city
 * @returns {boolean}
 */
export function isPlace(city) {
  return Boolean(city.country) || (Number.isFinite(city.lat) && Number.isFinite(city.lng));
}

/**
 * Whether two cities (or places) are the same one: same name, zone and country.
 * @param {{ name: string, timeZone: string, countryCode?: string }} a
 * @param {{ name: string, timeZone: string, countryCode?: string }} b
 * @returns {boolean}
 */
export function sameCity(a, b) {
  return a.name === b.name && a.timeZone === b.timeZone && (a.countryCode || '') === (b.countryCode || '');
}

// ---- working hours ---------------------------------------------------------------

/**
 * "HH:MM" to minutes of the day, or null. 24:00 is the end of the day.
 * @param {unknown} text
 * @returns {number | null}
 */
export function parseClock(text) {
  const m = /^(\d{1,2}):(\d{2})$/.exec(String(text ?? ''));
  if (!m) return null;
  const minutes = Number(m[1]) * 60 + Number(m[2]);
  return Number(m[2]) < 60 && minutes <= DAY_MINUTES ? minutes : null;
}

/**
 * Minutes of the day to "HH:MM", as the settings document keeps them.
 * @param {number} minutes
 * @returns {string}
 */
export function clockOf(minutes) {
  return `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;
}

/**
 * A frozen record of working hours, without a `days` key when the country's days hold.
 * @param {Work} work
 * @returns {Work}
 */
export function workOf(work) {
  return Object.freeze(isDaySet(work.days) ? { start: work.start, end: work.end, days: work.days } : { start: work.start, end: work.end });
}

/**
 * Whether working hours are whole minutes of a day that do not end where
 * they start, on at least one day of the week (or the country's days).
 * @param {Work} work
 * @returns {boolean}
 */
export function isWork(work) {
  const minute = (/** @type {number} */ m) => Number.isInteger(m) && m >= 0 && m <= DAY_MINUTES;
  const days = work.days === undefined || isDaySet(work.days);
  return minute(work.start) && minute(work.end) && work.start !== work.end && work.start !== DAY_MINUTES && days;
}

/**
 * Whether two sets of working hours are the same, on the same days.
 * @param {Work} a
 * @param {Work} b
 * @returns {boolean}
 */
export function sameWork(a, b) {
  return a.start === b.start && a.end === b.end && a.days === b.days;
}

/**
 * Working hours from their stored form { start: "09:00", end: "17:00",
 * days: ["mon", …] }: the default hours when they are unset or broken, the
 * country's days when those are.
 * @param {unknown} stored
 * @returns {Work}
 */
export function workFromStored(stored) {
  const s = /** @type {{ start?: unknown, end?: unknown, days?: unknown } | null | undefined} */ (stored);
  const start = parseClock(s?.start);
  const end = parseClock(s?.end);
  const days = daysFromStored(s?.days);
  const broken = start === null || end === null || start === end || start === DAY_MINUTES;
  if (broken && days === undefined) return DEFAULT_WORK;
  return workOf(broken ? { ...DEFAULT_WORK, days } : { start, end, days });
}

/**
 * Working hours as stored, or null for the default (which is not written).
 * @param {Work | null | undefined} work
 * @returns {{ start: string, end: string, days?: string[] } | null}
 */
export function workToStored(work) {
  if (!work || sameWork(work, DEFAULT_WORK)) return null;
  const hours = { start: clockOf(work.start), end: clockOf(work.end) };
  return isDaySet(work.days) ? { ...hours, days: daysToStored(work.days) } : hours;
}

// ---- the stored form -------------------------------------------------------------

/**
 * @param {unknown} v
 * @returns {v is Record<string, unknown>}
 */
export function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * Whether two settings values mean the same: plain values, or flat records such as working hours.
 * @param {unknown} a
 * @param {unknown} b
 * @returns {boolean}
 */
export function sameValue(a, b) {
  if (!isObject(a) || !isObject(b)) return a === b;
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((k) => a[k] === b[k]);
}

/** @param {unknown} v */
const finite = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

/**
 * @param {unknown} v
 * @param {number} [max]
 */
export const storedText = (v, max = 200) => (typeof v === 'string' ? v.slice(0, max) : '');

/** A stored region code ("NY", "SCT", "BY"), or '' for anything else. */
const storedRegion = (/** @type {unknown} */ v) => (typeof v === 'string' && /^[A-Z0-9]{1,4}$/.test(v) ? v : '');

/**
 * A city from the settings document, or null when it has no name or zone.
 * @param {unknown} stored
 * @returns {City | null}
 */
export function cityFromStored(stored) {
  if (!isObject(stored)) return null;
  const timeZone = storedText(stored.timeZone, 80);
  const name = storedText(stored.name);
  if (!name || !timeZone) return null;
  return record({
    name,
    country: storedText(stored.country),
    countryCode: storedText(stored.countryCode, 3),
    province: storedText(stored.province),
    region: storedRegion(stored.region),
    timeZone,
    lat: finite(stored.lat),
    lng: finite(stored.lng),
    label: storedText(stored.label, MAX_LABEL),
    work: workFromStored(stored.work),
    extra: stored,
  });
}

// How each of a city's keys is stored: undefined leaves the key out.
/** @type {Record<string, (v: any) => unknown>} */
const CITY_KEYS = {
  name: (v) => v,
  timeZone: (v) => v,
  country: (v) => v || undefined,
  countryCode: (v) => v || undefined,
  province: (v) => v || undefined,
  region: (v) => v || undefined,
  label: (v) => v || undefined,
  lat: finite,
  lng: finite,
  work: (v) => workToStored(v) ?? undefined,
};

/**
 * The city as the settings document keeps it: the stored entry, with each
 * key the page owns written again where the city no longer means what the
 * entry says.
 * @param {City} city
 * @returns {Record<string, unknown>}
 */
export function cityToStored(city) {
  const before = cityFromStored(city.extra); // what the stored entry means; null for a new city
  /** @type {Record<string, unknown>} */
  const out = { ...(city.extra || {}) };
  for (const [key, stored] of Object.entries(CITY_KEYS)) {
    if (before && sameValue(before[key], city[key])) continue;
    const value = stored(city[key]);
    if (value === undefined) delete out[key];
    else out[key] = value;
  }
  return out;
}

/**
 * The cities' times at the instant `at`, a line each, as "Copy the times"
 * puts them on the clipboard: "15:00 Thu 15 Jul · Berlin (UTC+2)". A city
 * whose zone this browser does not know is left out.
 * @param {readonly City[]} cities
 * @param {number} at
 * @param {boolean} hour12
 * @returns {string[]}
 */
export function timesAt(cities, at, hour12) {
  return cities.filter((c) => c.known).map((c) => {
    const off = zoneOffset(c.timeZone, at);
    const w = wallClock(at, off);
    return `${shortTime(w, hour12)} ${dayText(w)} · ${displayName(c)} (${offsetText(off)})`;
  });
}
