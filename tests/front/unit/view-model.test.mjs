// What the views are drawn from: the user's own time, the order shown, the
// planner's rows and the map's markers.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeCity, withLabel } from '../../../web/js/model/city.js';
import { quarterOf, sliderMinutes, travelBySlider, travelTo } from '../../../web/js/time/travel.js';
import { mapMarkers, offsetKey, orderOf, ownTime, plannerRows, shownOrder, shownParts } from '../../../web/js/model/view-model.js';

const BERLIN = makeCity({ name: 'Berlin', timeZone: 'Europe/Berlin', country: 'Germany', countryCode: 'DE', lat: 52.52, lng: 13.4 });
const TOKYO = makeCity({ name: 'Tokyo', timeZone: 'Asia/Tokyo', country: 'Japan', countryCode: 'JP', lat: 35.69, lng: 139.75 });
const KOLKATA = makeCity({ name: 'Kolkata', timeZone: 'Asia/Kolkata', country: 'India', countryCode: 'IN' });
const NOWHERE = makeCity({ name: 'Olympus', timeZone: 'Mars/Olympus' });
const settings = (extra = {}) => ({ home: null, sort: 'manual', homeWork: { start: 540, end: 1020 }, ...extra });
const index = { citiesInZone: (zone) => (zone === 'America/Lima' ? [{ name: 'Lima', timeZone: zone, countryCode: 'PE', lat: -12, lng: -77 }] : []) };
const JULY = Date.parse('2027-07-15T13:00:00Z');

test('the user\'s own time: the home chosen, a listed city in the system\'s zone, or the zone itself', () => {
  const cases = [
    [{ cities: [TOKYO, BERLIN], systemZone: 'Europe/Berlin' }, 'Europe/Berlin', 'Berlin', 'Berlin'],
    [{ cities: [TOKYO, withLabel(BERLIN, 'Office')], systemZone: 'Europe/Berlin' }, 'Europe/Berlin', 'Office', 'Office'],
    [{ cities: [TOKYO, BERLIN], systemZone: 'Europe/Berlin', home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' } }, 'Asia/Tokyo', 'Tokyo', 'Tokyo'],
    // A home no longer listed: the system's zone again.
    [{ cities: [BERLIN], systemZone: 'America/Lima', home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' } }, 'America/Lima', null, 'Lima'],
    [{ cities: [BERLIN], systemZone: 'America/Lima' }, 'America/Lima', null, 'Lima'],
    [{ cities: [BERLIN], systemZone: 'Etc/GMT+5' }, 'Etc/GMT+5', null, 'UTC−5'],
  ];
  for (const [{ home = null, ...state }, zone, homeName, hereName] of cases) {
    const own = ownTime({ ...state, settings: settings({ home }), index });
    assert.deepEqual([own.zone, own.home ? own.home.label || own.home.name : null, own.hereName], [zone, homeName, hereName], JSON.stringify(state.systemZone));
  }
});

test('orders: the user\'s own, by name, by offset with unknown zones last', () => {
  const cities = [TOKYO, NOWHERE, BERLIN, KOLKATA];
  const order = (sort) => shownOrder(cities, orderOf(sort, JULY)).map((c) => c.name);
  assert.deepEqual(order('manual'), ['Tokyo', 'Olympus', 'Berlin', 'Kolkata']);
  assert.deepEqual(order('name'), ['Berlin', 'Kolkata', 'Olympus', 'Tokyo']);
  assert.deepEqual(order('offset'), ['Berlin', 'Kolkata', 'Tokyo', 'Olympus']);
  assert.equal(offsetKey(cities, JULY), '540,,120,330');
  assert.notEqual(offsetKey(cities, Date.parse('2027-12-15T13:00:00Z')), offsetKey(cities, JULY), 'Berlin\'s winter time reorders');
});

test('the planner\'s rows: the user\'s own first, once; the system\'s zone when no city stands for it', () => {
  const own = ownTime({ cities: [TOKYO, BERLIN], systemZone: 'Europe/Berlin', settings: settings(), index });
  assert.deepEqual(plannerRows(own, [TOKYO, NOWHERE, BERLIN], settings().homeWork).map((r) => `${r.name}${r.home ? '*' : ''}`), ['Berlin*', 'Tokyo']);
  const lima = ownTime({ cities: [TOKYO], systemZone: 'America/Lima', settings: settings(), index });
  const [first] = plannerRows(lima, [TOKYO], { start: 420, end: 900 });
  assert.deepEqual(first, { city: { name: 'Lima', timeZone: 'America/Lima', countryCode: 'PE', work: { start: 420, end: 900 } }, name: 'Lima', home: true, system: true });
});

test('the map marks the cities with a known zone, those in the user\'s zone as home', () => {
  const marks = mapMarkers([TOKYO, NOWHERE, withLabel(BERLIN, 'Office')], 'Europe/Berlin');
  assert.deepEqual(marks.map((m) => [m.label || m.name, m.home]), [['Tokyo', false], ['Office', true]]);
});

test('the slider counts quarter hours from the present, or from a day far away', () => {
  const now = Date.parse('2027-07-15T13:07:00Z');
  assert.equal(new Date(quarterOf(now)).toISOString(), '2027-07-15T13:00:00.000Z');
  const soon = travelBySlider(null, 90, now);
  assert.deepEqual(soon, { at: Date.parse('2027-07-15T14:30:00Z'), base: quarterOf(now), anchor: false });
  assert.equal(sliderMinutes(soon), 90);
  assert.equal(travelBySlider(soon, 0, now), null, 'at 0 the slider shows the present');
  const far = travelTo(soon, Date.parse('2027-08-01T09:10:00Z'), now);
  assert.deepEqual(far, { at: Date.parse('2027-08-01T09:10:00Z'), base: Date.parse('2027-08-01T09:00:00Z'), anchor: true });
  assert.equal(sliderMinutes(far), 15, 'a position the slider can take');
  assert.deepEqual(travelBySlider(far, 0, now), { at: far.base, base: far.base, anchor: true });
  assert.deepEqual(travelTo(soon, soon.at + 3_600_000, now), { at: soon.at + 3_600_000, base: soon.base, anchor: false });
  assert.equal(sliderMinutes(null), 0);
});

test('what the page shows: the mini window has the user\'s time and the compact list, nothing else', () => {
  const cases = [
    // [settings, mini, shown]
    [{ showMap: true, showPlanner: true, view: 'cards' }, false, { mini: false, map: true, planner: true, compact: false }],
    [{ showMap: false, showPlanner: true, view: 'compact' }, false, { mini: false, map: false, planner: true, compact: true }],
    [{ showMap: true, showPlanner: true, view: 'cards' }, true, { mini: true, map: false, planner: false, compact: true }],
    [{ showMap: false, showPlanner: false, view: 'compact' }, true, { mini: true, map: false, planner: false, compact: true }],
  ];
  for (const [s, mini, shown] of cases) {
    assert.deepEqual(shownParts({ settings: settings(s), host: { bridge: true, mini, startAtSignIn: null } }), shown, JSON.stringify([s, mini]));
  }
});
