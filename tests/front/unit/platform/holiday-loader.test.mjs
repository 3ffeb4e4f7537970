// The holiday loader: what it asks for, when, and what it hands on.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { HolidayLoader } from '../../../../web/js/platform/holiday-loader.js';
import { TABLE_DOC } from '../support/holiday-tables.mjs';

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
