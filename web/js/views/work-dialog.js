// The dialog that edits a row's working hours: two times in the clock's own
// 12/24-hour form, the days of the week worked, or the default (09:00 to
// 17:00 on the country's work days).

import { DEFAULT_WORK } from '../model/city.js';
import { formatTimeInput, parseTimeInput } from '../time/format.js';
import { workText } from '../model/ribbon.js';
import { DAY_MINUTES } from '../time/time.js';
import { WEEK_ORDER, countryWorkDays, daySet, daysText, weekdayName, workDaysOf, worksOn } from '../time/workdays.js';

/** @typedef {import('../model/city.js').Work} Work */
/** @typedef {import('../model/view-model.js').PlannerRow} PlannerRow */

/**
 * @typedef {object} WorkHooks
 * @property {(row: PlannerRow, work: Work) => void} onSave
 * @property {() => void} onClose after the dialog closed, saved or not
 */

/** @param {{ hour: number, minute: number }} t */
const minutesOf = (t) => t.hour * 60 + t.minute;

export class WorkDialog {
  /**
   * @param {HTMLDialogElement} dialog
   * @param {WorkHooks} hooks
   */
  constructor(dialog, hooks) {
    this.dialog = dialog;
    this.form = /** @type {HTMLFormElement} */ (dialog.querySelector('form'));
    this.start = /** @type {HTMLInputElement} */ (this.form.elements.namedItem('start'));
    this.end = /** @type {HTMLInputElement} */ (this.form.elements.namedItem('end'));
    this.title = /** @type {HTMLElement} */ (dialog.querySelector('#work-title'));
    this.error = /** @type {HTMLElement} */ (dialog.querySelector('#work-error'));
    this.days = WEEK_ORDER.map((d) => {
      const label = document.createElement('label');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.name = 'day';
      box.value = String(d);
      const name = document.createElement('span');
      name.textContent = weekdayName(d);
      label.append(box, name);
      dialog.querySelector('#work-days').append(label);
      return box;
    });
    this.hooks = hooks;
    /** @type {PlannerRow | null} */
    this.row = null;
    this.useDefault = /** @type {HTMLButtonElement} */ (dialog.querySelector('.work-default'));
    this.form.addEventListener('submit', (e) => {
      if (e.submitter?.getAttribute('value') !== 'save') return;
      const problem = this.problem();
      if (problem) {
        e.preventDefault();
        this.error.textContent = problem;
      }
    });
    // Enter in a field submits with the form's first submit button: Save is the only one.
    dialog.querySelector('.work-cancel').addEventListener('click', () => dialog.close('cancel'));
    this.useDefault.addEventListener('click', () => dialog.close('default'));
    dialog.addEventListener('close', () => this.closed());
  }

  get open() {
    return this.dialog.open;
  }

  /**
   * @param {PlannerRow} row
   * @param {boolean} hour12
   */
  show(row, hour12) {
    this.row = row;
    const work = row.city.work || DEFAULT_WORK;
    /** @param {number} m */
    const at = (m) => formatTimeInput({ hour: Math.floor(m / 60) % 24, minute: m % 60 }, hour12);
    this.title.textContent = `Working hours of ${row.name}`;
    this.start.value = at(work.start);
    this.end.value = work.end === DAY_MINUTES ? at(0) : at(work.end);
    const days = workDaysOf(work, row.city.countryCode);
    for (const box of this.days) box.checked = worksOn(days, Number(box.value));
    this.useDefault.textContent = `Use ${workText(DEFAULT_WORK, hour12)}, ${daysText(countryWorkDays(row.city.countryCode))}`;
    this.error.textContent = '';
    this.dialog.returnValue = '';
    this.dialog.showModal();
    this.start.focus();
    this.start.select();
  }

  /** The days ticked. */
  chosenDays() {
    return daySet(this.days.filter((b) => b.checked).map((b) => Number(b.value)));
  }

  /** What is wrong with the times given, or ''. */
  problem() {
    const start = parseTimeInput(this.start.value);
    const end = parseTimeInput(this.end.value);
    if (!start || !end) return 'Give both times, such as 09:00 and 17:30';
    if (minutesOf(start) === minutesOf(end)) return 'The day must not end when it starts';
    return this.chosenDays() ? '' : 'Choose at least one work day';
  }

  closed() {
    const how = this.dialog.returnValue;
    const row = this.row;
    this.row = null;
    if (row && how === 'save') {
      const end = minutesOf(parseTimeInput(this.end.value));
      const chosen = this.chosenDays();
      // The country's own days are not the user's choice: they follow the country.
      const days = chosen === countryWorkDays(row.city.countryCode) ? undefined : chosen;
      this.hooks.onSave(row, { start: minutesOf(parseTimeInput(this.start.value)), end: end === 0 ? DAY_MINUTES : end, days });
    } else if (row && how === 'default') {
      this.hooks.onSave(row, DEFAULT_WORK);
    }
    this.hooks.onClose();
  }
}
