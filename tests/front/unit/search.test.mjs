// Search scoring, on a small list in the build's form, and every name of
// the system's tz database (/usr/share/zoneinfo) typed into it, with the
// offsets that Debian's Python reads from the compiled zone files as the
// reference.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { CityIndex, normalize, oneEditApart, parseOffsetQuery } from '../../../web/js/model/cities.js';
import { offsetText } from '../../../web/js/time/format.js';
import { zoneOffset } from '../../../web/js/time/zones.js';

// [name, ascii, province, country, zone, lat, lng, population, state], biggest first, as the build writes them.
const DATA = {
  countries: [['Germany', 'DE', 'DEU'], ['United Kingdom', 'GB', 'GBR'], ['United States of America', 'US', 'USA'], ['Estonia', 'EE', 'EST'], ['India', 'IN', 'IND'], ['Canada', 'CA', 'CAN'], ['Spain', 'ES', 'ESP'],
    ['Australia', 'AU', 'AUS'], ['Kiribati', 'KI', 'KIR'], ['New Zealand', 'NZ', 'NZL'], ['Japan', 'JP', 'JPN']],
  zones: ['Europe/Berlin', 'Europe/London', 'America/Los_Angeles', 'Europe/Tallinn', 'Asia/Kolkata', 'America/New_York', 'Mars/Olympus', 'America/Toronto', 'Europe/Madrid', 'Asia/Gaza'],
  cities: [
    ['New York', '', 'New York', 2, 5, 40.75, -73.98, 19_000_000, 'NY'],
    ['Kolkata', '', 'West Bengal', 4, 4, 22.5, 88.33, 14_000_000],
    ['London', '', 'Westminster', 1, 1, 51.5, -0.12, 8_500_000],
    ['Los Angeles', '', 'California', 2, 2, 34.05, -118.24, 8_000_000, 'CA'],
    ['Berlin', '', 'Berlin', 0, 0, 52.52, 13.4, 3_400_000],
    ['Toronto', '', 'Ontario', 5, 7, 43.7, -79.42, 5_000_000],
    ['London', '', 'Ontario', 5, 7, 42.97, -81.25, 350_000],
    ['Zürich', 'Zurich', 'Zürich', 0, 0, 47.38, 8.54, 1_000_000],
    ['Tallinn', '', 'Harju', 3, 3, 59.43, 24.73, 400_000],
    ['Westend', '', 'Berlin', 0, 0, 52.5, 13.3, 1000],
    ['Estepona', '', 'Andalusia', 6, 8, 36.43, -5.15, 600],
    ['Olympus Mons', '', '', 0, 6, 18.65, -133.8, 10],
  ],
  zonePlaces: [
    ['Australia/Lord_Howe', 'Lord Howe Island', 7, -31.55, 159.083],
    ['Pacific/Kiritimati', 'Line Islands', 8, 1.867, -157.333],
    ['Pacific/Chatham', 'Chatham Islands', 9, -43.95, -176.55],
    ['Asia/Tokyo', '', 10, 35.65, 139.74],
    ['Mars/Tharsis', '', 0, 0, 0],
  ],
};
const ALIASES = {
  cities: { 'Kolkata|IN': ['Calcutta'] },
  countries: { GB: ['UK', 'Britain'], US: ['USA', 'America'] },
  zones: { PST: ['America/Los_Angeles'], CET: ['Europe/Berlin'], IST: ['Asia/Kolkata', 'Europe/London'], XST: ['Mars/Olympus'], EET: ['Asia/Gaza'] },
};
const index = new CityIndex(DATA, ALIASES);
const JULY = Date.parse('2027-07-15T12:00:00Z');
const names = (query, limit = 8) => index.search(query, limit, JULY).map((c) => `${c.name}|${c.countryCode}`);

test('folding and the small parsers', () => {
  const folds = [['Zürich, CH', 'zurich ch'], ['São Paulo', 'sao paulo'], ["N'Djamena", 'ndjamena'], ['Straße', 'strasse'], ['  Łódź ', 'lodz']];
  for (const [text, folded] of folds) assert.equal(normalize(text), folded, text);
  const edits = [['london', 'lodnon', true], ['london', 'londn', true], ['london', 'londonn', true], ['london', 'lndn', false],
    ['tokyo', 'tokio', true], ['paris', 'pairs', true], ['rome', 'roma', true], ['lima', 'mali', false]];
  for (const [a, b, one] of edits) assert.equal(oneEditApart(a, b), one, `${a} ${b}`);
  const offsets = [['utc+5:30', 330], ['GMT-3', -180], ['utc −9:30', -570], ['UTC+05:45', 345], ['utc+14', 840],
    ['utc+15', null], ['gmt+5:75', null], ['utc', null], ['5:30', null], ['+9', 540], ['-3:30', -210], ['−4', -240],
    ['+ 5:45', 345], ['9', null], ['+15', null]];
  for (const [text, minutes] of offsets) assert.equal(parseOffsetQuery(text), minutes, text);
});

test('the best matches come first', () => {
  const cases = [
    ['london', ['London|GB', 'London|CA']], // the bigger of two of a name first
    ['lond', ['London|GB', 'London|CA']],
    ['london ontario', ['London|CA']],
    ['zurich', ['Zürich|DE']],
    ['calcutta', ['Kolkata|IN']],
    ['lodnon', ['London|GB', 'London|CA']], // one typo
    ['pst', ['Los Angeles|US']],
    ['cet', ['Berlin|DE']], // the city that stands for the zone, not every city in it
    ['eet', ['Gaza|']], // a zone with no city in the list stands for itself
    ['xst', []], // an abbreviation for a zone this browser does not know
    ['new york', ['New York|US']],
    ['uk', ['London|GB']],
    ['nothing like it', []],
    ['', []],
  ];
  for (const [query, expected] of cases) assert.deepEqual(names(query).slice(0, expected.length || undefined), expected, query);
  assert.equal(names('ist')[0], 'Kolkata|IN', 'the likelier zone of an abbreviation first');
});

test('a country\'s code ranks below a name that holds it', () => {
  const found = names('est');
  assert.ok(found.includes('Tallinn|EE'), found.join(', '));
  assert.notEqual(found[0], 'Tallinn|EE');
  assert.equal(found[0], 'Estepona|ES');
  assert.equal(found.includes('Westend|DE'), false, 'a word that merely holds the letters is no match');
});

test('an offset offers one city a zone, the biggest, at that offset at the moment asked', () => {
  assert.deepEqual(names('utc+5:30'), ['Kolkata|IN']);
  assert.deepEqual(names('utc-4'), ['New York|US', 'Toronto|CA'], 'summer time in July');
  assert.deepEqual(index.search('utc-5', 8, Date.parse('2027-01-15T12:00:00Z')).map((c) => c.name), ['New York', 'Toronto']);
  assert.deepEqual(names('utc+0'), ['UTC|']);
  assert.deepEqual(names('utc+2'), ['Berlin|DE', 'Estepona|ES'], 'Madrid\'s zone, through its only city');
});

test('the city that stands for a zone: the one named after it, else the biggest', () => {
  assert.deepEqual(index.citiesInZone('Europe/Berlin', 2).map((c) => c.name), ['Berlin', 'Zürich']);
  assert.deepEqual(index.citiesInZone('America/Toronto').map((c) => c.name), ['Toronto', 'London']);
  assert.deepEqual(index.largest(2).map((c) => c.name), ['New York', 'Kolkata']);
});

test('zones no city stands for are found by their name, their main place and their country', () => {
  const cases = [
    ['lord howe', 'Lord Howe|AU'], ['Lord Howe Island', 'Lord Howe|AU'], ['australia/lord_howe', 'Lord Howe|AU'],
    ['kiritimati', 'Kiritimati|KI'], ['line islands', 'Kiritimati|KI'], ['kiribati', 'Kiritimati|KI'],
    ['chatham', 'Chatham|NZ'], ['chatham islands', 'Chatham|NZ'],
  ];
  for (const [query, expected] of cases) assert.equal(names(query)[0], expected, query);
  const [lordHowe] = index.search('lord howe');
  assert.deepEqual([lordHowe.timeZone, lordHowe.province, lordHowe.country, lordHowe.lat], ['Australia/Lord_Howe', '', 'Australia', -31.55]);
  assert.equal(index.search('kiritimati')[0].province, 'Line Islands');
  assert.deepEqual(names('+9'), ['Tokyo|JP'], 'a bare offset finds its zones');
  assert.deepEqual(names('+10:30'), ['Lord Howe|AU'], 'Lord Howe\'s winter offset');
  assert.deepEqual(names('tharsis'), [], 'a zone this browser does not know');
});

test('before anything is typed: two cities of the user\'s zone, then the biggest not listed yet', () => {
  const cases = [
    // [zone, listed, count, suggested]
    ['Europe/Berlin', [], 5, ['Berlin|DE', 'Zürich|DE', 'New York|US', 'Kolkata|IN', 'London|GB']],
    ['Europe/Berlin', [{ name: 'New York', timeZone: 'America/New_York', countryCode: 'US' }], 4, ['Berlin|DE', 'Zürich|DE', 'Kolkata|IN', 'London|GB']],
    ['America/Toronto', [], 3, ['Toronto|CA', 'London|CA', 'New York|US']],
    ['Asia/Tokyo', [], 2, ['Tokyo|JP', 'New York|US']],
  ];
  for (const [zone, listed, count, suggested] of cases) {
    const got = index.suggestions(zone, listed, count);
    assert.deepEqual(got.map((c) => `${c.name}|${c.countryCode}`), suggested, zone);
    assert.deepEqual(got.map((c) => Boolean(c.yourZone)), got.map((c) => c.timeZone === zone), `${zone}: marked as the user's zone`);
  }
});
// --- every zone name of the system's tz database -------------------------------

const ZONEINFO = '/usr/share/zoneinfo';

/** Every zone and link name of tzdata.zi, and the zones of zone.tab as [zone, iso2, place]. */
function systemZones() {
  const zi = fs.readFileSync(path.join(ZONEINFO, 'tzdata.zi'), 'utf8').split('\n');
  const all = new Set();
  for (const line of zi) {
    const [kind, a, b] = line.split(' ');
    if (kind === 'Z') all.add(a);
    if (kind === 'L') all.add(b);
  }
  const tab = fs.readFileSync(path.join(ZONEINFO, 'zone.tab'), 'utf8').split('\n')
    .filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t')).map(([iso2, , zone, comment = '']) => [zone, iso2, comment]);
  return { names: [...all].sort(), tab };
}

/**
 * Minutes east of UTC of each zone at each instant, read from the compiled
 * files in /usr/share/zoneinfo by Debian's Python (zoneinfo, which has no ICU).
 */
function systemOffsets(zones, instants) {
  const script = `import json, sys, datetime, zoneinfo
zoneinfo.reset_tzpath(['${ZONEINFO}'])
zones, instants = json.load(sys.stdin)
print(json.dumps({z: [datetime.datetime.fromtimestamp(t / 1000, zoneinfo.ZoneInfo(z)).utcoffset().total_seconds() // 60 for t in instants] for z in zones}))`;
  const out = execFileSync('/usr/bin/python3', ['-c', script], { input: JSON.stringify([zones, instants]), encoding: 'utf8', env: { LC_ALL: 'C.UTF-8' } });
  return new Map(Object.entries(JSON.parse(out)));
}

test('every zone name and alias of the tz database, typed, adds that zone at its offset', () => {
  const { names: all, tab } = systemZones();
  assert.ok(all.length > 500, `${all.length} names in tzdata.zi`);
  for (const old of ['America/Antigua', 'Asia/Katmandu', 'Atlantic/Faeroe', 'US/Eastern', 'Etc/GMT+12']) assert.ok(all.includes(old), old);
  // Every zone of zone.tab as the build adds those no city stands for, and towns spelt like some.
  const countries = [...new Set(tab.map(([, iso2]) => iso2))];
  const data = {
    countries: countries.map((c) => [c, c, '']),
    zones: ['America/Guatemala', 'America/Montevideo', 'America/Mazatlan'],
    cities: [
      ['Antigua Guatemala', '', 'Sacatepéquez', countries.indexOf('GT'), 0, 14.56, -90.73, 35_000],
      ['Santa Lucia', '', 'Canelones', countries.indexOf('UY'), 1, -34.45, -56.4, 16_000],
      ['Guamúchil', 'Guamuchil', 'Sinaloa', countries.indexOf('MX'), 2, 25.47, -108.08, 63_000],
    ],
    zonePlaces: tab.map(([zone, iso2, comment]) => [zone, comment, countries.indexOf(iso2), 0, 0]),
  };
  const aliases = JSON.parse(fs.readFileSync(new URL('../../../assets/data/city-aliases.json', import.meta.url), 'utf8'));
  const real = new CityIndex(data, aliases);
  const instants = [Date.parse('2027-01-15T12:00:00Z'), Date.parse('2027-07-15T12:00:00Z')];
  const expected = systemOffsets(all, instants);
  const wrong = [];
  // "Factory" is the zone of a machine whose zone was never set, no place's time.
  for (const name of all.filter((n) => n !== 'Factory')) {
    const [first] = real.search(name, 8, instants[0]);
    if (!first) {
      wrong.push(`${name}: nothing`);
      continue;
    }
    // An abbreviation that is also a zone's name ("EST", "CET") adds the place people mean by it,
    // which keeps the abbreviation's offset in standard time (January here).
    const abbreviation = Object.hasOwn(aliases.zones, name.toUpperCase()) || Object.hasOwn(aliases.zones, name);
    const seasons = abbreviation ? instants.slice(0, 1) : instants;
    const got = seasons.map((t) => zoneOffset(first.timeZone, t));
    const want = expected.get(name).slice(0, seasons.length);
    if (got.join() !== want.join()) wrong.push(`${name}: ${first.name} on ${first.timeZone} at ${got} minutes, not ${want}`);
  }
  assert.deepEqual(wrong, []);
  const cases = [
    ['America/Antigua', 'Antigua|AG'], ['America/St_Lucia', 'St Lucia|LC'], ['Pacific/Guam', 'Guam|GU'],
    ['asia/katmandu', 'Kathmandu|NP'], ['Atlantic/Faeroe', 'Faroe|FO'], ['Etc/GMT+12', 'UTC−12|'], ['AoE', 'UTC−12|'],
  ];
  for (const [query, place] of cases) {
    const [first] = real.search(query, 8, instants[0]);
    assert.equal(`${first.name}|${first.countryCode}`, place, query);
  }
});

test('every whole hour from UTC−12 to UTC+14 can be added, and the half hours that a zone keeps', () => {
  const real = new CityIndex({ countries: [], zones: [], cities: [], zonePlaces: [] }, {});
  const t = Date.parse('2027-01-15T12:00:00Z');
  for (let minutes = -720; minutes <= 840; minutes += 60) {
    const [first] = real.search(offsetText(minutes), 8, t);
    assert.ok(first, offsetText(minutes));
    assert.equal(zoneOffset(first.timeZone, t), minutes, offsetText(minutes));
    assert.equal(first.name, offsetText(minutes));
  }
  const [aoe] = real.search('anywhere on earth', 8, t);
  assert.deepEqual([aoe.name, aoe.province, zoneOffset(aoe.timeZone, Date.parse('2027-07-15T12:00:00Z'))], ['UTC−12', 'Anywhere on Earth (AoE)', -720]);
});

test('a zone this browser does not know takes the clock of the stand-in the build names', () => {
  const data = { ...DATA, zoneStandIns: { 'Mars/Olympus': 'Europe/Berlin', 'Mars/Tharsis': 'Mars/Elysium' } };
  const withStandIns = new CityIndex(data, ALIASES);
  const [olympus] = withStandIns.search('olympus mons');
  assert.deepEqual([olympus.name, olympus.timeZone], ['Olympus Mons', 'Europe/Berlin']);
  assert.deepEqual(withStandIns.search('Mars/Olympus').map((c) => c.timeZone)[0], 'Europe/Berlin');
  assert.deepEqual(names('olympus mons'), [], 'without a stand-in the city is left out');
});

test('a city found carries the region the build guessed for it', () => {
  const data = { ...DATA, cities: [['Edinburgh', '', 'Edinburgh', 1, 1, 55.95, -3.22, 500_000, '', 'SCT'], ...DATA.cities] };
  const withRegions = new CityIndex(data, ALIASES);
  assert.deepEqual([withRegions.search('edinburgh')[0].name, withRegions.search('edinburgh')[0].region], ['Edinburgh', 'SCT']);
  assert.equal(withRegions.search('berlin')[0].region, undefined, 'none where the build knows none');
});
