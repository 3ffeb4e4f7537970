// The date field's own calendar: a modal dialog around cally's
// <calendar-date>, whose weeks start on the formats locale's first day and
// whose month and weekdays are named in its words. The engine's own picker
// follows the engine's language instead, and WebKitGTK may have none.
//
// cally draws the month and moves through it (the arrow keys, Home and End,
// Page Up and Page Down, with Shift a year; the previous and next month),
// marking today and the chosen day. This view shows the day and the today
// it is given, and reports the day picked with Enter, Space or a click;
// Escape, Close or a click beside the calendar closes it, and the focus
// goes back to the button that opened it. The page loads this module, and
// cally with it, at the first open: neither is on the way to the first clocks.
//
// No week numbers: cally counts ISO weeks alone, where the page's weeks
// follow the locale.

import '/assets/vendor/cally.js';
import { FORMATS_LOCALE, weekRule } from '../time/locale.js';

/**
 * @typedef {object} DayPickerView
 * @property {string} value the day the clocks show, YYYY-MM-DD
 * @property {string} today the user's own today, YYYY-MM-DD
 */

/**
 * The part of cally's elements this view uses: they draw what they are
 * given a moment later, once `updated` settles.
 * @typedef {HTMLElement & { updated: Promise<void> }} CallyElement
 * @typedef {CallyElement & { value: string, focusedDate: string | undefined, today: string }} CalendarDate
 */

export class DayPicker {
  /**
   * @param {HTMLDialogElement} dialog holds a <calendar-date>
   * @param {HTMLElement} button opens it, and gets the focus back
   * @param {(day: string) => void} onPick a day was picked, as YYYY-MM-DD
   */
  constructor(dialog, button, onPick) {
    this.dialog = dialog;
    this.calendar = /** @type {CalendarDate} */ (dialog.querySelector('calendar-date'));
    this.month = /** @type {CallyElement} */ (dialog.querySelector('calendar-month'));
    this.calendar.setAttribute('locale', FORMATS_LOCALE);
    // cally counts weekdays from Sunday, 0; Intl.Locale from Monday, 1, to Sunday, 7.
    this.calendar.setAttribute('first-day-of-week', String(weekRule(FORMATS_LOCALE).firstDay % 7));
    this.calendar.addEventListener('change', () => {
      const day = this.calendar.value;
      dialog.close();
      onPick(day);
    });
    dialog.querySelector('.day-close').addEventListener('click', () => dialog.close());
    // The dialog's own box is its backdrop: the calendar and its foot fill what is inside.
    dialog.addEventListener('click', (e) => {
      if (e.target === dialog) dialog.close();
    });
    dialog.addEventListener('close', () => button.focus());
  }

  get open() {
    return this.dialog.open;
  }

  /**
   * Opens on the day shown, with the focus on it once the month is drawn:
   * before that, the focus would land on the day the grid held before.
   * @param {DayPickerView} view
   */
  async show(view) {
    const c = this.calendar;
    c.focusedDate = view.value;
    this.draw(view);
    this.dialog.showModal();
    await c.updated;
    await this.month.updated;
    if (this.dialog.open) c.focus();
  }

  /**
   * The day shown and today, while open (the present may turn to a new day).
   * @param {DayPickerView} view
   */
  draw({ value, today }) {
    const c = this.calendar;
    if (c.value !== value) c.value = value;
    if (c.today !== today) c.today = today;
  }
}
