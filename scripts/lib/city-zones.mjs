// Each city's zone, checked against the zone that holds its coordinates.
//
// city-timezones files some cities under a neighbouring zone (Ciudad Juárez
// under America/Ojinaga, an hour off; Lhasa under Asia/Urumqi, two hours
// off). The build looks every city up in the time-zone boundary data of
// geo-tz (timezone-boundary-builder's comprehensive set, one zone per
// region that kept its own time at any point in tzdata's history) and
// compares. A city passes when its zone is the one found or keeps the same
// clock as that one from 1970 on; otherwise scripts/data/city-zones.json must
// either correct it or say why the list is right (a city on a border whose
// people keep the other side's time). Anything else fails the build.
//
// "The same clock since 1970" is tzdata's own line between a zone and a link
// (zones alike since 1970 are merged there): two names whose UTC offsets
// agree at every hour from 1970 through 2037 are one place for the world
// clock, which never shows older dates. The geometry is geo-tz's; the clock
// arithmetic is the engine's Intl, so no hand-written lookup stands between.

import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
const FROM = Date.UTC(1970, 0, 1, 12);
const UNTIL = Date.UTC(2038, 0, 1);

/** @type {Map<string, Intl.DateTimeFormat>} */
const formats = new Map();

/** The zone's offset from UTC at the instant, in minutes east. */
export function offsetMinutes(zone, t) {
  let f = formats.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone: zone, hourCycle: 'h23', year: 'numeric', month: 'numeric', day: 'numeric', hour: 'numeric', minute: 'numeric',
    });
    formats.set(zone, f);
  }
  const p = {};
  for (const x of f.formatToParts(t)) p[x.type] = x.value;
  return (Date.UTC(Number(p.year), Number(p.month) - 1, Number(p.day), Number(p.hour), Number(p.minute)) - Math.floor(t / 60_000) * 60_000) / 60_000;
}

/** The engine's one spelling of a zone (Asia/Calcutta is Asia/Kolkata), or '' for a zone it does not know. */
export function canonicalZone(zone) {
  try {
    return new Intl.DateTimeFormat('en', { timeZone: zone }).resolvedOptions().timeZone;
  } catch {
    return '';
  }
}

/**
 * True when the two zones keep the same clock at every hour from 1970 through
 * 2037: compared each day at noon UTC and, on a day when either changes its
 * clock, at each hour of that day.
 */
export function sameClockSince1970(a, b) {
  return sameClockBetween(a, b, FROM, UNTIL);
}

/** True when the two zones keep the same clock at every hour from `from` until `until` (epoch ms, `from` at noon UTC). */
export function sameClockBetween(a, b, from, until) {
  if (canonicalZone(a) === canonicalZone(b)) return true;
  let before = [offsetMinutes(a, from - DAY), offsetMinutes(b, from - DAY)];
  for (let t = from; t < until; t += DAY) {
    const now = [offsetMinutes(a, t), offsetMinutes(b, t)];
    if (now[0] !== now[1]) return false;
    if (now[0] !== before[0] || now[1] !== before[1]) {
      for (let h = t - DAY; h < t; h += HOUR) if (offsetMinutes(a, h) !== offsetMinutes(b, h)) return false;
    }
    before = now;
  }
  return true;
}

/**
 * @typedef {{ name: string, country: string, zone: string, lat: number, lng: number }} CityZone
 * @typedef {{ country: string, from: string, to: string, why: string, cities: string[] }} Correction
 * @typedef {{ country: string, zone: string, found: string, why: string, cities: string[] }} Kept
 * @typedef {{ corrected: Correction[], right: Kept[] }} Verdicts
 * @typedef {{ city: CityZone, found: string[] }} Difference
 */

/**
 * Checks every city's zone against the zones found at its coordinates.
 * @param {CityZone[]} cities
 * @param {(city: CityZone) => string[]} zonesAt the boundary data's zones at a city (more than one on a border)
 * @param {Verdicts} verdicts the corrections and the differences known to be right
 * @param {(a: string, b: string) => boolean} [same] sameClockSince1970, or a remembered form of it
 * @returns {{ zoneOf: (city: CityZone) => string, corrected: CityZone[], kept: CityZone[], unexplained: Difference[], unused: string[] }}
 *   zoneOf gives each city's zone after correction; `unused` names verdicts that matched no city
 */
export function checkCityZones(cities, zonesAt, verdicts, same = memo(sameClockSince1970)) {
  const key = (country, name, zone) => `${country}|${name}|${zone}`;
  const fixes = new Map();
  const rights = new Map();
  for (const c of verdicts.corrected) for (const name of c.cities) fixes.set(key(c.country, name, c.from), c);
  for (const r of verdicts.right) for (const name of r.cities) rights.set(key(r.country, name, r.zone), r);
  const used = new Set();
  /** @type {Map<CityZone, string>} */
  const zones = new Map();
  const corrected = [];
  const kept = [];
  const unexplained = [];
  for (const city of cities) {
    const k = key(city.country, city.name, city.zone);
    const fix = fixes.get(k);
    const zone = fix ? fix.to : city.zone;
    const found = zonesAt(city);
    const agrees = found.some((f) => same(zone, f));
    if (fix) {
      used.add(fix);
      if (!agrees) unexplained.push({ city: { ...city, zone }, found });
      else corrected.push({ ...city, zone });
      zones.set(city, zone);
      continue;
    }
    zones.set(city, zone);
    if (agrees) continue;
    const right = rights.get(k);
    if (right && found.some((f) => same(right.found, f))) {
      used.add(right);
      kept.push(city);
    } else {
      unexplained.push({ city, found });
    }
  }
  const unused = [...verdicts.corrected, ...verdicts.right].filter((v) => !used.has(v))
    .map((v) => `${v.country} ${v.cities.join(', ')}: ${'from' in v ? v.from : v.zone}`);
  return { zoneOf: (city) => zones.get(city) ?? city.zone, corrected, kept, unexplained, unused };
}

/** @template R @param {(a: string, b: string) => R} f */
function memo(f) {
  const seen = new Map();
  return (a, b) => {
    const k = `${a} ${b}`;
    if (!seen.has(k)) seen.set(k, f(a, b));
    return seen.get(k);
  };
}

/**
 * The boundary data's zones at each of the coordinates, looked up with geo-tz
 * and kept in node_modules/.cache under the versions of geo-tz and of the
 * coordinates' source, for the lookup takes seconds.
 * @param {string} modules the node_modules folder
 * @param {string} sourceVersion names the list of coordinates (e.g. "city-timezones-1.3.4")
 * @param {[number, number][]} points [lat, lng] each
 * @param {'all' | 'now'} [dataset] geo-tz's comprehensive set, or its zones alike from the package's release on
 * @returns {string[][]}
 */
export function zonesAtPoints(modules, sourceVersion, points, dataset = 'all') {
  const geoTz = JSON.parse(fs.readFileSync(path.join(modules, 'geo-tz', 'package.json'), 'utf8')).version;
  const cache = path.join(modules, '.cache', `zentavo-city-zones-geo-tz-${geoTz}-${dataset}-${sourceVersion}.json`);
  const at = (p) => `${p[0]},${p[1]}`;
  /** @type {Record<string, string[]>} */
  let known = {};
  try {
    known = JSON.parse(fs.readFileSync(cache, 'utf8'));
  } catch {
    known = {};
  }
  const missing = points.filter((p) => !Object.hasOwn(known, at(p)));
  if (missing.length) {
    const { find } = createRequire(import.meta.url)(path.join(modules, 'geo-tz', 'dist', `find-${dataset}.js`));
    for (const p of missing) known[at(p)] = find(p[0], p[1]);
    fs.mkdirSync(path.dirname(cache), { recursive: true });
    const work = `${cache}.${process.pid}`;
    fs.writeFileSync(work, JSON.stringify(known));
    fs.renameSync(work, cache);
  }
  return points.map((p) => known[at(p)]);
}

/**
 * A comparison of two zones remembered in node_modules/.cache under the
 * engine's tzdata version: each takes up to a second for a pair of zones.
 * @param {string} modules
 * @param {string} label names the comparison
 * @param {(a: string, b: string) => boolean} [compare]
 */
function rememberedSameClock(modules, label = 'since-1970', compare = sameClockSince1970) {
  const cache = path.join(modules, '.cache', `zentavo-zone-pairs-${label}-tz-${process.versions.tz || 'unknown'}.json`);
  /** @type {Record<string, boolean>} */
  let known = {};
  try {
    known = JSON.parse(fs.readFileSync(cache, 'utf8'));
  } catch {
    known = {};
  }
  return (a, b) => {
    const k = `${a} ${b}`;
    if (!Object.hasOwn(known, k)) {
      known[k] = compare(a, b);
      fs.mkdirSync(path.dirname(cache), { recursive: true });
      fs.writeFileSync(`${cache}.${process.pid}`, JSON.stringify(known));
      fs.renameSync(`${cache}.${process.pid}`, cache);
    }
    return known[k];
  };
}

/** The corrections and known-right differences, scripts/data/city-zones.json. */
export function readVerdicts(root) {
  return /** @type {Verdicts} */ (JSON.parse(fs.readFileSync(path.join(root, 'scripts', 'data', 'city-zones.json'), 'utf8')));
}

/**
 * The build's step: checks the cities against the boundary data and the
 * verdicts, and returns each city's zone after correction, or the lines
 * that say what is unexplained.
 * @param {{ modules: string, sourceVersion: string, verdicts: Verdicts, cities: CityZone[] }} o
 */
export function verifiedCityZones({ modules, sourceVersion, verdicts, cities }) {
  const found = zonesAtPoints(modules, sourceVersion, cities.map((c) => [c.lat, c.lng]));
  const byCity = new Map(cities.map((c, i) => [c, found[i]]));
  const result = checkCityZones(cities, (c) => byCity.get(c) ?? [], verdicts, rememberedSameClock(modules));
  const problems = [
    ...result.unexplained.map(({ city, found: f }) => `${city.name} (${city.country}, ${city.lat}, ${city.lng}) is on ${city.zone}, ` +
      `but its coordinates lie in ${f.join(' or ') || 'no zone'}: correct it or say why it is right in scripts/data/city-zones.json`),
    ...result.unused.map((u) => `scripts/data/city-zones.json: no city matches ${u}`),
  ];
  return { ...result, problems };
}

/**
 * city-timezones' records with each city's zone checked and corrected; the
 * records themselves are left as they are.
 * @template {{ city: string, iso2: string, timezone: string, lat: number, lng: number }} T
 * @param {T[]} records
 * @param {{ root: string, modules: string, sourceVersion: string }} o
 * @returns {{ records: T[], corrected: number, kept: number, problems: string[] }}
 */
export function checkedCityRecords(records, { root, modules, sourceVersion }) {
  const usable = records.filter((r) => r.city && canonicalZone(r.timezone) && Number.isFinite(r.lat) && Number.isFinite(r.lng));
  const cities = usable.map((r) => ({ name: r.city, country: String(r.iso2), zone: r.timezone, lat: r.lat, lng: r.lng }));
  const result = verifiedCityZones({ modules, sourceVersion, verdicts: readVerdicts(root), cities });
  const zoneOf = new Map(usable.map((r, i) => [r, result.zoneOf(cities[i])]));
  return {
    records: records.map((r) => (zoneOf.has(r) && zoneOf.get(r) !== r.timezone ? { ...r, timezone: zoneOf.get(r) } : r)),
    corrected: result.corrected.length,
    kept: result.kept.length,
    problems: result.problems,
  };
}

/**
 * For each zone, another that keeps the same clock from this year through
 * 2037, for an engine whose tz database is older than the zone (WebKitGTK
 * on Debian 12 reads ICU 72, which has no America/Ciudad_Juarez): the zone
 * that geo-tz's "alike from now on" data names at the zone's first place,
 * checked here with Intl.
 * @param {string} modules
 * @param {string} sourceVersion names the list of places
 * @param {[string, number, number][]} zonePoints [zone, lat, lng] of one place in each zone
 * @param {number} [year] the first year the two must agree in
 * @returns {Record<string, string>}
 */
export function zoneStandIns(modules, sourceVersion, zonePoints, year = new Date().getUTCFullYear()) {
  const found = zonesAtPoints(modules, sourceVersion, zonePoints.map(([, lat, lng]) => [lat, lng]), 'now');
  const same = rememberedSameClock(modules, `from-${year}`, (a, b) => sameClockBetween(a, b, Date.UTC(year, 0, 1, 12), UNTIL));
  /** @type {Record<string, string>} */
  const out = {};
  zonePoints.forEach(([zone], i) => {
    const other = found[i].find((z) => canonicalZone(z) && canonicalZone(z) !== canonicalZone(zone));
    if (other && found[i].length === 1 && same(zone, other)) out[zone] = other;
  });
  return out;
}
