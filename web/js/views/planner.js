// The meeting planner: an hour ribbon per city, aligned in the user's own
// time, for the day shown. Its cells are laid out only when the day, the
// cities, their working hours or the clock format change; as time passes
// only the column shown and the line at "now" move, once a minute at most.
// It is an ARIA grid: one Tab stop, the arrow keys move between hours and
// cities, and every clock follows the hour the focus is on. A planned
// meeting is a span across the columns: dragged with the mouse, or made
// longer and shorter by quarter hours with Shift and the arrow keys; each
// row names it in its own time, and the best hours are the starts at which
// the whole span suits the most cities.

import { diffText, hoursMinutes, offsetText, shortTime, weekdayText } from '../time/format.js';
import { holidayOn, tableFor } from '../time/holidays.js';
import { afterPaint } from './after-paint.js';
import { icon } from './icons.js';
import { DEFAULT_LENGTH, MAX_LENGTH, bestStarts } from '../model/meeting.js';
import { columnEnd, dayHours, plainDate, rowCells, spans, workText } from '../model/ribbon.js';
import { MINUTE, QUARTER_MINUTES } from '../time/time.js';
import { quarterOf } from '../time/travel.js';
import { countryWorkDays, daysText, workDaysOf } from '../time/workdays.js';
import { wallClock, zoneOffset } from '../time/zones.js';

/** The hour as a cell shows it: { h: "16", m: ":30" } or, 12-hour, { h: "4", m: "pm" }. */
function cellFace(wall, hour12) {
  const minutes = wall.minute ? `:${String(wall.minute).padStart(2, '0')}` : '';
  if (!hour12) return { h: String(wall.hour).padStart(2, '0'), m: minutes };
  const h = wall.hour % 12 === 0 ? 12 : wall.hour % 12;
  return { h: `${h}${minutes}`, m: wall.hour < 12 ? 'am' : 'pm' };
}

/** The first hour of a day: { h: "Fri", m: "16" }. */
function dayFace(wall) {
  return { h: weekdayText(wall), m: String(wall.day) };
}

/** The space a row takes until it is drawn. */
function rowSpace() {
  const space = document.createElement('div');
  space.className = 'ribbon-row ribbon-space';
  space.setAttribute('aria-hidden', 'true');
  return space;
}

/** Marks a cell as in the span selected, or not. */
function markCell(el, on) {
  el.classList.toggle('sel', on);
  if (on) el.setAttribute('aria-selected', 'true');
  else el.removeAttribute('aria-selected');
}

/** The class of a cell whose main text is wider than three characters, which the style sheet sets smaller to fit. */
function longFace(text) {
  return text.length > 3 ? ' long' : '';
}

/**
 * The cell an event happened in, if any.
 * @param {EventTarget | null} target
 * @returns {HTMLElement | null}
 */
function cellOf(target) {
  return target instanceof Element ? /** @type {HTMLElement | null} */ (target.closest('[role="gridcell"]')) : null;
}

/** @typedef {import('../model/view-model.js').PlannerRow} PlannerRow */
/** @typedef {import('../time/holidays.js').HolidayBook} HolidayBook */

/**
 * What a cell says of its day: "holiday: Christmas Day", or "weekend", and
 * the day's note ("Youth Day: afternoon off for ages 14–28", "Working day,
 * made up for Spring Festival").
 */
function dayState(c) {
  const state = c.holiday ? `holiday: ${c.holiday.name}` : c.weekend ? 'weekend' : '';
  return [state, c.note ? c.note.name : ''].filter(Boolean).join(', ');
}

/** A clock change as a cell's name tells it: "clocks went forward 1 h". */
function changeState(minutes) {
  return minutes ? `clocks ${minutes > 0 ? 'went forward' : 'went back'} ${hoursMinutes(Math.abs(minutes))}` : '';
}

/** The days most of the world works, which a row's working hours need not name. */
const COMMON_WEEK = countryWorkDays('');

/** The working hours on a row's button: "09:00–17:00", with the days when they are not Monday to Friday. */
function workSummary(city, hour12) {
  const days = workDaysOf(city.work, city.countryCode);
  const text = workText(city.work, hour12);
  return days === COMMON_WEEK ? text : `${text}, ${daysText(days)}`;
}

export class Planner {
  /**
   * hooks: onPick(instant) when the user picks an hour, onDay(step) for the
   * day before (−1) or after (+1), onEditWork(row) to change a row's
   * working hours, onSpan(start, minutes) for a span dragged across the
   * hours, onStretch(minutes) to make the meeting longer (or, negative,
   * shorter).
   * @param {HTMLElement} grid
   * @param {HTMLElement} best the summary of the best hours
   * @param {{
   *   onPick: (at: number) => void, onDay: (step: number) => void, onEditWork: (row: PlannerRow) => void,
   *   onSpan: (start: number, minutes: number) => void, onStretch: (minutes: number) => void,
   * }} hooks
   */
  constructor(grid, best, hooks) {
    this.grid = grid;
    this.best = best;
    this.hooks = hooks;
    /** @type {readonly PlannerRow[]} */
    this.rows = [];
    /** @type {HolidayBook} */
    this.holidays = {};
    this.offsetLabels = []; // per row: { el, home, cells }; none for a row not drawn yet
    this.layoutKey = '';
    this.rowsKey = '';
    this.day = null;
    this.cells = []; // [row][column], the best-hours row last; [] for a row not drawn yet
    this.bestColumns = [];
    // The page's first layout draws the rows in view and leaves the rest,
    // in the space they will take, for after the first paint.
    this.firstLayout = true;
    this.selected = -1;
    this.focusRow = 0;
    this.nowLine = document.createElement('div');
    this.nowLine.className = 'ribbon-now';
    this.nowLine.setAttribute('aria-hidden', 'true');
    this.spanBox = document.createElement('div');
    this.spanBox.className = 'ribbon-span';
    this.spanBox.setAttribute('aria-hidden', 'true');
    this.spanBox.hidden = true;
    /** @type {HTMLElement[]} each row's span, in its own time; none for a row not drawn yet */
    this.whens = [];
    /** @type {[number, number] | null} the meeting drawn, from and to */
    this.span = null;
    this.spanKey = '';
    /** @type {[number, number]} the columns marked as selected, first and last */
    this.marked = [-1, -1];
    this.length = DEFAULT_LENGTH;
    /** @type {{ from: number, to: number } | null} the columns a drag has crossed, from the one it began on */
    this.drag = null;
    this.dragged = false;
    grid.setAttribute('aria-multiselectable', 'true');
    grid.addEventListener('keydown', (e) => this.key(e));
    grid.addEventListener('click', (e) => {
      // The click that ends a drag picks nothing: the span is picked.
      if (this.dragged) {
        this.dragged = false;
        return;
      }
      const cell = /** @type {HTMLElement} */ (e.target).closest('[role="gridcell"]');
      if (cell && this.grid.contains(cell)) this.pickCell(cell);
    });
    grid.addEventListener('pointerdown', (e) => this.dragStart(e));
    grid.addEventListener('pointerover', (e) => this.dragOver(e));
    document.addEventListener('pointerup', () => {
      this.drag = null;
    });
    grid.addEventListener('focusin', (e) => {
      const cell = /** @type {HTMLElement} */ (e.target).closest('[role="gridcell"]');
      if (cell) this.rove(cell);
    });
  }

  /**
   * The rows to lay out, the user's own first.
   * @param {readonly PlannerRow[]} rows
   */
  setRows(rows) {
    // The same rows again (as when the city list arrives, after the first
    // paint) need no new layout.
    const key = JSON.stringify(rows);
    this.rows = rows;
    if (key === this.rowsKey) return;
    this.rowsKey = key;
    this.layoutKey = '';
  }

  /**
   * The holiday tables loaded so far.
   * @param {HolidayBook} holidays
   */
  setHolidays(holidays) {
    this.holidays = holidays;
    this.layoutKey = '';
  }

  /**
   * Brings the ribbon to `shown` (the instant the clocks show) in `zone`, the
   * user's own; `now` places the line at the present. A `planned` moment
   * starts a meeting of `length` minutes, drawn across the hours; the
   * present marks only its hour.
   * @param {{ shown: number, now: number, zone: string, hour12: boolean, length: number, planned: boolean }} view
   */
  update({ shown, now, zone, hour12, length, planned }) {
    const active = document.activeElement;
    const hadFocus = this.grid.contains(active) && active.getAttribute('role') === 'gridcell';
    const day = dayHours(zone, shown);
    const key = `${zone}|${day.start}|${hour12}|${length}|${this.rows.map((r) => `${r.name}/${r.city.timeZone}/${r.city.work?.start}-${r.city.work?.end}/${r.city.work?.days}/${this.holidaysOf(r, day)}`).join(',')}`;
    if (key !== this.layoutKey) {
      this.layoutKey = key;
      this.length = length;
      this.render(day, zone, hour12);
    }
    const start = planned ? quarterOf(shown) : shown;
    const end = planned ? start + length * MINUTE : shown + 1;
    const first = this.columnOf(start);
    this.select(first, hadFocus);
    this.markSpan(first, this.columnOf(end - 1));
    this.drawSpan(planned ? [start, end] : null);
    this.placeNow(now);
  }

  /**
   * The holidays a row meets on the day shown, so that a table arriving
   * lays the ribbon out again only when it changes what the ribbon shows.
   * A day of the user's is at most 26 hours: it touches at most three of the
   * row's dates.
   */
  holidaysOf(r, day) {
    const table = tableFor(this.holidays, r.city);
    if (!table) return '';
    const on = (t) => holidayOn(table, wallClock(t, zoneOffset(r.city.timeZone, t)))?.name || '';
    return [on(day.start), on((day.start + day.end) / 2), on(day.end - 1)].join('/');
  }

  /**
   * The column of the hour that holds the instant: the last for one after the day.
   * @param {number} t
   */
  columnOf(t) {
    const { hours, end } = this.day;
    return t >= end ? hours.length - 1 : hours.findIndex((h, k) => t >= h && t < columnEnd(this.day, k));
  }

  render(day, zone, hour12) {
    this.day = day;
    this.zone = zone;
    this.hour12 = hour12;
    this.selected = -1;
    this.marked = [-1, -1];
    this.spanKey = '';
    this.whens = [];
    const n = day.hours.length;
    // Each column as wide as it is long: a half-hour column is half as wide.
    this.grid.style.setProperty('--hours', String(Math.round((day.end - day.start) / MINUTE) / 60));
    this.grid.style.setProperty('--columns', day.hours.map((_, k) => `minmax(0, ${this.columnHours(k)}fr)`).join(' '));
    this.grid.style.setProperty('--count', String(n));
    this.grid.setAttribute('aria-colcount', String(n + 1));
    this.grid.setAttribute('aria-label', `Meeting planner, ${plainDate(day.wall)}, ${n} hours`);
    const cellRows = this.rows.map((r) => rowCells(r.city, day.hours, { end: day.end, holidays: this.holidays }));
    this.cells = this.rows.map(() => []);
    this.offsetLabels = [];
    const first = this.firstLayout;
    this.firstLayout = false;
    const rows = this.rows.map((r, i) => (first ? rowSpace() : this.renderRow(r, cellRows[i], i)));
    const best = this.renderBest(bestStarts(this.rows.map((r) => r.city), day.hours, this.length, { holidays: this.holidays }));
    const frag = document.createDocumentFragment();
    frag.append(...rows, best, this.spanBox, this.nowLine);
    this.grid.replaceChildren(frag);
    if (first) this.fillRows(rows, cellRows);
  }

  /**
   * Draws, in the spaces kept for them, the rows in view now and the others
   * once the page has been painted (unless it was laid out anew meanwhile).
   * @param {HTMLElement[]} spaces
   * @param {import('../model/ribbon.js').Cell[][]} cellRows
   */
  fillRows(spaces, cellRows) {
    const cells = this.cells;
    const fill = (/** @type {number} */ i) => {
      spaces[i].replaceWith(this.renderRow(this.rows[i], cellRows[i], i));
      this.catchUp(i);
    };
    // One layout, read before any row is drawn: every space is in place, and
    // a read after a row went in would lay the page out again.
    const bottom = document.documentElement.clientHeight;
    const tops = spaces.map((space) => space.getBoundingClientRect().top);
    const later = [];
    tops.forEach((top, i) => (top < bottom ? fill(i) : later.push(i)));
    if (later.length) afterPaint(() => cells === this.cells && later.forEach(fill));
  }

  /** Gives a row drawn after the others what they show: the best hours, the span and the hour selected. */
  catchUp(i) {
    const line = this.cells[i];
    for (const k of this.bestColumns) line[k].classList.add('best-col');
    const [a, b] = this.marked;
    for (let k = a; a >= 0 && k <= b; k++) markCell(line[k], true);
    if (this.selected >= 0) this.labelOffset(i, this.selected);
    if (this.span) this.whens[i].textContent = this.spanText(i, this.span);
  }

  renderRow(r, cells, index) {
    const row = document.createElement('div');
    row.setAttribute('role', 'row');
    row.className = `ribbon-row${r.home ? ' home' : ''}`;
    const head = document.createElement('div');
    head.setAttribute('role', 'rowheader');
    head.className = 'ribbon-head';
    const name = document.createElement('span');
    name.className = 'ribbon-name';
    name.textContent = r.name;
    name.title = r.name;
    const sub = document.createElement('span');
    sub.className = 'ribbon-sub';
    // The offset follows the column shown (select), on a day the clocks change as on any other.
    this.offsetLabels[index] = { el: sub, home: r.home, cells };
    this.labelOffset(index, 0);
    const names = document.createElement('span');
    names.className = 'ribbon-names';
    names.append(name, sub);
    const edit = document.createElement('button');
    edit.type = 'button';
    edit.className = 'icon-button ribbon-work';
    const hours = workSummary(r.city, this.hour12);
    edit.innerHTML = icon('briefcase');
    const label = document.createElement('span');
    label.className = 'visually-hidden';
    label.textContent = `Working hours of ${r.name}: ${hours}`;
    edit.append(label);
    edit.title = `Working hours ${hours}`;
    edit.tabIndex = -1;
    edit.addEventListener('click', () => this.hooks.onEditWork(r));
    const when = document.createElement('span');
    when.className = 'ribbon-when';
    this.whens[index] = when;
    head.append(names, when, edit);
    row.append(head);
    const line = [];
    cells.forEach((c, k) => {
      const el = document.createElement('div');
      el.setAttribute('role', 'gridcell');
      el.tabIndex = -1;
      el.dataset.col = String(k);
      el.dataset.row = String(index);
      const kind = c.work ? 'work' : c.night ? 'night' : 'off';
      // Midnight shows the new day instead, as a wall calendar would.
      const newDay = c.newDay && k > 0;
      const face = newDay ? dayFace(c.wall) : cellFace(c.wall, this.hour12);
      el.className = `cell ${kind}${c.weekend ? ' weekend' : ''}${c.holiday ? ' holiday' : c.note ? ' day-note' : ''}${newDay ? ' new-day' : ''}${longFace(face.h)}`;
      el.append(face.h);
      if (face.m) {
        const m = document.createElement('span');
        m.className = 'm';
        m.textContent = face.m;
        el.append(m);
      }
      if (c.holiday || c.note) {
        el.dataset.holiday = (c.holiday || c.note)?.name || '';
        // The name opens towards the middle of the ribbon, which does not clip it.
        el.dataset.tip = k < cells.length / 3 ? 'start' : k >= (cells.length * 2) / 3 ? 'end' : 'middle';
      }
      // The style sheet sizes a cell's text to an hour's width: a shorter column's to its share of one.
      const share = this.columnHours(k);
      if (share !== 1) el.style.setProperty('--share', String(share));
      if (c.change) row.append(this.changeMark(c, k));
      const state = [c.work ? 'working hours' : c.night ? 'night' : 'outside working hours', dayState(c), changeState(c.change)].filter(Boolean).join(', ');
      el.setAttribute('aria-label', `${shortTime(c.wall, this.hour12)} ${r.name}, ${plainDate(c.wall, false)}, ${state}`);
      row.append(el);
      line.push(el);
    });
    this.cells[index] = line;
    return row;
  }

  /**
   * The mark of a clock change, between the hour before it and the hour
   * after: "+1 h", "−30 min". Outside the cells, so that each cell's text
   * stays its own.
   */
  changeMark(c, k) {
    const mark = document.createElement('span');
    mark.className = 'change-mark';
    mark.setAttribute('aria-hidden', 'true');
    mark.textContent = diffText(c.change);
    mark.style.setProperty('--at', ((c.at - this.day.start) / (this.day.end - this.day.start)).toFixed(4));
    mark.style.setProperty('--k', String(k));
    return mark;
  }

  /** How long column k of the day is, in hours: 1, or 0.5 beside Lord Howe's change. */
  columnHours(k) {
    return Math.round((columnEnd(this.day, k) - this.day.hours[k]) / MINUTE) / 60;
  }

  renderBest({ counts, max, best }) {
    const total = this.rows.length;
    const row = document.createElement('div');
    row.setAttribute('role', 'row');
    row.className = 'ribbon-row ribbon-best';
    const head = document.createElement('div');
    head.setAttribute('role', 'rowheader');
    head.className = 'ribbon-head';
    head.innerHTML = '<span class="ribbon-names"><span class="ribbon-name">Best hours</span><span class="ribbon-sub">cities in working hours</span></span>';
    row.append(head);
    const line = [];
    counts.forEach((n, k) => {
      const el = document.createElement('div');
      el.setAttribute('role', 'gridcell');
      el.tabIndex = -1;
      el.dataset.col = String(k);
      el.dataset.row = String(this.rows.length);
      const isBest = best.includes(k);
      const face = n ? `${n}/${total}` : '·';
      el.className = `cell count${isBest ? ' best' : ''}${n === 0 ? ' none' : ''}${longFace(face)}`;
      el.textContent = face;
      const at = this.wallOf(k);
      el.setAttribute('aria-label', `${shortTime(at, this.hour12)} your time: ${n} of ${total} ${total === 1 ? 'city' : 'cities'} in working hours${isBest ? ', best' : ''}`);
      row.append(el);
      line.push(el);
    });
    this.cells[this.rows.length] = line;
    this.bestColumns = best;
    for (const k of best) for (const rowCells of this.cells) rowCells[k]?.classList.add('best-col');
    this.best.textContent = this.bestSummary(max, best, total);
    return row;
  }

  /** The user's own clock at the start of column k. */
  wallOf(k) {
    return this.userWall(this.day.hours[k]);
  }

  userWall(t) {
    return wallClock(t, zoneOffset(this.zone, t));
  }

  /** "Best: 15:00–17:00, all 3 cities", or where the most meet: from the first good start to the end of a meeting at the last. */
  bestSummary(max, best, total) {
    if (!total) return '';
    if (!max) return 'No hour of this day is in working hours anywhere';
    const ranges = spans(best).map(([a, b]) => `${shortTime(this.wallOf(a), this.hour12)}–${shortTime(this.userWall(this.day.hours[b] + this.length * MINUTE), this.hour12)}`);
    const who = max === total ? (total === 1 ? 'in working hours' : `all ${total} cities in working hours`) : `${max} of ${total} cities in working hours`;
    return `Best: ${ranges.join(', ')} your time, ${who}`;
  }

  /**
   * The Tab stop, and the focus when it was in the ribbon (`follow`), go to
   * column k, the instant shown, in the row the user was on.
   */
  select(k, follow) {
    if (k >= 0 && this.cells.length) {
      const cell = this.cells[Math.min(this.focusRow, this.cells.length - 1)][k];
      this.rove(cell);
      if (cell && follow && document.activeElement !== cell) cell.focus();
    }
    if (k === this.selected) return;
    this.selected = k;
    if (k >= 0) this.offsetLabels.forEach((_, i) => this.labelOffset(i, k));
  }

  /** Marks the columns from `a` to `b` (both in) as selected: the hour shown, or the meeting's. */
  markSpan(a, b) {
    const [oldA, oldB] = this.marked;
    if (a === oldA && b === oldB) return;
    const inside = (/** @type {number} */ k, /** @type {number} */ from, /** @type {number} */ to) => from >= 0 && k >= from && k <= to;
    for (let k = oldA; oldA >= 0 && k <= oldB; k++) {
      if (!inside(k, a, b)) this.markColumn(k, false);
    }
    for (let k = a; a >= 0 && k <= b; k++) {
      if (!inside(k, oldA, oldB)) this.markColumn(k, true);
    }
    this.marked = [a, b];
  }

  /** Marks column k as in the span selected, or not, in the rows drawn. */
  markColumn(k, on) {
    for (const line of this.cells) if (line[k]) markCell(line[k], on);
  }

  /**
   * The planned meeting across the hours, to the quarter hour, and in each
   * row's own time; nothing while the clocks show the present.
   * @param {[number, number] | null} span
   */
  drawSpan(span) {
    const key = span ? span.join('-') : '';
    if (key === this.spanKey) return;
    this.spanKey = key;
    this.span = span;
    this.spanBox.hidden = !span;
    this.grid.classList.toggle('has-span', Boolean(span));
    if (!span) {
      this.whens.forEach((when) => (when.textContent = ''));
      return;
    }
    // The columns are as wide as they are long, so the day maps straight onto the row.
    const { start, end } = this.day;
    const at = (/** @type {number} */ t) => Math.min(1, Math.max(0, (t - start) / (end - start))).toFixed(4);
    this.spanBox.style.setProperty('--from', at(span[0]));
    this.spanBox.style.setProperty('--to', at(span[1]));
    this.whens.forEach((when, i) => (when.textContent = this.spanText(i, span)));
  }

  /**
   * Row i's part of the span, in its own time: "09:00–10:30".
   * @param {number} i
   * @param {[number, number]} span
   */
  spanText(i, span) {
    const zone = this.rows[i].city.timeZone;
    const wall = (/** @type {number} */ t) => shortTime(wallClock(t, zoneOffset(zone, t)), this.hour12);
    return `${wall(span[0])}–${wall(span[1])}`;
  }

  // ---- a span dragged across the hours ----------------------------------------------

  /** @param {PointerEvent} e */
  dragStart(e) {
    this.dragged = false;
    if (e.button !== 0 || e.pointerType !== 'mouse') return;
    const cell = cellOf(e.target);
    if (!cell) return;
    const k = Number(cell.dataset.col);
    this.drag = { from: k, to: k };
  }

  /** @param {PointerEvent} e */
  dragOver(e) {
    if (!this.drag || !(e.buttons & 1)) return;
    const cell = cellOf(e.target);
    if (!cell || Number(cell.dataset.col) === this.drag.to) return;
    this.drag.to = Number(cell.dataset.col);
    this.dragged = true;
    // The column the drag began on stays in the span, however far it goes;
    // the store cuts what is still too long to the longest meeting.
    const most = MAX_LENGTH / 60 - 1;
    const { from, to } = this.drag;
    const a = Math.max(Math.min(from, to), from - most);
    const b = Math.min(Math.max(from, to), from + most);
    const { hours } = this.day;
    this.hooks.onSpan(hours[a], (columnEnd(this.day, b) - hours[a]) / MINUTE);
  }

  /**
   * Row i's offset as its clocks read it in column k.
   * @param {number} i
   * @param {number} k
   */
  labelOffset(i, k) {
    const { el, home, cells } = this.offsetLabels[i];
    const c = cells[k] || cells[0];
    const offset = c ? offsetText(c.offset) : '';
    const text = home ? `Your time · ${offset}` : offset;
    if (el.textContent !== text) el.textContent = text;
  }

  placeNow(now) {
    const d = this.day;
    const inside = now >= d.start && now < d.end;
    this.nowLine.hidden = !inside;
    if (!inside) return;
    // The columns are as wide as they are long, so the day maps straight onto the row.
    const at = ((now - d.start) / (d.end - d.start)).toFixed(4);
    if (this.nowLine.style.getPropertyValue('--at') !== at) this.nowLine.style.setProperty('--at', at);
  }

  /** The grid's one Tab stop. */
  rove(cell) {
    if (!cell) return;
    const current = /** @type {HTMLElement | null} */ (this.grid.querySelector('[role="gridcell"][tabindex="0"]'));
    if (current === cell) return;
    if (current) current.tabIndex = -1;
    cell.tabIndex = 0;
    this.focusRow = Number(cell.dataset.row);
  }

  pickCell(cell) {
    const k = Number(cell.dataset.col);
    this.rove(cell);
    this.hooks.onPick(this.day.hours[k]);
  }

  key(e) {
    if (e.target.classList?.contains('ribbon-work') && e.key === 'ArrowRight') {
      e.preventDefault();
      const first = e.target.closest('[role="row"]').querySelector('[role="gridcell"]');
      this.rove(first);
      first.focus();
      this.hooks.onPick(this.day.hours[0]);
      return;
    }
    const cell = e.target.closest?.('[role="gridcell"]');
    if (!cell || e.altKey || e.ctrlKey || e.metaKey) return;
    if (e.shiftKey && (e.key === 'ArrowLeft' || e.key === 'ArrowRight')) {
      e.preventDefault();
      this.hooks.onStretch(e.key === 'ArrowRight' ? QUARTER_MINUTES : -QUARTER_MINUTES);
      return;
    }
    const row = Number(cell.dataset.row);
    const col = Number(cell.dataset.col);
    const last = this.day.hours.length - 1;
    let to = null;
    switch (e.key) {
      case 'ArrowLeft':
        if (col === 0) {
          // Before the first hour: the row's heading, with its working hours.
          e.preventDefault();
          cell.parentElement.querySelector('.ribbon-work')?.focus();
          return;
        }
        to = [row, col - 1];
        break;
      case 'ArrowRight': to = [row, Math.min(last, col + 1)]; break;
      case 'ArrowUp': to = [Math.max(0, row - 1), col]; break;
      case 'ArrowDown': to = [Math.min(this.cells.length - 1, row + 1), col]; break;
      case 'Home': to = [row, 0]; break;
      case 'End': to = [row, last]; break;
      case 'PageUp':
      case 'PageDown':
        e.preventDefault();
        this.hooks.onDay(e.key === 'PageUp' ? -1 : 1);
        return;
      case 'Enter':
      case ' ':
        e.preventDefault();
        this.pickCell(cell);
        return;
      default:
        return;
    }
    e.preventDefault();
    const target = this.cells[to[0]][to[1]];
    if (!target) return; // a row not drawn yet
    this.rove(target);
    target.focus();
    if (to[1] !== col) this.hooks.onPick(this.day.hours[to[1]]);
  }

  /**
   * Puts the focus on the grid's current cell (after a change of day from outside, for one).
   * @param {FocusOptions} [options]
   */
  focus(options) {
    const cell = /** @type {HTMLElement | null} */ (this.grid.querySelector('[role="gridcell"][tabindex="0"]'));
    if (cell) cell.focus(options);
  }
}
