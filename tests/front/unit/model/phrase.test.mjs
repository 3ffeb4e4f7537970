// Times typed in words, read by chrono-node as the page loads it, and
// placed with a small city list in the build's form.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { parse } from 'chrono-node/en';
import { CityIndex } from '../../../../web/js/model/cities.js';
import { readTimeIn } from '../../../../web/js/model/phrase.js';

const DATA = {
  countries: [['Germany', 'DE', 'DEU'], ['United Kingdom', 'GB', 'GBR'], ['United States of America', 'US', 'USA'], ['Japan', 'JP', 'JPN'], ['India', 'IN', 'IND']],
  zones: ['Europe/Berlin', 'Europe/London', 'America/Los_Angeles', 'America/New_York', 'Asia/Tokyo', 'Asia/Kolkata'],
  cities: [
    ['Tokyo', '', 'Tokyo', 3, 4, 35.69, 139.75, 35_000_000],
    ['New York', '', 'New York', 2, 3, 40.75, -73.98, 19_000_000, 'NY'],
    ['Kolkata', '', 'West Bengal', 4, 5, 22.5, 88.33, 14_000_000],
    ['London', '', 'Westminster', 1, 1, 51.5, -0.12, 8_500_000],
    ['Los Angeles', '', 'California', 2, 2, 34.05, -118.24, 8_000_000, 'CA'],
    ['Berlin', '', 'Berlin', 0, 0, 52.52, 13.4, 3_400_000],
  ],
};
const index = new CityIndex(DATA, { zones: { PST: ['America/Los_Angeles'], CEST: ['Europe/Berlin'], IST: ['Asia/Kolkata'] } });

// Thursday 15 July 2027, 13:00 UTC: 15:00 in Berlin, 22:00 in Tokyo, 06:00 in Los Angeles.
const THURSDAY = Date.parse('2027-07-15T13:00:00Z');
// 16:00 UTC: Thursday still in Berlin, Friday 01:00 already in Tokyo.
const LATE = Date.parse('2027-07-15T16:00:00Z');

/** @param {string} text @param {number} now @param {string} zone */
function read(text, now = THURSDAY, zone = 'Europe/Berlin') {
  return readTimeIn(text, index, { parse, now, zone });
}

test('the phrases of the search box, as an instant and the place whose clocks read them', () => {
  const cases = [
    // text, instant, place, zone
    ['3pm PST', '2027-07-15T22:00:00Z', 'Los Angeles', 'America/Los_Angeles'], // Pacific time, in summer PDT
    ['15:00 Tokyo', '2027-07-15T06:00:00Z', 'Tokyo', 'Asia/Tokyo'],
    ['9am tomorrow in London', '2027-07-16T08:00:00Z', 'London', 'Europe/London'],
    ['noon Berlin on Friday', '2027-07-16T10:00:00Z', 'Berlin', 'Europe/Berlin'],
    ['10:30 utc+5:30', '2027-07-15T05:00:00Z', 'UTC+5:30', ''],
    ['at 3 pm in new york', '2027-07-15T19:00:00Z', 'New York', 'America/New_York'],
    ['New York 9am', '2027-07-15T13:00:00Z', 'New York', 'America/New_York'],
    ['9:00 Tokyo time', '2027-07-15T00:00:00Z', 'Tokyo', 'Asia/Tokyo'],
    ['5pm IST', '2027-07-15T11:30:00Z', 'Kolkata', 'Asia/Kolkata'],
    ['3pm CEST', '2027-07-15T13:00:00Z', 'Berlin', 'Europe/Berlin'],
    ['midnight UTC', '2027-07-16T00:00:00Z', 'UTC', 'UTC'],
    ['3pm', '2027-07-15T13:00:00Z', '', 'Europe/Berlin'], // the user's own time
    ['8am my time', '2027-07-15T06:00:00Z', '', 'Europe/Berlin'],
    ['in 2 hours', '2027-07-15T15:00:00Z', '', 'Europe/Berlin'],
    ['Tokyo 8:30 next monday', '2027-07-18T23:30:00Z', 'Tokyo', 'Asia/Tokyo'],
    ['2027-12-24 18:00 London', '2027-12-24T18:00:00Z', 'London', 'Europe/London'], // winter: GMT
    // The clocks skip 02:00 to 03:00: a time they never read comes out past the change.
    ['2:30am 28 March 2027 Berlin', '2027-03-28T01:30:00Z', 'Berlin', 'Europe/Berlin'],
  ];
  for (const [text, at, place, zone] of cases) {
    const got = read(text);
    assert.ok(got, `"${text}" is a time`);
    assert.deepEqual([new Date(got.at).toISOString(), got.place, got.zone], [new Date(at).toISOString(), place, zone], text);
  }
});

test('a day counts from the place\'s own today', () => {
  const cases = [
    // Berlin's Thursday evening is Tokyo's Friday morning.
    ['9am tomorrow Tokyo', '2027-07-17T00:00:00Z'],
    ['15:00 Tokyo', '2027-07-16T06:00:00Z'],
    ['9am tomorrow in London', '2027-07-16T08:00:00Z'],
    ['3pm', '2027-07-15T13:00:00Z'],
  ];
  for (const [text, at] of cases) assert.equal(new Date(read(text, LATE).at).toISOString(), new Date(at).toISOString(), text);
});

test('text that names no time, or a place that cannot be found, is no time: it searches cities', () => {
  const cases = ['', '   ', 'Tokyo', 'May', 'Sunday', 'next friday', 'utc+5:30', '+9', 'gmt-3', 'Berlin 10', '3pm Xyzzyland'];
  for (const text of cases) assert.equal(read(text), null, `"${text}"`);
});
