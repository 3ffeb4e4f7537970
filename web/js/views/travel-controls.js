// The "Plan a time" controls: the slider, the time and date fields, the
// date field's calendar, Now, and the readout of the moment shown. They show
// the moment they are given and report what the user picks; the fields are
// never rewritten while the user is typing in them. The calendar
// (day-picker.js) is loaded when it is first opened.

import { formatTimeInput, parseTimeInput, relativeDay, shortTime, spanText } from '../time/format.js';
import { MINUTE, QUARTER_MINUTES } from '../time/time.js';
import { sliderMinutes } from '../time/travel.js';
import { wallClock, zoneOffset } from '../time/zones.js';

/** @typedef {import('../time/travel.js').Travel} Travel */

/**
 * @typedef {object} TravelHooks
 * @property {(minutes: number) => void} onSlide the slider moved
 * @property {(time: { hour: number, minute: number }) => void} onTime a whole time was given in the time field
 * @property {(date: { year: number, month: number, day: number }) => void} onDay a day was picked in the date field
 * @property {() => void} onNow
 * @property {() => void} onCopy
 */

/**
 * @typedef {object} TravelView
 * @property {number} ms the instant shown
 * @property {number} now
 * @property {string} zone the user's own
 * @property {boolean} hour12
 * @property {Travel | null} travel
 */

/** @param {{ year: number, month: number, day: number }} w */
const isoDate = (w) => `${String(w.year).padStart(4, '0')}-${String(w.month).padStart(2, '0')}-${String(w.day).padStart(2, '0')}`;

export class TravelControls {
  /**
   * @param {Document} doc
   * @param {TravelHooks} hooks
   */
  constructor(doc, hooks) {
    /** @param {string} id */
    const input = (id) => /** @type {HTMLInputElement} */ (doc.getElementById(id));
    this.range = input('travel-range');
    // The slider moves the planned moment by quarter hours.
    this.range.step = String(QUARTER_MINUTES);
    this.time = input('travel-time');
    this.date = input('travel-date');
    this.pickDay = /** @type {HTMLButtonElement} */ (doc.getElementById('travel-pick-day'));
    this.dayDialog = /** @type {HTMLDialogElement} */ (doc.getElementById('day-dialog'));
    /** @type {import('./day-picker.js').DayPicker | null} the date field's calendar, once loaded */
    this.calendar = null;
    /** @type {Promise<import('./day-picker.js').DayPicker> | null} */
    this.calendarLoad = null;
    this.now = /** @type {HTMLButtonElement} */ (doc.getElementById('travel-now'));
    this.readout = /** @type {HTMLOutputElement} */ (doc.getElementById('travel-readout'));
    this.body = doc.body;
    this.hooks = hooks;
    /** @type {TravelView | null} */
    this.view = null;
    this.forceTime = false;
    this.wire(doc);
  }

  /** @param {Document} doc */
  wire(doc) {
    const { range, time, date, hooks } = this;
    range.addEventListener('input', () => hooks.onSlide(Number(range.value)));
    // The field is plain text in the clock's own 12/24-hour form; it moves the
    // clocks only once a whole time is given (Enter or leaving the field), never
    // at each digit.
    time.addEventListener('change', () => this.commitTime());
    time.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        this.commitTime();
      } else if (e.key === 'Escape') {
        // The shortcut goes back to now; the field drops what was typed.
        time.removeAttribute('aria-invalid');
        this.forceTime = true;
        // At a planned moment the field is drawn with the present that follows.
        if (!this.view?.travel) this.drawTime();
      }
    });
    time.addEventListener('blur', () => this.drawTime());
    // A picked day keeps the time shown: "the same time, on Thursday".
    date.addEventListener('input', () => {
      date.dataset.editing = '1';
      const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date.value);
      if (!m || !this.view) return;
      const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
      if (year < 1900 || year > 2200) return;
      if (isoDate(this.shownWall()) === date.value) return;
      hooks.onDay({ year, month, day });
    });
    date.addEventListener('blur', () => {
      delete date.dataset.editing;
      this.drawDate();
    });
    date.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && this.view?.travel) delete date.dataset.editing;
    });
    this.pickDay.addEventListener('click', () => this.openCalendar());
    this.now.addEventListener('click', () => {
      hooks.onNow();
      range.focus();
    });
    doc.getElementById('travel-copy').addEventListener('click', () => hooks.onCopy());
  }

  /** Opens the date field's calendar on the day shown; the module comes at the first open. */
  async openCalendar() {
    this.calendarLoad ||= import('./day-picker.js').then(({ DayPicker }) => {
      this.calendar = new DayPicker(this.dayDialog, this.pickDay, (day) => this.typeDay(day));
      return this.calendar;
    });
    let calendar;
    try {
      calendar = await this.calendarLoad;
    } catch {
      // Tried again at the next click; until then the field takes the day as typed.
      this.calendarLoad = null;
      this.date.focus();
      return;
    }
    if (this.view && !calendar.open) calendar.show(this.calendarView());
  }

  /** Whether the calendar is open, and so has the keys. */
  get choosingDay() {
    return Boolean(this.calendar?.open);
  }

  calendarView() {
    const { now, zone } = this.view;
    return { value: isoDate(this.shownWall()), today: isoDate(wallClock(now, zoneOffset(zone, now))) };
  }

  /**
   * A day picked in the calendar goes into the date field as if typed
   * there, with the events typing sends.
   * @param {string} day YYYY-MM-DD
   */
  typeDay(day) {
    const date = this.date;
    date.value = day;
    date.dispatchEvent(new Event('input', { bubbles: true }));
    date.dispatchEvent(new Event('change', { bubbles: true }));
    // Typed from elsewhere: the field, not focused, is drawn again at once.
    delete date.dataset.editing;
  }

  commitTime() {
    const m = parseTimeInput(this.time.value);
    if (!m) {
      this.time.setAttribute('aria-invalid', 'true');
      return;
    }
    this.time.removeAttribute('aria-invalid');
    this.hooks.onTime(m);
    this.drawTime();
  }

  /**
   * The planned moment changed (or the present came back).
   * @param {Travel | null} travel
   */
  setTravel(travel) {
    const r = this.range;
    r.value = String(Math.max(Number(r.min), Math.min(Number(r.max), sliderMinutes(travel))));
    this.body.classList.toggle('traveling', Boolean(travel));
    this.now.disabled = !travel;
  }

  /**
   * Brings the readout and the fields to the moment shown.
   * @param {TravelView} view
   * @param {boolean} day whether the day may have changed (the minute turned, or anything else)
   */
  draw(view, day) {
    this.view = view;
    if (day) this.drawDate();
    if (day && this.choosingDay) this.calendar.draw(this.calendarView());
    if (view.travel || day) this.drawReadout();
  }

  shownWall() {
    const { ms, zone } = this.view;
    return wallClock(ms, zoneOffset(zone, ms));
  }

  drawReadout() {
    const { travel, zone, hour12, now } = this.view;
    let text;
    if (travel) {
      const nowWall = wallClock(now, zoneOffset(zone, now));
      const at = wallClock(travel.at, zoneOffset(zone, travel.at));
      const span = spanText(Math.round((travel.at - now) / MINUTE));
      text = `${relativeDay(at.dayNumber, nowWall.dayNumber)} ${shortTime(at, hour12)} your time, ${span}`;
    } else {
      text = 'Showing the current time';
    }
    // Written only when it says something new: it is read out as a status.
    if (this.readout.textContent !== text) this.readout.textContent = text;
    const spoken = travel ? text : 'Now';
    if (this.range.getAttribute('aria-valuetext') !== spoken) this.range.setAttribute('aria-valuetext', spoken);
    this.drawTime();
  }

  /** The shown instant's time in the field, unless the user is typing there (Escape clears what was typed). */
  drawTime() {
    if (!this.view) return;
    const always = this.forceTime;
    this.forceTime = false;
    if (!always && document.activeElement === this.time) return;
    const text = formatTimeInput(this.shownWall(), this.view.hour12);
    if (this.time.value !== text) this.time.value = text;
  }

  /** The day shown, in the date field, unless the user is changing it there. */
  drawDate() {
    if (!this.view) return;
    if (document.activeElement === this.date && this.date.dataset.editing) return;
    const text = isoDate(this.shownWall());
    if (this.date.value !== text) this.date.value = text;
  }
}
