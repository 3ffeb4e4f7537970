// The cities of a first start: the user's own, then major cities in other
// zones, so that the page shows something useful before anything is saved.

import { makeCity, zoneCity } from './city.js';
import { DAY } from '../time/time.js';
import { zoneOffset } from '../time/zones.js';

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Place} Place */

/**
 * The major cities as the city list has them: a first start draws them
 * before the list, which serves search only, is loaded.
 * @type {readonly Place[]}
 */
const MAJORS = [
  { name: 'London', country: 'United Kingdom', countryCode: 'GB', province: 'Westminster', timeZone: 'Europe/London', lat: 51.5, lng: -0.117 },
  { name: 'New York', country: 'United States of America', countryCode: 'US', province: 'New York', timeZone: 'America/New_York', lat: 40.75, lng: -73.98 },
  { name: 'Tokyo', country: 'Japan', countryCode: 'JP', province: 'Tokyo', timeZone: 'Asia/Tokyo', lat: 35.685, lng: 139.751 },
  { name: 'Sydney', country: 'Australia', countryCode: 'AU', province: 'New South Wales', timeZone: 'Australia/Sydney', lat: -33.92, lng: 151.185 },
  { name: 'Singapore', country: 'Singapore', countryCode: 'SG', province: '', timeZone: 'Asia/Singapore', lat: 1.293, lng: 103.856 },
];

const FIRST_RUN_SIZE = 4;

/**
 * Whether two zones read the same time at either instant. A city that does,
 * for a season or for good (London beside UTC all winter, Singapore beside
 * Perth), adds nothing at a first start and counts twice in best hours.
 * @param {string} a
 * @param {string} b
 * @param {readonly number[]} instants
 */
const twins = (a, b, instants) => instants.some((t) => zoneOffset(a, t) === zoneOffset(b, t));

/**
 * The user's own city (the zone itself until the city list is in), then
 * majors in zones that read another time than those already shown, all
 * year round.
 * @param {string} zone the user's own
 * @param {Place | null} own the city of the list that stands for the zone, if known
 * @param {number} now the start, whose half year around it decides which zones read alike
 * @returns {City[]}
 */
export function firstRunCities(zone, own, now) {
  const list = [own ? makeCity(own) : zoneCity(zone)];
  // Two instants half a year apart see both seasons of every zone.
  const instants = [now, now + 182 * DAY];
  for (const place of MAJORS) {
    if (list.length >= FIRST_RUN_SIZE) break;
    if (list.some((c) => twins(c.timeZone, place.timeZone, instants))) continue;
    list.push(makeCity(place));
  }
  return list;
}
