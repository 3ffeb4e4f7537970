// The holiday tables: read from their files, and what a day or a wall clock makes of them.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { countriesOf, holidayAt, holidayOn, holidayTable } from '../../../../web/js/time/holidays.js';
import { TABLE_DOC } from '../support/holiday-tables.mjs';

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
