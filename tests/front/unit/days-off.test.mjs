// Days off: the work days of a city and their stored form, the holiday
// tables and what a wall clock makes of them, and the one test of whether a
// city is at work, which the planner's cells and best hours share.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { DEFAULT_WORK, cityFromStored, cityToStored, withWork, workFromStored, workToStored } from '../../../web/js/model/city.js';
import { HolidayLoader } from '../../../web/js/platform/holiday-loader.js';
import { countriesOf, holidayAt, holidayOn, holidayTable, holidayText } from '../../../web/js/time/holidays.js';
import { atWork, dayHours, rowCells } from '../../../web/js/model/ribbon.js';
import { parseSettings } from '../../../web/js/model/settings-document.js';
import { PageStore } from '../../../web/js/model/store.js';
import {
  countryWorkDays, daySet, daysFromStored, daysText, daysToStored, weekendDays, workDaysOf,
} from '../../../web/js/time/workdays.js';

const t = (iso) => Date.parse(iso);
const MON_FRI = daySet([1, 2, 3, 4, 5]);
const SUN_THU = daySet([0, 1, 2, 3, 4]);

test('work days: the country\'s by default, the city\'s own when set', () => {
  const cases = [
    // [country, the city's own set, the days worked, as read]
    ['DE', undefined, MON_FRI, 'Mon–Fri'],
    ['SA', undefined, SUN_THU, 'Sun–Thu'],
    ['IR', undefined, daySet([0, 1, 2, 3, 4, 6]), 'Sat–Thu'],
    ['DE', daySet([0, 1]), daySet([0, 1]), 'Sun, Mon'],
    ['', undefined, MON_FRI, 'Mon–Fri'],
    ['DE', daySet([1, 2, 3, 4]), daySet([1, 2, 3, 4]), 'Mon–Thu'],
    ['DE', daySet([1, 3, 5]), daySet([1, 3, 5]), 'Mon, Wed, Fri'],
    ['SA', daySet([0, 1, 2, 3, 4, 5, 6]), 0b1111111, 'every day'],
  ];
  for (const [country, days, worked, text] of cases) {
    const set = workDaysOf({ ...DEFAULT_WORK, days }, country);
    assert.equal(set, worked, `${country} ${days}`);
    assert.equal(daysText(set), text, `${country} ${days}`);
  }
  assert.equal(countryWorkDays('AF'), daySet([0, 1, 2, 3, 6]), 'Afghanistan rests on Thursday and Friday');
  assert.deepEqual(weekendDays('BN'), [0, 5]);
});

test('work days stored by name, Monday first; anything broken leaves the country\'s', () => {
  const cases = [
    [['mon', 'tue', 'wed', 'thu'], daySet([1, 2, 3, 4])],
    [['Sun', 'MON'], daySet([0, 1])],
    [['fri', 'fri'], daySet([5])],
    [[], undefined],
    [['mon', 'funday'], undefined],
    [['mon', 1], undefined],
    ['mon', undefined],
    [null, undefined],
  ];
  for (const [stored, set] of cases) assert.equal(daysFromStored(stored), set, JSON.stringify(stored));
  assert.deepEqual(daysToStored(daySet([0, 1, 6])), ['mon', 'sat', 'sun']);
});

test('working hours keep their days in settings.json; old files read as the country\'s days', () => {
  const cases = [
    // [stored, read]
    [{ start: '08:00', end: '16:00', days: ['mon', 'tue', 'wed', 'thu'] }, { start: 480, end: 960, days: daySet([1, 2, 3, 4]) }],
    [{ start: '08:00', end: '16:00' }, { start: 480, end: 960 }],
    [{ start: '08:00', end: '16:00', days: ['noday'] }, { start: 480, end: 960 }],
    // Hours a hand broke keep the default hours, and the days given.
    [{ start: 'early', days: ['sun', 'mon'] }, { ...DEFAULT_WORK, days: daySet([0, 1]) }],
  ];
  for (const [stored, work] of cases) assert.deepEqual(workFromStored(stored), work, JSON.stringify(stored));
  assert.equal(workToStored({ ...DEFAULT_WORK }), null, 'the default hours on the country\'s days are not written');
  assert.deepEqual(workToStored({ ...DEFAULT_WORK, days: daySet([1, 2, 3, 4]) }), { start: '09:00', end: '17:00', days: ['mon', 'tue', 'wed', 'thu'] });

  // A stored city keeps a newer version's keys, inside its working hours too, while they mean the same.
  const stored = { name: 'Berlin', timeZone: 'Europe/Berlin', countryCode: 'DE', work: { start: '08:00', end: '16:00', days: ['mon', 'tue'], shift: 'A' } };
  const city = cityFromStored(stored);
  assert.deepEqual(cityToStored(city), stored);
  const changed = withWork(city, { ...city.work, days: daySet([1, 2, 3]) });
  assert.deepEqual(cityToStored(changed).work, { start: '08:00', end: '16:00', days: ['mon', 'tue', 'wed'] });
  const back = withWork(city, { start: 480, end: 960 });
  assert.deepEqual(cityToStored(back).work, { start: '08:00', end: '16:00' }, 'the country\'s days again: none written');
});

const TABLE_DOC = {
  country: 'AT',
  years: [2020, 2050],
  names: ['Christmas Eve', 'Christmas Day', 'Staatsfeiertag'],
  days: [[20271224, 0, 840], [20271225, 1], [20270501, 2], [20270502, 9], ['x', 1], [20270503, 1, 2000]],
};

test('a holiday table from its file; a day\'s holiday, and the holiday a wall clock reads in', () => {
  const table = holidayTable(TABLE_DOC);
  assert.equal(table.days.size, 3, 'entries without a name, a day or a minute of the day are left out');
  const cases = [
    // [date and time, the day's holiday, the holiday in effect]
    [[2027, 12, 24, 9, 0], 'Christmas Eve', null],
    [[2027, 12, 24, 14, 0], 'Christmas Eve', 'Christmas Eve'],
    [[2027, 12, 25, 0, 0], 'Christmas Day', 'Christmas Day'],
    [[2027, 5, 1, 23, 59], 'Staatsfeiertag', 'Staatsfeiertag'],
    [[2027, 12, 26, 10, 0], null, null],
  ];
  for (const [[year, month, day, hour, minute], onDay, inEffect] of cases) {
    const wall = { year, month, day, hour, minute };
    assert.equal(holidayOn(table, wall)?.name ?? null, onDay, JSON.stringify(wall));
    assert.equal(holidayAt(table, wall)?.name ?? null, inEffect, JSON.stringify(wall));
  }
  for (const broken of [null, {}, { ...TABLE_DOC, country: 7 }, { ...TABLE_DOC, names: 'all' }, { ...TABLE_DOC, days: {} }]) assert.equal(holidayTable(broken), null);
  assert.equal(holidayOn(null, { year: 2027, month: 12, day: 25 }), null, 'no table, no holiday');
  assert.deepEqual(countriesOf([{ countryCode: 'DE' }, { countryCode: '' }, { countryCode: 'US' }, { countryCode: 'DE' }, {}, { countryCode: 'de' }]), ['DE', 'US']);
});

test('at work: hours, work days and holidays, at an instant or through a span', () => {
  const holidays = {
    US: holidayTable({ country: 'US', years: [2027, 2027], names: ['Independence Day (substitute day)'], days: [[20270705, 0]] }),
    AT: holidayTable(TABLE_DOC),
  };
  const NY = { timeZone: 'America/New_York', countryCode: 'US' };
  const VIENNA = { timeZone: 'Europe/Vienna', countryCode: 'AT' };
  const RIYADH = { timeZone: 'Asia/Riyadh', countryCode: 'SA' };
  const cases = [
    // [label, city, instant, options, at work]
    ['a Tuesday at 10:00 in New York', NY, '2027-07-06T14:00:00Z', {}, true],
    ['17:00 ends the day', NY, '2027-07-06T21:00:00Z', {}, false],
    ['16:59', NY, '2027-07-06T20:59:00Z', {}, true],
    ['16:30 for an hour runs past the day', NY, '2027-07-06T20:30:00Z', { minutes: 60 }, false],
    ['the substitute holiday, with the table', NY, '2027-07-05T14:00:00Z', { holidays }, false],
    ['the same Monday without it', NY, '2027-07-05T14:00:00Z', {}, true],
    ['Christmas Eve morning in Vienna', VIENNA, '2027-12-24T09:00:00Z', { holidays }, true],
    ['Christmas Eve from 14:00', VIENNA, '2027-12-24T13:30:00Z', { holidays }, false],
    ['Sunday in Riyadh works', RIYADH, '2027-07-11T08:00:00Z', {}, true],
    ['Friday in Riyadh does not', RIYADH, '2027-07-16T08:00:00Z', {}, false],
    ['Friday, for a Riyadh office that works it', { ...RIYADH, work: { ...DEFAULT_WORK, days: daySet([0, 1, 2, 3, 4, 5]) } }, '2027-07-16T08:00:00Z', {}, true],
    ['Wednesday, for a four-day week', { ...NY, work: { ...DEFAULT_WORK, days: daySet([1, 2, 3, 4]) } }, '2027-07-09T14:00:00Z', {}, false],
  ];
  for (const [label, city, at, options, expected] of cases) assert.equal(atWork(city, t(at), options), expected, label);

  // The cells agree: Christmas Eve in Vienna is worked until 14:00, and named from then on.
  const day = dayHours('Europe/Vienna', t('2027-12-24T10:00:00Z'));
  const cells = rowCells({ ...VIENNA, work: { start: 480, end: 1020 } }, day.hours, { end: day.end, holidays });
  assert.equal(cells.map((c) => (c.work ? 'W' : c.holiday ? 'h' : '.')).join(''), '........WWWWWWhhhhhhhhhh');
  assert.equal(cells[14].holiday.name, 'Christmas Eve');
});

test('the loader asks for nothing before it starts, then for each country with a table once', async () => {
  const asked = [];
  const loaded = [];
  const files = { 'countries.json': ['DE', 'US'], 'DE.json': { ...TABLE_DOC, country: 'DE' }, 'US.json': { ...TABLE_DOC, country: 'US' } };
  const busy = [];
  const loader = new HolidayLoader((tables) => loaded.push(tables.map((t) => t.country)), (b) => busy.push(b), async (url) => {
    asked.push(url.split('/').pop());
    return files[url.split('/').pop()];
  });
  loader.want(['DE', 'XX']);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(asked, [], 'nothing before the first clocks');
  loader.start();
  loader.want(['DE', 'US']);
  await new Promise((r) => setTimeout(r, 0));
  loader.want(['US', 'DE', 'XX']);
  await new Promise((r) => setTimeout(r, 0));
  assert.deepEqual(asked.sort(), ['DE.json', 'US.json', 'countries.json'], 'no file for a country without a table, none twice');
  assert.deepEqual(loaded, [['DE'], ['US']]);
  assert.equal(busy.at(-1), false, 'busy until the last table is in');
  assert.equal(busy[0], true, 'busy from the first country asked for, before the start');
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

test('a note is no day off, a weekend day made a working day is worked, and each says what it is', () => {
  const CN = holidayTable({
    country: 'CN', years: [2026, 2026],
    names: ['Youth Day: afternoon off for ages 14–28', 'Working day, made up for Spring Festival', 'Spring Festival', 'Christmas Eve'],
    days: [[20260504, 0, 0, 1], [20260214, 1, 0, 2], [20260216, 2], [20261224, 3, 840], [20260301, 2, 0, 7]],
  });
  assert.equal(CN.days.size, 4, 'a kind the file does not know is left out');
  const holidays = { CN };
  const SHANGHAI = { timeZone: 'Asia/Shanghai', countryCode: 'CN' };
  const cases = [
    // [label, instant, at work]
    ['Youth Day, a Monday: worked', '2026-05-04T02:00:00Z', true],
    ['the make-up Saturday: worked', '2026-02-14T02:00:00Z', true],
    ['the Saturday after it: not', '2026-02-21T02:00:00Z', false],
    ['a Monday of Spring Festival: off', '2026-02-16T02:00:00Z', false],
  ];
  for (const [label, at, expected] of cases) assert.equal(atWork(SHANGHAI, t(at), { holidays }), expected, label);
  const day = dayHours('Asia/Shanghai', t('2026-02-14T04:00:00Z'));
  const cells = rowCells(SHANGHAI, day.hours, { end: day.end, holidays });
  assert.equal(cells.map((c) => (c.work ? 'W' : '.')).join(''), '.........WWWWWWWW.......');
  assert.deepEqual([cells[10].weekend, cells[10].holiday, cells[10].note?.name], [false, null, 'Working day, made up for Spring Festival']);
  const time = (m) => `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
  const texts = [
    [20260504, 'Youth Day: afternoon off for ages 14–28'],
    [20260214, 'Working day, made up for Spring Festival'],
    [20260216, 'Holiday: Spring Festival'],
    [20261224, 'Holiday from 14:00: Christmas Eve'],
  ];
  for (const [key, text] of texts) assert.equal(holidayText(CN.days.get(key), time), text, String(key));
  assert.equal(holidayAt(CN, { year: 2026, month: 5, day: 4, hour: 15, minute: 0 }), null, 'a note is never in effect as a day off');
});

test('a city\'s region: its table where the build wrote one, else its country\'s', () => {
  const GB = holidayTable({ country: 'GB', years: [2027, 2027], names: ['Easter Monday'], days: [[20270329, 0]] });
  const SCT = holidayTable({ country: 'GB-SCT', years: [2027, 2027], names: ["St Andrew's Day"], days: [[20271130, 0]] });
  const book = { GB, 'GB-SCT': SCT };
  const EDINBURGH = { timeZone: 'Europe/London', countryCode: 'GB', region: 'SCT' };
  const LONDON = { timeZone: 'Europe/London', countryCode: 'GB' };
  const cases = [
    // [label, city, instant, at work]
    ['Easter Monday in Edinburgh: worked', EDINBURGH, '2027-03-29T10:00:00Z', true],
    ['Easter Monday in London: off', LONDON, '2027-03-29T10:00:00Z', false],
    ['St Andrew\'s Day in Edinburgh: off', EDINBURGH, '2027-11-30T10:00:00Z', false],
    ['a region without a table: its country\'s', { ...LONDON, region: 'ENG' }, '2027-03-29T10:00:00Z', false],
  ];
  for (const [label, city, at, expected] of cases) assert.equal(atWork(city, t(at), { holidays: book }), expected, label);
  assert.deepEqual(countriesOf([EDINBURGH, LONDON, { countryCode: 'US', region: 'NY' }, { countryCode: 'DE', region: 'not a code' }]), ['GB-SCT', 'GB', 'US-NY', 'US', 'DE']);
});
