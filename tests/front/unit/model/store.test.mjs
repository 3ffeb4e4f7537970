// The page's store: every action on its own, what it saves, and one render
// pass however many actions run in a task.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_WORK, cityFromStored, cityToStored } from '../../../../web/js/model/city.js';
import { MAX_CITIES, parseSettings } from '../../../../web/js/model/settings-document.js';
import { PageStore, addedText } from '../../../../web/js/model/store.js';
import { holidayTable } from '../../../../web/js/time/holidays.js';
import { daySet } from '../../../../web/js/time/workdays.js';
import { TABLE_DOC } from '../support/holiday-tables.mjs';

const BERLIN = { name: 'Berlin', timeZone: 'Europe/Berlin', country: 'Germany', countryCode: 'DE', lat: 52.52, lng: 13.4 };
const TOKYO = { name: 'Tokyo', timeZone: 'Asia/Tokyo', country: 'Japan', countryCode: 'JP', lat: 35.69, lng: 139.75 };
const LIMA = { name: 'Lima', timeZone: 'America/Lima', country: 'Peru', countryCode: 'PE', lat: -12.05, lng: -77.05 };
const NOW = Date.parse('2027-07-15T13:07:00Z');

/** A started store over the document, with what it saved and rendered. */
function storeOf(doc, systemZone = 'Europe/Berlin') {
  const saved = [];
  const rendered = [];
  const queue = [];
  const store = new PageStore({
    save: (settings) => saved.push(settings),
    render: (state) => rendered.push(state),
    now: () => NOW,
    defer: (run) => queue.push(run),
  });
  store.start(parseSettings(doc), systemZone);
  const settle = () => {
    while (queue.length) queue.shift()();
  };
  settle();
  rendered.length = 0;
  return { store, saved, rendered, settle, names: () => store.state.cities.map((c) => c.label || c.name) };
}

test('a first start shows no city that reads the same time as another for a season', () => {
  const cases = [
    ['UTC', ['UTC', 'New York', 'Tokyo', 'Sydney']], // London reads UTC all winter
    ['Europe/Lisbon', ['Lisbon', 'New York', 'Tokyo', 'Sydney']],
    ['Australia/Brisbane', ['Brisbane', 'London', 'New York', 'Tokyo']], // Sydney reads Brisbane's time all winter
    ['Australia/Perth', ['Perth', 'London', 'New York', 'Tokyo']], // and Singapore all year
    ['Europe/Berlin', ['Berlin', 'London', 'New York', 'Tokyo']],
  ];
  for (const [zone, expected] of cases) assert.deepEqual(storeOf({}, zone).names(), expected, zone);
});

test('a first start shows the user\'s zone and majors elsewhere, and saves nothing until a change', () => {
  const { store, saved, names, settle } = storeOf({}, 'Asia/Tokyo');
  assert.deepEqual(names(), ['Tokyo', 'London', 'New York', 'Sydney']);
  assert.equal(store.state.firstRun, true);
  assert.equal(saved.length, 0);
  store.addCity(LIMA);
  assert.equal(store.state.firstRun, false);
  assert.equal(saved.length, 0, 'saved after the render pass');
  settle();
  assert.deepEqual(saved.at(-1).cities.map((c) => c.name), ['Tokyo', 'London', 'New York', 'Sydney', 'Lima']);
});

test('many actions in a task, one render pass after it, with the last state, then one save', () => {
  const { store, rendered, saved, settle } = storeOf({ cities: [BERLIN] });
  store.addCity(TOKYO);
  store.travelTo(NOW + 3_600_000);
  store.setPreferences({ theme: 'dark' });
  assert.equal(rendered.length, 0, 'nothing is drawn while the task runs');
  settle();
  assert.equal(rendered.length, 1);
  assert.equal(rendered[0], store.state);
  assert.equal(rendered[0].settings.theme, 'dark');
  assert.equal(saved.length, 1);
  assert.deepEqual([saved[0].theme, saved[0].cities.map((c) => c.name)], ['dark', ['Berlin', 'Tokyo']]);
  store.travelTo(NOW);
  settle();
  assert.equal(saved.length, 1, 'the moment shown is not a setting');
});

test('adding: a city listed already, or one too many, is not added', () => {
  const full = Array.from({ length: MAX_CITIES }, (_, i) => ({ name: `City ${i}`, timeZone: 'UTC' }));
  const cases = [
    [{ cities: [BERLIN] }, TOKYO, 'added', ['Berlin', 'Tokyo']],
    [{ cities: [BERLIN] }, { ...BERLIN, lat: 1 }, 'listed', ['Berlin']],
    [{ cities: full }, TOKYO, 'full', full.map((c) => c.name)],
  ];
  for (const [doc, place, status, after] of cases) {
    const { store, saved, names, settle } = storeOf(doc);
    assert.equal(store.addCity(place).status, status);
    settle();
    assert.deepEqual(names(), after);
    assert.equal(saved.length, status === 'added' ? 1 : 0, status);
  }
});

test('removing and putting back, each where it was; a city added again is not put back twice', () => {
  const { store, names } = storeOf({ cities: [BERLIN, TOKYO, LIMA] });
  const [berlin, tokyo, lima] = store.state.cities;
  store.removeCities([tokyo.id]);
  store.removeCities([berlin.id]);
  assert.deepEqual(names(), ['Lima']);
  store.addCity(TOKYO);
  const restored = store.restoreCities([{ city: tokyo, index: 1 }, { city: berlin, index: 0 }]);
  assert.deepEqual(restored.map((c) => c.name), ['Berlin']);
  assert.deepEqual(names(), ['Berlin', 'Lima', 'Tokyo']);
  assert.deepEqual(store.restoreCities([{ city: lima, index: 0 }]), []);
});

test('moving, ordering and renaming, with what is refused', () => {
  const { store, saved, names, settle } = storeOf({ cities: [BERLIN, TOKYO, LIMA] });
  const [berlin, tokyo, lima] = store.state.cities;
  store.moveCity(lima.id, 0);
  assert.deepEqual(names(), ['Lima', 'Berlin', 'Tokyo']);
  settle();
  store.moveCity(lima.id, -5);
  store.moveCity(12345, 1);
  settle();
  assert.equal(saved.length, 1, 'a move to where it is, or of no city, saves nothing');
  const orders = [[[tokyo.id, berlin.id], false], [[tokyo.id, tokyo.id, berlin.id], false], [[tokyo.id, berlin.id, 999], false], [[tokyo.id, berlin.id, lima.id], true]];
  for (const [ids, taken] of orders) {
    const before = store.state.cities;
    store.setOrder(ids);
    assert.equal(store.state.cities !== before, taken, ids.join());
  }
  assert.deepEqual(names(), ['Tokyo', 'Berlin', 'Lima']);
  const renames = [['  Office  ', 'Office'], ['Office', null], ['Berlin', ''], ['', null], ['L'.repeat(80), 'L'.repeat(60)]];
  for (const [name, label] of renames) {
    const renamed = store.renameCity(berlin.id, name);
    assert.equal(renamed ? renamed.label : null, label, name);
  }
  assert.equal(store.state.cities[1].id, berlin.id, 'a renamed city is the same city');
});

test('working hours, of a city or of the system\'s zone; broken ones are refused', () => {
  const { store, saved, settle } = storeOf({ cities: [BERLIN] });
  const [berlin] = store.state.cities;
  const cases = [[{ start: 480, end: 960 }, true], [{ start: 1320, end: 360 }, true], [{ start: 540, end: 540 }, false], [{ start: 1440, end: 60 }, false], [{ start: -1, end: 60 }, false], [{ start: 1.5, end: 60 }, false]];
  for (const [work, taken] of cases) {
    const count = saved.length;
    store.setWork(berlin.id, work);
    settle();
    assert.equal(saved.length - count, taken ? 1 : 0, JSON.stringify(work));
  }
  assert.deepEqual(store.state.cities[0].work, { start: 1320, end: 360 });
  store.setWork(null, { start: 420, end: 900 });
  settle();
  assert.deepEqual(store.state.settings.homeWork, { start: 420, end: 900 });
  assert.deepEqual(saved.at(-1).homeWork, { start: 420, end: 900 });
});

test('preferences: values not allowed take their defaults; a home must be listed', () => {
  const { store } = storeOf({ cities: [BERLIN, TOKYO] });
  store.setPreferences({ theme: 'neon', sort: 'offset', view: 'grid', timeFormat: '12h', home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' } });
  const s = store.state.settings;
  assert.deepEqual([s.theme, s.sort, s.view, s.timeFormat], ['system', 'offset', 'cards', '12h']);
  assert.deepEqual(s.home, { name: 'Tokyo', timeZone: 'Asia/Tokyo' });
  assert.equal(store.zone(), 'Asia/Tokyo');
  store.setPreferences({ home: { name: 'Lima', timeZone: 'America/Lima' } });
  assert.equal(store.state.settings.home, null);
  assert.equal(store.zone(), 'Europe/Berlin');
});

test('the moment shown: slider, picked times and days, and back to now', () => {
  const { store } = storeOf({ cities: [BERLIN] });
  const iso = () => (store.state.travel ? new Date(store.state.travel.at).toISOString() : 'now');
  const steps = [
    [() => store.slideTo(180), '2027-07-15T16:00:00.000Z'], // from the quarter hour now began in: 13:00
    [() => store.showTime({ hour: 9, minute: 30 }), '2027-07-15T07:30:00.000Z'],
    [() => store.shiftDay(1), '2027-07-16T07:30:00.000Z'],
    [() => store.showDay({ year: 2027, month: 12, day: 24 }), '2027-12-24T08:30:00.000Z'], // winter time
    [() => store.slideTo(0), '2027-12-24T08:30:00.000Z'], // anchored on that day: 0 is not now
    [() => store.backToNow(), 'now'],
    [() => store.slideTo(0), 'now'],
  ];
  for (const [act, expected] of steps) {
    act();
    assert.equal(iso(), expected);
  }
  assert.equal(store.backToNow(), false, 'already at now');
});

test('the state cannot be changed from outside the store', () => {
  const { store } = storeOf({ cities: [BERLIN] });
  const { state } = store;
  assert.throws(() => { state.cities.push(cityFromStored(TOKYO)); }, TypeError);
  assert.throws(() => { state.settings.theme = 'dark'; }, TypeError);
  assert.throws(() => { state.cities[0].label = 'Office'; }, TypeError);
  assert.throws(() => { state.cities[0].work.start = 0; }, TypeError);
  assert.equal(DEFAULT_WORK.start, 540);
});

test('notices: said once, changed, withdrawn; saying the same again draws nothing', () => {
  const { store, rendered, settle } = storeOf({ cities: [BERLIN] });
  const steps = [
    [() => store.notice('settings', 'Could not be read'), { settings: 'Could not be read' }, 1],
    [() => store.notice('settings', 'Could not be read'), { settings: 'Could not be read' }, 0],
    [() => store.notice('too-large', 'Too large'), { settings: 'Could not be read', 'too-large': 'Too large' }, 1],
    [() => store.notice('settings', ''), { 'too-large': 'Too large' }, 1],
    [() => store.notice('unknown', ''), { 'too-large': 'Too large' }, 0],
  ];
  for (const [act, notices, passes] of steps) {
    rendered.length = 0;
    act();
    settle();
    assert.deepEqual(store.state.notices, notices);
    assert.equal(rendered.length, passes);
  }
});

test('settings read after the start take the place of those shown, saved only when asked', () => {
  const { store, saved, names, settle } = storeOf({}, 'Asia/Tokyo');
  store.travelTo(NOW + 3_600_000);
  store.loadSettings(parseSettings({ cities: [BERLIN, LIMA], theme: 'dark' }));
  settle();
  assert.deepEqual(names(), ['Berlin', 'Lima']);
  assert.deepEqual([store.state.firstRun, store.state.settings.theme, saved.length], [false, 'dark', 0]);
  assert.notEqual(store.state.travel, null, 'the moment shown stays');
  store.loadSettings(parseSettings({}), { save: true });
  settle();
  assert.equal(names()[0], 'Tokyo');
  assert.deepEqual(saved.at(-1).cities.map((c) => c.name), ['Tokyo', 'London', 'New York', 'Sydney']);
});

test('the meeting: its length kept in the settings, a span planned, made longer and shorter within its bounds', () => {
  const { store, saved, settle } = storeOf({ cities: [BERLIN] });
  assert.deepEqual(store.meeting(), { start: Date.parse('2027-07-15T13:00:00Z'), minutes: 60 }, 'the present\'s quarter hour, an hour long');
  const start = Date.parse('2027-07-16T13:00:00Z');
  store.planMeeting(start, 90);
  settle();
  assert.deepEqual(store.meeting(), { start, minutes: 90 });
  assert.equal(saved.at(-1).meetingMinutes, 90);
  const steps = [
    // [step, length after it]
    [15, 105], [-15, 90], [-60, 30], [-15, 15], [-15, 15],
  ];
  for (const [step, minutes] of steps) {
    store.stretchMeeting(step);
    assert.equal(store.meeting().minutes, minutes, `${step}`);
  }
  store.planMeeting(start, 600);
  assert.equal(store.meeting().minutes, 480, 'no longer than 8 hours');
  store.stretchMeeting(15);
  assert.equal(store.meeting().minutes, 480);
  for (const bad of [0, 20, 495, NaN]) {
    store.setMeetingLength(bad);
    assert.equal(store.meeting().minutes, 480, `${bad} refused`);
  }
  store.setMeetingLength(30);
  settle();
  assert.equal(saved.at(-1).meetingMinutes, 30);
  // Stretched from the present, the meeting starts at the present's quarter hour, now planned.
  store.backToNow();
  store.stretchMeeting(15);
  assert.deepEqual([store.state.travel?.at, store.meeting().minutes], [Date.parse('2027-07-15T13:00:00Z'), 45]);
  assert.equal(parseSettings({ meetingMinutes: 50 }).meetingMinutes, 60, 'a stored length not allowed reads as the default');
  assert.equal(parseSettings({ meetingMinutes: 120 }).meetingMinutes, 120);
});

test('what the host keeps: changed piece by piece, never saved, and drawn only when it changes', () => {
  const { store, rendered, saved, settle } = storeOf({ cities: [BERLIN] });
  assert.deepEqual(store.state.host, { bridge: false, mini: false, startAtSignIn: null });
  const steps = [
    [{ bridge: true }, { bridge: true, mini: false, startAtSignIn: null }, 1],
    [{ mini: true, startAtSignIn: false }, { bridge: true, mini: true, startAtSignIn: false }, 1],
    [{ mini: true }, { bridge: true, mini: true, startAtSignIn: false }, 0],
    [{ mini: 'yes', startAtSignIn: null }, { bridge: true, mini: true, startAtSignIn: false }, 0],
    [{ startAtSignIn: true }, { bridge: true, mini: true, startAtSignIn: true }, 1],
  ];
  for (const [change, host, passes] of steps) {
    rendered.length = 0;
    store.setHost(change);
    settle();
    assert.deepEqual(store.state.host, host, JSON.stringify(change));
    assert.equal(rendered.length, passes, JSON.stringify(change));
  }
  assert.equal(saved.length, 0);
  assert.throws(() => { store.state.host.mini = false; });
});

test('what the host says before the page starts is what it starts with', () => {
  const store = new PageStore({ save: () => {}, render: () => {}, now: () => NOW, defer: () => {} });
  assert.equal(store.hour12(), false, 'no clock reads 12-hour before the settings are in');
  store.setHost({ mini: true });
  store.setHost({ bridge: true, startAtSignIn: false });
  store.start(parseSettings({ cities: [BERLIN], timeFormat: '12h' }), 'Europe/Berlin');
  assert.deepEqual(store.state.host, { bridge: true, mini: true, startAtSignIn: false });
  assert.equal(store.hour12(), true);
});

test('what the user is told of a city added', () => {
  const { store } = storeOf({ cities: [BERLIN] });
  const cases = [
    [TOKYO, { text: 'Added Tokyo', error: false }],
    [TOKYO, { text: 'Tokyo is already in your list', error: false }],
  ];
  for (const [place, told] of cases) assert.deepEqual(addedText(store.addCity(place)), told, place.name);
  const full = storeOf({ cities: Array.from({ length: MAX_CITIES }, (_, i) => ({ ...LIMA, name: `Lima ${i}` })) }).store;
  assert.deepEqual(addedText(full.addCity(TOKYO)), { text: `Zentavo shows up to ${MAX_CITIES} cities. Remove one to add another.`, error: true });
});

test('the store keeps the tables by country, and working hours with their days', () => {
  const rendered = [];
  const saved = [];
  const store = new PageStore({ save: (s) => saved.push(s), render: (s) => rendered.push(s), now: () => 0, defer: (run) => run() });
  store.start(parseSettings({ cities: [{ name: 'Berlin', timeZone: 'Europe/Berlin', countryCode: 'DE' }] }), 'Europe/Berlin');
  const de = holidayTable({ ...TABLE_DOC, country: 'DE' });
  store.holidaysLoaded([de]);
  const before = store.state;
  store.holidaysLoaded([de]);
  assert.equal(store.state, before, 'the same table again changes nothing');
  assert.equal(store.state.holidays.DE, de);
  assert.equal(saved.length, 0, 'holidays are not settings');
  const [berlin] = store.state.cities;
  const cases = [[{ start: 480, end: 960, days: daySet([1, 2, 3, 4]) }, true], [{ start: 480, end: 960, days: 0 }, false], [{ start: 480, end: 960, days: 200 }, false]];
  for (const [work, taken] of cases) {
    const count = saved.length;
    store.setWork(berlin.id, work);
    assert.equal(saved.length - count, taken ? 1 : 0, JSON.stringify(work));
  }
  assert.deepEqual(store.state.cities[0].work, { start: 480, end: 960, days: daySet([1, 2, 3, 4]) });
  assert.deepEqual(cityToStored(saved.at(-1).cities[0]).work, { start: '08:00', end: '16:00', days: ['mon', 'tue', 'wed', 'thu'] });
});
