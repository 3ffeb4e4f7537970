// The settings document's field table as the store uses it, and the merge
// of a document read late with the changes the user made meanwhile.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_WORK, makeCity } from '../../../../web/js/model/city.js';
import { firstRunCities } from '../../../../web/js/model/first-run.js';
import {
  MAX_CITIES, lateLoadText, lateSettings, parseSettings, preferencesWith, settingsNotices, withHeldChanges,
} from '../../../../web/js/model/settings-document.js';

const NOW = Date.parse('2027-07-15T13:07:00Z');
const place = (name, timeZone) => ({ name, timeZone, country: '', countryCode: '', province: '' });
const BERLIN = place('Berlin', 'Europe/Berlin');
const TOKYO = place('Tokyo', 'Asia/Tokyo');
const LIMA = place('Lima', 'America/Lima');
const names = (settings) => settings.cities.map((c) => c.name);

test('a preference the page is given is checked as its field reads it; one not allowed gives the default', () => {
  const { cities: _, ...defaults } = parseSettings({});
  const base = { ...defaults, theme: 'dark', sort: 'name', showMap: false };
  const cases = [
    // [change, what it gives]
    [{ theme: 'light' }, { theme: 'light' }],
    [{ theme: 'neon' }, { theme: 'system' }],
    [{ sort: 'offset', view: 'compact' }, { sort: 'offset', view: 'compact' }],
    [{ sort: 'random', view: 'grid' }, { sort: 'manual', view: 'cards' }],
    [{ timeFormat: '12h' }, { timeFormat: '12h' }],
    [{ timeFormat: '13h' }, { timeFormat: defaults.timeFormat }],
    [{ showMap: true, showSeconds: true }, { showMap: true, showSeconds: true }],
    [{ showMap: 'yes', showSeconds: 1 }, { showMap: true, showSeconds: false }],
    [{ meetingMinutes: 90 }, { meetingMinutes: 90 }],
    [{ meetingMinutes: 50 }, { meetingMinutes: 60 }],
    [{ home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' } }, { home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' } }],
    [{ home: { name: 'Olympus', timeZone: 'Mars/Tharsis' } }, { home: null }],
    [{ homeWork: { start: 480, end: 960 } }, { homeWork: { start: 480, end: 960 } }],
    [{ homeWork: { start: 480, end: 960, days: 0b0011111 } }, { homeWork: { start: 480, end: 960, days: 0b0011111 } }],
    [{ homeWork: { start: 600, end: 600 } }, { homeWork: DEFAULT_WORK }],
    [{ homeWork: { start: 1440, end: 60 } }, { homeWork: DEFAULT_WORK }],
    [{ homeWork: '09:00-17:00' }, { homeWork: DEFAULT_WORK }],
  ];
  for (const [change, expected] of cases) {
    const got = preferencesWith(base, change);
    assert.deepEqual(got, { ...base, ...expected }, JSON.stringify(change));
    assert.ok(Object.isFrozen(got));
  }
  assert.equal('cities' in preferencesWith(base, { cities: [], colour: 'red' }), false, 'a key that is no field is left out');
  assert.equal('colour' in preferencesWith(base, { colour: 'red' }), false);
});

test('a late reading takes the user\'s changes since the start on top', () => {
  const read = parseSettings({ cities: [{ name: 'Berlin', timeZone: 'Europe/Berlin' }], theme: 'light', sort: 'name' });
  const shown = { ...parseSettings({}), cities: [makeCity(LIMA)] };
  const cases = [
    // [label, the user's latest settings, the cities merged, theme, sort, dropped]
    ['nothing changed: the file as read', { ...shown }, ['Berlin'], 'light', 'name', 0],
    ['a theme picked meanwhile wins; the sort left alone is the file\'s', { ...shown, theme: 'dark' }, ['Berlin'], 'dark', 'name', 0],
    ['a city added joins those read', { ...shown, cities: [...shown.cities, makeCity(TOKYO)] }, ['Berlin', 'Tokyo'], 'light', 'name', 0],
    ['a city shown at the start and read is listed once', { ...shown, cities: [...shown.cities, makeCity(BERLIN)] }, ['Berlin'], 'light', 'name', 0],
  ];
  for (const [label, held, cities, theme, sort, dropped] of cases) {
    const merged = withHeldChanges(read, shown, held);
    assert.deepEqual([names(merged.settings), merged.settings.theme, merged.settings.sort, merged.dropped.length], [cities, theme, sort, dropped], label);
  }
  // A file without cities yet takes the user's list whole.
  const none = withHeldChanges(parseSettings({}), shown, { ...shown, cities: [makeCity(TOKYO)] });
  assert.deepEqual(names(none.settings), ['Tokyo']);
});

test('cities added meanwhile join a full list only as far as it has room', () => {
  const many = Array.from({ length: MAX_CITIES - 1 }, (_, i) => ({ name: `City ${i}`, timeZone: 'Europe/Berlin' }));
  const read = parseSettings({ cities: many });
  const shown = { ...parseSettings({}), cities: [] };
  const held = { ...shown, cities: [makeCity(TOKYO), makeCity(LIMA)] };
  const { settings, dropped } = withHeldChanges(read, shown, held);
  assert.equal(settings.cities.length, MAX_CITIES);
  assert.equal(settings.cities.at(-1).name, 'Tokyo');
  assert.deepEqual(dropped.map((c) => c.name), ['Lima']);
  assert.match(lateLoadText({ held: true, dropped: dropped.length }).text, new RegExp(`one city you added did not fit within ${MAX_CITIES}`));
});

test('after a first start, its default cities are not taken for the user\'s own', () => {
  // The first start drew the zone by name; the city list, loaded since, refined it to the city.
  const zone = 'Europe/Berlin';
  const shown = { ...parseSettings({}), cities: firstRunCities(zone, null, NOW) };
  const own = { ...BERLIN, country: 'Germany', countryCode: 'DE' };
  const refined = [makeCity(own), ...shown.cities.slice(1)];
  const held = { ...shown, cities: [...refined, makeCity(LIMA)] };
  const read = parseSettings({ cities: [{ name: 'Tokyo', timeZone: 'Asia/Tokyo' }] });
  const { settings, dropped } = lateSettings({ read, shown, held, systemZone: zone, own, now: NOW });
  assert.deepEqual(names(settings), ['Tokyo', 'Lima']);
  assert.deepEqual(dropped, []);
  // Taken as shown only in the form first drawn, the refined city would count as added.
  assert.deepEqual(names(withHeldChanges(read, shown, held).settings), ['Tokyo', 'Berlin', 'Lima']);
});

test('what the user is told of a settings file, and of one read late', () => {
  const notices = [
    // [reading, settings notice, unusable notice]
    [{ state: 'read', unusable: 0 }, '', ''],
    [{ state: 'empty', unusable: 0 }, '', ''],
    [{ state: 'unreadable', unusable: 0 }, /could not be read.*settings\.broken-/, ''],
    [{ state: 'failed', unusable: 0, loading: true }, /keeps trying.*nothing is saved/, ''],
    [{ state: 'read', unusable: 1 }, '', /^One city in your settings file could not be shown; it is kept/],
    [{ state: 'read', unusable: 3 }, '', /^3 cities in your settings file could not be shown; they are kept/],
  ];
  const matches = (got, want) => (typeof want === 'string' ? got === want : want.test(got));
  for (const [reading, settings, unusable] of notices) {
    const got = settingsNotices(reading);
    assert.ok(matches(got.settings, settings) && matches(got.unusable, unusable), `${JSON.stringify(reading)}: ${JSON.stringify(got)}`);
  }
  assert.deepEqual(lateLoadText({ held: false, dropped: 0 }), { text: 'Your settings have been loaded.', error: false });
  assert.deepEqual(lateLoadText({ held: true, dropped: 0 }), { text: 'Your settings have been loaded, with your changes on top.', error: false });
  assert.equal(lateLoadText({ held: true, dropped: 2 }).error, true);
});
