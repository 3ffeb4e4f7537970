// A country's holiday table for the page (assets/vendor/holidays/XX.json),
// from date-holidays and from two files of facts the library lacks:
//
//   scripts/data/holiday-groups.json         public holidays that only some
//       groups have off (China's Youth Day: the young, in the afternoon),
//       and days off on fixed dates that the library lacks;
//   scripts/data/adjusted-working-days.json  the days off and the weekend
//       working days a government moves around its holidays, for each year
//       it has published (China's 调休).
//
// Only a day off for everyone at work counts as one: date-holidays'
// `public` days. Its `bank`, `optional` and `school` days, and the group
// holidays, become notes on the day, named with the reason ("Youth Day:
// afternoon off for ages 14–28"); observances are left out. The library
// computes the days; what it cannot know is data here, not code.

import fs from 'node:fs';
import path from 'node:path';

const DAY_MS = 86_400_000;

/** A day's kind in the table's fourth field: a day off (none), a note, a working day. */
export const NOTE = 1;
export const WORKING_DAY = 2;

/** What a day of each of date-holidays' other types means at work. */
const NOTE_OF_TYPE = { bank: 'banks closed', optional: 'optional day off', school: 'schools closed' };

/** Added to a holiday of a year whose moved days are not yet published. */
export const NOT_ANNOUNCED = 'days moved around it not yet announced';

/**
 * @typedef {{ off: [string, string, string][], work: [string, string][] }} AdjustedYear
 * @typedef {{ source: string, statutoryFrom?: number, statutory?: Record<string, number>, unannounced?: string, years: Record<string, AdjustedYear> }} Adjusted
 * @typedef {{ groups: Record<string, any>, adjusted: Record<string, Adjusted> }} HolidayFacts
 * @typedef {{ name: string, from: number, kind: number }} Day
 */

/** The two files of facts, from scripts/data/. */
export function readHolidayFacts(root) {
  const read = (name) => JSON.parse(fs.readFileSync(path.join(root, 'scripts', 'data', name), 'utf8'));
  return /** @type {HolidayFacts} */ ({ groups: read('holiday-groups.json'), adjusted: read('adjusted-working-days.json') });
}

/** The files this module's output depends on, for the name of a cache. */
export function holidayTableInputs(root) {
  return [fileURLPath(import.meta.url), ...['holiday-groups.json', 'adjusted-working-days.json', 'regions.json'].map((f) => path.join(root, 'scripts', 'data', f))];
}

function fileURLPath(url) {
  return decodeURIComponent(new URL(url).pathname);
}

const keyOf = (d) => d.getUTCFullYear() * 10000 + (d.getUTCMonth() + 1) * 100 + d.getUTCDate();
const dateOf = (iso) => new Date(`${iso}T00:00:00Z`);

/** Each day from `first` to `last` (ISO dates), as yyyymmdd. */
function daysFrom(first, last) {
  const out = [];
  for (let t = dateOf(first).getTime(); t <= dateOf(last).getTime(); t += DAY_MS) out.push(keyOf(new Date(t)));
  return out;
}

/** Which of two days on one date stands: a day off, then a working day, then a note. */
const RANK = { 0: 3, [WORKING_DAY]: 2, [NOTE]: 1 };

/**
 * Puts a day into the map: of two on one date the higher kind stands, and
 * the names of two of the same kind are joined.
 * @param {Map<number, Day>} byDay
 */
function put(byDay, key, { name, from, kind }) {
  const before = byDay.get(key);
  if (!before || RANK[kind] > RANK[before.kind]) {
    byDay.set(key, { name, from, kind });
    return;
  }
  if (RANK[kind] < RANK[before.kind]) return;
  const joined = before.name.split(', ').includes(name) ? before.name : `${before.name}, ${name}`;
  byDay.set(key, { name: joined, from: Math.min(before.from, from), kind });
}

/**
 * The days of one year from date-holidays: [yyyymmdd, day] each.
 * @returns {[number, Day & { holiday: string }][]}
 */
function libraryDays(hd, year, groups) {
  const out = [];
  for (const h of hd.getHolidays(year, 'en') || []) {
    const group = groups[h.name];
    const typeNote = NOTE_OF_TYPE[h.type];
    if (h.type !== 'public' && !typeNote) continue;
    // "2027-12-24 14:00:00", or "2027-03-09 00:00:00 -0600" for a day
    // that begins at the evening before, which offices keep as the day.
    const m = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})(:\d{2})?( [-+]\d{4})?/.exec(h.date);
    if (!m) continue;
    const from = m[7] ? 0 : Number(m[4]) * 60 + Number(m[5]);
    const days = Math.max(1, Math.round((h.end - h.start) / DAY_MS));
    const kind = group || typeNote ? NOTE : 0;
    const name = group ? `${h.name}: ${group}` : typeNote ? `${h.name}: ${typeNote}` : h.name;
    for (let i = 0; i < days; i++) {
      const key = keyOf(new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + i)));
      out.push([key, { name, from: kind ? 0 : i === 0 ? from : 0, kind, holiday: h.name }]);
    }
  }
  return out;
}

/**
 * A year's days where the government has published how it moves them: its
 * days off and working days in place of the library's days off; the
 * library's notes stay.
 */
function publishedDays(year, library, regional) {
  // The notes stay, and a region's own days off (Maharashtra Day) beside the country's list.
  const days = library.filter(([k, d]) => d.kind === NOTE || (regional && d.kind === 0 && !regional.has(`${k}|${d.holiday}`)));
  for (const [first, last, name] of year.off) for (const key of daysFrom(first, last)) days.push([key, { name, from: 0, kind: 0, holiday: name }]);
  for (const [day, name] of year.work) days.push([keyOf(dateOf(day)), { name: `Working day, made up for ${name}`, from: 0, kind: WORKING_DAY, holiday: name }]);
  return days;
}

/**
 * A year after the last published one: the library's days off, with the
 * days the law grants where the library gives fewer, each said to be not
 * yet announced.
 */
function unannouncedDays(library, statutory, words = NOT_ANNOUNCED) {
  const out = [];
  const firsts = new Map();
  for (const [key, d] of library) {
    if (d.kind !== 0) {
      out.push([key, d]);
      continue;
    }
    if (!firsts.has(d.holiday)) firsts.set(d.holiday, key);
    out.push([key, { ...d, name: `${d.holiday} (${words})` }]);
  }
  for (const [holiday, count] of Object.entries(statutory || {})) {
    const first = firsts.get(holiday);
    if (!first) continue;
    const start = new Date(Date.UTC(Math.floor(first / 10000), Math.floor(first / 100) % 100 - 1, first % 100));
    for (let i = 0; i < count; i++) {
      const key = keyOf(new Date(start.getTime() + i * DAY_MS));
      out.push([key, { name: `${holiday} (${words})`, from: 0, kind: 0, holiday }]);
    }
  }
  return out;
}

/**
 * One country's table: its names once each, and its days as [yyyymmdd,
 * name index], [yyyymmdd, name index, minute] for a day off that begins
 * during the day (Christmas Eve from 14:00), or [yyyymmdd, name index, 0,
 * kind] for a note (NOTE) or a weekend made a working day (WORKING_DAY).
 * @param {any} Holidays date-holidays' class
 * @param {string} code
 * @param {[number, number]} years first and last
 * @param {HolidayFacts} facts
 * @param {string} [region] a region of the country, by date-holidays' code (a US state, a German Land)
 */
export function holidayTableOf(Holidays, code, years, facts, region = '') {
  const hd = region ? new Holidays(code, region, { languages: ['en'] }) : new Holidays(code, { languages: ['en'] });
  const groups = facts.groups[code] || {};
  // A region whose own holidays close only its government's offices: those are notes.
  const regionalNote = region ? facts.groups.regional?.[code] : undefined;
  const adjusted = facts.adjusted[code];
  // The country's own days, to tell a region's from them.
  const national = regionalNote || (region && adjusted) ? new Holidays(code, { languages: ['en'] }) : null;
  const published = adjusted ? Object.keys(adjusted.years).map(Number) : [];
  const lastPublished = published.length ? Math.max(...published) : Infinity;
  /** @type {Map<number, Day>} */
  const byDay = new Map();
  for (let year = years[0]; year <= years[1]; year++) {
    let library = libraryDays(hd, year, groups);
    const common = national ? new Set(libraryDays(national, year, groups).map(([k, d]) => `${k}|${d.holiday}`)) : null;
    const fixed = facts.groups.fixed?.[code];
    if (fixed && year >= fixed.since) {
      for (const [monthDay, name] of fixed.days) library.push([Number(`${year}${monthDay.replace('-', '')}`), { name, from: 0, kind: 0, holiday: name }]);
    }
    if (regionalNote && common) {
      library = library.map(([k, d]) => (d.kind === 0 && !common.has(`${k}|${d.holiday}`)
        ? [k, { ...d, kind: NOTE, from: 0, name: `${d.holiday}: ${regionalNote}` }] : [k, d]));
    }
    const days = adjusted && adjusted.years[year] ? publishedDays(adjusted.years[year], library, common)
      : adjusted && year > lastPublished ? unannouncedDays(library, year >= (adjusted.statutoryFrom ?? 0) ? adjusted.statutory : {}, adjusted.unannounced)
        : library;
    for (const [key, d] of days) put(byDay, key, d);
  }
  const names = [];
  const days = [...byDay.entries()].sort((a, b) => a[0] - b[0]).map(([key, { name, from, kind }]) => {
    let index = names.indexOf(name);
    if (index < 0) index = names.push(name) - 1;
    return kind ? [key, index, 0, kind] : from ? [key, index, from] : [key, index];
  });
  return { country: region ? `${code}-${region}` : code, years, names, days, ...(adjusted ? { source: adjusted.source } : {}) };
}

/**
 * The region of date-holidays that a city of city-timezones lies in, from
 * what the list knows: a US state's code, a province or Land named as the
 * library names its regions ("Bayern", "Maharashtra", "Canton of Zürich"
 * for "Zürich"), or the nation of a British council area
 * (scripts/data/regions.json); '' where it knows none.
 * @param {{ iso2?: unknown, province?: unknown, state_ansi?: unknown }} record
 * @param {Record<string, string> | undefined} states the country's regions, code to name
 * @param {Record<string, Record<string, string[]>>} areas regions by the areas in them, per country
 */
export function guessRegion(record, states, areas) {
  if (!states) return '';
  const fold = (t) => String(t || '').normalize('NFD').replace(/\p{M}+/gu, '').toLowerCase().replace(/^(canton|province|state) of /, '').replace(/[^a-z0-9]+/g, ' ').trim();
  const iso2 = String(record.iso2 || '');
  if (iso2 === 'US' && typeof record.state_ansi === 'string' && Object.hasOwn(states, record.state_ansi)) return record.state_ansi;
  const province = fold(record.province);
  if (!province) return '';
  for (const [region, list] of Object.entries(areas[iso2] || {})) if (list.some((a) => fold(a) === province)) return Object.hasOwn(states, region) ? region : '';
  for (const [code, name] of Object.entries(states)) if (fold(name) === province) return code;
  return '';
}

/** scripts/data/regions.json: the regions by their areas, where the list names areas instead. */
export function readRegionAreas(root) {
  return JSON.parse(fs.readFileSync(path.join(root, 'scripts', 'data', 'regions.json'), 'utf8')).areas;
}

/**
 * Adds to each row of the compacted city list (see scripts/build-front) the
 * region it lies in, as a tenth field ('' for none, the state field padded),
 * and returns the regions found, as "CC-REGION" each.
 * @param {{ fields: string[], countries: [string, string, string][], cities: any[][] }} list
 * @param {(row: any[]) => { iso2?: unknown, province?: unknown, state_ansi?: unknown }} recordOf the list's record of a row
 * @param {any} Holidays date-holidays' class
 * @param {Record<string, Record<string, string[]>>} areas
 * @returns {string[]}
 */
export function addRegions(list, recordOf, Holidays, areas) {
  const hd = new Holidays();
  const states = new Map();
  const found = new Set();
  list.cities.forEach((row) => {
    const iso2 = list.countries[row[3]][1];
    if (!states.has(iso2)) states.set(iso2, hd.getStates(iso2, 'en') || undefined);
    const region = guessRegion(recordOf(row), states.get(iso2), areas);
    if (!region) return;
    while (row.length < 9) row.push('');
    row[9] = region;
    found.add(`${iso2}-${region}`);
  });
  list.fields = [...list.fields.slice(0, 9), 'region'];
  return [...found].sort();
}
