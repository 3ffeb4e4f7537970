// The cities of a first start: the user's own, then major cities that read
// another time than every city already shown, all year round.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { firstRunCities } from '../../../../web/js/model/first-run.js';

const JANUARY = Date.parse('2027-01-15T12:00:00Z');
const JULY = Date.parse('2027-07-15T12:00:00Z');

test('the user\'s own zone first, then majors that never read the same time as one shown', () => {
  const cases = [
    // [label, the system's zone, the start, the zones shown]
    ['Berlin', 'Europe/Berlin', JANUARY, ['Europe/Berlin', 'Europe/London', 'America/New_York', 'Asia/Tokyo']],
    ['London: its own zone is not shown twice', 'Europe/London', JULY, ['Europe/London', 'America/New_York', 'Asia/Tokyo', 'Australia/Sydney']],
    // London reads UTC all winter, whichever half of the year the start is in.
    ['UTC in summer', 'UTC', JULY, ['UTC', 'America/New_York', 'Asia/Tokyo', 'Australia/Sydney']],
    ['UTC in winter', 'UTC', JANUARY, ['UTC', 'America/New_York', 'Asia/Tokyo', 'Australia/Sydney']],
    // Singapore reads Perth's time all year.
    ['Perth', 'Australia/Perth', JANUARY, ['Australia/Perth', 'Europe/London', 'America/New_York', 'Asia/Tokyo']],
    // Toronto reads New York's time all year; Brisbane Sydney's only in winter, which is reason enough.
    ['Toronto', 'America/Toronto', JANUARY, ['America/Toronto', 'Europe/London', 'Asia/Tokyo', 'Australia/Sydney']],
    ['Brisbane', 'Australia/Brisbane', JANUARY, ['Australia/Brisbane', 'Europe/London', 'America/New_York', 'Asia/Tokyo']],
  ];
  for (const [label, zone, now, zones] of cases) {
    const cities = firstRunCities(zone, null, now);
    assert.deepEqual(cities.map((c) => c.timeZone), zones, label);
    assert.ok(cities.every((c) => c.known && Object.isFrozen(c)), label);
  }
  assert.equal(new Set(firstRunCities('Europe/Berlin', null, JANUARY).map((c) => c.id)).size, 4, 'each city its own id');
});

test('the city of the list that stands for the zone, once known, is the user\'s own', () => {
  const own = { name: 'Munich', timeZone: 'Europe/Berlin', country: 'Germany', countryCode: 'DE', province: 'Bavaria', lat: 48.14, lng: 11.58 };
  const [first, ...rest] = firstRunCities('Europe/Berlin', own, JANUARY);
  assert.deepEqual([first.name, first.countryCode, first.province, first.lat], ['Munich', 'DE', 'Bavaria', 48.14]);
  assert.deepEqual(rest.map((c) => c.name), ['London', 'New York', 'Tokyo']);
});
