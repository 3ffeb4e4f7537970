// The build's check of each city's zone against the time-zone boundary data
// (scripts/lib/city-zones.mjs), with geo-tz's real data; the offsets it
// leads to are read back from the system's tz database (/usr/share/zoneinfo,
// through date(1)), which neither geo-tz nor city-timezones supplies.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { checkCityZones, checkedCityRecords, readVerdicts, sameClockSince1970, zoneStandIns } from '../../../scripts/lib/city-zones.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const modules = path.join(root, 'node_modules');
const { find } = createRequire(import.meta.url)(path.join(modules, 'geo-tz', 'dist', 'find-all.js'));
const zonesAt = (city) => find(city.lat, city.lng);
const noVerdicts = { corrected: [], right: [] };

/** Minutes east of UTC of the zone at the instant, from tzdata's compiled files. */
function systemOffset(zone, iso) {
  assert.ok(fs.existsSync(path.join('/usr/share/zoneinfo', zone)), `${zone} in /usr/share/zoneinfo`);
  const z = execFileSync('date', ['-d', iso, '+%z'], { env: { TZ: `:${zone}`, LC_ALL: 'C.UTF-8' }, encoding: 'utf8' }).trim();
  const sign = z[0] === '-' ? -1 : 1;
  return sign * (Number(z.slice(1, 3)) * 60 + Number(z.slice(3, 5)));
}

test('zones count as one when their clocks agree at every hour since 1970', () => {
  const cases = [
    ['Asia/Calcutta', 'Asia/Kolkata', true],
    ['America/Montreal', 'America/Toronto', true],
    // Both without daylight saving until 1980, then on the EU's rules.
    ['Europe/Oslo', 'Europe/Berlin', true],
    ['America/Atikokan', 'America/Panama', true],
    // Swift Current kept daylight saving until 1972.
    ['America/Regina', 'America/Swift_Current', false],
    ['America/Ojinaga', 'America/Ciudad_Juarez', false],
    // Ciudad Juárez was on Central time for a month in 2022.
    ['America/Denver', 'America/Ciudad_Juarez', false],
    // South Vietnam kept UTC+8 until 1975.
    ['Asia/Ho_Chi_Minh', 'Asia/Bangkok', false],
    // Portugal kept Central European time from 1992 to 1996.
    ['Europe/Lisbon', 'Europe/London', false],
  ];
  for (const [a, b, same] of cases) assert.equal(sameClockSince1970(a, b), same, `${a} ~ ${b}`);
});

test('a city on the wrong zone fails the check unless corrected or explained', () => {
  const paris = { name: 'Paris', country: 'FR', zone: 'Europe/Paris', lat: 48.857, lng: 2.352 };
  const juarez = { name: 'Ciudad Juárez', country: 'MX', zone: 'America/Ojinaga', lat: 31.69, lng: -106.49 };
  const hanoi = { name: 'Hanoi', country: 'VN', zone: 'Asia/Ho_Chi_Minh', lat: 21.033, lng: 105.85 };
  const verdicts = readVerdicts(root);
  const cases = [
    // [cities, verdicts, unexplained names, corrected as name→zone]
    [[paris], noVerdicts, [], {}],
    [[{ ...paris, zone: 'America/New_York' }], noVerdicts, ['Paris'], {}],
    // A link of the zone found is the same zone.
    [[{ ...paris, zone: 'Europe/Monaco' }], noVerdicts, [], {}],
    [[juarez], noVerdicts, ['Ciudad Juárez'], {}],
    [[juarez], verdicts, [], { 'Ciudad Juárez': 'America/Ciudad_Juarez' }],
    [[hanoi], noVerdicts, ['Hanoi'], {}],
    [[hanoi], verdicts, [], {}],
    // A verdict holds only for the zone it names.
    [[{ ...hanoi, zone: 'Asia/Tokyo' }], verdicts, ['Hanoi'], {}],
    [[{ ...paris, name: 'Ciudad Juárez', country: 'MX' }], verdicts, [], {}],
  ];
  for (const [cities, v, unexplained, corrected] of cases) {
    const r = checkCityZones(cities, zonesAt, v);
    const label = cities.map((c) => `${c.name} on ${c.zone}`).join();
    assert.deepEqual(r.unexplained.map((d) => d.city.name), unexplained, label);
    assert.deepEqual(Object.fromEntries(r.corrected.map((c) => [c.name, c.zone])), corrected, label);
  }
});

test('every city of the list passes, and Ciudad Juárez is on UTC−7', () => {
  const read = (p) => JSON.parse(fs.readFileSync(path.join(modules, p), 'utf8'));
  const { version } = read('city-timezones/package.json');
  const checked = checkedCityRecords(read('city-timezones/data/cityMap.json'), { root, modules, sourceVersion: `city-timezones-${version}` });
  assert.deepEqual(checked.problems, []);
  const zoneOf = (city, iso2) => checked.records.find((r) => r.city === city && r.iso2 === iso2)?.timezone;
  const cases = [
    // [city, country, instant, minutes east of UTC]
    ['Ciudad Juárez', 'MX', '2027-01-15T12:00Z', -420],
    ['Ciudad Juárez', 'MX', '2027-07-15T12:00Z', -360],
    ['Lhasa', 'CN', '2027-01-15T12:00Z', 480],
    ['Ittoqqortoormiit', 'GL', '2027-01-15T12:00Z', -120],
    ['Punta Arenas', 'CL', '2027-07-15T12:00Z', -180],
    ['Hanoi', 'VN', '2027-01-15T12:00Z', 420],
  ];
  for (const [city, iso2, at, minutes] of cases) {
    const zone = zoneOf(city, iso2);
    assert.ok(zone, city);
    assert.equal(systemOffset(zone, at), minutes, `${city} on ${zone} at ${at}`);
  }
});

test('a zone newer than an engine\'s tz database gets a stand-in with the same clock from now on', () => {
  const standIns = zoneStandIns(modules, 'test-places', [
    ['America/Ciudad_Juarez', 31.69, -106.49], ['America/Coyhaique', -45.57, -72.07], ['Europe/Berlin', 52.52, 13.4],
  ], 2027);
  for (const zone of ['America/Ciudad_Juarez', 'America/Coyhaique', 'Europe/Berlin']) {
    const other = standIns[zone];
    assert.ok(other, zone);
    for (const at of ['2027-01-15T12:00Z', '2027-07-15T12:00Z', '2030-03-20T12:00Z', '2030-11-05T12:00Z']) {
      assert.equal(systemOffset(other, at), systemOffset(zone, at), `${zone} and ${other} at ${at}`);
    }
  }
});
