// Where the sun stands overhead, against SunCalc (an independent
// implementation, which the cards use) and the year's published equinoxes
// and solstices.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { getPosition } from 'suncalc';
import { subsolarPoint } from '../../../../web/js/time/solar.js';

test('the sun stands overhead at the subsolar point, at any time of any day', () => {
  const start = Date.parse('2027-01-01T00:00:00Z');
  for (let i = 0; i < 73; i++) {
    // Every five days and seven hours: every season, and the sun over every longitude.
    const at = start + i * (5 * 24 + 7) * 3_600_000;
    const { lat, lng } = subsolarPoint(at);
    assert.ok(lng >= -180 && lng < 180, `${new Date(at).toISOString()}: longitude ${lng}`);
    const { altitude } = getPosition(new Date(at), lat, lng);
    assert.ok(altitude > 89.9, `${new Date(at).toISOString()}: the sun at ${altitude.toFixed(3)}° over (${lat.toFixed(2)}, ${lng.toFixed(2)})`);
  }
});

test('the sun is over the equator at the equinoxes and over a tropic at the solstices', () => {
  const cases = [
    // [the moment, as the IMCCE publishes it for 2027, the latitude overhead]
    ['2027-03-20T20:24:00Z', 0],
    ['2027-06-21T14:10:00Z', 23.44],
    ['2027-09-23T06:01:00Z', 0],
    ['2027-12-22T02:42:00Z', -23.44],
  ];
  for (const [at, lat] of cases) assert.ok(Math.abs(subsolarPoint(Date.parse(at)).lat - lat) < 0.1, at);
  // Near noon at Greenwich on a day the sundial and the clock agree (mid-April), the sun is over Greenwich.
  assert.ok(Math.abs(subsolarPoint(Date.parse('2027-04-15T12:00:00Z')).lng) < 1);
});
