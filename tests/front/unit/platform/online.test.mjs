// Opening a city in Google Maps through the host, against a fake fetch:
// what the user is told in each case.

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { makeCity, zoneCity } from '../../../../web/js/model/city.js';
import { openInMaps } from '../../../../web/js/platform/online.js';

const realFetch = globalThis.fetch;
afterEach(() => {
  globalThis.fetch = realFetch;
});

const BERLIN = makeCity({ name: 'Berlin', timeZone: 'Europe/Berlin', country: 'Germany', countryCode: 'DE', lat: 52.52, lng: 13.4 });

test('a city opens in Google Maps when it is on a map and the internet can be reached', async () => {
  const cases = [
    // [label, city, online, host's answer, what the user is told, whether the host was asked]
    ['opened', BERLIN, 'online', 200, { text: 'Opening Berlin in Google Maps', error: false }, true],
    ['the host refuses the address', BERLIN, 'online', 400, { text: 'Zentavo did not allow that map address', error: true }, true],
    ['the browser could not start', BERLIN, 'online', 500, { text: 'The browser could not be opened', error: true }, true],
    ['no answer at all', BERLIN, 'online', null, { text: 'The browser could not be opened', error: true }, true],
    ['offline', BERLIN, 'offline', 200, { text: 'Google Maps needs an internet connection, and Zentavo is offline.', error: true }, false],
    ['not known yet', BERLIN, 'unknown', 200, { text: 'Google Maps needs an internet connection, and Zentavo is offline.', error: true }, false],
    ['UTC is nowhere on a map', zoneCity('UTC'), 'online', 200, null, false],
  ];
  for (const [label, city, online, status, told, asked] of cases) {
    const sent = [];
    globalThis.fetch = async (url, init) => {
      sent.push([url, JSON.parse(init.body).url]);
      if (status === null) throw new TypeError('Failed to fetch');
      return { ok: status === 200, status };
    };
    assert.deepEqual(await openInMaps(city, online), told, label);
    assert.equal(sent.length, asked ? 1 : 0, label);
    if (asked) {
      assert.equal(sent[0][0], '/api/open-url');
      assert.match(sent[0][1], /^https:\/\/www\.google\.com\/maps\//, label);
    }
  }
});
