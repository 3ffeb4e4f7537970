// The bundled city list and its type-ahead search. The list comes from the
// city-timezones package, compacted by the build into
// /assets/vendor/cities.json; other names people type live in
// /assets/data/city-aliases.json (platform/city-list.js loads both).

import { AOE_ZONE, sameCity, zonePlace } from './city.js';
import { canonicalZone, currentZone, isValidZone, zoneLongName, zoneOffset } from '../time/zones.js';

/** @typedef {import('./city.js').Place} Place */

/**
 * The build's cities.json: rows of [name, ascii, province, country index,
 * zone index, lat, lng, population, state code, region for holidays], and `zonePlaces`, the
 * zones no city stands for, as rows of [zone, what it covers, country
 * index, lat, lng]. `zoneStandIns` names for each zone another with the
 * same clock from the build's year on, for an engine too old to know it.
 * @typedef {{ countries: [string, string, string][], zones: string[], cities: any[][], zonePlaces?: any[][], zoneStandIns?: Record<string, string> }} CityData
 */

/**
 * city-aliases.json: other names of cities ("Name|CC"), of countries (by
 * code) and the zones that abbreviations stand for.
 * @typedef {{ cities?: Record<string, string[]>, countries?: Record<string, string[]>, zones?: Record<string, string[]> }} Aliases
 */

/**
 * Folds case, accents and punctuation: "Zürich, CH" -> "zurich ch".
 * @param {unknown} s
 * @returns {string}
 */
export function normalize(s) {
  return String(s)
    .toLowerCase()
    .replace(/ß/g, 'ss').replace(/æ/g, 'ae').replace(/œ/g, 'oe').replace(/ø/g, 'o')
    .replace(/ł/g, 'l').replace(/đ/g, 'd').replace(/ı/g, 'i').replace(/þ/g, 'th')
    .normalize('NFD')
    .replace(/\p{M}+/gu, '')
    .replace(/['’`]/g, '')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/**
 * Whether `a` becomes `b` by one edit: a letter added, dropped, changed, or two neighbours swapped.
 * @param {string} a
 * @param {string} b
 * @returns {boolean}
 */
export function oneEditApart(a, b) {
  if (a === b) return true;
  const [long, short] = a.length >= b.length ? [a, b] : [b, a];
  if (long.length - short.length > 1) return false;
  let i = 0;
  while (i < short.length && long[i] === short[i]) i++;
  if (long.length > short.length) return long.slice(i + 1) === short.slice(i);
  return long.slice(i + 1) === short.slice(i + 1)
    || (long[i] === short[i + 1] && long[i + 1] === short[i] && long.slice(i + 2) === short.slice(i + 2));
}

/**
 * "utc+5:30", "GMT−3", "UTC +05:45", "+9" as minutes east of UTC, or null.
 * @param {unknown} text
 * @returns {number | null}
 */
export function parseOffsetQuery(text) {
  const m = /^\s*(?:(?:utc|gmt)\s*)?([+\-−–])\s*(\d{1,2})(?:[:.]?(\d{2}))?\s*$/i.exec(String(text));
  if (!m) return null;
  const hours = Number(m[2]);
  const minutes = m[3] ? Number(m[3]) : 0;
  if (hours > 14 || minutes >= 60) return null;
  return (m[1] === '+' ? 1 : -1) * (hours * 60 + minutes);
}

/**
 * The zone of a whole-hour offset from UTC−12 to UTC+14 that keeps no
 * daylight saving time (Etc/GMT+12 for −720), or '' for any other offset.
 * @param {number} minutes east of UTC
 * @returns {string}
 */
export function fixedOffsetZone(minutes) {
  if (minutes % 60 || minutes < -720 || minutes > 840) return '';
  const hours = -minutes / 60;
  return hours ? `Etc/GMT${hours > 0 ? '+' : '-'}${Math.abs(hours)}` : 'UTC';
}

/** The form of a zone's name, with its parts in Title_Case, in which the tz database spells most names. */
const titleCased = (/** @type {string} */ name) => name.replace(/[A-Za-z]+/g, (w) => w[0].toUpperCase() + w.slice(1).toLowerCase());

/** @type {Place} */
const UTC_ENTRY = {
  name: 'UTC', ascii: '', province: 'Coordinated Universal Time', country: '', countryCode: '',
  timeZone: 'UTC', lat: undefined, lng: undefined, pop: 0,
};

export class CityIndex {
  /**
   * @param {CityData} data the build's cities.json
   * @param {Aliases} [aliases] city-aliases.json
   */
  constructor(data, aliases = {}) {
    const cityAliases = aliases.cities || {};
    const countryAliases = aliases.countries || {};
    // "pst" -> its zones, the likeliest first; zones this browser does not know are left out.
    this.abbreviations = new Map(Object.entries(aliases.zones || {})
      .map(([abbr, zones]) => [abbr.toLowerCase(), zones.filter((z) => isValidZone(z))]));
    // A zone newer than this engine's tz database takes its stand-in's clock; a city with neither is left out.
    const standIns = data.zoneStandIns || {};
    const zoneNames = data.zones.map((z) => (isValidZone(z) ? z : Object.hasOwn(standIns, z) && isValidZone(standIns[z]) ? standIns[z] : ''));
    this.entries = [];
    this.zoneWords = new Map();
    const add = (city, nameKeys, placeKeys, countryKeys = [], codeKeys = []) => {
      this.entries.push({
        city,
        countries: countryKeys.filter(Boolean),
        codes: codeKeys.filter(Boolean),
        names: nameKeys.filter(Boolean).map((k) => ` ${k}`),
        places: ` ${placeKeys.filter(Boolean).join(' ')}`,
        zoneNames: ` ${normalize(city.timeZone.replace(/_/g, ' '))}`,
        boost: Math.log10((city.pop || 0) + 10) * 4,
      });
    };
    for (const row of data.cities) {
      const [name, ascii, province, ci, zi, lat, lng, pop, state, region] = row;
      if (!zoneNames[zi]) continue;
      const [country, iso2, iso3] = data.countries[ci];
      const city = { name, ascii, province, country, countryCode: iso2, timeZone: zoneNames[zi], lat, lng, pop, ...(region ? { region } : {}) };
      const alt = cityAliases[`${name}|${iso2}`] || [];
      add(city, [normalize(name), ascii && normalize(ascii), ...alt.map(normalize)], [
        normalize(province), state && state.toLowerCase(), normalize(country), iso2.toLowerCase(), iso3.toLowerCase(),
        ...(countryAliases[iso2] || []).map(normalize),
      ], [normalize(country), ...(countryAliases[iso2] || []).map(normalize)], [iso2.toLowerCase(), iso3.toLowerCase()]);
    }
    for (const [zone, covers, ci, lat, lng] of data.zonePlaces || []) {
      if (!isValidZone(zone)) continue;
      const [country, iso2, iso3] = data.countries[ci];
      const { name } = zonePlace(zone);
      // "Lord Howe Island" says no more than "Lord Howe"; "Line Islands" tells where Kiritimati is.
      const province = normalize(covers).startsWith(normalize(name)) ? '' : covers;
      const city = { name, ascii: '', province, country, countryCode: iso2, timeZone: zone, lat, lng, pop: 0 };
      add(city, [normalize(name), covers && normalize(covers)], [normalize(province), normalize(country), iso2.toLowerCase(),
        iso3.toLowerCase(), ...(countryAliases[iso2] || []).map(normalize)], [normalize(country)], [iso2.toLowerCase()]);
    }
    add(UTC_ENTRY, ['utc', 'gmt', 'coordinated universal time', 'zulu'], ['etc']);
    add(zonePlace(AOE_ZONE), ['aoe', 'anywhere on earth', 'utc 12'], ['etc']);
    this.zoneStandIns = standIns;
    this.zoneNamesReady = false;
  }

  /**
   * Adds each zone's names ("Pacific Time", "Pacific Standard Time") to the
   * search, so that people can type a zone as they know it. Done once, on
   * first use: it formats every zone three times.
   */
  ensureZoneNames() {
    if (this.zoneNamesReady) return;
    this.zoneNamesReady = true;
    const year = new Date().getUTCFullYear();
    const names = new Map();
    for (const e of this.entries) {
      const z = e.city.timeZone;
      if (!names.has(z)) {
        const found = [
          zoneLongName(z, Date.UTC(year, 0, 1), 'longGeneric'),
          zoneLongName(z, Date.UTC(year, 0, 1)),
          zoneLongName(z, Date.UTC(year, 6, 1)),
        ];
        // "GMT+03:00" tells nothing a user would type.
        names.set(z, [...new Set(found)].filter((n) => n && !/^GMT[+-−]/.test(n)).map(normalize).join(' | '));
      }
      e.zoneNames += ` ${names.get(z)}`;
    }
  }

  /**
   * The best matches for what the user typed, best first:
   * the city's own names first (exact, then prefix, then a word of it), then
   * cities whose names, provinces, countries and zones together hold every
   * word typed; bigger cities rank higher among equals.
   * @param {string} query
   * @param {number} [limit]
   * @param {number} [now] the instant at which an offset ("utc+5:30") is looked for
   * @returns {Place[]}
   */
  search(query, limit = 8, now = Date.now()) {
    const offset = parseOffsetQuery(query);
    if (offset !== null) return this.withOffset(offset, now, limit);
    const q = normalize(query);
    if (!q) return [];
    this.ensureZoneNames();
    const tokens = q.split(' ');
    const spaced = ` ${q}`;
    const scored = [];
    // A zone's abbreviation: the cities that stand for its zones, above anything merely spelt alike.
    const zones = this.abbreviations.get(q) || [];
    const picked = new Set();
    zones.forEach((zone, i) => {
      const city = this.standIn(zone);
      picked.add(city);
      scored.push({ city, score: 200 - i });
    });
    // A zone's own name or alias ("Asia/Katmandu", "US/Eastern"): that zone, above any town spelt like it.
    const named = zones.length ? '' : this.zoneNamed(query);
    if (named) {
      const city = this.zoneStandIn(named);
      picked.add(city);
      scored.push({ city, score: 300 });
    }
    // One slip of the keyboard is forgiven in a name of four letters or more.
    const typos = q.length >= 4;
    for (const e of this.entries) {
      if (picked.has(e.city)) continue;
      let score = 0;
      for (let i = 0; i < e.names.length; i++) {
        const n = e.names[i];
        const alias = i >= 2 ? 6 : 0;
        let s = 0;
        if (n === spaced) s = 100;
        else if (n.startsWith(spaced)) s = 80 + (q.length / (n.length - 1)) * 10;
        else if (n.includes(spaced)) s = 60;
        if (s) score = Math.max(score, s - alias);
      }
      // A country typed in full ("Japan", "UK") beats towns that merely start with it;
      // its code ("est", "de") ranks below the names that hold it.
      if (!score && e.countries.includes(q)) score = 85;
      if (!score && e.codes.includes(q)) score = 35;
      if (!score && typos) {
        for (const n of e.names) {
          if (Math.abs(n.length - 1 - q.length) <= 1 && oneEditApart(n.slice(1), q)) {
            score = 50;
            break;
          }
        }
      }
      if (!score && tokens.length > 0) {
        let nameHits = 0;
        let placeHits = 0;
        let all = true;
        for (const t of tokens) {
          const st = ` ${t}`;
          if (e.names.some((n) => n.includes(st))) nameHits++;
          else if (e.places.includes(st)) placeHits++;
          else if (!e.zoneNames.includes(st)) {
            all = false;
            break;
          }
        }
        if (all) {
          if (nameHits) score = 40;
          else if (placeHits) score = 25;
          // Only the zone matched: better when the words run as in its name.
          else score = e.zoneNames.includes(spaced) ? 30 : 15;
        }
      }
      if (score) scored.push({ city: e.city, score: score + e.boost });
    }
    scored.sort((a, b) => b.score - a.score);
    return scored.slice(0, limit).map((s) => s.city);
  }

  /**
   * The place a zone's abbreviation stands for ("PST" is Los Angeles, "UTC"
   * and "GMT" UTC itself), or null for a word that is none.
   * @param {string} abbreviation
   * @returns {Place | null}
   */
  abbreviationPlace(abbreviation) {
    const q = normalize(abbreviation);
    if (q === 'utc' || q === 'gmt') return UTC_ENTRY;
    const zone = (this.abbreviations.get(q) || [])[0];
    return zone ? this.standIn(zone) : null;
  }

  /**
   * The city that stands for the zone, or the zone itself where none does.
   * @param {string} zone
   * @returns {Place}
   */
  standIn(zone) {
    return this.citiesInZone(zone, 1)[0] || zonePlace(zone);
  }

  /**
   * The zone that a typed IANA name or alias names ("asia/katmandu",
   * "US/Eastern", "Etc/GMT+12", "Japan") in a spelling this browser knows,
   * or '' for text that names no zone.
   * @param {string} text
   * @returns {string}
   */
  zoneNamed(text) {
    const typed = String(text).trim().replace(/ +/g, '_');
    if (!/^[A-Za-z][\w+-]*(?:\/[\w+-]+)*$/.test(typed)) return '';
    // A name without a slash counts only as the tz database spells it ("EST", "GB", "Japan"):
    // "est" or "Est" is more likely the start of a town's name.
    const spelt = typed.includes('/') ? [typed, titleCased(typed), typed.toUpperCase()]
      : /^[A-Z](?:[A-Z0-9+-]+|[a-z]{3,})(?:-[A-Za-z]+)?$/.test(typed) ? [typed] : [];
    for (const name of spelt) {
      const zone = currentZone(name);
      if (isValidZone(zone)) return zone;
      const standIn = Object.hasOwn(this.zoneStandIns, name) ? this.zoneStandIns[name] : '';
      if (standIn && isValidZone(standIn)) return standIn;
    }
    return '';
  }

  /**
   * The place a zone is added as: UTC itself, a fixed offset by its offset
   * ("UTC−12"), else the city that stands for the zone.
   * @param {string} zone
   * @returns {Place}
   */
  zoneStandIn(zone) {
    const canonical = canonicalZone(zone);
    if (canonical === 'UTC' || canonical === 'Etc/UTC' || canonical === 'Etc/GMT') return UTC_ENTRY;
    return this.citiesInZone(zone, 1)[0] || zonePlace(canonical.startsWith('Etc/') ? canonical : zone);
  }

  /**
   * The cities that stand for the zones at this offset now, biggest first, one a zone.
   * @param {number} minutes
   * @param {number} now
   * @param {number} limit
   * @returns {Place[]}
   */
  withOffset(minutes, now, limit) {
    const best = new Map();
    for (const e of this.entries) {
      const zone = e.city.timeZone;
      if (zone === 'UTC' ? minutes !== 0 : zoneOffset(zone, now) !== minutes) continue;
      const key = canonicalZone(zone);
      const held = best.get(key);
      if (!held || e.boost > held.boost) best.set(key, e);
    }
    // UTC itself before the places that keep its offset for now.
    const found = [...best.values()].sort((a, b) => Number(b.city === UTC_ENTRY) - Number(a.city === UTC_ENTRY) || b.boost - a.boost)
      .slice(0, limit).map((e) => e.city);
    // An offset no city keeps (UTC−12, "Anywhere on Earth") is added as its fixed zone.
    const fixed = fixedOffsetZone(minutes);
    return found.length || !fixed || !isValidZone(fixed) ? found : [this.zoneStandIn(fixed)];
  }

  /**
   * The city that stands for a zone: the one named after the zone (Berlin for
   * Europe/Berlin), else the biggest in it. Zones are compared in the
   * browser's own spelling, since it may report an older name.
   * @param {string} zone
   * @param {number} [limit]
   * @returns {Place[]}
   */
  citiesInZone(zone, limit = 3) {
    const want = canonicalZone(zone);
    const found = this.entries.filter((e) => e.city.timeZone === zone || canonicalZone(e.city.timeZone) === want);
    const named = (e) => normalize(e.city.name) === normalize(e.city.timeZone.split('/').pop().replace(/_/g, ' '));
    found.sort((a, b) => Number(named(b)) - Number(named(a)) || b.boost - a.boost);
    return found.slice(0, limit).map((e) => e.city);
  }

  /**
   * What the search box offers before anything is typed, `count` at most:
   * up to two cities of the user's zone, then the biggest cities, without
   * those the user lists already.
   * @param {string} zone the user's own
   * @param {readonly Place[]} listed
   * @param {number} [count]
   * @returns {Place[]}
   */
  suggestions(zone, listed, count = 8) {
    const own = this.citiesInZone(zone, 2).map((c) => ({ ...c, yourZone: true }));
    const more = this.largest(40).filter((c) => !own.some((o) => sameCity(o, c)) && !listed.some((x) => sameCity(x, c)));
    return [...own, ...more.slice(0, count - own.length)];
  }

  /**
   * The biggest cities, for suggestions before anything is typed.
   * @param {number} limit
   * @returns {Place[]}
   */
  largest(limit) {
    return this.entries.slice(0, limit).map((e) => e.city);
  }

  /**
   * Finds a city by name and country code (for defaults).
   * @param {string} name
   * @param {string} countryCode
   * @returns {Place | null}
   */
  find(name, countryCode) {
    const e = this.entries.find((x) => x.city.name === name && x.city.countryCode === countryCode);
    return e ? e.city : null;
  }
}
