// The planner's meeting controls: the length control, the line that names
// the meeting's span in the user's own time, the buttons for the next good
// time and the calendar file, and the note of a clock change that moves the
// planned time. It draws what it is given and reports what the user asks;
// each text is written only when it changes.

import { hoursMinutes } from '../time/format.js';
import { LENGTHS, clockChangeNotes, spanText } from '../model/meeting.js';
import { HOUR } from '../time/time.js';

/** @typedef {import('../model/meeting.js').Place} Place */

/**
 * What the controls show.
 * @typedef {object} MeetingView
 * @property {number} start
 * @property {number} length in minutes
 * @property {boolean} planned whether the user planned it, rather than the clocks showing the present
 * @property {string} zone the user's own
 * @property {boolean} hour12
 * @property {readonly Place[]} places the planner's rows, the user's own first
 * @property {number} now
 */

export class MeetingControls {
  /**
   * @param {Document} doc
   * @param {{ onLength: (minutes: number) => void, onNext: () => void, onCalendar: () => void }} hooks
   */
  constructor(doc, hooks) {
    /** @param {string} id */
    const el = (id) => /** @type {HTMLElement} */ (doc.getElementById(id));
    this.length = /** @type {HTMLSelectElement} */ (el('planner-length'));
    this.span = el('planner-span');
    this.change = el('planner-change');
    this.lengthShown = NaN;
    this.changeKey = '';
    this.length.addEventListener('change', () => hooks.onLength(Number(this.length.value)));
    el('planner-next').addEventListener('click', () => hooks.onNext());
    el('planner-ics').addEventListener('click', () => hooks.onCalendar());
  }

  /** @param {MeetingView} view */
  draw(view) {
    this.drawLength(view.length);
    const text = spanText(view.start, view.length, view.zone, view.hour12);
    if (this.span.textContent !== text) this.span.textContent = text;
    this.drawChange(view);
  }

  /**
   * The offered lengths, and the one the user made with the keyboard or a drag among them.
   * @param {number} minutes
   */
  drawLength(minutes) {
    if (minutes === this.lengthShown) return;
    this.lengthShown = minutes;
    const lengths = LENGTHS.includes(minutes) ? LENGTHS : [...LENGTHS, minutes].sort((a, b) => a - b);
    this.length.replaceChildren(...lengths.map((m) => new Option(hoursMinutes(m), String(m), false, m === minutes)));
    this.length.value = String(minutes);
  }

  /**
   * The clock changes between now and the planned time, worked out again
   * only when the meeting, the cities or the hour change.
   * @param {MeetingView} view
   */
  drawChange({ start, places, now, hour12, planned }) {
    const key = planned ? `${start}|${hour12}|${Math.floor(now / HOUR)}|${places.map((p) => `${p.name}/${p.timeZone}`).join(',')}` : '';
    if (key === this.changeKey) return;
    this.changeKey = key;
    const notes = planned ? clockChangeNotes(places, start, now, hour12) : [];
    this.change.textContent = notes.join('\n');
    this.change.hidden = notes.length === 0;
  }
}
