// Time-zone arithmetic, against the zone rules of Node's own ICU.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  canonicalZone, currentZone, isDst, isValidZone, nextTransition, offsetWalk, standardOffset, wallClock, zoneAbbreviation, zoneOffset,
  zonedInstant,
} from '../../../../web/js/time/zones.js';

const t = (iso) => Date.parse(iso);

test('offsets in minutes east of UTC, half and quarter hours too', () => {
  const cases = [
    ['Asia/Kathmandu', '2025-01-01T00:00Z', 345],
    ['America/St_Johns', '2025-01-01T00:00Z', -210],
    ['Asia/Kolkata', '2025-07-01T00:00Z', 330],
    ['Europe/Berlin', '2025-01-01T00:00Z', 60],
    ['Europe/Berlin', '2025-07-01T00:00Z', 120],
    ['Australia/Lord_Howe', '2025-01-01T00:00Z', 660],
    ['Australia/Lord_Howe', '2025-07-01T00:00Z', 630],
    ['Pacific/Chatham', '2025-07-01T00:00Z', 765],
    ['UTC', '2025-07-01T00:00Z', 0],
    // The minute the clocks go forward: 02:00 in Berlin is already summer time.
    ['Europe/Berlin', '2025-03-30T00:59Z', 60],
    ['Europe/Berlin', '2025-03-30T01:00Z', 120],
  ];
  for (const [zone, at, expected] of cases) assert.equal(zoneOffset(zone, t(at)), expected, `${zone} at ${at}`);
});

test('daylight saving time and standard offsets, north and south', () => {
  const cases = [
    ['Europe/Berlin', '2025-07-01T00:00Z', true, 60],
    ['Europe/Berlin', '2025-01-01T00:00Z', false, 60],
    ['Australia/Sydney', '2025-01-01T00:00Z', true, 600],
    ['Australia/Sydney', '2025-07-01T00:00Z', false, 600],
    ['Asia/Kolkata', '2025-07-01T00:00Z', false, 330],
    ['America/New_York', '2025-07-01T00:00Z', true, -300],
  ];
  for (const [zone, at, dst, standard] of cases) {
    assert.equal(isDst(zone, t(at)), dst, `${zone} at ${at}`);
    assert.equal(standardOffset(zone, t(at)), standard, `${zone} at ${at}`);
  }
});

test('the next clock change, to the minute, or none', () => {
  assert.deepEqual(nextTransition('Europe/Berlin', t('2025-03-20T00:00Z')), { at: t('2025-03-30T01:00:00Z'), from: 60, to: 120 });
  assert.deepEqual(nextTransition('Europe/Berlin', t('2025-10-01T00:00Z')), { at: t('2025-10-26T01:00:00Z'), from: 120, to: 60 });
  assert.deepEqual(nextTransition('Australia/Lord_Howe', t('2025-03-01T00:00Z')), { at: t('2025-04-05T15:00:00Z'), from: 660, to: 630 });
  assert.equal(nextTransition('Asia/Tokyo', t('2025-03-20T00:00Z'), 60), null);
  assert.equal(nextTransition('Europe/Berlin', t('2025-03-20T00:00Z'), 5), null, 'beyond the days asked for');
});

test('zone names this browser knows, and its own spelling of them', () => {
  const cases = [['Europe/Berlin', true], ['Asia/Kolkata', true], ['Etc/GMT+5', true], ['Mars/Olympus', false], ['', false], [undefined, false], [42, false]];
  for (const [zone, valid] of cases) assert.equal(isValidZone(zone), valid, String(zone));
  assert.ok(['Asia/Kolkata', 'Asia/Calcutta'].includes(canonicalZone('Asia/Kolkata')));
  assert.equal(canonicalZone('Asia/Calcutta'), canonicalZone('Asia/Kolkata'));
  assert.equal(canonicalZone('Mars/Olympus'), 'Mars/Olympus');
});

test('wall-clock fields and day numbers across the date line', () => {
  const at = t('2025-01-14T23:30:05Z');
  assert.deepEqual(wallClock(at, 0), { year: 2025, month: 1, day: 14, weekday: 2, hour: 23, minute: 30, second: 5, dayNumber: 20102 });
  const tokyo = wallClock(at, 540);
  assert.deepEqual([tokyo.day, tokyo.weekday, tokyo.hour, tokyo.dayNumber], [15, 3, 8, 20103]);
  const honolulu = wallClock(at, -600);
  assert.deepEqual([honolulu.day, honolulu.hour, honolulu.dayNumber], [14, 13, 20102]);
});

test('wall-clock times as instants: a skipped time moves past the change, a repeated one is its first', () => {
  const cases = [
    [['Europe/Berlin', 2027, 3, 28, 2, 30], '2027-03-28T01:30:00.000Z'], // the clocks jump from 02:00 to 03:00
    [['Europe/Berlin', 2027, 10, 31, 2, 30], '2027-10-31T00:30:00.000Z'], // 02:30 comes twice
    [['Asia/Kathmandu', 2027, 7, 15, 0, 0], '2027-07-14T18:15:00.000Z'],
    [['America/Santiago', 2027, 9, 5, 0, 0], '2027-09-05T04:00:00.000Z'], // midnight is skipped in Chile
    [['Europe/Berlin', 2027, 7, 15, 15, 0], '2027-07-15T13:00:00.000Z'],
    [['Pacific/Kiritimati', 2027, 1, 1], '2026-12-31T10:00:00.000Z'],
  ];
  for (const [args, expected] of cases) {
    assert.equal(new Date(zonedInstant(...args)).toISOString(), expected, args.join(' '));
  }
});

test('old zone names are the same place as their current ones', () => {
  const cases = [
    ['Europe/Kiev', 'Europe/Kyiv'], ['Asia/Calcutta', 'Asia/Kolkata'], ['Asia/Saigon', 'Asia/Ho_Chi_Minh'],
    ['Asia/Katmandu', 'Asia/Kathmandu'], ['Asia/Rangoon', 'Asia/Yangon'], ['America/Godthab', 'America/Nuuk'],
  ];
  for (const [old, current] of cases) {
    assert.equal(currentZone(old), current, old);
    assert.equal(canonicalZone(old), canonicalZone(current), old);
  }
  const unchanged = ['Europe/Berlin', 'Asia/Kolkata', 'UTC', 'Mars/Olympus', 'constructor', 'hasOwnProperty'];
  for (const zone of unchanged) assert.equal(currentZone(zone), zone, zone);
  assert.notEqual(canonicalZone('Europe/Kiev'), canonicalZone('Europe/Moscow'));
});

test('a zone\'s abbreviation where the engine has a real one, never an offset in its place', () => {
  const winter = t('2027-01-15T12:00Z');
  const summer = t('2027-07-15T12:00Z');
  const cases = [
    ['America/New_York', winter, 'EST'], ['America/New_York', summer, 'EDT'],
    ['Europe/Berlin', winter, 'CET'], ['Europe/Berlin', summer, 'CEST'],
    ['Australia/Sydney', summer, 'AEST'], ['Australia/Sydney', winter, 'AEDT'],
    ['Asia/Kolkata', summer, 'IST'], ['Europe/London', winter, 'GMT'], ['Europe/London', summer, 'BST'],
    ['Asia/Tokyo', summer, ''], ['Asia/Kathmandu', summer, ''], ['UTC', summer, ''],
  ];
  for (const [zone, at, abbr] of cases) assert.equal(zoneAbbreviation(zone, at), abbr, `${zone} at ${new Date(at).toISOString()}`);
});

test('a walk along the quarter hours reads every offset as zoneOffset does, across the changes', () => {
  const QUARTER = 15 * 60_000;
  const cases = [
    // [zone, from, hours]: a day with a change forward, a day back, Lord Howe's
    // half hour, a quiet day, and a fortnight with two zones' changes in it.
    ['America/New_York', '2027-03-14T00:00Z', 26],
    ['America/New_York', '2027-11-07T00:00Z', 26],
    ['Australia/Lord_Howe', '2027-04-03T10:00Z', 26],
    ['Pacific/Chatham', '2027-09-25T10:00Z', 26],
    ['Asia/Tokyo', '2027-03-14T00:00Z', 26],
    ['Europe/Berlin', '2027-03-20T00:00Z', 14 * 24],
  ];
  for (const [zone, from, hours] of cases) {
    const start = t(from);
    const until = start + hours * 3_600_000;
    const offsetAt = offsetWalk(zone, start, until);
    for (let at = start; at < until; at += QUARTER) {
      assert.equal(offsetAt(at), zoneOffset(zone, at), `${zone} at ${new Date(at).toISOString()}`);
    }
  }
});
