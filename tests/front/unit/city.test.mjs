// The city record: its stored form, both ways, and its working hours.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  DEFAULT_WORK, cityFromStored, cityToStored, clockOf, displayName, isPlace, makeCity, parseClock, sameCity, withLabel,
  timesAt, withWork, workFromStored, workToStored, zoneCity,
} from '../../../web/js/model/city.js';

const BERLIN = { name: 'Berlin', timeZone: 'Europe/Berlin', country: 'Germany', countryCode: 'DE', lat: 52.522, lng: 13.402 };

test('working hours from their stored form; the default for anything broken', () => {
  const cases = [
    [{ start: '08:30', end: '16:00' }, { start: 510, end: 960 }],
    [{ start: '22:00', end: '06:00' }, { start: 1320, end: 360 }],
    [{ start: '9:00', end: '24:00' }, { start: 540, end: 1440 }],
    [{ start: '25:00', end: '10:00' }, DEFAULT_WORK],
    [{ start: '09:00', end: '09:00' }, DEFAULT_WORK],
    [{ start: '24:00', end: '10:00' }, DEFAULT_WORK],
    [{ start: '09:60', end: '10:00' }, DEFAULT_WORK],
    [{ start: 540, end: 1020 }, DEFAULT_WORK],
    ['9-5', DEFAULT_WORK],
    [null, DEFAULT_WORK],
    [undefined, DEFAULT_WORK],
  ];
  for (const [stored, work] of cases) assert.deepEqual(workFromStored(stored), work, JSON.stringify(stored));
  assert.deepEqual([parseClock('7:05'), parseClock('24:00'), parseClock('24:01'), parseClock('7'), parseClock(null)], [425, 1440, null, null, null]);
  assert.deepEqual([0, 425, 1440].map(clockOf), ['00:00', '07:05', '24:00']);
  assert.equal(workToStored(DEFAULT_WORK), null, 'the default is not written');
  assert.equal(workToStored({ start: 540, end: 1020 }), null);
  assert.deepEqual(workToStored({ start: 1320, end: 360 }), { start: '22:00', end: '06:00' });
});

test('a stored city is read with limits, and one without a name or zone is dropped', () => {
  const cases = [
    [null, null], ['Berlin', null], [[BERLIN], null], [{ name: 'Berlin' }, null], [{ timeZone: 'Europe/Berlin' }, null],
    [{ name: '', timeZone: 'Europe/Berlin' }, null], [{ name: 7, timeZone: 'Europe/Berlin' }, null],
  ];
  for (const [stored, expected] of cases) assert.equal(cityFromStored(stored), expected, JSON.stringify(stored));
  const city = cityFromStored({ ...BERLIN, label: 'L'.repeat(80), lat: 'north', province: 42, work: { start: '07:00', end: '15:00' } });
  assert.equal(city.label.length, 60);
  assert.equal(city.lat, undefined);
  assert.equal(city.lng, 13.402);
  assert.equal(city.province, '');
  assert.deepEqual(city.work, { start: 420, end: 900 });
  assert.equal(city.known, true);
  assert.equal(cityFromStored({ name: 'Olympus', timeZone: 'Mars/Olympus' }).known, false, 'an unknown zone is kept, and shown as unknown');
});

test('a city is written back as stored while it means the same, with the keys of a newer version', () => {
  const stored = { ...BERLIN, province: '', futureKey: [1, 2], work: { start: '09:00', end: '17:00' }, label: 'Office' };
  assert.deepEqual(cityToStored(cityFromStored(stored)), stored);
  const odd = { ...BERLIN, lat: 'north', work: '9-5' };
  assert.deepEqual(cityToStored(cityFromStored(odd)), odd, 'a value the page cannot use stays as written');
  // What the user changed is written again; what the user cleared is left out.
  const changed = withWork(withLabel(cityFromStored(stored), ''), { start: 1320, end: 360 });
  const { label, ...unlabelled } = stored;
  assert.deepEqual(cityToStored(changed), { ...unlabelled, work: { start: '22:00', end: '06:00' } });
  assert.deepEqual(cityToStored(makeCity({ name: 'UTC', timeZone: 'UTC' })), { name: 'UTC', timeZone: 'UTC' });
});

test('a changed city keeps its id; another city has another', () => {
  const a = makeCity(BERLIN);
  const b = makeCity(BERLIN);
  assert.notEqual(a.id, b.id);
  const renamed = withLabel(a, 'Office');
  assert.equal(renamed.id, a.id);
  assert.equal(a.label, '', 'the record itself is not changed');
  assert.equal(withWork(a, { start: 60, end: 120 }).id, a.id);
});

test('names, places and sameness', () => {
  assert.equal(displayName(makeCity(BERLIN)), 'Berlin');
  assert.equal(displayName(withLabel(makeCity(BERLIN), 'Office')), 'Office');
  const zones = [['Europe/Berlin', 'Berlin'], ['America/Argentina/Buenos_Aires', 'Buenos Aires'], ['UTC', 'UTC'], ['Etc/UTC', 'UTC'], ['Etc/GMT+5', 'UTC−5'], ['Etc/GMT-14', 'UTC+14'], ['Etc/GMT+12', 'UTC−12']];
  for (const [zone, name] of zones) assert.equal(zoneCity(zone).name, name, zone);
  assert.deepEqual([isPlace(makeCity(BERLIN)), isPlace(zoneCity('UTC')), isPlace(zoneCity('Etc/GMT+12')), isPlace({ lat: 1, lng: 2 })], [true, false, false, true]);
  assert.equal(sameCity(BERLIN, makeCity(BERLIN)), true);
  assert.equal(sameCity(BERLIN, { ...BERLIN, countryCode: 'US' }), false);
  assert.equal(sameCity({ name: 'UTC', timeZone: 'UTC' }, { name: 'UTC', timeZone: 'UTC', countryCode: '' }), true);
});

test('the times to copy: one line a city the browser knows, at the instant shown', () => {
  const cities = [makeCity(BERLIN), makeCity({ name: 'Kathmandu', timeZone: 'Asia/Kathmandu', countryCode: 'NP' }),
    makeCity({ name: 'Olympus', timeZone: 'Mars/Tharsis' }), withLabel(makeCity({ name: 'Lima', timeZone: 'America/Lima' }), 'Office')];
  const at = Date.parse('2027-07-15T22:30:00Z');
  // The day's name is the locale's (format.js's tests); the rest is the same everywhere.
  const lines = timesAt(cities, at, false).map((line) => line.split(' '));
  assert.deepEqual(lines.map((words) => [words[0], words.slice(words.indexOf('·') + 1).join(' ')]), [
    ['00:30', 'Berlin (UTC+2)'], ['04:15', 'Kathmandu (UTC+5:45)'], ['17:30', 'Office (UTC−5)'],
  ]);
  assert.equal(timesAt(cities, at, true)[0].split(' ').slice(0, 2).join(' '), '12:30 AM');
});

test('a city\'s region is kept in its record; an older file without one reads as the country\'s', () => {
  const stored = { name: 'Edinburgh', timeZone: 'Europe/London', countryCode: 'GB', region: 'SCT' };
  const cases = [
    // [stored, region read]
    [stored, 'SCT'],
    [{ ...stored, region: undefined }, ''],
    [{ ...stored, region: 'scotland, of course' }, ''],
    [{ ...stored, region: 7 }, ''],
  ];
  for (const [entry, region] of cases) assert.equal(cityFromStored(entry).region, region, JSON.stringify(entry.region));
  assert.equal(cityToStored(makeCity({ name: 'Munich', timeZone: 'Europe/Berlin', countryCode: 'DE', region: 'BY' })).region, 'BY');
  assert.equal(Object.hasOwn(cityToStored(makeCity({ name: 'Berlin', timeZone: 'Europe/Berlin', countryCode: 'DE' })), 'region'), false);
  assert.deepEqual(cityToStored(cityFromStored(stored)), stored, 'stored as read');
});
