// What the page tells the host's notification-area clock, and when.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { TrayFeed, trayCities, trayMessage } from '../../../../web/js/platform/tray.js';

// 2026-03-20T12:00:00Z: London changes to summer time on the 29th at 01:00Z;
// Tokyo keeps its offset.
const NOW = Date.UTC(2026, 2, 20, 12, 0);
const UK_SUMMER = Date.UTC(2026, 2, 29, 1, 0);
const PLACES = [{ name: 'Tokyo', timeZone: 'Asia/Tokyo' }, { name: 'London', timeZone: 'Europe/London' }];

test('each city with its offset now and its next change', () => {
  const { cities, due } = trayCities(PLACES, NOW);
  assert.deepEqual(cities, [
    { name: 'Tokyo', offset: 540 },
    { name: 'London', offset: 0, change: { at: UK_SUMMER, offset: 60 } },
  ]);
  assert.equal(due, UK_SUMMER);
  assert.equal(trayMessage(cities),
    '{"tray":{"cities":[{"name":"Tokyo","offset":540},' +
    '{"name":"London","offset":0,"change":{"at":1774746000000,"offset":60}}],"city":0}}');
});

test('the host is told again only when the cities change or a change is past', () => {
  const posted = [];
  const feed = new TrayFeed((m) => posted.push(JSON.parse(m)));
  feed.update(PLACES, NOW);
  feed.update(PLACES, NOW + 60_000);
  feed.update([...PLACES], UK_SUMMER - 1);
  assert.equal(posted.length, 1);
  feed.update(PLACES, UK_SUMMER);
  assert.equal(posted.length, 2);
  assert.deepEqual(posted[1].tray.cities[1], { name: 'London', offset: 60 });
  feed.update(PLACES.slice(1), UK_SUMMER + 1);
  assert.equal(posted.length, 3);
  assert.deepEqual(posted[2].tray.cities.map((c) => c.name), ['London']);
});
