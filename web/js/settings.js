// The settings document, kept by the host in settings.json through
// /api/settings. Never in browser storage: the page's origin (its port)
// changes at every start, so storage would be forgotten.
//
// The document belongs to the page, but a newer version may have written keys
// this one does not know, at the top level or inside a city, and a hand may
// have written values this one cannot use. Both are kept as they were: every
// save starts from the document as loaded, and a key the page owns keeps its
// stored value for as long as the page's value is what that stored value
// means (so a theme of 5, shown as the system's, stays 5 until the user picks
// one). A city entry the page cannot show at all stays in its place.

import {
  DEFAULT_WORK, cityFromStored, cityToStored, isObject, sameCity, sameValue, storedText, workFromStored, workToStored,
} from './city.js';
import { FORMATS_LOCALE } from './locale.js';
import { DEFAULT_LENGTH, isLength } from './meeting.js';
import { isValidZone } from './zones.js';

const ENDPOINT = '/api/settings';
// The list the page builds stays far below the host's body limit; a document
// written elsewhere may hold more, and all of them are shown.
export const MAX_CITIES = 48;
// The host reads no more of a save than this; a longer body is refused.
export const MAX_SAVE_BYTES = 65_536;

const THEMES = ['system', 'light', 'dark'];
export const SORTS = ['manual', 'offset', 'name'];
export const VIEWS = ['cards', 'compact'];

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Work} Work */

/**
 * The page's settings, as read from the document.
 * @typedef {object} Settings
 * @property {readonly City[] | null} cities null when the document has none yet (a first start), [] when the user removed them all
 * @property {'12h' | '24h'} timeFormat
 * @property {boolean} showSeconds seconds on the cards (the user's own clock always has them)
 * @property {'system' | 'light' | 'dark'} theme
 * @property {boolean} showMap
 * @property {boolean} showPlanner
 * @property {{ name: string, timeZone: string } | null} home the city chosen as the user's own time; null for the system's zone
 * @property {Work} homeWork the working hours of the system's zone, when no listed city stands for it
 * @property {'manual' | 'offset' | 'name'} sort
 * @property {'cards' | 'compact'} view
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

/** The stored list for the page's cities: entries it could not show stay at their places. */
function citiesToStored(cities, stored) {
  const out = cities.map(cityToStored);
  if (!Array.isArray(stored)) return out;
  stored.forEach((entry, i) => {
    if (!cityFromStored(entry)) out.splice(Math.min(i, out.length), 0, entry);
  });
  return out;
}

/** How many of the document's city entries the page cannot show. */
export function unusableCities(doc) {
  return isObject(doc) && Array.isArray(doc.cities) ? doc.cities.filter((c) => !cityFromStored(c)).length : 0;
}

/** The city chosen as the user's own time, { name, timeZone }, or null for the system's zone. */
function homeFromStored(stored) {
  if (!isObject(stored)) return null;
  const name = storedText(stored.name);
  const timeZone = storedText(stored.timeZone, 80);
  return name && isValidZone(timeZone) ? { name, timeZone } : null;
}

const oneOf = (list) => (v) => (list.includes(v) ? v : undefined);
const boolean = (v) => (typeof v === 'boolean' ? v : undefined);

// The page's keys beside `cities`: how each is read (undefined when it is
// missing or unusable), its default, and how it is stored (undefined leaves
// the key out).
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
  homeWork: { read: (v) => (v === undefined ? undefined : workFromStored(v)), fallback: () => DEFAULT_WORK, store: (w) => workToStored(w) ?? undefined },
  sort: { read: oneOf(SORTS), fallback: () => 'manual' },
  view: { read: oneOf(VIEWS), fallback: () => 'cards' },
  meetingMinutes: {
    read: (v) => (isLength(v) ? v : undefined),
    fallback: () => DEFAULT_LENGTH,
    store: (m) => (m === DEFAULT_LENGTH ? undefined : m),
  },
};

const meaning = (key, stored) => FIELDS[key].read(stored) ?? FIELDS[key].fallback();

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
  /** @type {Record<string, any>} */
  const d = isObject(doc) ? doc : {};
  /** @type {Record<string, any>} */
  const settings = { cities: Array.isArray(d.cities) ? d.cities.map(cityFromStored).filter(Boolean) : null };
  for (const key of Object.keys(FIELDS)) settings[key] = meaning(key, d[key]);
  return /** @type {Settings} */ (settings);
}

/**
 * The document `doc` with the page's `settings` written into it; see the top of this file.
 * @param {Record<string, any>} doc
 * @param {Settings} settings
 * @returns {Record<string, unknown>}
 */
export function documentWith(doc, settings) {
  const next = { ...doc };
  if (settings.cities) next.cities = citiesToStored(settings.cities, doc.cities);
  for (const [key, field] of Object.entries(FIELDS)) {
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
  /** @type {Record<string, any>} */
  const settings = { ...read };
  for (const key of Object.keys(FIELDS)) {
    if (!sameValue(held[key], shown[key])) settings[key] = held[key];
  }
  if (read.cities === null) return { settings: /** @type {Settings} */ ({ ...settings, cities: held.cities }), dropped: [] };
  const added = held.cities.filter((c) => !shown.cities.some((s) => sameCity(s, c)) && !read.cities.some((r) => sameCity(r, c)));
  const room = Math.max(0, MAX_CITIES - read.cities.length);
  settings.cities = [...read.cities, ...added.slice(0, room)];
  return { settings: /** @type {Settings} */ (settings), dropped: added.slice(room) };
}

const utf8 = new TextEncoder();

/**
 * Loads, holds and saves the document.
 *
 * Nothing is saved before the document has been read: after a failed read
 * the page's changes are held (readAgain() hands them back with the
 * document), so that a file the host could not read for a moment is never
 * replaced by defaults.
 *
 * Every change is sent at once; one save at a time, each after the previous
 * one has been answered, and the latest state always wins: a change made
 * while a save is in flight is sent right after it. Saves are keepalive
 * requests, which the browser delivers even after the page is gone (WebKit
 * drops an ordinary one, and one with an abort signal, when its window
 * closes). When the page goes away (flushOnExit), the newest document cannot
 * wait for the answer to the save in flight: it is sent at once, behind that
 * one, which went out when its change was made; the host commits saves in
 * the order they arrive. The next save waits for the answer to this one too.
 *
 * A document over MAX_SAVE_BYTES is not sent: onTooLarge(bytes) says so, and
 * it waits for the next change; onTooLarge(0) once one fits again.
 *
 * A save the host refuses (a 4xx answer: a settings file it cannot replace,
 * a document it cannot store) would be refused again as it is, so it is not
 * retried: onRefused(reason) says so with the host's reason, once for as
 * long as the reason stays the same, and the document waits for the next
 * change; onRefused('') once a save is taken again.
 *
 * `read` is the settings request: () => Promise<SettingsReading>, by default
 * the page's own (boot.js).
 */
export class SettingsStore {
  /**
   * @param {object} [options]
   * @param {() => Promise<SettingsReading>} [options.read]
   * @param {() => void} [options.onSaveError]
   * @param {() => void} [options.onSaved]
   * @param {(bytes: number) => void} [options.onTooLarge]
   * @param {(reason: string) => void} [options.onRefused]
   * @param {number} [options.retryMs]
   */
  constructor({
    read = () => globalThis.zentavoBoot.read(), onSaveError = () => {}, onSaved = () => {}, onTooLarge = () => {}, onRefused = () => {}, retryMs = 5000,
  } = {}) {
    this.read = read;
    this.doc = {};
    this.loaded = false; // the document has been read (or there is none yet)
    this.held = null; // the page's latest settings while it could not be read
    this.onSaveError = onSaveError;
    this.onSaved = onSaved;
    this.onTooLarge = onTooLarge;
    this.onRefused = onRefused;
    this.refused = ''; // the reason of the host's last refusal, until a save is taken
    this.retryMs = retryMs;
    this.timer = 0;
    this.current = null; // the save in flight: a promise of its end
    this.pending = false; // the document holds a change not yet sent
    this.tooLarge = 0;
  }

  /** GETs the document; see adopt(). */
  async load() {
    const { doc, state } = await this.read();
    return this.adopt(doc, state);
  }

  /**
   * Takes a document read elsewhere (the start-up request) and the state of
   * its reading: returns the page's settings, the state and how many city
   * entries cannot be shown. A failed reading gives the defaults and keeps
   * every save back.
   */
  adopt(doc, state = 'read') {
    this.loaded = state !== 'failed';
    this.doc = this.loaded ? doc : {};
    return { settings: parseSettings(this.doc), state, unusableCities: unusableCities(this.doc) };
  }

  /**
   * After a failed reading: reads again, waiting a second and then longer up
   * to retryMs, until an answer comes. Resolves to adopt()'s result and
   * `held`, the page's latest settings since the failure (null if none).
   */
  async readAgain() {
    for (let wait = Math.min(1000, this.retryMs); ; wait = Math.min(wait * 2, this.retryMs)) {
      await new Promise((resolve) => setTimeout(resolve, wait));
      const reading = await this.read();
      if (reading.state === 'failed') continue;
      const held = this.held;
      this.held = null;
      return { ...this.adopt(reading.doc, reading.state), held };
    }
  }

  /** Replaces the page's own keys and saves at once (or holds them until the document is read). */
  update(settings) {
    if (!this.loaded) {
      this.held = settings;
      return;
    }
    this.doc = documentWith(this.doc, settings);
    this.pending = true;
    this.flush();
  }

  /** Sends the latest document once the save in flight is answered. Resolves when nothing is left to send. */
  async flush() {
    clearTimeout(this.timer);
    while (this.current) await this.current;
    if (!this.pending) return;
    this.send();
    await this.current;
  }

  /**
   * The page is being hidden or unloaded: sends what is unsent now, in this
   * very task, since a later one may never run; see the class comment.
   */
  flushOnExit() {
    if (!this.pending) return;
    clearTimeout(this.timer);
    this.send();
  }

  /** Starts the save of the latest document, unless it is too large to be taken. */
  send() {
    const body = JSON.stringify(this.doc);
    const bytes = utf8.encode(body).length;
    this.pending = false;
    if (bytes > MAX_SAVE_BYTES) {
      this.tooLarge = bytes;
      this.onTooLarge(bytes);
      return;
    }
    if (this.tooLarge) {
      this.tooLarge = 0;
      this.onTooLarge(0);
    }
    const save = this.post(body).then(({ ok, refused }) => {
      if (this.current === save) this.current = null;
      if (ok) {
        if (this.refused) this.onRefused((this.refused = ''));
        this.onSaved();
        return;
      }
      if (refused) {
        // Sent again as it is, it would be refused again: like a document
        // too large, it waits for the next change.
        if (refused !== this.refused) this.onRefused((this.refused = refused));
        return;
      }
      // Keep the change: it goes out with the next save, or on the retry.
      this.pending = true;
      this.onSaveError();
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.flush(), this.retryMs);
    });
    this.current = save;
  }

  /**
   * One POST; resolves to whether the host took it, and if it refused the
   * document (a 4xx answer) its reason.
   * @param {string} body
   * @returns {Promise<{ ok: boolean, refused?: string }>}
   */
  async post(body) {
    const send = (keepalive) => fetch(ENDPOINT, {
      method: 'POST', body, keepalive, headers: { 'Content-Type': 'application/json' },
    });
    try {
      let r;
      try {
        r = await send(true);
      } catch (e) {
        // The browser caps keepalive bodies (64 KiB in flight); a big document goes the ordinary way.
        if (body.length < 32_768) throw e;
        r = await send(false);
      }
      if (r.ok || r.status < 400 || r.status >= 500) return { ok: r.ok };
      return { ok: false, refused: await refusalReason(r) };
    } catch {
      return { ok: false };
    }
  }
}

/**
 * The host's reason for refusing a save, from its answer {"error": "..."};
 * its status when there is none.
 * @param {Response} r
 */
async function refusalReason(r) {
  try {
    const { error } = JSON.parse(await r.text());
    if (typeof error === 'string' && error) return error;
  } catch {
    // An answer without a reason: the status stands for it.
  }
  return `status ${r.status}`;
}
