// The page's state, all of it in one place, changed only through the named
// actions below (Preact's model). An action validates what it is given,
// makes a new state (the state and everything in it is frozen), and marks
// the page dirty and, when the settings changed, due to be saved. However
// many actions a task runs, one render pass follows, once the task is done
// and before the next frame is drawn, as Preact queues its renders; then
// the settings are saved, once, through the settings client.
// Views never change the state: they report what the user asked for, and
// the composition root (main.js) turns that into actions.

import { MAX_LABEL, displayName, isWork, makeCity, sameCity, withLabel, withWork, workOf } from './city.js';
import { firstRunCities } from './first-run.js';
import { clampLength, isLength } from './meeting.js';
import { MAX_CITIES, preferencesWith } from './settings-document.js';
import { dayAtTime, dayShifted, quarterOf, timeOnDay, travelBySlider, travelTo } from '../time/travel.js';
import { ownTime } from './view-model.js';

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Place} Place */
/** @typedef {import('./city.js').Work} Work */
/** @typedef {import('./cities.js').CityIndex} CityIndex */
/** @typedef {import('../time/holidays.js').HolidayBook} HolidayBook */
/** @typedef {import('../time/holidays.js').HolidayTable} HolidayTable */
/** @typedef {import('./settings-document.js').Settings} Settings */
/** @typedef {import('./settings-document.js').Preferences} Preferences */
/** @typedef {import('../time/travel.js').Travel} Travel */

/** @typedef {'unknown' | 'online' | 'offline'} Online */

/**
 * @typedef {Readonly<{
 *   settings: Preferences,
 *   cities: readonly City[],
 *   firstRun: boolean,
 *   travel: Travel | null,
 *   systemZone: string,
 *   index: CityIndex | null,
 *   online: Online,
 *   notices: Readonly<Record<string, string>>,
 *   holidays: HolidayBook,
 *   host: HostState,
 * }>} PageState
 * `firstRun`: the cities are the unsaved defaults of a first start.
 * `travel`: the planned moment the clocks show; null while they show the present.
 * `index`: the city list, once it is loaded.
 * `notices`: what the user must be told until it no longer holds, by key.
 * `holidays`: the holiday tables loaded so far, by country.
 * `host`: what the host keeps rather than the settings (host.js).
 */

/**
 * `bridge`: whether there is a host to ask; `mini`: the window is the small
 * clock that stays on top; `startAtSignIn`: null until the host has said.
 * @typedef {Readonly<{ bridge: boolean, mini: boolean, startAtSignIn: boolean | null }>} HostState
 */

/** @typedef {{ status: 'added' | 'listed' | 'full', city: City }} Added */

/** @type {HostState} */
const NO_HOST = Object.freeze({ bridge: false, mini: false, startAtSignIn: null });

export class PageStore {
  /** @type {PageState | null} */
  #state = null;
  #dirty = false;
  #saveDue = false;
  /** @type {(() => void)[]} */
  #effects = [];
  /** What the host said before the page started, which it starts with. @type {HostState} */
  #earlyHost = NO_HOST;

  /**
   * @param {object} options
   * @param {(settings: Settings) => void} options.save keeps the settings (SettingsClient.update), after the render pass
   * @param {(state: PageState) => void} options.render the render pass
   * @param {() => number} [options.now]
   * @param {(run: () => void) => void} [options.defer] how the render pass is queued
   */
  constructor({ save, render, now = () => Date.now(), defer = (run) => queueMicrotask(run) }) {
    this.save = save;
    this.render = render;
    this.now = now;
    this.defer = defer;
  }

  /** Whether the settings are in and the page has started. */
  get started() {
    return this.#state !== null;
  }

  /** @returns {PageState} */
  get state() {
    if (!this.#state) throw new Error('the page store has not started');
    return this.#state;
  }

  /** The instant the clocks show: the planned moment, or now. */
  shownInstant() {
    const t = this.state.travel;
    return t ? t.at : this.now();
  }

  /**
   * The meeting the planner plans: its start, the quarter hour of the
   * instant shown, and its length in minutes.
   * @returns {{ start: number, minutes: number }}
   */
  meeting() {
    return { start: quarterOf(this.shownInstant()), minutes: this.state.settings.meetingMinutes };
  }

  /** Whether the clocks read 12-hour: false until the page starts. */
  hour12() {
    return this.started && this.state.settings.timeFormat === '12h';
  }

  /** The user's own zone, as the state has it now. */
  zone() {
    return ownTime(this.state).zone;
  }

  /**
   * Runs `fn` once the views show the actions run so far: for what needs
   * them drawn, such as moving the focus to a card that is not there yet.
   * @param {() => void} fn
   */
  afterRender(fn) {
    if (this.#dirty) this.#effects.push(fn);
    else this.defer(fn);
  }

  /** Runs the render pass now, if one is due (at start, before the first frame), then the save. */
  flush() {
    if (!this.#dirty) return;
    this.#dirty = false;
    const state = this.state;
    this.render(state);
    if (this.#saveDue) {
      this.#saveDue = false;
      this.save({ ...state.settings, cities: state.cities });
    }
    const effects = this.#effects.splice(0);
    for (const fn of effects) fn();
  }

  #schedule() {
    if (this.#dirty) return;
    this.#dirty = true;
    this.defer(() => this.flush());
  }

  /**
   * @param {Partial<PageState>} change
   * @param {{ save?: boolean }} [options] whether the settings changed and must be kept
   */
  #commit(change, { save = false } = {}) {
    const next = { ...this.state, ...change };
    if (save) next.firstRun = false;
    if (next.cities !== this.state.cities) Object.freeze(next.cities);
    this.#state = Object.freeze(next);
    if (save) this.#saveDue = true;
    this.#schedule();
  }

  // ---- actions -----------------------------------------------------------------

  /**
   * The settings are in: the page starts. A first start (no cities saved)
   * shows the defaults and saves nothing until the user changes something.
   * @param {Settings} settings
   * @param {string} systemZone
   */
  start(settings, systemZone) {
    this.#state = Object.freeze({
      ...this.#fromSettings(settings, systemZone, null),
      travel: null,
      systemZone,
      index: null,
      online: /** @type {Online} */ ('unknown'),
      notices: Object.freeze({}),
      holidays: Object.freeze({}),
      host: this.#earlyHost,
    });
    this.#schedule();
  }

  /**
   * Settings that could be read only after the start take the place of
   * those shown; `save` when they carry the user's changes since.
   * @param {Settings} settings
   * @param {{ save?: boolean }} [options]
   */
  loadSettings(settings, { save = false } = {}) {
    const { systemZone, index } = this.state;
    this.#commit(this.#fromSettings(settings, systemZone, index), { save });
  }

  /**
   * @param {Settings} settings
   * @param {string} systemZone
   * @param {CityIndex | null} index
   */
  #fromSettings(settings, systemZone, index) {
    const { cities, ...preferences } = settings;
    const firstRun = cities === null;
    const own = firstRun && index ? index.citiesInZone(systemZone, 1)[0] || null : null;
    return {
      settings: Object.freeze(preferences),
      cities: Object.freeze(firstRun ? firstRunCities(systemZone, own, this.now()) : [...cities]),
      firstRun,
    };
  }

  /**
   * Tells the user something until it no longer holds; '' withdraws it.
   * @param {string} key
   * @param {string} text
   */
  notice(key, text) {
    const notices = { ...this.state.notices };
    if ((notices[key] || '') === text) return;
    if (text) notices[key] = text;
    else delete notices[key];
    this.#commit({ notices: Object.freeze(notices) });
  }

  /**
   * The city list arrived: search works, and the user's own place is known.
   * On a first start, the zone drawn by name becomes the real city.
   * @param {CityIndex} index
   */
  cityListReady(index) {
    const state = { ...this.state, index };
    const { userCity } = ownTime(state);
    let cities = state.cities;
    if (state.firstRun && userCity && !cities[0].country) cities = [makeCity(userCity), ...cities.slice(1)];
    this.#commit({ index, cities });
  }

  /**
   * Countries' holiday tables arrived.
   * @param {readonly HolidayTable[]} tables
   */
  holidaysLoaded(tables) {
    const fresh = tables.filter((t) => this.state.holidays[t.country] !== t);
    if (!fresh.length) return;
    this.#commit({ holidays: Object.freeze({ ...this.state.holidays, ...Object.fromEntries(fresh.map((t) => [t.country, t])) }) });
  }

  /**
   * Adds a city of the list, unless it is listed already or the list is full.
   * @param {Place} place
   * @returns {Added}
   */
  addCity(place) {
    const { cities } = this.state;
    const existing = cities.find((c) => sameCity(c, place));
    if (existing || cities.length >= MAX_CITIES) {
      // Choosing counts as a change of mind about the defaults, even when nothing is added.
      if (this.state.firstRun) this.#commit({ firstRun: false });
      return existing ? { status: 'listed', city: existing } : { status: 'full', city: makeCity(place) };
    }
    const city = makeCity(place);
    this.#commit({ cities: [...cities, city] }, { save: true });
    return { status: 'added', city };
  }

  /**
   * @param {readonly number[]} ids
   */
  removeCities(ids) {
    const cities = this.state.cities.filter((c) => !ids.includes(c.id));
    if (cities.length !== this.state.cities.length) this.#commit({ cities }, { save: true });
  }

  /**
   * Puts removed cities back where they were, last removed first; a city
   * listed again meanwhile is not put back a second time.
   * @param {readonly { city: City, index: number }[]} removed in the order they were removed
   * @returns {City[]} the cities put back
   */
  restoreCities(removed) {
    const cities = [...this.state.cities];
    /** @type {City[]} */
    const restored = [];
    for (const { city, index } of [...removed].reverse()) {
      if (cities.some((c) => c.id === city.id || sameCity(c, city))) continue;
      cities.splice(Math.min(index, cities.length), 0, city);
      restored.push(city);
    }
    if (restored.length) this.#commit({ cities }, { save: true });
    return restored;
  }

  /**
   * Moves a city to another place in the user's own order.
   * @param {number} id
   * @param {number} to
   */
  moveCity(id, to) {
    const cities = [...this.state.cities];
    const from = cities.findIndex((c) => c.id === id);
    const at = Math.max(0, Math.min(cities.length - 1, to));
    if (from < 0 || from === at) return;
    const [city] = cities.splice(from, 1);
    cities.splice(at, 0, city);
    this.#commit({ cities }, { save: true });
  }

  /**
   * The user's own order, as a drag left it: the ids of every city, once each.
   * @param {readonly number[]} ids
   */
  setOrder(ids) {
    const byId = new Map(this.state.cities.map((c) => [c.id, c]));
    const cities = ids.map((id) => byId.get(id));
    if (cities.length !== byId.size || new Set(ids).size !== ids.length || cities.some((c) => !c)) return;
    if (cities.every((c, i) => c === this.state.cities[i])) return;
    this.#commit({ cities }, { save: true });
  }

  /**
   * Gives a city the user's own name; its own name, or nothing, clears it.
   * @param {number} id
   * @param {string} name
   * @returns {City | null} the renamed city; null when nothing changed
   */
  renameCity(id, name) {
    const city = this.state.cities.find((c) => c.id === id);
    if (!city) return null;
    const given = name.trim().slice(0, MAX_LABEL);
    const label = given === city.name ? '' : given;
    if (label === city.label) return null;
    const renamed = withLabel(city, label);
    this.#commit({ cities: this.state.cities.map((c) => (c === city ? renamed : c)) }, { save: true });
    return renamed;
  }

  /**
   * Sets the working hours and days of a city, or, for `id` null, of the
   * system's zone when no listed city stands for it.
   * @param {number | null} id
   * @param {Work} work
   */
  setWork(id, work) {
    if (!isWork(work)) return;
    const hours = workOf(work);
    if (id === null) {
      this.#commit({ settings: Object.freeze({ ...this.state.settings, homeWork: hours }) }, { save: true });
      return;
    }
    const cities = this.state.cities.map((c) => (c.id === id ? withWork(c, hours) : c));
    this.#commit({ cities }, { save: true });
  }

  /**
   * Changes the preferences of the settings dialog, each checked as the
   * settings document's field checks it (a value not allowed gives the
   * field's default); the user's own city must be one of the list.
   * @param {Partial<Preferences>} change
   */
  setPreferences(change) {
    const s = preferencesWith(this.state.settings, change);
    const { home } = s;
    const listed = home && this.state.cities.some((c) => c.name === home.name && c.timeZone === home.timeZone);
    const settings = listed || !home ? s : Object.freeze({ ...s, home: null });
    this.#commit({ settings }, { save: true });
  }

  /**
   * Whether the internet can be reached, as the host last found.
   * @param {Online} online
   */
  setOnline(online) {
    if (online !== this.state.online) this.#commit({ online });
  }

  /**
   * What the host said, or what the user asked of it (shown before the
   * host's answer, which then has the last word). Not a setting: the host
   * keeps it. Said before the page starts, it is what the page starts with.
   * @param {Partial<HostState>} change
   */
  setHost(change) {
    const host = this.#state ? this.#state.host : this.#earlyHost;
    const next = {
      bridge: typeof change.bridge === 'boolean' ? change.bridge : host.bridge,
      mini: typeof change.mini === 'boolean' ? change.mini : host.mini,
      startAtSignIn: typeof change.startAtSignIn === 'boolean' ? change.startAtSignIn : host.startAtSignIn,
    };
    if (next.bridge === host.bridge && next.mini === host.mini && next.startAtSignIn === host.startAtSignIn) return;
    if (this.#state) this.#commit({ host: Object.freeze(next) });
    else this.#earlyHost = Object.freeze(next);
  }

  // ---- the moment shown --------------------------------------------------------------

  /**
   * Shows the moment `at`, wherever it is: the planner's hours, the date field, the time field.
   * @param {number} at
   */
  travelTo(at) {
    if (!Number.isFinite(at)) return;
    this.#commit({ travel: travelTo(this.state.travel, at, this.now()) });
  }

  /**
   * The slider moved to `minutes` from where it counts; at 0 it shows the present again.
   * @param {number} minutes
   */
  slideTo(minutes) {
    if (!Number.isFinite(minutes)) return;
    const travel = travelBySlider(this.state.travel, minutes, this.now());
    if (travel) this.#commit({ travel });
    else this.backToNow();
  }

  /**
   * The same time of the user's day, `step` days on.
   * @param {number} step
   */
  shiftDay(step) {
    this.travelTo(dayShifted(this.zone(), this.shownInstant(), step));
  }

  /**
   * A time of the day shown, in the user's own time.
   * @param {{ hour: number, minute: number }} time
   */
  showTime(time) {
    this.travelTo(timeOnDay(this.zone(), this.shownInstant(), time));
  }

  /**
   * Another day, at the time shown.
   * @param {{ year: number, month: number, day: number }} date
   */
  showDay(date) {
    this.travelTo(dayAtTime(this.zone(), this.shownInstant(), date));
  }

  // ---- the meeting -------------------------------------------------------------------

  /**
   * The meeting lasts `minutes` (whole quarter hours, 15 minutes to 8 hours); another length is refused.
   * @param {number} minutes
   */
  setMeetingLength(minutes) {
    if (isLength(minutes) && minutes !== this.state.settings.meetingMinutes) this.setPreferences({ meetingMinutes: minutes });
  }

  /**
   * A meeting from `start`, for `minutes`: the span the user selected in the planner.
   * @param {number} start
   * @param {number} minutes
   */
  planMeeting(start, minutes) {
    this.travelTo(start);
    this.setMeetingLength(clampLength(minutes));
  }

  /**
   * The meeting `step` minutes longer (or shorter), within its bounds, from
   * where it starts now: the present's quarter hour becomes a planned one.
   * @param {number} step
   */
  stretchMeeting(step) {
    const { start, minutes } = this.meeting();
    this.planMeeting(start, clampLength(minutes + step));
  }

  /**
   * The clocks show the present again.
   * @returns {boolean} whether they showed a planned moment
   */
  backToNow() {
    if (!this.state.travel) return false;
    this.#commit({ travel: null });
    return true;
  }
}

/**
 * What the user is told of addCity()'s answer.
 * @param {Added} added
 * @returns {{ text: string, error: boolean }}
 */
export function addedText({ status, city }) {
  if (status === 'full') return { text: `Zentavo shows up to ${MAX_CITIES} cities. Remove one to add another.`, error: true };
  return { text: status === 'listed' ? `${displayName(city)} is already in your list` : `Added ${city.name}`, error: false };
}
