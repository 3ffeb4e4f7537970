// Time-zone arithmetic on top of Intl: UTC offsets, daylight-saving state and
// the next clock change. Every function takes an IANA zone name and an instant
// in epoch milliseconds; nothing reads the clock itself, so the display can be
// moved to any moment (time travel) and tests can pin one.

import { DAY, MINUTE } from './time.js';

/**
 * Wall-clock fields of a zone at an instant. `weekday` is 0 for Sunday;
 * `dayNumber` counts whole days since the epoch in that zone, which
 * compares calendar dates across zones.
 * @typedef {{ year: number, month: number, day: number, weekday: number, hour: number, minute: number, second: number, dayNumber: number }} Wall
 */

/** @type {Map<string, Intl.DateTimeFormat>} */
const partFormats = new Map();

/** @param {string} zone */
function partsFormat(zone) {
  let f = partFormats.get(zone);
  if (!f) {
    f = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric', month: 'numeric', day: 'numeric',
      hour: 'numeric', minute: 'numeric', second: 'numeric',
    });
    partFormats.set(zone, f);
  }
  return f;
}

/**
 * True when this browser knows the zone name.
 * @param {unknown} zone
 * @returns {boolean}
 */
export function isValidZone(zone) {
  if (typeof zone !== 'string' || zone === '') return false;
  try {
    partsFormat(zone);
    return true;
  } catch {
    return false;
  }
}

// Old names of zones that engines still report for the system's zone
// (WebKitGTK gives Europe/Kiev, Chromium's ICU Asia/Calcutta), with the name
// tzdata uses today. The city list and the user's settings use the current
// names, so both spellings must count as one place.
/** @type {Readonly<Record<string, string>>} */
const RENAMED = Object.freeze({
  'America/Buenos_Aires': 'America/Argentina/Buenos_Aires',
  'America/Catamarca': 'America/Argentina/Catamarca',
  'America/Cordoba': 'America/Argentina/Cordoba',
  'America/Fort_Wayne': 'America/Indiana/Indianapolis',
  'America/Godthab': 'America/Nuuk',
  'America/Indianapolis': 'America/Indiana/Indianapolis',
  'America/Jujuy': 'America/Argentina/Jujuy',
  'America/Louisville': 'America/Kentucky/Louisville',
  'America/Mendoza': 'America/Argentina/Mendoza',
  'Asia/Calcutta': 'Asia/Kolkata',
  'Asia/Chongqing': 'Asia/Shanghai',
  'Asia/Dacca': 'Asia/Dhaka',
  'Asia/Katmandu': 'Asia/Kathmandu',
  'Asia/Macao': 'Asia/Macau',
  'Asia/Rangoon': 'Asia/Yangon',
  'Asia/Saigon': 'Asia/Ho_Chi_Minh',
  'Asia/Thimbu': 'Asia/Thimphu',
  'Asia/Ujung_Pandang': 'Asia/Makassar',
  'Asia/Ulan_Bator': 'Asia/Ulaanbaatar',
  'Atlantic/Faeroe': 'Atlantic/Faroe',
  'Europe/Kiev': 'Europe/Kyiv',
  'Europe/Uzhgorod': 'Europe/Kyiv',
  'Europe/Zaporozhye': 'Europe/Kyiv',
  'Pacific/Enderbury': 'Pacific/Kanton',
  'Pacific/Ponape': 'Pacific/Pohnpei',
  'Pacific/Truk': 'Pacific/Chuuk',
});

/**
 * The zone's current name for an old one (Europe/Kiev is Europe/Kyiv), when
 * this browser knows the current name; any other zone as it is.
 * @param {string} zone
 * @returns {string}
 */
export function currentZone(zone) {
  const renamed = Object.hasOwn(RENAMED, zone) ? RENAMED[zone] : '';
  return renamed && isValidZone(renamed) ? renamed : zone;
}

/** @type {Map<string, string>} */
const canonical = new Map();
/**
 * One spelling for each zone, to tell whether two names are the same place:
 * the browser's own spelling of the zone's current name (Asia/Kolkata may
 * come back as Asia/Calcutta, and Asia/Calcutta is Asia/Kolkata).
 * @param {string} zone
 * @returns {string}
 */
export function canonicalZone(zone) {
  let c = canonical.get(zone);
  if (c === undefined) {
    try {
      c = partsFormat(currentZone(zone)).resolvedOptions().timeZone;
    } catch {
      c = zone;
    }
    canonical.set(zone, c);
  }
  return c;
}

/**
 * The user's own zone as the system reports it, by its current name.
 * @returns {string}
 */
export function userZone() {
  return currentZone(Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC');
}

// Offsets change only at whole minutes, and cards often share a zone:
// remembering the last minutes asked for spares most calls to formatToParts,
// by far the costliest step of a redraw.
/** @type {Map<string, number>} */
const recentOffsets = new Map();

/**
 * Offset of the zone from UTC at the instant, in whole minutes (east positive).
 * Works from the formatted wall-clock fields, which is the only portable way
 * Intl exposes an arbitrary zone's offset.
 * @param {string} zone
 * @param {number} ms
 * @returns {number}
 */
export function zoneOffset(zone, ms) {
  const minute = Math.floor(ms / MINUTE);
  const key = `${zone}|${minute}`;
  let offset = recentOffsets.get(key);
  if (offset === undefined) {
    offset = computeOffset(zone, minute * MINUTE);
    if (recentOffsets.size > 2000) recentOffsets.clear();
    recentOffsets.set(key, offset);
  }
  return offset;
}

/**
 * @param {string} zone
 * @param {number} t
 */
function computeOffset(zone, t) {
  /** @type {Record<string, string>} */
  const p = {};
  for (const { type, value } of partsFormat(zone).formatToParts(t)) p[type] = value;
  const wall = Date.UTC(+p.year, +p.month - 1, +p.day, +p.hour % 24, +p.minute, +p.second);
  return Math.round((wall - t) / MINUTE);
}

/** @type {Map<string, number>} */
const standards = new Map();
/**
 * The zone's standard (winter) offset in the year of the instant.
 * @param {string} zone
 * @param {number} ms
 * @returns {number}
 */
export function standardOffset(zone, ms) {
  const year = new Date(ms).getUTCFullYear();
  const key = `${zone}|${year}`;
  let s = standards.get(key);
  if (s === undefined) {
    s = Math.min(zoneOffset(zone, Date.UTC(year, 0, 1)), zoneOffset(zone, Date.UTC(year, 6, 1)));
    standards.set(key, s);
  }
  return s;
}

/**
 * True while the zone runs ahead of its standard offset.
 * @param {string} zone
 * @param {number} ms
 * @returns {boolean}
 */
export function isDst(zone, ms) {
  return zoneOffset(zone, ms) > standardOffset(zone, ms);
}

/**
 * The first change of the zone's offset after the instant, within `days`
 * days: { at: ms, from: minutes, to: minutes }, or null when the offset stays
 * put. Steps a day at a time and then bisects to the minute.
 * @typedef {{ at: number, from: number, to: number }} Transition
 * @param {string} zone
 * @param {number} ms
 * @param {number} [days]
 * @returns {Transition | null}
 */
export function nextTransition(zone, ms, days = 370) {
  const start = zoneOffset(zone, ms);
  let lo = ms;
  for (let i = 1; i <= days; i++) {
    const hi = ms + i * DAY;
    if (zoneOffset(zone, hi) !== start) {
      let a = lo;
      let b = hi;
      while (b - a > MINUTE) {
        const mid = a + Math.floor((b - a) / 2 / MINUTE) * MINUTE;
        if (mid <= a) break;
        if (zoneOffset(zone, mid) === start) a = mid;
        else b = mid;
      }
      return { at: b, from: start, to: zoneOffset(zone, b) };
    }
    lo = hi;
  }
  return null;
}

/**
 * The zone's offset at instants asked for in ascending order, from `from`
 * to `until`, as zoneOffset gives them, with Intl asked only at the changes
 * between them: a walk along the hours or quarter hours of a day or a
 * fortnight costs a few lookups instead of one each. Like nextTransition,
 * it takes no zone to change its clocks and back within a day.
 * @param {string} zone
 * @param {number} from
 * @param {number} until
 * @returns {(t: number) => number}
 */
export function offsetWalk(zone, from, until) {
  const days = (/** @type {number} */ t) => Math.max(1, Math.ceil((until - t) / DAY));
  let offset = zoneOffset(zone, from);
  let change = nextTransition(zone, from, days(from));
  return (t) => {
    while (change && t >= change.at) {
      offset = change.to;
      change = nextTransition(zone, change.at, days(change.at));
    }
    return offset;
  };
}

/**
 * Wall-clock fields of the zone at the instant, given its offset there.
 * @param {number} ms
 * @param {number} offsetMinutes
 * @returns {Wall}
 */
export function wallClock(ms, offsetMinutes) {
  const d = new Date(ms + offsetMinutes * MINUTE);
  return {
    year: d.getUTCFullYear(),
    month: d.getUTCMonth() + 1,
    day: d.getUTCDate(),
    weekday: d.getUTCDay(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(),
    // Whole days since the epoch in this zone: compares calendar dates across zones.
    dayNumber: Math.floor((ms + offsetMinutes * MINUTE) / DAY),
  };
}

/** @type {Map<string, Intl.DateTimeFormat>} */
const longNames = new Map();
/**
 * The zone's name at the instant: 'long' gives "Central European Summer
 * Time", 'longGeneric' "Central European Time". '' when unknown.
 * @param {string} zone
 * @param {number} ms
 * @param {'long' | 'longGeneric'} [style]
 * @returns {string}
 */
export function zoneLongName(zone, ms, style = 'long') {
  const key = `${zone}|${style}`;
  let f = longNames.get(key);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat('en-GB', { timeZone: zone, timeZoneName: style });
    } catch {
      return '';
    }
    longNames.set(key, f);
  }
  const part = f.formatToParts(ms).find((x) => x.type === 'timeZoneName');
  return part ? part.value : '';
}

// ICU gives a zone its abbreviation only in the English of the region that
// uses it (CET in en-GB, AEST in en-AU, IST in en-IN); elsewhere it falls back
// to "GMT+1". The first of these that has a real one wins.
export const ABBREVIATION_LOCALES = ['en-US', 'en-GB', 'en-AU', 'en-NZ', 'en-IN', 'en-CA', 'en-IE', 'en-ZA', 'en-SG'];

/**
 * The first of `locales` that gives the zone a real abbreviation at the
 * instant: { locale, name }, or null.
 * @param {string} zone
 * @param {number} ms
 * @param {readonly string[]} locales
 * @returns {{ locale: string, name: string } | null}
 */
export function firstAbbreviation(zone, ms, locales) {
  for (const locale of locales) {
    const name = shortZoneName(locale, zone, ms);
    if (name && !/^(?:GMT|UTC)[+\-\u2212]/.test(name) && name !== 'UTC') return { locale, name };
  }
  return null;
}

// A formatter costs far more than its use, and most zones have no
// abbreviation in any of the locales: tried in turn, twenty cards would make
// a hundred formatters before the first paint. The build works out from the
// same CLDR data which locales name each zone (scripts/build-front) and gives
// the page a list for each locale and a last one for the zones none names;
// the sources, run as they are, try every locale.
/** @type {Map<string, string[]> | null} */
let namedBy = null;

/**
 * The locales worth asking for the zone's abbreviation, in their order.
 * @param {string} zone
 * @returns {readonly string[]}
 */
function localesNaming(zone) {
  if (typeof ZENTAVO_ABBREVIATION_LOCALES === 'undefined') return ABBREVIATION_LOCALES;
  if (!namedBy) {
    namedBy = new Map();
    ZENTAVO_ABBREVIATION_LOCALES.forEach((list, i) => {
      for (const z of list.split(' ')) {
        const named = namedBy.get(z) || [];
        if (i < ABBREVIATION_LOCALES.length) named.push(ABBREVIATION_LOCALES[i]);
        namedBy.set(z, named);
      }
    });
  }
  return namedBy.get(zone) || namedBy.get(canonicalZone(zone)) || ABBREVIATION_LOCALES;
}

/** @type {Map<string, string>} */
const abbreviations = new Map();
/**
 * The zone's abbreviation at the instant where the engine has a real one
 * (EST, CEST, AEST, GMT); '' where it has only an offset ("GMT+9") or the
 * zone is UTC itself.
 * @param {string} zone
 * @param {number} ms
 * @returns {string}
 */
export function zoneAbbreviation(zone, ms) {
  const offset = zoneOffset(zone, ms);
  const key = `${zone}|${offset}`;
  let found = abbreviations.get(key);
  if (found === undefined) {
    found = firstAbbreviation(zone, ms, localesNaming(zone))?.name || '';
    abbreviations.set(key, found);
  }
  return found;
}

/**
 * @param {string} locale
 * @param {string} zone
 * @param {number} ms
 */
function shortZoneName(locale, zone, ms) {
  try {
    const f = new Intl.DateTimeFormat(locale, { timeZone: zone, timeZoneName: 'short' });
    return f.formatToParts(ms).find((x) => x.type === 'timeZoneName')?.value || '';
  } catch {
    return '';
  }
}

/**
 * The instant at which the zone's clocks read the given wall-clock time.
 * A time that a change forward skips comes out as far past the change as
 * it would have been without it (02:30 is 03:30); a time that a change
 * back repeats is its first occurrence.
 * @param {string} zone
 * @param {number} year
 * @param {number} month
 * @param {number} day
 * @param {number} [hour]
 * @param {number} [minute]
 * @returns {number}
 */
export function zonedInstant(zone, year, month, day, hour = 0, minute = 0) {
  const guess = Date.UTC(year, month - 1, day, hour, minute);
  // A change lies at most a day away from the wanted time, never two.
  const before = zoneOffset(zone, guess - DAY);
  const after = zoneOffset(zone, guess + DAY);
  /** @param {number} t */
  const reads = (t) => {
    const w = wallClock(t, zoneOffset(zone, t));
    return w.year === year && w.month === month && w.day === day && w.hour === hour && w.minute === minute;
  };
  const found = [guess - before * MINUTE, guess - after * MINUTE].filter(reads);
  return found.length ? Math.min(...found) : guess - before * MINUTE;
}
