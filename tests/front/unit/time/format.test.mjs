// The texts the clocks show.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  clockText, diffSpoken, diffText, formatTimeInput, mapsUrl, offsetText, parseTimeInput, placeText, relativeDay, spanText,
} from '../../../../web/js/time/format.js';

/** Runs `fn` over the inputs of a table and compares each result with its expected value. */
function table(fn, rows) {
  for (const [input, expected] of rows) assert.deepEqual(fn(...[input].flat()), expected, JSON.stringify(input));
}

test('offsets from UTC and differences from the user\'s own time', () => {
  table(offsetText, [[0, 'UTC'], [60, 'UTC+1'], [-300, 'UTC−5'], [330, 'UTC+5:30'], [345, 'UTC+5:45'], [-570, 'UTC−9:30']]);
  table(diffText, [[0, 'Same time'], [60, '+1 h'], [-180, '−3 h'], [330, '+5 h 30 min'], [-45, '−45 min'], [525, '+8 h 45 min']]);
  table(diffSpoken, [[0, 'same time as you'], [330, '5 h 30 min ahead'], [-45, '45 min behind'], [-600, '10 h behind']]);
  table(spanText, [[0, 'now'], [135, 'in 2 h 15 min'], [-180, '3 h ago'], [5, 'in 5 min']]);
});

test('relative days', () => {
  table(relativeDay, [[[10, 10], 'Today'], [[11, 10], 'Tomorrow'], [[9, 10], 'Yesterday'], [[12, 10], 'In 2 days'], [[7, 10], '3 days ago']]);
});

test('clock faces in 12 and 24 hours, with and without seconds', () => {
  const at = (hour) => ({ hour, minute: 5, second: 7 });
  table((hour) => clockText(at(hour), { hour12: true, seconds: false }), [
    [0, { hm: '12:05', sec: '', ampm: 'AM' }], [9, { hm: '9:05', sec: '', ampm: 'AM' }],
    [12, { hm: '12:05', sec: '', ampm: 'PM' }], [23, { hm: '11:05', sec: '', ampm: 'PM' }],
  ]);
  table((hour) => clockText(at(hour), { hour12: false, seconds: true }), [
    [0, { hm: '00:05', sec: ':07', ampm: '' }], [23, { hm: '23:05', sec: ':07', ampm: '' }],
  ]);
  table((hour12) => formatTimeInput({ hour: 21, minute: 30 }, hour12), [[true, '9:30 PM'], [false, '21:30']]);
});

test('times as the user types them', () => {
  table(parseTimeInput, [
    ['9:30', { hour: 9, minute: 30 }], ['09.30', { hour: 9, minute: 30 }], ['0930', { hour: 9, minute: 30 }],
    ['21', { hour: 21, minute: 0 }], ['9 pm', { hour: 21, minute: 0 }], ['12:15am', { hour: 0, minute: 15 }],
    ['12 PM', { hour: 12, minute: 0 }], ['  7:05 a.m. ', { hour: 7, minute: 5 }], ['21h15', { hour: 21, minute: 15 }],
    ['24:00', null], ['9:60', null], ['13 pm', null], ['0 am', null], ['noon', null], ['', null],
  ]);
});

test('the place line and the Google Maps address', () => {
  table(placeText, [
    [{ name: 'Berlin', country: 'Germany', countryCode: 'DE', province: 'Berlin' }, 'Germany'],
    [{ name: 'Portland', country: 'United States of America', countryCode: 'US', province: 'Oregon' }, 'Oregon, United States'],
    [{ name: 'Lyon', country: 'France', countryCode: 'FR', province: 'Rhône-Alpes' }, 'France'],
    [{ name: 'UTC' }, ''],
  ]);
  table(mapsUrl, [
    [{ name: 'Zürich', country: 'Switzerland', province: 'Zürich' }, 'https://www.google.com/maps/place/Z%C3%BCrich%2C%20Switzerland'],
    [{ name: 'Portland', province: 'Oregon', country: 'United States of America' }, 'https://www.google.com/maps/place/Portland%2C%20Oregon%2C%20United%20States%20of%20America'],
    [{ name: 'Somewhere', lat: 1.5, lng: -2.25 }, 'https://www.google.com/maps/place/1.5,-2.25'],
    [{ name: 'A&B / C?', country: 'X' }, 'https://www.google.com/maps/place/A%26B%20%2F%20C%3F%2C%20X'],
  ]);
});
