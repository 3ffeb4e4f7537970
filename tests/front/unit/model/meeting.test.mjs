// A meeting's logic: which spans fit a city's working time, the best starts,
// the next good time, the proposal with its ends and the clock changes that
// move a planned time.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import ICAL from 'ical.js';

// Dates as en-GB writes them, whatever the machine's locale: the formats
// locale is handed over as the host hands it, before the modules load.
globalThis.zentavoFormats = 'en-GB';
const {
  bestStarts, bestText, clampLength, clockChangeNotes, isLength, meetingFile, nextGoodStart, nextGoodText, nextGoodTime, proposal,
  proposalText, spanText,
} = await import('../../../../web/js/model/meeting.js');
const { bestHours, dayHours, rowCells } = await import('../../../../web/js/model/ribbon.js');

const t = (iso) => Date.parse(iso);
const iso = (ms) => new Date(ms).toISOString().replace(':00.000Z', 'Z');

const BERLIN = { name: 'Berlin', timeZone: 'Europe/Berlin', countryCode: 'DE' };
const LONDON = { name: 'London', timeZone: 'Europe/London', countryCode: 'GB' };
const NEW_YORK = { name: 'New York', timeZone: 'America/New_York', countryCode: 'US' };
const LOS_ANGELES = { name: 'Los Angeles', timeZone: 'America/Los_Angeles', countryCode: 'US' };
const TOKYO = { name: 'Tokyo', timeZone: 'Asia/Tokyo', countryCode: 'JP' };
const SYDNEY = { name: 'Sydney', timeZone: 'Australia/Sydney', countryCode: 'AU' };
const LORD_HOWE = { name: 'Lord Howe Island', timeZone: 'Australia/Lord_Howe', countryCode: 'AU' };
const KOLKATA = { name: 'Kolkata', timeZone: 'Asia/Kolkata', countryCode: 'IN' };
const KATHMANDU = { name: 'Kathmandu', timeZone: 'Asia/Kathmandu', countryCode: 'NP' };
const RIYADH = { name: 'Riyadh', timeZone: 'Asia/Riyadh', countryCode: 'SA' };

test('a meeting lasts whole quarter hours, from 15 minutes to 8 hours', () => {
  const cases = [[15, true], [60, true], [480, true], [0, false], [10, false], [495, false], [62, false], ['60', false], [NaN, false]];
  for (const [minutes, valid] of cases) assert.equal(isLength(minutes), valid, String(minutes));
  const clamped = [[0, 15], [14, 15], [50, 45], [90, 90], [1000, 480], [NaN, 60]];
  for (const [minutes, to] of clamped) assert.equal(clampLength(minutes), to, String(minutes));
});

test('best starts: an hour long they are the best hours; longer, only the starts the whole span suits', () => {
  const day = dayHours('Europe/Berlin', t('2027-07-15T12:00:00Z'));
  const sets = [[BERLIN, NEW_YORK, TOKYO], [BERLIN, LONDON, KOLKATA], [BERLIN, RIYADH], [BERLIN, KATHMANDU, SYDNEY]];
  for (const cities of sets) {
    const hours = bestHours(cities.map((c) => rowCells(c, day.hours)), day.hours.length);
    assert.deepEqual(bestStarts(cities, day.hours, 60), hours, cities.map((c) => c.name).join());
  }
  const cases = [
    // [cities, minutes, best columns (Berlin's hours), how many they suit]
    [[BERLIN, NEW_YORK], 90, [15], 2],
    [[BERLIN, NEW_YORK], 120, [15], 2],
    [[BERLIN, NEW_YORK], 150, [9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20], 1],
    [[BERLIN, LONDON, KOLKATA], 180, [10], 3],
    [[BERLIN, LONDON, KOLKATA], 15, [10, 11, 12, 13], 3],
  ];
  for (const [cities, minutes, best, max] of cases) {
    const got = bestStarts(cities, day.hours, minutes);
    assert.deepEqual([got.best, got.max], [best, max], `${cities.map((c) => c.name).join()} ${minutes} min`);
  }
  assert.deepEqual(bestStarts([BERLIN], [], 60), { counts: [], max: 0, best: [] });
});

test('the next good time: the first start that suits every city, or the most within 14 days', () => {
  const cases = [
    // [label, cities, from, minutes, at, how many it suits]
    ['all three from the day\'s start', [BERLIN, LONDON, KOLKATA], '2027-07-14T22:00:00Z', 60, '2027-07-15T08:00Z', 3],
    ['later the same day', [BERLIN, NEW_YORK], '2027-07-15T10:07:00Z', 60, '2027-07-15T13:00Z', 2],
    ['over the weekend', [BERLIN, NEW_YORK], '2027-07-16T14:30:00Z', 60, '2027-07-19T13:00Z', 2],
    ['past Riyadh\'s Friday and Berlin\'s Sunday', [BERLIN, RIYADH], '2027-07-15T22:00:00Z', 60, '2027-07-19T07:00Z', 2],
    ['to the quarter hour', [LONDON, KATHMANDU], '2027-07-15T00:00:00Z', 195, '2027-07-15T08:00Z', 2],
    ['never all: the first that suits the most', [BERLIN, NEW_YORK, TOKYO], '2027-07-14T22:00:00Z', 60, '2027-07-15T07:00Z', 2],
    ['a working day long: one city at a time', [BERLIN, NEW_YORK], '2027-07-14T22:00:00Z', 480, '2027-07-15T07:00Z', 1],
  ];
  for (const [label, cities, from, minutes, at, fits] of cases) {
    const got = nextGoodTime(cities, t(from), minutes);
    assert.deepEqual(got && { at: iso(got.at), fits: got.fits }, { at, fits }, label);
  }
  assert.equal(nextGoodTime([], t('2027-07-15T00:00:00Z'), 60), null);
  assert.equal(nextGoodTime([{ ...BERLIN, work: { start: 540, end: 600 } }], t('2027-07-15T00:00:00Z'), 120), null, 'a span longer than the working day fits nowhere');
});

test('the proposal gives each city its start and end, and the days where they differ', () => {
  const places = [BERLIN, NEW_YORK, TOKYO];
  const cases = [
    ['2027-07-15T13:00:00Z', 90, places, false, 'Thu, 15 Jul 2027 · 15:00–16:30 Berlin · 09:00–10:30 New York · 22:00–23:30 Tokyo'],
    ['2027-07-15T13:00:00Z', 90, places, true, 'Thu, 15 Jul 2027 · 3:00 PM–4:30 PM Berlin · 9:00 AM–10:30 AM New York · 10:00 PM–11:30 PM Tokyo'],
    // Tokyo's meeting runs past its midnight; Sydney's is all on its Friday.
    ['2027-07-15T14:30:00Z', 90, [BERLIN, TOKYO, SYDNEY], false, 'Thu, 15 Jul 2027 · 16:30–18:00 Berlin · 23:30–01:00 Tokyo (Thu 15 Jul–Fri 16 Jul) · 00:30–02:00 Sydney (Fri 16 Jul)'],
    // Ending at midnight is ending on the same day.
    ['2027-07-15T20:00:00Z', 120, [BERLIN, LONDON], false, 'Thu, 15 Jul 2027 · 22:00–00:00 Berlin · 21:00–23:00 London'],
    ['2027-07-15T13:00:00Z', 60, [], false, ''],
  ];
  for (const [start, minutes, list, hour12, text] of cases) assert.equal(proposalText(t(start), minutes, list, hour12), text);
  assert.equal(spanText(t('2027-07-15T13:00:00Z'), 90, 'Europe/Berlin', false), 'Meeting: 15:00–16:30 your time, 1 h 30 min');
});

test('a planned time after a clock change on the way says what it is then', () => {
  const cases = [
    // [label, places, now, start, notes]
    ['New York changes first', [BERLIN, NEW_YORK], '2027-03-10T12:00:00Z', '2027-03-20T14:00:00Z', ['From 14 Mar, 15:00 Berlin is 10:00 New York']],
    ['two cities on the same day', [BERLIN, NEW_YORK, LOS_ANGELES, LONDON], '2027-03-10T12:00:00Z', '2027-03-20T14:00:00Z', ['From 14 Mar, 15:00 Berlin is 10:00 New York, 07:00 Los Angeles']],
    ['the user\'s own clock changes', [BERLIN, TOKYO, LONDON], '2027-03-25T12:00:00Z', '2027-03-30T13:00:00Z', ['From 28 Mar, 15:00 Berlin is 22:00 Tokyo']],
    // New York is six hours behind again by then: only Tokyo reads otherwise.
    ['both changes on the way', [BERLIN, NEW_YORK, TOKYO], '2027-03-10T12:00:00Z', '2027-03-30T13:00:00Z', ['From 28 Mar, 15:00 Berlin is 22:00 Tokyo']],
    ['half an hour apart', [SYDNEY, LORD_HOWE], '2027-04-01T00:00:00Z', '2027-04-05T00:00:00Z', ['From 4 Apr, 10:00 Sydney is 10:30 Lord Howe Island']],
    ['changing together', [BERLIN, LONDON], '2027-03-25T12:00:00Z', '2027-03-30T13:00:00Z', []],
    ['the change comes after the meeting', [BERLIN, NEW_YORK], '2027-03-10T12:00:00Z', '2027-03-13T14:00:00Z', []],
    ['the change is more than 30 days away', [BERLIN, NEW_YORK], '2027-01-10T12:00:00Z', '2027-03-20T14:00:00Z', []],
    ['the meeting is not ahead', [BERLIN, NEW_YORK], '2027-03-20T14:00:00Z', '2027-03-20T14:00:00Z', []],
  ];
  for (const [label, places, now, start, notes] of cases) assert.deepEqual(clockChangeNotes(places, t(start), t(now), false), notes, label);
  assert.deepEqual(clockChangeNotes([BERLIN, NEW_YORK], t('2027-03-20T14:00:00Z'), t('2027-03-10T12:00:00Z'), true), ['From 14 Mar, 3:00 PM Berlin is 10:00 AM New York']);
});

test('"Next good time" looks from the day shown, never before now, and from the next day when asked again there', () => {
  const cities = [BERLIN, NEW_YORK];
  const cases = [
    // [label, shown, the meeting's start, planned, now, where it goes]
    ['the present: later the same day', '2027-07-15T10:07:00Z', '2027-07-15T10:00:00Z', false, '2027-07-15T10:07:00Z', '2027-07-15T13:00Z'],
    ['a day planned ahead: from its start', '2027-07-20T18:00:00Z', '2027-07-20T18:00:00Z', true, '2027-07-15T10:07:00Z', '2027-07-20T13:00Z'],
    ['asked again at the time found: the next day', '2027-07-15T13:00:00Z', '2027-07-15T13:00:00Z', true, '2027-07-15T10:07:00Z', '2027-07-16T13:00Z'],
    ['the present at a good time stays', '2027-07-15T13:05:00Z', '2027-07-15T13:00:00Z', false, '2027-07-15T12:55:00Z', '2027-07-15T13:00Z'],
    ['a day planned in the past: from now', '2027-07-10T12:00:00Z', '2027-07-10T12:00:00Z', true, '2027-07-15T14:07:00Z', '2027-07-16T13:00Z'],
  ];
  for (const [label, shown, start, planned, now, at] of cases) {
    const found = nextGoodStart({ cities, zone: 'Europe/Berlin', shown: t(shown), start: t(start), planned, length: 60, now: t(now) });
    assert.equal(found && iso(found.at), at, label);
  }
  assert.equal(nextGoodStart({ cities: [], zone: 'Europe/Berlin', shown: t('2027-07-15T10:00:00Z'), start: 0, planned: false, length: 60, now: 0 }), null);
});

test('what "Next good time" tells', () => {
  const cases = [
    [null, 3, '', { text: 'No time in the next 14 days falls in anyone\'s working hours', error: true }],
    [{ fits: 1 }, 1, 'W', { text: 'Next good time, in working hours: W', error: false }],
    [{ fits: 3 }, 3, 'W', { text: 'Next good time, all 3 cities: W', error: false }],
    [{ fits: 2 }, 3, 'W', { text: 'No time in the next 14 days suits all 3 cities; the next for 2 of them: W', error: false }],
  ];
  for (const [found, total, when, told] of cases) assert.deepEqual(nextGoodText(found, total, when), told, JSON.stringify(found));
});

test('the proposal to copy has the clock changes on the way below it', () => {
  const places = [BERLIN, NEW_YORK];
  const ahead = proposal(t('2027-03-20T14:00:00Z'), 60, places, t('2027-03-10T12:00:00Z'), false).split('\n');
  assert.equal(ahead.length, 2);
  assert.match(ahead[0], /15:00–16:00 Berlin · 10:00–11:00 New York$/);
  // The day is written as the locale writes it (the test above, in en-GB).
  assert.match(ahead[1], /^From .+, 15:00 Berlin is 10:00 New York$/);
  assert.equal(proposal(t('2027-03-13T14:00:00Z'), 60, places, t('2027-03-10T12:00:00Z'), false).split('\n').length, 1);
});

test('the meeting\'s calendar file: in UTC, named for its start on the user\'s clock, read back by ical.js', () => {
  const places = [BERLIN, NEW_YORK, TOKYO];
  const start = t('2027-03-20T14:00:00Z');
  const now = t('2027-03-10T12:00:00Z');
  const file = meetingFile({ start, length: 90, places, zone: 'Asia/Tokyo', uid: 'x@zentavo', now, hour12: false });
  assert.equal(file.name, 'meeting-2027-03-20-2300.ics');
  const event = new ICAL.Component(ICAL.parse(file.text)).getFirstSubcomponent('vevent');
  assert.equal(event.getFirstPropertyValue('dtstart').toJSDate().getTime(), start);
  assert.equal(event.getFirstPropertyValue('dtend').toJSDate().getTime(), start + 90 * 60_000);
  assert.equal(event.getFirstPropertyValue('dtstamp').toJSDate().getTime(), now);
  assert.equal(event.getFirstPropertyValue('uid'), 'x@zentavo');
  assert.equal(event.getFirstPropertyValue('summary'), 'Meeting: Berlin, New York, Tokyo');
  assert.equal(event.getFirstPropertyValue('description'), proposal(start, 90, places, now, false));
});

test('the best hours on known city sets: the summary, and how many cities each best hour suits', () => {
  const THURSDAY = '2027-07-15T13:00:00Z'; // 15:00 in Berlin
  const cases = [
    // [cities, the moment, 12-hour, summary, cities at work in each best hour]
    [[BERLIN, NEW_YORK, TOKYO], THURSDAY, false, 'Best: 09:00–10:00, 15:00–17:00 your time, 2 of 3 cities in working hours', 2],
    [[BERLIN, NEW_YORK, TOKYO], THURSDAY, true, 'Best: 9:00 AM–10:00 AM, 3:00 PM–5:00 PM your time, 2 of 3 cities in working hours', 2],
    [[BERLIN, LONDON, KOLKATA], THURSDAY, false, 'Best: 10:00–13:00 your time, all 3 cities in working hours', 3],
    // New York's office works 06:00 to 14:00.
    [[BERLIN, { ...NEW_YORK, work: { start: 360, end: 840 } }, KOLKATA], THURSDAY, false, 'Best: 12:00–13:00 your time, all 3 cities in working hours', 3],
    // Friday: Riyadh's weekend.
    [[BERLIN, RIYADH], '2027-07-16T10:00:00Z', false, 'Best: 09:00–17:00 your time, 1 of 2 cities in working hours', 1],
    // Saturday: nobody works.
    [[BERLIN, NEW_YORK], '2027-07-17T10:00:00Z', false, 'No hour of this day is in working hours anywhere', 0],
    [[BERLIN], THURSDAY, false, 'Best: 09:00–17:00 your time, in working hours', 1],
    [[], THURSDAY, false, '', 0],
  ];
  for (const [cities, at, hour12, summary, atWork] of cases) {
    const day = dayHours('Europe/Berlin', t(at));
    const found = bestStarts(cities, day.hours, 60);
    assert.equal(bestText(found, cities.length, day.hours, 'Europe/Berlin', 60, hour12), summary);
    assert.equal(found.max, atWork, summary);
    assert.ok(found.best.every((k) => found.counts[k] === atWork), summary);
    assert.equal(found.best.length > 0, atWork > 0, summary);
  }
  // A longer meeting: the ranges run to the end of one at the last good start (12:00, as Kolkata's day ends at 13:30 in Berlin).
  const day = dayHours('Europe/Berlin', t(THURSDAY));
  assert.equal(bestText(bestStarts([BERLIN, LONDON, KOLKATA], day.hours, 90), 3, day.hours, 'Europe/Berlin', 90, false),
    'Best: 10:00–13:30 your time, all 3 cities in working hours');
});
