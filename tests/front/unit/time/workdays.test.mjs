// Work days: a country's, a city's own, as read and as stored.

import assert from 'node:assert/strict';
import { test } from 'node:test';

// The days read as en-GB writes them, whatever the machine's locale: the
// formats locale is handed over as the host hands it, before the modules load.
globalThis.zentavoFormats = 'en-GB';
const { DEFAULT_WORK } = await import('../../../../web/js/model/city.js');
const {
  countryWorkDays, daySet, daysFromStored, daysText, daysToStored, weekendDays, workDaysOf,
} = await import('../../../../web/js/time/workdays.js');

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

test('weekends by country', () => {
  const cases = [['DE', '06'], ['SA', '56'], ['IR', '5'], ['NP', '6'], ['AF', '45'], ['', '06']];
  for (const [country, days] of cases) assert.equal(weekendDays(country).join(''), days, country);
});
