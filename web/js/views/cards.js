// The city cards: one per chosen city, updated every second by writing only
// the texts that changed. Cards are renamed in place, removed with an undo,
// and reordered by dragging the handle or with the keyboard. The list draws
// the cities it is given and reports what the user does with them; it never
// changes a city or the list itself.

import { getPosition, getTimes } from '/assets/vendor/suncalc.js';
import { MAX_LABEL, displayName, isPlace } from '../model/city.js';
import { TextWriter } from './clock-face.js';
import { clockText, dayText, diffSpoken, diffText, offsetText, placeText, relativeDay, shortTime } from '../time/format.js';
import { holidayOn, holidayText, tableFor } from '../time/holidays.js';
import { fillIcons, icon } from './icons.js';
import { DAY, HOUR, MINUTE } from '../time/time.js';
import { canonicalZone, isDst, nextTransition, wallClock, zoneAbbreviation, zoneLongName, zoneOffset } from '../time/zones.js';
// Dates are formatted from wall-clock fields set in UTC, so one formatter serves every zone.

function wallDate(wall) {
  return Date.UTC(wall.year, wall.month - 1, wall.day);
}

/** "Daytime", "Dawn", "Dusk" or "Night" from the sun's altitude. */
function phaseOf(altitude, localHour) {
  if (altitude > -0.833) return 'day';
  if (altitude > -6) return localHour < 12 ? 'dawn' : 'dusk';
  return 'night';
}
const PHASE_TEXT = { day: 'Daytime', dawn: 'Dawn', dusk: 'Dusk', night: 'Night' };
const PHASE_ICON = { day: 'sun', dawn: 'twilight', dusk: 'twilight', night: 'moon' };

function hasCoordinates(city) {
  return Number.isFinite(city.lat) && Number.isFinite(city.lng);
}

const ACTIONS = ['maps', 'rename', 'up', 'down', 'remove'];

class Card extends TextWriter {
  constructor(city, list) {
    super();
    this.city = city;
    this.list = list;
    const el = list.template.content.firstElementChild.cloneNode(true);
    this.el = el;
    this.ref = {
      handle: el.querySelector('.handle'),
      name: el.querySelector('.city-name'),
      sub: el.querySelector('.city-sub'),
      titles: el.querySelector('.titles'),
      phase: el.querySelector('.phase'),
      phaseIcon: el.querySelector('.phase-icon'),
      time: el.querySelector('.card-time'),
      hm: el.querySelector('.card-time .hm'),
      sec: el.querySelector('.card-time .sec'),
      ampm: el.querySelector('.card-time .ampm'),
      rel: el.querySelector('.rel'),
      dow: el.querySelector('.dow'),
      utc: el.querySelector('.utc'),
      abbr: el.querySelector('.zone-abbr'),
      diffShown: el.querySelector('.diff'),
      diffSpoken: el.querySelector('.diff-spoken'),
      toolbar: el.querySelector('.card-actions'),
      dst: el.querySelector('.dst'),
      sun: el.querySelector('.card-sun'),
      change: el.querySelector('.card-change'),
      holiday: el.querySelector('.card-holiday'),
      maps: el.querySelector('.act-maps'),
      rename: el.querySelector('.act-rename'),
      up: el.querySelector('.act-up'),
      down: el.querySelector('.act-down'),
      remove: el.querySelector('.act-remove'),
    };
    const id = `city-${list.nextId++}`;
    this.ref.name.id = `${id}-name`;
    el.setAttribute('aria-labelledby', `${id}-name`);
    // Focus lands on the card itself after a neighbour is removed.
    el.tabIndex = -1;
    el.dataset.zone = city.timeZone;
    this.offsetMinute = NaN;
    this.dayKey = NaN;
    this.sunDay = '';
    this.renderNames();
    this.wire();
    if (!hasCoordinates(city)) {
      this.ref.phase.hidden = true;
      this.ref.sun.hidden = true;
    }
    if (!city.known) {
      this.ref.hm.textContent = '--:--';
      this.ref.rel.textContent = 'Unknown time zone';
      this.ref.rel.className = 'rel card-unknown';
      this.ref.dow.textContent = city.timeZone;
    }
  }

  renderNames() {
    const c = this.city;
    const shown = displayName(c);
    this.ref.name.textContent = shown;
    const place = placeText(c);
    const country = placeText({ ...c, province: '' });
    this.ref.sub.textContent = c.label ? [c.name, country].filter(Boolean).join(', ') : place || c.timeZone;
    this.ref.name.title = shown;
    const label = (el, text) => {
      el.querySelector('.label').textContent = text;
      el.title = text;
    };
    label(this.ref.rename, `Rename ${shown}`);
    label(this.ref.up, `Move ${shown} earlier`);
    label(this.ref.down, `Move ${shown} later`);
    label(this.ref.remove, `Remove ${shown}`);
    this.ref.toolbar.setAttribute('aria-label', `Actions for ${shown}`);
    this.ref.maps.hidden = !isPlace(c);
    this.rove(this.rovingButton());
    this.renderMaps();
    this.renderPosition();
  }

  renderMaps() {
    const shown = displayName(this.city);
    const state = this.list.online;
    const m = this.ref.maps;
    const text = state === 'online'
      ? `Open ${shown} in Google Maps`
      : `Open ${shown} in Google Maps (unavailable while offline)`;
    m.querySelector('.label').textContent = text;
    m.title = state === 'online' ? text : 'Google Maps needs an internet connection';
    m.setAttribute('aria-disabled', String(state !== 'online'));
  }

  renderPosition() {
    const i = this.list.cards.indexOf(this);
    const n = this.list.cards.length;
    if (i < 0) return;
    // Sorted by offset or name, the order is not the user's to change.
    const sorted = this.list.sorted;
    if (this.ref.handle.hidden !== sorted) {
      this.ref.handle.hidden = sorted;
      this.ref.up.hidden = sorted;
      this.ref.down.hidden = sorted;
      this.rove(this.rovingButton());
    }
    if (sorted) return;
    this.ref.handle.setAttribute('aria-label', `Reorder ${displayName(this.city)}, position ${i + 1} of ${n}`);
    this.ref.up.setAttribute('aria-disabled', String(i === 0));
    this.ref.down.setAttribute('aria-disabled', String(i === n - 1));
  }

  /** The card's actions are one Tab stop; the arrow keys move between them. */
  actionButtons() {
    return ACTIONS.map((a) => this.ref[a]).filter((b) => !b.hidden);
  }

  rovingButton() {
    const buttons = this.actionButtons();
    return buttons.find((b) => b.tabIndex === 0) || buttons[0];
  }

  rove(to) {
    for (const b of this.actionButtons()) b.tabIndex = b === to ? 0 : -1;
  }

  wire() {
    const r = this.ref;
    r.toolbar.addEventListener('keydown', (e) => {
      const buttons = this.actionButtons();
      const i = buttons.indexOf(document.activeElement);
      if (i < 0 || e.altKey || e.ctrlKey || e.metaKey) return;
      const to = { ArrowLeft: i - 1, ArrowUp: i - 1, ArrowRight: i + 1, ArrowDown: i + 1, Home: 0, End: buttons.length - 1 }[e.key];
      if (to === undefined) return;
      e.preventDefault();
      const next = buttons[(to + buttons.length) % buttons.length];
      this.rove(next);
      next.focus();
    });
    r.toolbar.addEventListener('focusin', (e) => {
      if (this.actionButtons().includes(e.target)) this.rove(e.target);
    });
    const point = (on) => this.list.hooks.onPoint?.(this.city, on);
    this.el.addEventListener('mouseenter', () => point(true));
    this.el.addEventListener('mouseleave', () => point(this.el.contains(document.activeElement)));
    this.el.addEventListener('focusin', () => point(true));
    this.el.addEventListener('focusout', (e) => {
      if (!this.el.contains(e.relatedTarget)) point(this.el.matches(':hover'));
    });
    r.maps.addEventListener('click', () => this.list.hooks.onMaps(this.city));
    r.rename.addEventListener('click', () => this.startRename());
    r.up.addEventListener('click', () => this.list.moveBy(this, -1));
    r.down.addEventListener('click', () => this.list.moveBy(this, 1));
    r.remove.addEventListener('click', () => this.list.remove(this));
    r.handle.addEventListener('keydown', (e) => {
      const steps = { ArrowUp: -1, ArrowLeft: -1, ArrowDown: 1, ArrowRight: 1 };
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key in steps) this.list.moveBy(this, steps[e.key]);
      else if (e.key === 'Home') this.list.moveTo(this, 0);
      else if (e.key === 'End') this.list.moveTo(this, this.list.cards.length - 1);
      else return;
      e.preventDefault();
    });
    r.handle.addEventListener('pointerdown', (e) => this.list.dragStart(this, e));
    r.name.addEventListener('dblclick', () => this.startRename());
  }

  startRename() {
    if (this.renaming) return;
    this.renaming = true;
    const input = document.createElement('input');
    input.type = 'text';
    input.className = 'rename-input';
    input.maxLength = MAX_LABEL;
    input.value = displayName(this.city);
    input.setAttribute('aria-label', `New name for ${this.city.name}. Leave empty to use the city's own name.`);
    this.ref.name.hidden = true;
    this.ref.titles.prepend(input);
    input.focus();
    input.select();
    let done = false;
    // `refocus`: the user ended the rename from the field, so the focus goes
    // back to the button; when they clicked elsewhere, it stays there.
    const finish = (commit, refocus) => {
      if (done) return;
      done = true;
      this.renaming = false;
      const value = input.value;
      input.remove();
      this.ref.name.hidden = false;
      if (commit) {
        const renamed = this.list.hooks.onRename(this.city, value);
        if (renamed) {
          this.list.hooks.announce(renamed.label ? `Renamed ${renamed.name} to ${renamed.label}` : `${renamed.name} uses its own name again`);
        }
      }
      if (refocus) this.ref.rename.focus();
    };
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        finish(true, true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        finish(false, true);
      }
    });
    input.addEventListener('blur', () => finish(true, false));
  }

  /** Brings the card up to the instant; writes only what changed. */
  update(ms, ctx) {
    const c = this.city;
    if (!c.known) return;
    const minute = Math.floor(ms / MINUTE);
    const minuteChanged = minute !== this.offsetMinute || ctx.force;
    if (minuteChanged) {
      this.offset = zoneOffset(c.timeZone, ms);
      this.offsetMinute = minute;
    }
    const wall = wallClock(ms, this.offset);
    this.face(this.ref, clockText(wall, ctx));
    if (!minuteChanged) return;

    const rel = relativeDay(wall.dayNumber, ctx.userDay);
    this.set(this.ref.rel, 'rel', rel);
    this.attr(this.ref.rel, 'rel', 'class', rel === 'Today' ? 'rel' : 'rel other');
    this.set(this.ref.dow, 'dow', dayText(wall));
    if (this.cache.get('utc') !== offsetText(this.offset)) {
      this.set(this.ref.utc, 'utc', offsetText(this.offset));
      this.ref.utc.title = zoneLongName(c.timeZone, ms) || c.timeZone;
      const abbr = zoneAbbreviation(c.timeZone, ms);
      this.set(this.ref.abbr, 'abbr', abbr);
      this.ref.abbr.hidden = !abbr;
      this.ref.abbr.title = abbr ? this.ref.utc.title : '';
    }
    const delta = this.offset - ctx.userOffset;
    // Shown as "−6 h"; read as "6 h behind", in text the accessibility tree keeps.
    this.set(this.ref.diffShown, 'diff', diffText(delta));
    this.set(this.ref.diffSpoken, 'diffSpoken', diffSpoken(delta));
    const dst = isDst(c.timeZone, ms);
    if (this.cache.get('dst') !== dst) {
      this.cache.set('dst', dst);
      this.ref.dst.hidden = !dst;
    }
    const home = canonicalZone(c.timeZone) === ctx.userZoneCanonical;
    this.el.classList.toggle('home', home);

    if (hasCoordinates(c)) {
      const alt = getPosition(new Date(ms), c.lat, c.lng).altitude;
      const phase = phaseOf(alt, wall.hour);
      if (this.cache.get('phase') !== phase) {
        this.cache.set('phase', phase);
        this.el.dataset.phase = phase;
        this.ref.phase.setAttribute('aria-label', PHASE_TEXT[phase]);
        this.ref.phase.title = PHASE_TEXT[phase];
        this.ref.phaseIcon.innerHTML = icon(PHASE_ICON[phase]);
      }
      const sunKey = `${wall.dayNumber}|${ctx.hour12}|${this.offset}`;
      if (this.sunDay !== sunKey) {
        this.sunDay = sunKey;
        this.set(this.ref.sun, 'sun', this.sunText(wall, ctx.hour12));
      }
    }

    if (this.dayKey !== wall.dayNumber || (this.change && ms >= this.change.at)) {
      this.dayKey = wall.dayNumber;
      this.change = nextTransitionWithin(c.timeZone, ms, 30);
      const text = this.change ? changeText(this.change, ctx.hour12) : '';
      this.set(this.ref.change, 'change', text);
      this.ref.change.hidden = !text;
    }
    this.drawHoliday(wall, ctx.hour12);
  }

  /**
   * "Holiday: Christmas Day" on the city's holidays, "Holiday from 14:00:
   * Christmas Eve" on one that begins during the day, and a day's note as
   * it is named ("Youth Day: afternoon off for ages 14–28").
   * @param {import('../time/zones.js').Wall} wall
   * @param {boolean} hour12
   */
  drawHoliday(wall, hour12) {
    const h = holidayOn(tableFor(this.list.holidays, this.city), wall);
    const text = h ? holidayText(h, (m) => shortTime({ hour: Math.floor(m / 60), minute: m % 60 }, hour12)) : '';
    if (this.cache.get('holiday') === text) return;
    this.set(this.ref.holiday, 'holiday', text);
    this.ref.holiday.hidden = !text;
  }

  sunText(wall, hour12) {
    const c = this.city;
    const noon = wallDate(wall) + 12 * HOUR - this.offset * MINUTE;
    const t = getTimes(new Date(noon), c.lat, c.lng);
    if (!t.sunrise || !t.sunset) {
      if (t.alwaysUp) return 'Sun up all day';
      if (t.alwaysDown) return 'Sun down all day';
    }
    const fmt = (d) => (d ? shortTime(wallClock(d.getTime(), this.offset), hour12) : '–');
    return `Sunrise ${fmt(t.sunrise)} · Sunset ${fmt(t.sunset)}`;
  }
}

function nextTransitionWithin(zone, ms, days) {
  const t = nextTransition(zone, ms, days);
  return t && t.at - ms <= days * DAY ? t : null;
}

/**
 * "Clocks go back 1 h on Sun 5 Apr at 00:00": the day and time as the
 * clocks read them when the change comes, before they move.
 * @param {import('../time/zones.js').Transition} change
 * @param {boolean} hour12
 * @returns {string}
 */
export function changeText(change, hour12) {
  const shift = change.to - change.from;
  const amount = Math.abs(shift) % 60 === 0 ? `${Math.abs(shift) / 60} h` : `${Math.abs(shift)} min`;
  const wall = wallClock(change.at, change.from);
  return `Clocks go ${shift > 0 ? 'forward' : 'back'} ${amount} on ${dayText(wall)} at ${shortTime(wall, hour12)}`;
}

/** @typedef {import('../model/city.js').City} City */

/**
 * What the list reports: the user renamed a city (the renamed city comes
 * back, or null when nothing changed), moved one to a place in the user's
 * order, left the list in a new order by dragging, removed one, or asked
 * for removed ones back (those put back come back).
 * @typedef {object} CardHooks
 * @property {(city: City, name: string) => City | null} onRename
 * @property {(city: City, to: number) => void} onMove
 * @property {(cities: City[]) => void} onOrder
 * @property {(city: City) => void} onRemove
 * @property {(removed: { city: City, index: number }[]) => City[]} onRestore
 * @property {(city: City) => void} onMaps
 * @property {(city: City, on: boolean) => void} onPoint while a card is pointed at or focused
 * @property {(text: string) => void} announce
 * @property {(text: string, options?: object) => () => void} toast
 * @property {(fn: () => void) => void} afterRender runs `fn` once the list shows the change
 */

export class CardList {
  /**
   * @param {HTMLOListElement} ol
   * @param {HTMLElement} empty shown when there are no cities
   * @param {HTMLTemplateElement} template
   * @param {CardHooks} hooks
   */
  constructor(ol, empty, template, hooks) {
    this.ol = ol;
    this.empty = empty;
    this.template = template;
    // Drawn once here, the icons come with every card's copy of the template.
    fillIcons(template.content);
    this.hooks = hooks;
    /** @type {Card[]} in the user's order */
    this.cards = [];
    this.nextId = 1;
    this.online = 'unknown';
    /** @type {import('../time/holidays.js').HolidayBook} */
    this.holidays = {};
    this.drag = null;
    /** @type {{ city: City, index: number }[]} since the Undo message appeared, oldest first */
    this.removed = [];
    /** @type {readonly City[] | null} the order shown, when it is not the user's own */
    this.order = null;
  }

  get sorted() {
    return this.order !== null;
  }

  /**
   * Shows the cities in this order (null: the user's own); the user's order stays.
   * @param {readonly City[] | null} order
   */
  setOrder(order) {
    this.order = order;
    this.ol.classList.toggle('sorted', this.sorted);
    this.syncDom();
  }

  shownCards() {
    if (!this.order) return this.cards;
    const byId = new Map(this.cards.map((c) => [c.city.id, c]));
    return this.order.map((city) => byId.get(city.id)).filter(Boolean);
  }

  /**
   * Shows exactly these cities, in the user's order, keeping the card of
   * each city (a renamed city keeps its card).
   * @param {readonly City[]} cities
   */
  setCities(cities) {
    const old = new Map(this.cards.map((c) => [c.city.id, c]));
    this.cards = cities.map((city) => {
      const card = old.get(city.id);
      if (!card) return new Card(city, this);
      old.delete(city.id);
      if (card.city !== city) {
        card.city = city;
        card.renderNames();
      }
      return card;
    });
    for (const card of old.values()) card.el.remove();
    this.syncDom();
  }

  /** Puts the cards in the order shown; a card moved keeps the focus it had. */
  syncDom() {
    const focused = /** @type {HTMLElement | null} */ (document.activeElement);
    let prev = null;
    for (const card of this.shownCards()) {
      const expected = prev ? prev.nextSibling : this.ol.firstChild;
      if (expected !== card.el) this.ol.insertBefore(card.el, expected);
      prev = card.el;
    }
    for (const card of this.cards) card.renderPosition();
    this.empty.hidden = this.cards.length > 0;
    this.ol.hidden = this.cards.length === 0;
    if (focused && this.ol.contains(focused) && document.activeElement !== focused) focused.focus();
  }

  /**
   * Brings every card to the instant; see Card.update.
   * @param {number} ms
   * @param {{ hour12: boolean, seconds: boolean, force: boolean, userOffset: number, userDay: number, userZoneCanonical: string }} ctx
   */
  update(ms, ctx) {
    for (const card of this.cards) card.update(ms, ctx);
  }

  /**
   * The holiday tables loaded so far; each card notes its city's holiday on the day it shows.
   * @param {import('../time/holidays.js').HolidayBook} holidays
   */
  setHolidays(holidays) {
    this.holidays = holidays;
  }

  /** @param {string} state */
  setOnline(state) {
    this.online = state;
    for (const card of this.cards) card.renderMaps();
  }

  /** @param {City} city */
  cardFor(city) {
    return this.cards.find((c) => c.city.id === city.id);
  }

  moveTo(card, to) {
    const from = this.cards.indexOf(card);
    to = Math.max(0, Math.min(this.cards.length - 1, to));
    if (from < 0 || from === to) return;
    this.hooks.onMove(card.city, to);
    this.hooks.announce(`${displayName(card.city)} moved to position ${to + 1} of ${this.cards.length}`);
  }

  moveBy(card, step) {
    this.moveTo(card, this.cards.indexOf(card) + step);
  }

  remove(card) {
    const index = this.cards.indexOf(card);
    if (index < 0) return;
    const hadFocus = card.el.contains(document.activeElement);
    this.hooks.onRemove(card.city);
    if (hadFocus) {
      // The next card, not its Remove button: a second Enter must not remove it too.
      const next = this.cards[index + 1] || this.cards[index - 1];
      this.hooks.afterRender(() => {
        const el = next && this.cardFor(next.city)?.el;
        if (el) el.focus();
        else document.getElementById('city-search').focus();
      });
    }
    this.removed.push({ city: card.city, index });
    this.offerUndo();
  }

  /** One message for every removal since it appeared, so no Undo is pushed out by the next. */
  offerUndo() {
    const n = this.removed.length;
    const text = n === 1 ? `Removed ${displayName(this.removed[0].city)}` : `${n} cities removed`;
    this.hooks.toast(text, {
      key: 'removed',
      action: { label: 'Undo', run: () => this.undo() },
      onHide: () => {
        this.removed = [];
      },
    });
  }

  /** Asks for every city of the message back, each where it was. */
  undo() {
    const removed = this.removed;
    this.removed = [];
    const restored = this.hooks.onRestore(removed);
    if (!restored.length) {
      this.hooks.announce('Those cities are already in your list');
      return;
    }
    const last = restored[restored.length - 1];
    this.hooks.afterRender(() => this.cardFor(last)?.el.focus());
    const names = restored.map((c) => displayName(c)).reverse();
    this.hooks.announce(`Restored ${names.join(', ')}`);
  }

  // ---- dragging with the mouse (or a pen, or a finger) ----

  dragStart(card, e) {
    if (e.button !== 0 || this.drag) return;
    e.preventDefault();
    const rect = card.el.getBoundingClientRect();
    this.drag = {
      card,
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      grabX: e.clientX - rect.left,
      grabY: e.clientY - rect.top,
      started: false,
      original: this.cards.slice(),
    };
    // Listen on the window: moving the card in the document would drop a
    // pointer capture on its handle, and with it the release.
    const move = (ev) => this.dragMove(ev);
    const up = (ev) => {
      if (ev.pointerId === this.drag?.pointerId) end(ev.type === 'pointercancel');
    };
    const key = (ev) => {
      if (ev.key === 'Escape') {
        ev.preventDefault();
        ev.stopPropagation();
        end(true);
      }
    };
    const end = (cancelled) => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', up);
      window.removeEventListener('keydown', key, true);
      this.dragEnd(cancelled);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', up);
    window.addEventListener('keydown', key, true);
  }

  dragMove(e) {
    const d = this.drag;
    if (!d || e.pointerId !== d.pointerId) return;
    if (!d.started) {
      if (Math.hypot(e.clientX - d.startX, e.clientY - d.startY) < 5) return;
      d.started = true;
      d.card.el.classList.add('dragging');
      d.scroller = requestAnimationFrame(() => this.autoScroll());
    }
    d.x = e.clientX;
    d.y = e.clientY;
    this.dragAt();
  }

  /**
   * While the pointer is held near the top or bottom of the window, the page
   * scrolls, faster nearer the edge, so a card can go anywhere in a long list.
   */
  autoScroll() {
    const d = this.drag;
    if (!d || !d.started) return;
    const bar = document.querySelector('.topbar')?.getBoundingClientRect().bottom || 0;
    const edge = Math.max(24, Math.min(80, innerHeight / 8));
    let step = 0;
    if (d.y < bar + edge) step = -Math.ceil(((bar + edge - d.y) / edge) * 18);
    else if (d.y > innerHeight - edge) step = Math.ceil(((d.y - (innerHeight - edge)) / edge) * 18);
    if (step) {
      const before = scrollY;
      scrollBy(0, step);
      if (scrollY !== before) this.dragAt();
    }
    d.scroller = requestAnimationFrame(() => this.autoScroll());
  }

  /** Moves the dragged card to where the pointer is. */
  dragAt() {
    const d = this.drag;
    const el = d.card.el;
    const x = d.x;
    const y = d.y;
    el.style.transform = '';
    // The card under the pointer takes the dragged card's place.
    const target = this.cards.find((c) => {
      if (c === d.card) return false;
      const r = c.el.getBoundingClientRect();
      return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    });
    if (target) {
      const from = this.cards.indexOf(d.card);
      const to = this.cards.indexOf(target);
      this.cards.splice(from, 1);
      this.cards.splice(to, 0, d.card);
      this.syncDom();
    }
    const r = el.getBoundingClientRect();
    el.style.transform = `translate(${x - d.grabX - r.left}px, ${y - d.grabY - r.top}px)`;
  }

  dragEnd(cancelled) {
    const d = this.drag;
    this.drag = null;
    if (!d) return;
    cancelAnimationFrame(d.scroller);
    d.card.el.classList.remove('dragging');
    d.card.el.style.transform = '';
    // The order the drag left is the list's own until the page draws it from the state.
    const moved = this.cards;
    this.cards = d.original;
    if (cancelled || !d.original.some((c, i) => moved[i] !== c)) {
      this.syncDom();
      return;
    }
    this.hooks.onOrder(moved.map((c) => c.city));
    const i = moved.indexOf(d.card);
    this.hooks.announce(`${displayName(d.card.city)} moved to position ${i + 1} of ${moved.length}`);
  }

  /** @param {City} city */
  flash(city) {
    const card = this.cardFor(city);
    if (!card) return;
    card.el.scrollIntoView({ block: 'nearest', behavior: matchMedia('(prefers-reduced-motion: reduce)').matches ? 'auto' : 'smooth' });
    card.el.classList.add('flash');
    setTimeout(() => card.el.classList.remove('flash'), 1200);
  }
}
