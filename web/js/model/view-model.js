// What the views are drawn from, derived from the page's state: the user's
// own zone and city, the order the cities are shown in, the planner's rows
// and the map's markers. Pure functions of the state, so that the render
// pass works each out once and hands every view the same answer.

import { displayName, zonePlace } from './city.js';
import { canonicalZone, zoneOffset } from '../time/zones.js';

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Place} Place */
/** @typedef {import('./city.js').Work} Work */
/** @typedef {import('./store.js').PageState} PageState */

/**
 * @typedef {object} Own
 * @property {string} zone the user's own time: the system's zone, or that of the city chosen as home
 * @property {string} zoneCanonical the zone in the browser's spelling
 * @property {City | null} home the listed city that stands for the user's own time
 * @property {Place | City | null} userCity where the user is: the home city, or the list's city for the zone
 * @property {string} hereName the name the user's own time goes by
 */

/**
 * A row of the planner: the user's own first, marked `home`; `system` when
 * no listed city stands for the user's zone.
 * @typedef {Readonly<{ city: { name: string, timeZone: string, countryCode: string, work: Work, id?: number }, name: string, home: boolean, system?: boolean }>} PlannerRow
 */

/** @typedef {(a: City, b: City) => number} Compare */

/**
 * The user's own zone and city.
 * @param {Pick<PageState, 'settings' | 'cities' | 'systemZone' | 'index'>} state
 * @returns {Own}
 */
export function ownTime({ settings, cities, systemZone, index }) {
  const h = settings.home;
  const chosen = h && cities.some((c) => c.name === h.name && c.timeZone === h.timeZone) ? h : null;
  const zone = chosen ? chosen.timeZone : systemZone;
  const system = canonicalZone(systemZone);
  const home = h
    ? cities.find((c) => c.known && c.name === h.name && c.timeZone === h.timeZone) || null
    : cities.find((c) => c.known && canonicalZone(c.timeZone) === system) || null;
  const userCity = chosen ? home : (index?.citiesInZone(zone, 1)[0] || null);
  const hereName = home ? displayName(home) : userCity ? userCity.name : zonePlace(zone).name;
  return { zone, zoneCanonical: canonicalZone(zone), home, userCity, hereName };
}

/**
 * What the page shows of itself. The mini window, the small clock that
 * stays on top, shows the user's own time and the cities as a compact
 * list, and nothing else.
 * @param {Pick<PageState, 'settings' | 'host'>} state
 * @returns {Parts}
 */
export function shownParts({ settings, host }) {
  const mini = host.mini;
  return { mini, map: settings.showMap && !mini, planner: settings.showPlanner && !mini, compact: mini || settings.view === 'compact' };
}

/** @typedef {Readonly<{ mini: boolean, map: boolean, planner: boolean, compact: boolean }>} Parts */

/**
 * How the cities are ordered on screen at the instant; null for the user's own order.
 * @param {'manual' | 'offset' | 'name'} sort
 * @param {number} ms
 * @returns {Compare | null}
 */
export function orderOf(sort, ms) {
  /** @type {Compare} */
  const name = (a, b) => displayName(a).localeCompare(displayName(b));
  if (sort === 'name') return name;
  if (sort === 'offset') {
    /** @param {City} c */
    const off = (c) => (c.known ? zoneOffset(c.timeZone, ms) : Infinity);
    return (a, b) => off(a) - off(b) || name(a, b);
  }
  return null;
}

/**
 * The cities in the order shown.
 * @param {readonly City[]} cities
 * @param {Compare | null} compare
 * @returns {readonly City[]}
 */
export function shownOrder(cities, compare) {
  return compare ? [...cities].sort(compare) : cities;
}

/**
 * What an order by offset depends on at the instant: it changes only when a clock change moves a city.
 * @param {readonly City[]} cities
 * @param {number} ms
 * @returns {string}
 */
export function offsetKey(cities, ms) {
  return cities.map((c) => (c.known ? zoneOffset(c.timeZone, ms) : '')).join();
}

/**
 * The planner's rows: the user's own first (the system's zone when no
 * listed city stands for it), then the cities as shown.
 * @param {Own} own
 * @param {readonly City[]} shown
 * @param {Work} homeWork
 * @returns {PlannerRow[]}
 */
export function plannerRows(own, shown, homeWork) {
  const rest = shown.filter((c) => c.known && c !== own.home).map((c) => ({ city: c, name: displayName(c), home: false }));
  if (own.home) return [{ city: own.home, name: displayName(own.home), home: true }, ...rest];
  const city = { name: own.hereName, timeZone: own.zone, countryCode: own.userCity?.countryCode || '', work: homeWork };
  return [{ city, name: own.hereName, home: true, system: true }, ...rest];
}

/**
 * The map's markers: the cities with a known zone, `home` those in the user's zone.
 * @param {readonly City[]} cities
 * @param {string} zoneCanonical
 */
export function mapMarkers(cities, zoneCanonical) {
  return cities.filter((c) => c.known).map((c) => ({
    name: c.name, label: c.label, lat: c.lat, lng: c.lng, home: canonicalZone(c.timeZone) === zoneCanonical, source: c,
  }));
}

/**
 * The planner's rows as a meeting's proposal names them, the user's own first.
 * @param {readonly PlannerRow[]} rows
 * @returns {{ name: string, timeZone: string }[]}
 */
export function rowPlaces(rows) {
  return rows.map((r) => ({ name: r.name, timeZone: r.city.timeZone }));
}
