// The planner's day: its hours, each city's cells, the one test of whether
// a city is at work, and the best hours.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { intlColumns, intlDay, intlTime } from '../../intl-reference.mjs';
import { TABLE_DOC } from '../support/holiday-tables.mjs';

// Dates as en-GB writes them, whatever the machine's locale: the formats
// locale is handed over as the host hands it, before the modules load.
globalThis.zentavoFormats = 'en-GB';
const { DEFAULT_WORK } = await import('../../../../web/js/model/city.js');
const { atWork, bestHours, dayHours, plainDate, rowCells, spans, workText } = await import('../../../../web/js/model/ribbon.js');
const { countriesOf, holidayAt, holidayTable, holidayText } = await import('../../../../web/js/time/holidays.js');
const { daySet } = await import('../../../../web/js/time/workdays.js');

const t = (iso) => Date.parse(iso);

test('a day has 23, 24 or 25 hours, from its first instant', () => {
  const cases = [
    ['Europe/Berlin', '2027-07-15T12:00:00Z', 24, '2027-07-14T22:00:00.000Z'],
    ['Europe/Berlin', '2027-03-28T12:00:00Z', 23, '2027-03-27T23:00:00.000Z'],
    ['Europe/Berlin', '2027-10-31T12:00:00Z', 25, '2027-10-30T22:00:00.000Z'],
    // Chile skips midnight: the day starts at 01:00.
    ['America/Santiago', '2027-09-05T12:00:00Z', 23, '2027-09-05T04:00:00.000Z'],
    ['Asia/Kathmandu', '2027-07-15T12:00:00Z', 24, '2027-07-14T18:15:00.000Z'],
  ];
  for (const [zone, at, length, start] of cases) {
    const day = dayHours(zone, t(at));
    assert.equal(day.hours.length, length, `${zone} ${at}`);
    assert.equal(new Date(day.start).toISOString(), start, `${zone} ${at}`);
    assert.equal(day.end - day.start, length * 3_600_000);
  }
});

test('working hours as text', () => {
  const cases = [
    [{ start: 540, end: 1020 }, true, '9:00 AM–5:00 PM'],
    [{ start: 540, end: 1020 }, false, '09:00–17:00'],
    [{ start: 1320, end: 360 }, false, '22:00–06:00'],
    [{ start: 480, end: 1440 }, false, '08:00–24:00'],
    [{ start: 480, end: 1440 }, true, '8:00 AM–12:00 AM'],
  ];
  for (const [work, hour12, text] of cases) assert.equal(workText(work, hour12), text);
});

test('a city\'s cells: working hours, night shifts, weekends, nights and new days', () => {
  const day = dayHours('Europe/Berlin', t('2027-07-15T12:00:00Z')); // a Thursday
  const kinds = (city) => rowCells(city, day.hours).map((c) => (c.work ? 'W' : c.night ? 'n' : c.weekend ? 'e' : '.')).join('');
  assert.equal(kinds({ timeZone: 'Europe/Berlin', countryCode: 'DE' }), 'nnnnnn...WWWWWWWW.....nn');
  assert.equal(kinds({ timeZone: 'Europe/Berlin', countryCode: 'DE', work: { start: 510, end: 960 } }), 'nnnnnn...WWWWWWW......nn', 'the hour the day starts in the middle of is not worked whole');
  assert.equal(kinds({ timeZone: 'Europe/Berlin', countryCode: 'DE', work: { start: 1320, end: 360 } }), 'WWWWWW................WW');
  // Riyadh rests on Friday, which begins there at 23:00 Thursday in Berlin.
  const riyadh = rowCells({ timeZone: 'Asia/Riyadh', countryCode: 'SA' }, day.hours);
  assert.deepEqual(riyadh.flatMap((c, k) => (c.weekend ? [k] : [])), [23]);
  assert.equal(riyadh[23].work, false);
  // Tokyo's Friday starts at 17:00 in Berlin.
  const tokyo = rowCells({ timeZone: 'Asia/Tokyo', countryCode: 'JP' }, day.hours);
  assert.deepEqual(tokyo.flatMap((c, k) => (c.newDay ? [k] : [])), [0, 17]);
  assert.deepEqual([tokyo[0].wall.hour, tokyo[0].offset], [7, 540]);
});

test('the best hours: how many work in each column, and where the most do', () => {
  const row = (pattern) => [...pattern].map((c) => ({ work: c === 'W' }));
  const cases = [
    [['WW..', '.WW.'], { counts: [1, 2, 1, 0], max: 2, best: [1] }],
    [['W..W', 'W..W'], { counts: [2, 0, 0, 2], max: 2, best: [0, 3] }],
    [['....'], { counts: [0, 0, 0, 0], max: 0, best: [] }],
    [[], { counts: [0, 0, 0, 0], max: 0, best: [] }],
  ];
  for (const [rows, expected] of cases) assert.deepEqual(bestHours(rows.map(row), 4), expected, rows.join('|'));
  assert.deepEqual(spans([2, 3, 4, 7]), [[2, 4], [7, 7]]);
  assert.deepEqual(spans([]), []);
});

test('the planner\'s dates', () => {
  assert.equal(plainDate({ year: 2027, month: 7, day: 15 }), 'Thu, 15 Jul 2027', 'en-GB keeps its comma');
  assert.equal(plainDate({ year: 2027, month: 7, day: 15 }, false), 'Thu 15 Jul');
});

test('the user\'s own row reads whole hours, also on a day its clocks change by half an hour', () => {
  const hm = (zone, ms) => new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(ms);
  const cases = [
    // [zone, a moment of the day, what its columns begin at, how long each is in minutes where not 60]
    ['Australia/Lord_Howe', '2027-04-04T02:00:00Z', '00:00 01:00 01:30 02:00 03:00', { 2: 30 }],
    ['Australia/Lord_Howe', '2027-10-03T02:00:00Z', '00:00 01:00 02:30 03:00 04:00', { 2: 30 }],
    ['America/New_York', '2027-03-14T12:00:00Z', '00:00 01:00 03:00 04:00 05:00', {}],
    ['Australia/Sydney', '2027-04-04T02:00:00Z', '00:00 01:00 02:00 02:00 03:00', {}],
  ];
  for (const [zone, at, first, short] of cases) {
    const day = dayHours(zone, t(at));
    assert.equal(day.hours.slice(0, 5).map((h) => hm(zone, h)).join(' '), first, zone);
    assert.ok(day.hours.slice(5).every((h) => hm(zone, h).endsWith(':00')), `${zone}: whole hours to the end of the day`);
    const lengths = day.hours.map((h, k) => ((day.hours[k + 1] ?? day.end) - h) / 60_000);
    lengths.forEach((m, k) => assert.equal(m, short[k] ?? 60, `${zone} column ${k}`));
  }
});

test('where each row\'s clocks change, and by how much', () => {
  const cases = [
    // [the user's zone, the day, the row's zone, [column, change in minutes] for each change]
    ['America/New_York', '2027-03-14T12:00:00Z', 'America/New_York', [[2, 60]]],
    ['America/New_York', '2027-03-14T12:00:00Z', 'Europe/Berlin', []],
    ['Australia/Sydney', '2027-04-04T02:00:00Z', 'Australia/Sydney', [[3, -60]]],
    // Lord Howe goes back half an hour as Sydney's clocks read 02:00 the first time.
    ['Australia/Sydney', '2027-04-04T02:00:00Z', 'Australia/Lord_Howe', [[2, -30]]],
    ['Australia/Lord_Howe', '2027-04-04T02:00:00Z', 'Australia/Lord_Howe', [[2, -30]]],
    ['Europe/Berlin', '2027-03-28T12:00:00Z', 'Europe/London', [[2, 60]]],
  ];
  for (const [zone, at, rowZone, changes] of cases) {
    const day = dayHours(zone, t(at));
    const cells = rowCells({ timeZone: rowZone }, day.hours, { end: day.end });
    assert.deepEqual(cells.flatMap((c, k) => (c.change ? [[k, c.change]] : [])), changes, `${rowZone} for ${zone}`);
  }
  // Lord Howe for a Sydney user: half past from the change on, to the end of the day.
  const day = dayHours('Australia/Sydney', t('2027-04-04T02:00:00Z'));
  const lordHowe = rowCells({ timeZone: 'Australia/Lord_Howe' }, day.hours, { end: day.end });
  assert.deepEqual(lordHowe.slice(0, 4).map((c) => `${c.wall.hour}:${c.wall.minute}`), ['0:0', '1:0', '1:30', '2:30']);
  assert.equal(lordHowe.at(-1).wall.minute, 30);
});

test('at work: working days and hours, at an instant or through the minutes from it', () => {
  const berlin = { timeZone: 'Europe/Berlin', countryCode: 'DE' };
  const cases = [
    // [city, instant, minutes, at work]
    [berlin, '2027-07-15T07:00:00Z', 60, true], // Thursday 09:00
    [berlin, '2027-07-15T14:30:00Z', 60, false], // 16:30, for an hour
    [berlin, '2027-07-15T14:30:00Z', 30, true],
    [berlin, '2027-07-15T14:59:00Z', undefined, true], // the instant alone
    [berlin, '2027-07-15T15:00:00Z', undefined, false],
    [berlin, '2027-07-17T07:00:00Z', 15, false], // Saturday
    [{ timeZone: 'Asia/Riyadh', countryCode: 'SA' }, '2027-07-18T07:00:00Z', 15, true], // Sunday, a working day there
    [{ ...berlin, work: { start: 1320, end: 360 } }, '2027-07-15T23:30:00Z', 60, true],
  ];
  for (const [city, at, minutes, expected] of cases) assert.equal(atWork(city, t(at), { minutes }), expected, `${city.timeZone} ${at} ${minutes}`);
  // An offset given is the one used.
  assert.equal(atWork(berlin, t('2027-07-15T07:00:00Z'), { minutes: 60, offset: 0 }), false, '07:00 at UTC');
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

test('on clock-change days every row has 23 or 25 hours, and every cell reads as Intl does', () => {
  const zones = {
    NEW_YORK: 'America/New_York', BERLIN: 'Europe/Berlin', KOLKATA: 'Asia/Kolkata', KATHMANDU: 'Asia/Kathmandu',
    LONDON: 'Europe/London', CHATHAM: 'Pacific/Chatham', LORD_HOWE: 'Australia/Lord_Howe', SYDNEY: 'Australia/Sydney',
  };
  const cases = [
    // [label, the user's zone, the day, the rows' zones, hours in the day]
    ['US spring forward', 'America/New_York', '2027-03-14', ['NEW_YORK', 'BERLIN', 'KOLKATA', 'KATHMANDU'], 23],
    ['EU spring forward', 'Europe/Berlin', '2027-03-28', ['BERLIN', 'LONDON', 'NEW_YORK', 'CHATHAM'], 23],
    ['EU fall back', 'Europe/Berlin', '2027-10-31', ['BERLIN', 'LONDON', 'KOLKATA', 'LORD_HOWE'], 25],
    // Lord Howe's clocks go forward 30 minutes, Sydney's an hour, the same night.
    ['Lord Howe forward', 'Australia/Sydney', '2027-10-03', ['SYDNEY', 'LORD_HOWE', 'CHATHAM', 'KATHMANDU'], 23],
    // A day of 24 h 30 min: whole hours in the user's own row, and half an hour after the change.
    ['Lord Howe back', 'Australia/Lord_Howe', '2027-04-04', ['LORD_HOWE', 'SYDNEY', 'BERLIN'], 25],
    ['a plain day', 'Asia/Kolkata', '2027-07-15', ['KOLKATA', 'KATHMANDU', 'CHATHAM', 'BERLIN'], 24],
  ];
  const hhmm = (wall) => `${String(wall.hour).padStart(2, '0')}:${String(wall.minute).padStart(2, '0')}`;
  for (const [label, zone, date, rows, hours] of cases) {
    const { start, end } = intlDay(zone, date);
    const columns = intlColumns(zone, { start, end });
    assert.equal(columns.length, hours, `${label}: Intl itself`);
    const day = dayHours(zone, start + 10 * 3_600_000);
    assert.deepEqual([day.start, day.end], [start, end], `${label}: the day's first and last instant`);
    assert.deepEqual(day.hours, columns, `${label}: the columns`);
    for (const name of rows) {
      const cells = rowCells({ timeZone: zones[name] }, day.hours, { end: day.end });
      assert.equal(cells.length, hours, `${label}: ${name} has ${cells.length} hours`);
      cells.forEach((c, k) => assert.equal(hhmm(c.wall), intlTime(zones[name], columns[k]), `${label}: ${name} hour ${k}`));
    }
  }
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
