// A time typed in words in the search box, as an instant and the place
// whose clocks read it: "3pm PST", "15:00 Tokyo", "9am tomorrow in London",
// "noon Berlin on Friday", "10:30 utc+5:30".
//
// chrono-node (MIT), loaded by the page once the search box is used, finds
// the time and the day in the text; this module decides what they mean.
// It accepts:
//   - a time of day, which the text must hold: "15:00", "3pm", "9.30 am",
//     "noon", "midnight", or a time from now ("in 2 hours");
//   - a day, if any: "tomorrow", "on Friday", "next Monday", "16 July",
//     "2027-07-20"; without one, the place's today;
//   - a place, if any, before or after, with "in" or "at" or without:
//     a city, a country or a zone as the city search finds them ("Tokyo",
//     "New York", "Pacific Time"), a zone's abbreviation ("PST", "CEST"), or
//     an offset ("utc+5:30"); without one, or with "my time", the user's own.
// A day counts from the place's own today, and the time is what the place's
// clocks read. An abbreviation stands for its zone, whichever of its two
// times the clocks keep then: "3pm PST" in July is 15:00 in Los Angeles, as
// people who write PST all year mean it. An offset is kept as typed.
// Text with no time of day ("May", "Sunday") is no time: it searches cities.

import { parseOffsetQuery } from './cities.js';
import { dayText, offsetText, shortTime } from '../time/format.js';
import { MINUTE } from '../time/time.js';
import { wallClock, zoneAbbreviation, zoneOffset, zonedInstant } from '../time/zones.js';

/**
 * What chrono-node's parse() gives for each part of the text it read.
 * @typedef {{ index: number, text: string, start: { get: (c: string) => number | null, isCertain: (c: string) => boolean } }} ChronoResult
 * @typedef {(text: string, ref: { instant: Date, timezone: number }) => ChronoResult[]} ChronoParse
 */

/** @typedef {{ name: string, timeZone: string }} PlaceFound */

/**
 * @typedef {object} PhraseLookups
 * @property {ChronoParse} parse chrono-node's parse()
 * @property {number} now the present
 * @property {string} zone the user's own
 * @property {(text: string) => PlaceFound | null} findPlace a place named in words (the city search's best match)
 * @property {(abbreviation: string) => PlaceFound | null} findAbbreviation the place of a zone's abbreviation ("PST")
 */

/**
 * A time read from the text: the instant, and whose clocks read the time
 * typed. `zone` is '' for an offset typed as such, whose `offset` is set;
 * `place` is '' for the user's own time.
 * @typedef {Readonly<{ at: number, place: string, zone: string, offset: number | null }>} PhraseTime
 */

// Words that link a place to the time and name none: "at 3pm in Tokyo", "9:00 Berlin time".
const LINKS = /(?:^|\s)(?:in|at|on|for|time|,|-|–)(?=\s|$)/gi;
const OWN = /^(?:my|your|our|local|here)$/i;
// The zone chrono read after the time: "3pm PST", "10:30 utc+5:30", "midnight UTC".
const ZONE_TAIL = /\s\(?((?:utc|gmt)\s*[+\-−–]\s*\d{1,2}(?::?\d{2})?|[a-z]{2,5})\)?$/i;

/**
 * The time the text names, or null when it names none, or a place that
 * cannot be found.
 * @param {string} text
 * @param {PhraseLookups} lookups
 * @returns {PhraseTime | null}
 */
export function readTimePhrase(text, { parse, now, zone, findPlace, findAbbreviation }) {
  const typed = String(text).trim();
  // An offset alone searches the zones at it, though chrono would read "5:30" in "utc+5:30".
  if (!typed || parseOffsetQuery(typed) !== null) return null;
  const first = parse(typed, { instant: new Date(now), timezone: zoneOffset(zone, now) });
  const time = first.find((r) => r.start.isCertain('hour'));
  if (!time) return null;
  const where = placeOf(typed, first, time, { zone, findPlace, findAbbreviation });
  if (!where) return null;
  // Read again from the place's own present, so that "tomorrow" is its tomorrow.
  const ref = where.offset ?? zoneOffset(where.zone, now);
  const results = parse(typed, { instant: new Date(now), timezone: ref });
  const at = instantOf(results, where);
  return at === null ? null : Object.freeze({ at, ...where });
}

/**
 * Whose clocks the text means: what is left of it once chrono's parts are
 * cut out, or the zone chrono read after the time.
 * @param {string} typed
 * @param {ChronoResult[]} results
 * @param {ChronoResult} time
 * @param {Pick<PhraseLookups, 'zone' | 'findPlace' | 'findAbbreviation'>} lookups
 * @returns {{ place: string, zone: string, offset: number | null } | null}
 */
function placeOf(typed, results, time, { zone, findPlace, findAbbreviation }) {
  let rest = typed;
  for (const r of [...results].sort((a, b) => b.index - a.index)) {
    rest = `${rest.slice(0, r.index)} ${rest.slice(r.index + r.text.length)}`;
  }
  const words = rest.replace(LINKS, ' ').replace(/\s+/g, ' ').trim();
  /** @param {number} offset */
  const fixed = (offset) => ({ place: offsetText(offset), zone: '', offset });
  /**
   * @param {PlaceFound} found
   * @returns {{ place: string, zone: string, offset: number | null }}
   */
  const placed = (found) => ({ place: found.name, zone: found.timeZone, offset: null });
  if (!words) {
    // Only a zone that chrono read after the time can name the place: "in 2 hours" ends in no zone.
    const tail = time.start.isCertain('timezoneOffset') ? ZONE_TAIL.exec(time.text) : null;
    const offset = tail ? parseOffsetQuery(tail[1]) : null;
    if (offset !== null) return fixed(offset);
    const found = tail ? findAbbreviation(tail[1]) : null;
    return found ? placed(found) : { place: '', zone, offset: null };
  }
  if (OWN.test(words)) return { place: '', zone, offset: null };
  const offset = parseOffsetQuery(words);
  if (offset !== null) return fixed(offset);
  const found = findAbbreviation(words) || findPlace(words);
  return found ? placed(found) : null;
}

/**
 * The instant of the time read, on the day read (or today), at the place.
 * @param {ChronoResult[]} results
 * @param {{ zone: string, offset: number | null }} where
 * @returns {number | null}
 */
function instantOf(results, { zone, offset }) {
  const time = results.find((r) => r.start.isCertain('hour'));
  if (!time) return null;
  const dated = results.find((r) => r.start.isCertain('day') || r.start.isCertain('weekday')) || time;
  const [year, month, day] = ['year', 'month', 'day'].map((c) => dated.start.get(c));
  const [hour, minute] = ['hour', 'minute'].map((c) => time.start.get(c) ?? 0);
  if (![year, month, day, hour, minute].every(Number.isInteger)) return null;
  if (offset !== null) return Date.UTC(year, month - 1, day, hour, minute) - offset * MINUTE;
  return zonedInstant(zone, year, month, day, hour, minute);
}

/**
 * The suggestion line for a time read, before the user takes it: what it
 * shows ("15:00 in Tokyo"), on which day there and at which offset
 * ("Fri 16 Jul · UTC+9"), and the user's own time then ('' when the place
 * is the user's own zone).
 * @param {PhraseTime} time
 * @param {string} zone the user's own
 * @param {boolean} hour12
 * @returns {{ what: string, where: string, yours: string }}
 */
export function timeSuggestion(time, zone, hour12) {
  const offset = time.offset ?? zoneOffset(time.zone, time.at);
  const there = wallClock(time.at, offset);
  const abbreviation = time.zone ? zoneAbbreviation(time.zone, time.at) : '';
  const own = zoneOffset(zone, time.at);
  const yours = time.place && own !== offset ? shortTime(wallClock(time.at, own), hour12) : '';
  return {
    what: `${shortTime(there, hour12)} ${time.place ? `in ${time.place}` : 'your time'}`,
    where: [dayText(there), offsetText(offset), abbreviation].filter(Boolean).join(' · '),
    yours,
  };
}

/**
 * The time that `text` names, read with the city index's places and
 * abbreviations: readTimePhrase() with `index` to find them.
 * @param {string} text
 * @param {import('./cities.js').CityIndex} index
 * @param {{ parse: ChronoParse, now: number, zone: string }} reading
 */
export function readTimeIn(text, index, { parse, now, zone }) {
  return readTimePhrase(text, {
    parse,
    now,
    zone,
    findPlace: (words) => index.search(words, 1, now)[0] || null,
    findAbbreviation: (word) => index.abbreviationPlace(word),
  });
}
