// Where the sun stands overhead: the subsolar point, from the standard
// low-precision solar coordinates (good to about 0.01 degrees, far finer than
// one pixel of the map). The cards use SunCalc for rise and set times; the
// map needs only this point to shade the whole globe.

import { DAY } from './time.js';

const RAD = Math.PI / 180;
const J2000_MS = Date.UTC(2000, 0, 1, 12);

/**
 * { lat, lng } in degrees of the point where the sun is at the zenith.
 * @param {number} ms
 * @returns {{ lat: number, lng: number }}
 */
export function subsolarPoint(ms) {
  const d = (ms - J2000_MS) / DAY;
  const g = (357.529 + 0.98560028 * d) * RAD; // mean anomaly
  const q = 280.459 + 0.98564736 * d; // mean longitude
  const L = (q + 1.915 * Math.sin(g) + 0.02 * Math.sin(2 * g)) * RAD; // ecliptic longitude
  const e = (23.439 - 0.00000036 * d) * RAD; // obliquity
  const ra = Math.atan2(Math.cos(e) * Math.sin(L), Math.cos(L)) / RAD;
  const dec = Math.asin(Math.sin(e) * Math.sin(L)) / RAD;
  const gmst = (18.697374558 + 24.06570982441908 * d) * 15; // degrees
  let lng = (ra - gmst) % 360;
  if (lng < -180) lng += 360;
  if (lng >= 180) lng -= 360;
  return { lat: dec, lng };
}
