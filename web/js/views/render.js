// The render pass: from the page's state to every view. What the views
// need (the user's own zone, the order shown, the planner's rows, the map's
// markers) is derived once a pass, and only when the part of the state it
// depends on changed; each view gets a read-only snapshot and draws it.
//
// Time passing is not a change of state: a tick draws the clocks again at
// the instant shown, writing only what changed, and costs nothing more.

import { mapMarkers, offsetKey, orderOf, ownTime, plannerRows, shownOrder, shownParts } from '../model/view-model.js';
import { plainDate } from '../model/ribbon.js';
import { MINUTE } from '../time/time.js';
import { quarterOf } from '../time/travel.js';
import { wallClock, zoneOffset } from '../time/zones.js';

/** @typedef {import('../model/store.js').PageState} PageState */
/** @typedef {import('../model/view-model.js').Own} Own */
/** @typedef {import('../model/view-model.js').Parts} Parts */
/** @typedef {import('../model/view-model.js').PlannerRow} PlannerRow */

/**
 * The views the pass draws, and the page's own few elements.
 * @typedef {object} Views
 * @property {import('./cards.js').CardList} cards
 * @property {import('./planner.js').Planner} planner
 * @property {import('./meeting-controls.js').MeetingControls} meeting
 * @property {import('./worldmap.js').WorldMap} map
 * @property {import('./your-time.js').YourTime} yourTime
 * @property {import('./travel-controls.js').TravelControls} travel
 * @property {{ show: (key: string, text: string) => void, dismiss: (key: string) => void }} notices
 * @property {Document} doc
 */

const STATUS = {
  online: { label: 'Online', title: 'The internet can be reached' },
  offline: { label: 'Offline', title: 'The internet cannot be reached: Google Maps is unavailable' },
  unknown: { label: 'Checking connection', title: '' },
};

export class PageRenderer {
  /**
   * @param {Views} views
   * @param {() => number} [now]
   */
  constructor(views, now = () => Date.now()) {
    this.v = views;
    this.now = now;
    /** @type {PageState | null} the state last drawn */
    this.state = null;
    /** @type {Own | null} */
    this.own = null;
    /** @type {PlannerRow[]} */
    this.rows = [];
    this.orderKey = '';
    this.lastMinute = NaN;
    this.userOffset = 0;
    this.tickTimer = 0;
    this.plannerDate = '';
    /** @type {Parts} */
    this.parts = { mini: false, map: false, planner: false, compact: false };
    /** @param {string} id */
    this.el = (id) => /** @type {HTMLElement} */ (views.doc.getElementById(id));
  }

  /**
   * The state changed: draws what depends on what changed, then the clocks.
   * @param {PageState} state
   */
  render(state) {
    const prev = this.state;
    this.state = state;
    const changed = (/** @type {keyof PageState} */ key) => !prev || prev[key] !== state[key];
    const { cards, map, travel } = this.v;
    if (changed('settings') || changed('host')) this.applyLook();
    if (changed('cities')) cards.setCities(state.cities);
    if (changed('cities') || changed('settings') || changed('index') || changed('systemZone')) {
      const zone = this.own?.zoneCanonical;
      this.own = ownTime(state);
      this.orderKey = '';
      this.arrange(this.shownInstant());
      this.el('reorder-hint').hidden = state.settings.sort !== 'manual';
      if (changed('cities') || zone !== this.own.zoneCanonical) map.setCities(mapMarkers(state.cities, this.own.zoneCanonical));
    }
    if (changed('online')) this.drawOnline();
    if (changed('notices')) this.drawNotices(prev ? prev.notices : {});
    if (changed('travel')) travel.setTravel(state.travel);
    if (changed('holidays')) {
      this.v.planner.setHolidays(state.holidays);
      cards.setHolidays(state.holidays);
    }
    if (prev && !changed('cities') && !changed('settings') && !changed('travel') && !changed('index') && !changed('holidays') && !changed('host')) return;
    this.restart();
  }

  /** The instant the clocks show. */
  shownInstant() {
    return this.state.travel ? this.state.travel.at : this.now();
  }

  /**
   * The order shown and the planner's rows that follow it. An order by
   * offset depends on the instant: it is worked out again only when a
   * clock change moves a city.
   * @param {number} ms
   */
  arrange(ms) {
    const { settings, cities } = this.state;
    if (settings.sort === 'offset') {
      const key = offsetKey(cities, ms);
      if (key === this.orderKey) return;
      this.orderKey = key;
    }
    const compare = orderOf(settings.sort, ms);
    this.v.cards.setOrder(compare ? shownOrder(cities, compare) : null);
    this.rows = plannerRows(this.own, shownOrder(cities, compare), settings.homeWork);
    this.v.planner.setRows(this.rows);
  }

  /** The theme, what is shown, the list's view, and the mini window. */
  applyLook() {
    const { settings: s, host } = this.state;
    const { doc, map } = this.v;
    const parts = (this.parts = shownParts(this.state));
    doc.documentElement.dataset.theme = s.theme;
    doc.documentElement.classList.toggle('mini', parts.mini);
    this.el('map').hidden = !parts.map;
    doc.querySelector('.hero').classList.toggle('no-map', !parts.map);
    this.el('planner').hidden = !parts.planner;
    this.el('cards').classList.toggle('compact', parts.compact);
    const pin = this.el('keep-on-top');
    pin.hidden = !host.bridge;
    pin.setAttribute('aria-pressed', String(parts.mini));
    map.restyle();
    if (parts.map) requestAnimationFrame(() => map.placeLabels());
  }

  drawOnline() {
    const state = this.state.online;
    const el = this.el('online-status');
    el.dataset.state = state;
    el.querySelector('.online-label').textContent = STATUS[state].label;
    el.title = STATUS[state].title;
    this.v.cards.setOnline(state);
  }

  /** @param {Readonly<Record<string, string>>} before the notices drawn so far */
  drawNotices(before) {
    const now = this.state.notices;
    for (const key of Object.keys(before)) if (!(key in now)) this.v.notices.dismiss(key);
    for (const [key, text] of Object.entries(now)) if (before[key] !== text) this.v.notices.show(key, text);
  }

  /**
   * Draws the instant shown; `force` redraws everything, else only what the
   * passing of time changed.
   * @param {boolean} [force]
   */
  frame(force = false) {
    const state = this.state;
    const own = this.own;
    const ms = this.shownInstant();
    const minute = Math.floor(ms / MINUTE);
    const turned = force || minute !== this.lastMinute;
    if (turned) this.userOffset = zoneOffset(own.zone, ms);
    const wall = wallClock(ms, this.userOffset);
    const s = state.settings;
    const planned = Boolean(state.travel);
    const hour12 = s.timeFormat === '12h';
    const { yourTime, planner, meeting, cards, map, travel } = this.v;
    const view = { wall, offset: this.userOffset, hour12, planned, place: own.hereName, city: own.userCity, listed: state.index !== null };
    yourTime.drawClock(view);
    if (turned) {
      yourTime.drawDay(view);
      if (s.sort === 'offset') this.arrange(ms);
      if (this.parts.planner) {
        const length = s.meetingMinutes;
        planner.update({ shown: ms, now: this.now(), zone: own.zone, hour12, length, planned });
        const places = this.rows.map((r) => ({ name: r.name, timeZone: r.city.timeZone }));
        meeting.draw({ start: quarterOf(ms), length, planned, zone: own.zone, hour12, places, now: this.now() });
        const date = plainDate(wall);
        if (date !== this.plannerDate) this.el('planner-date').textContent = this.plannerDate = date;
      }
    }
    travel.draw({ ms, now: this.now(), zone: own.zone, hour12, travel: state.travel }, turned);
    // The user's own clock keeps its seconds; the cards only when asked for.
    const seconds = s.showSeconds && !planned;
    if (seconds || turned) {
      cards.update(ms, {
        hour12,
        seconds,
        force: turned,
        userOffset: this.userOffset,
        userDay: wall.dayNumber,
        userZoneCanonical: own.zoneCanonical,
      });
    }
    if (this.parts.map && map.loaded) map.update(ms, force);
    this.lastMinute = minute;
  }

  // ---- the clock's tick ------------------------------------------------------------

  /** Draws everything now, and ticks in step with the clock from here. */
  restart() {
    this.frame(true);
    this.schedule();
  }

  schedule() {
    clearTimeout(this.tickTimer);
    this.tickTimer = 0;
    if (this.v.doc.hidden) return; // nothing to see; visibilitychange starts it again
    // A planned moment stands still, but its "in 50 min" follows the minutes.
    const period = this.state.travel ? MINUTE : 1000;
    // Wake just after the next whole second (or minute), so the display flips in step with the system clock.
    this.tickTimer = setTimeout(() => this.tick(), period - (this.now() % period) + 8);
  }

  tick() {
    this.frame();
    this.schedule();
  }

  /** No ticks until restart(): the page is hidden. */
  stop() {
    clearTimeout(this.tickTimer);
    this.tickTimer = 0;
  }
}
