// The settings document, kept by the host in settings.json through
// /api/settings. Never in browser storage: the page's origin (its port)
// changes at every start, so storage would be forgotten.
//
// The document belongs to the page, but a newer version may have written keys
// this one does not know, at the top level or inside a city. Those are kept
// as they were: every save starts from the document as loaded and overwrites
// only the keys this version owns.

import { DEFAULT_WORK, clockOf, sameWork, workFromStored } from './ribbon.js';
import { isValidZone } from './zones.js';

const ENDPOINT = '/api/settings';
export const MAX_CITIES = 48; // keeps the document far below the host's 64 KiB body limit
export const MAX_LABEL = 60;

const THEMES = ['system', 'light', 'dark'];
export const SORTS = ['manual', 'offset', 'name'];
export const VIEWS = ['cards', 'compact'];

function localePrefers12h() {
  try {
    const hc = new Intl.DateTimeFormat(undefined, { hour: 'numeric' }).resolvedOptions().hourCycle;
    return hc === 'h12' || hc === 'h11';
  } catch {
    return false;
  }
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

const finite = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const text = (v, max = 200) => (typeof v === 'string' ? v.slice(0, max) : '');

/**
 * A city entry as the page uses it. `extra` is the stored object itself, so
 * that keys a newer version added to it are written back unchanged.
 */
export function cityFromStored(stored) {
  if (!isObject(stored)) return null;
  const timeZone = text(stored.timeZone, 80);
  const name = text(stored.name);
  if (!name || !timeZone) return null;
  return {
    name,
    country: text(stored.country),
    countryCode: text(stored.countryCode, 3),
    province: text(stored.province),
    timeZone,
    lat: finite(stored.lat),
    lng: finite(stored.lng),
    label: text(stored.label, MAX_LABEL),
    work: workFromStored(stored.work),
    known: isValidZone(timeZone),
    extra: stored,
  };
}

export function cityToStored(city) {
  const out = { ...(city.extra || {}) };
  out.name = city.name;
  out.timeZone = city.timeZone;
  for (const key of ['country', 'countryCode', 'province', 'label']) {
    if (city[key]) out[key] = city[key];
    else delete out[key];
  }
  for (const key of ['lat', 'lng']) {
    if (Number.isFinite(city[key])) out[key] = city[key];
    else delete out[key];
  }
  const work = workToStored(city.work);
  if (work) out.work = work;
  else delete out.work;
  return out;
}

/** Working hours as stored, or null for the default (which is not written). */
function workToStored(work) {
  return work && !sameWork(work, DEFAULT_WORK) ? { start: clockOf(work.start), end: clockOf(work.end) } : null;
}

/** The city chosen as the user's own time, { name, timeZone }, or null for the system's zone. */
function homeFromStored(stored) {
  if (!isObject(stored)) return null;
  const name = text(stored.name);
  const timeZone = text(stored.timeZone, 80);
  return name && isValidZone(timeZone) ? { name, timeZone } : null;
}

/**
 * Reads the stored document into the page's settings:
 * { cities: [...] | null, timeFormat, showSeconds, theme, showMap,
 * showPlanner, home, homeWork, sort, view }.
 * `cities` is null when the document has none yet (first run), [] when the
 * user removed them all.
 */
export function parseSettings(doc) {
  const d = isObject(doc) ? doc : {};
  return {
    cities: Array.isArray(d.cities) ? d.cities.map(cityFromStored).filter(Boolean) : null,
    timeFormat: d.timeFormat === '12h' || d.timeFormat === '24h' ? d.timeFormat : (localePrefers12h() ? '12h' : '24h'),
    // Seconds on every card cost a repaint of each card every second; the
    // user's own clock always has them.
    showSeconds: typeof d.showSeconds === 'boolean' ? d.showSeconds : false,
    theme: THEMES.includes(d.theme) ? d.theme : 'system',
    showMap: typeof d.showMap === 'boolean' ? d.showMap : true,
    showPlanner: typeof d.showPlanner === 'boolean' ? d.showPlanner : true,
    home: homeFromStored(d.home),
    // The working hours of the system's own zone, when no listed city stands for it.
    homeWork: workFromStored(d.homeWork),
    sort: SORTS.includes(d.sort) ? d.sort : 'manual',
    view: VIEWS.includes(d.view) ? d.view : 'cards',
  };
}

/**
 * Loads, holds and saves the document. Every change is sent at once; saves
 * never overlap, and the latest state always wins: a change made while a
 * save is in flight is sent right after it. When the page goes away,
 * whatever is still unsent goes out in a keepalive request, which the
 * browser delivers even after the page is gone.
 */
export class SettingsStore {
  constructor({ onSaveError = () => {}, onSaved = () => {}, retryMs = 5000 } = {}) {
    this.doc = {};
    this.onSaveError = onSaveError;
    this.onSaved = onSaved;
    this.retryMs = retryMs;
    this.timer = 0;
    this.inFlight = null;
    this.pending = false;
  }

  /** GET the document. A failed or unreadable answer counts as an empty one. */
  async load() {
    let doc = {};
    let readable = true;
    try {
      const r = await fetch(ENDPOINT, { cache: 'no-store' });
      if (!r.ok) throw new Error(`status ${r.status}`);
      const textBody = await r.text();
      doc = textBody.trim() === '' ? {} : JSON.parse(textBody);
    } catch {
      readable = false;
    }
    return this.adopt(doc, readable);
  }

  /** Takes a document read elsewhere (the start-up request); see load(). */
  adopt(doc, readable = true) {
    if (!isObject(doc)) {
      readable = false;
      doc = {};
    }
    this.doc = doc;
    return { settings: parseSettings(doc), readable };
  }

  /** Replaces the page's own keys and saves at once. */
  update(settings) {
    const next = { ...this.doc };
    if (settings.cities) next.cities = settings.cities.map(cityToStored);
    next.timeFormat = settings.timeFormat;
    next.showSeconds = settings.showSeconds;
    next.theme = settings.theme;
    next.showMap = settings.showMap;
    next.showPlanner = settings.showPlanner;
    next.sort = settings.sort;
    next.view = settings.view;
    if (settings.home) next.home = { name: settings.home.name, timeZone: settings.home.timeZone };
    else delete next.home;
    const homeWork = workToStored(settings.homeWork);
    if (homeWork) next.homeWork = homeWork;
    else delete next.homeWork;
    this.doc = next;
    this.pending = true;
    this.flush();
  }

  /** Sends the latest document now. Resolves when nothing is left to send. */
  async flush() {
    clearTimeout(this.timer);
    if (this.inFlight) {
      await this.inFlight;
      if (!this.pending) return;
      if (this.inFlight) return this.flush();
    }
    if (!this.pending) return;
    this.pending = false;
    const body = JSON.stringify(this.doc);
    this.inFlight = this.post(body).then((ok) => {
      if (ok) {
        this.onSaved();
        return;
      }
      // Keep the change: it goes out with the next save, or on the retry.
      this.pending = true;
      this.onSaveError();
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.flush(), this.retryMs);
    }).finally(() => {
      this.inFlight = null;
    });
    await this.inFlight;
  }

  /**
   * The page is being hidden or unloaded: sends what is unsent now, in this
   * very task, since a later one may never run. A save already in flight
   * was sent as keepalive too, so it is not lost either.
   */
  flushOnExit() {
    if (!this.pending) return;
    clearTimeout(this.timer);
    this.pending = false;
    this.post(JSON.stringify(this.doc)).then((ok) => {
      if (!ok) this.pending = true;
    });
  }

  /** One POST; resolves to whether the host took it. */
  async post(body) {
    const send = (keepalive) => fetch(ENDPOINT, {
      method: 'POST', body, keepalive, headers: { 'Content-Type': 'application/json' },
    });
    try {
      let r;
      try {
        // Keepalive, so that a save made just before the window closes still arrives.
        r = await send(true);
      } catch (e) {
        // The browser caps keepalive bodies (64 KiB in flight); a big document goes the ordinary way.
        if (body.length < 32_768) throw e;
        r = await send(false);
      }
      return r.ok;
    } catch {
      return false;
    }
  }
}
