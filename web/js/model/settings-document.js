// The settings document, kept by the host in settings.json: its fields,
// how the page reads them and writes them back, and how the page's changes
// join a document read late. Pure; platform/settings-client.js loads and
// saves it.
//
// The document belongs to the page, but a newer version may have written keys
// this one does not know, at the top level or inside a city, and a hand may
// have written values this one cannot use. Both are kept as they were: every
// save starts from the document as loaded, and a key the page owns keeps its
// stored value for as long as the page's value is what that stored value
// means (so a theme of 5, shown as the system's, stays 5 until the user picks
// one). A city entry the page cannot show at all stays in its place.

import {
  DEFAULT_WORK, cityFromStored, cityToStored, isObject, isWork, sameCity, sameValue, storedText, workFromStored, workOf, workToStored,
} from './city.js';
import { firstRunCities } from './first-run.js';
import { FORMATS_LOCALE } from '../time/locale.js';
import { DEFAULT_LENGTH, isLength } from './meeting.js';
import { isValidZone } from '../time/zones.js';

// The list the page builds stays far below the host's body limit; a document
// written elsewhere may hold more, and all of them are shown.
export const MAX_CITIES = 48;

/** The page's themes; the style sheet draws each (app.css). */
export const THEMES = /** @type {const} */ (['system', 'light', 'dark']);
export const SORTS = /** @type {const} */ (['manual', 'offset', 'name']);
export const VIEWS = /** @type {const} */ (['cards', 'compact']);

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Work} Work */

/**
 * The page's settings, as read from the document.
 * @typedef {object} Settings
 * @property {readonly City[] | null} cities null when the document has none yet (a first start), [] when the user removed them all
 * @property {'12h' | '24h'} timeFormat
 * @property {boolean} showSeconds seconds on the cards (the user's own clock always has them)
 * @property {typeof THEMES[number]} theme
 * @property {boolean} showMap
 * @property {boolean} showPlanner
 * @property {{ name: string, timeZone: string } | null} home the city chosen as the user's own time; null for the system's zone
 * @property {Work} homeWork the working hours of the system's zone, when no listed city stands for it
 * @property {typeof SORTS[number]} sort
 * @property {typeof VIEWS[number]} view
 * @property {number} meetingMinutes the length of the meeting the planner plans, in minutes
 */

function localePrefers12h() {
  try {
    const hc = new Intl.DateTimeFormat(FORMATS_LOCALE, { hour: 'numeric' }).resolvedOptions().hourCycle;
    return hc === 'h12' || hc === 'h11';
  } catch {
    return false;
  }
}

/**
 * The stored list for the page's cities: entries it could not show stay at their places.
 * @param {readonly City[]} cities
 * @param {unknown} stored the document's list, as loaded
 * @returns {unknown[]}
 */
function citiesToStored(cities, stored) {
  /** @type {unknown[]} */
  const out = cities.map(cityToStored);
  if (!Array.isArray(stored)) return out;
  stored.forEach((entry, i) => {
    if (!cityFromStored(entry)) out.splice(Math.min(i, out.length), 0, entry);
  });
  return out;
}

/**
 * How many of the document's city entries the page cannot show.
 * @param {unknown} doc
 */
export function unusableCities(doc) {
  return isObject(doc) && Array.isArray(doc.cities) ? doc.cities.filter((c) => !cityFromStored(c)).length : 0;
}

/**
 * The city chosen as the user's own time, { name, timeZone }, or null for the system's zone.
 * @param {unknown} stored
 * @returns {Settings['home']}
 */
function homeFromStored(stored) {
  if (!isObject(stored)) return null;
  const name = storedText(stored.name);
  const timeZone = storedText(stored.timeZone, 80);
  return name && isValidZone(timeZone) ? Object.freeze({ name, timeZone }) : null;
}

/**
 * A reader of one of the values in `list`.
 * @template {string} T
 * @param {readonly T[]} list
 * @returns {(v: unknown) => T | undefined}
 */
const oneOf = (list) => (v) => (list.includes(/** @type {T} */ (v)) ? /** @type {T} */ (v) : undefined);
/**
 * @param {unknown} v
 * @returns {boolean | undefined}
 */
const boolean = (v) => (typeof v === 'boolean' ? v : undefined);

/**
 * A key of the document beside `cities`, whose value is a T on the page.
 * @template T
 * @typedef {{ read: (v: unknown) => T | undefined, fallback: () => T, store?: (value: T) => unknown, take?: (v: unknown) => T | undefined }} Field
 */
/** @typedef {keyof Preferences} FieldKey */

// The page's keys beside `cities`: how each is read (undefined when it is
// missing or unusable), its default, how it is stored (undefined leaves the
// key out), and, where the page's form differs from the stored one, how a
// value the page is given is taken (undefined when it is not allowed).
/** @type {{ [K in FieldKey]: Field<Preferences[K]> }} */
const FIELDS = {
  timeFormat: { read: oneOf(['12h', '24h']), fallback: () => (localePrefers12h() ? '12h' : '24h') },
  // Seconds on every card cost a repaint of each card every second; the
  // user's own clock always has them.
  showSeconds: { read: boolean, fallback: () => false },
  theme: { read: oneOf(THEMES), fallback: () => 'system' },
  showMap: { read: boolean, fallback: () => true },
  showPlanner: { read: boolean, fallback: () => true },
  home: {
    read: (v) => homeFromStored(v) ?? undefined,
    fallback: () => null,
    store: (home) => (home ? { name: home.name, timeZone: home.timeZone } : undefined),
  },
  // The working hours of the system's own zone, when no listed city stands for it.
  homeWork: {
    read: (v) => (v === undefined ? undefined : workFromStored(v)),
    fallback: () => DEFAULT_WORK,
    store: (w) => workToStored(w) ?? undefined,
    take: (w) => (isObject(w) && isWork(/** @type {Work} */ (w)) ? workOf(/** @type {Work} */ (w)) : undefined),
  },
  sort: { read: oneOf(SORTS), fallback: () => 'manual' },
  view: { read: oneOf(VIEWS), fallback: () => 'cards' },
  meetingMinutes: {
    read: (v) => (isLength(v) ? /** @type {number} */ (v) : undefined),
    fallback: () => DEFAULT_LENGTH,
    store: (m) => (m === DEFAULT_LENGTH ? undefined : m),
  },
};

/** @type {readonly FieldKey[]} */
const FIELD_KEYS = /** @type {FieldKey[]} */ (Object.keys(FIELDS));

/**
 * The field `key` as the page reads its stored value, unusable or missing as its default.
 * @param {FieldKey} key
 * @param {unknown} stored
 * @returns {unknown}
 */
const meaning = (key, stored) => FIELDS[key].read(stored) ?? FIELDS[key].fallback();

/**
 * The field `key`, as one of any field's type.
 * @param {FieldKey} key
 * @returns {Field<unknown>}
 */
const fieldOf = (key) => /** @type {Field<unknown>} */ (FIELDS[key]);

/** @typedef {Readonly<Omit<Settings, 'cities'>>} Preferences the settings, without the cities */

/**
 * The preferences `current` with `change` on top, each value checked as
 * the document's field checks it: a value not allowed gives the field's
 * default, a key that is no field is left out.
 * @param {Preferences} current
 * @param {Record<string, unknown>} change
 * @returns {Preferences}
 */
export function preferencesWith(current, change) {
  /** @type {Record<string, unknown>} */
  const next = { ...current };
  for (const [key, value] of Object.entries(change)) {
    if (!Object.hasOwn(FIELDS, key)) continue;
    const field = fieldOf(/** @type {FieldKey} */ (key));
    next[key] = (field.take ?? field.read)(value) ?? field.fallback();
  }
  return /** @type {Preferences} */ (Object.freeze(next));
}

/**
 * Reads the stored document into the page's settings:
 * { cities: [...] | null, timeFormat, showSeconds, theme, showMap,
 * showPlanner, home, homeWork, sort, view, meetingMinutes }.
 * `cities` is null when the document has none yet (first run), [] when the
 * user removed them all.
 * @param {unknown} doc
 * @returns {Settings}
 */
export function parseSettings(doc) {
  /** @type {Record<string, unknown>} */
  const d = isObject(doc) ? doc : {};
  /** @type {Record<string, unknown>} */
  const settings = { cities: Array.isArray(d.cities) ? d.cities.map(cityFromStored).filter(Boolean) : null };
  for (const key of FIELD_KEYS) settings[key] = meaning(key, d[key]);
  return /** @type {Settings} */ (settings);
}

/**
 * The document `doc` with the page's `settings` written into it; see the top of this file.
 * @param {Record<string, unknown>} doc
 * @param {Settings} settings
 * @returns {Record<string, unknown>}
 */
export function documentWith(doc, settings) {
  const next = { ...doc };
  if (settings.cities) next.cities = citiesToStored(settings.cities, doc.cities);
  for (const key of FIELD_KEYS) {
    const field = fieldOf(key);
    const value = settings[key];
    if (key in doc && sameValue(meaning(key, doc[key]), value)) continue;
    const stored = field.store ? field.store(value) : value;
    if (stored === undefined) delete next[key];
    else next[key] = stored;
  }
  return next;
}

/**
 * The settings to go on with once the document could be read after a start
 * without it: `read` (as parsed) with the user's changes since then on top.
 * `shown` is what the page started with, `held` its latest settings. Each
 * setting the user changed takes the user's value; the cities the user added
 * join those read, as far as MAX_CITIES allows, and `dropped` lists the rest.
 * @param {Settings} read
 * @param {Settings} shown
 * @param {Settings} held
 * @returns {{ settings: Settings, dropped: City[] }}
 */
export function withHeldChanges(read, shown, held) {
  /** @type {Record<string, unknown>} */
  const settings = { ...read };
  for (const key of FIELD_KEYS) {
    if (!sameValue(held[key], shown[key])) settings[key] = held[key];
  }
  if (read.cities === null) return { settings: /** @type {Settings} */ ({ ...settings, cities: held.cities }), dropped: [] };
  const added = held.cities.filter((c) => !shown.cities.some((s) => sameCity(s, c)) && !read.cities.some((r) => sameCity(r, c)));
  const room = Math.max(0, MAX_CITIES - read.cities.length);
  settings.cities = [...read.cities, ...added.slice(0, room)];
  return { settings: /** @type {Settings} */ (settings), dropped: added.slice(room) };
}

/**
 * The late reading's settings with the user's changes on top, as
 * withHeldChanges() has them, where the page started on a first start's
 * defaults: its cities then count as shown, in the form first drawn and in
 * the form its own city may have been refined to since (`systemZone`'s
 * city `own` of the city list, once loaded), since neither was added by
 * the user.
 * @param {{ read: Settings, shown: Settings, held: Settings, systemZone: string, own: import('./city.js').Place | null, now: number }} late
 * @returns {{ settings: Settings, dropped: City[] }}
 */
export function lateSettings({ read, shown, held, systemZone, own, now }) {
  const cities = shown.cities ?? [];
  const defaults = { ...shown, cities: [...cities, ...firstRunCities(systemZone, own, now)] };
  return withHeldChanges(read, defaults, held);
}

/**
 * What the user is told once the late reading is in: `dropped` cities they
 * added that did not fit.
 * @param {{ held: boolean, dropped: number }} late
 * @returns {{ text: string, error: boolean }}
 */
export function lateLoadText({ held, dropped }) {
  if (!held) return { text: 'Your settings have been loaded.', error: false };
  const text = dropped
    ? `Your settings have been loaded, with your changes on top; ${dropped === 1 ? 'one city' : `${dropped} cities`} you added did not fit within ${MAX_CITIES}.`
    : 'Your settings have been loaded, with your changes on top.';
  return { text, error: dropped > 0 };
}

/**
 * What the user must be told of a settings file that could not be used
 * whole, by notice key ('' for none): `state` how it was read, `unusable`
 * how many of its cities cannot be shown, `loading` whether the page still
 * tries to read it.
 * @param {{ state: string, unusable: number, loading?: boolean }} reading
 * @returns {{ settings: string, unusable: string }}
 */
export function settingsNotices({ state, unusable, loading = false }) {
  const settings = loading
    ? 'Zentavo could not load your settings and keeps trying. Until they are loaded, your changes are kept here and nothing is saved.'
    : state === 'unreadable'
      ? 'Your settings file could not be read. Zentavo started with its defaults; your old file will be kept as settings.broken-….json.'
      : '';
  const what = unusable === 1 ? 'One city in your settings file could not be shown; it is' : `${unusable} cities in your settings file could not be shown; they are`;
  return { settings, unusable: unusable ? `${what} kept in the file as written.` : '' };
}
