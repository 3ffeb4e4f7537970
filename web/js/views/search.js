// The "Add a city" box: a combobox with a listbox of matches (the ARIA 1.2
// pattern), so that it works from the keyboard and reads well in a screen
// reader. The focus stays in the text field; the highlighted option is
// conveyed through aria-activedescendant. Text that is a time ("3pm PST")
// offers one option instead of cities, the time as understood, which moves
// every clock there.

import { normalize } from '../model/cities.js';
import { offsetText, shortTime } from '../time/format.js';
import { icon } from './icons.js';
import { timeSuggestion } from '../model/phrase.js';
import { wallClock, zoneOffset } from '../time/zones.js';

/** @typedef {import('../model/city.js').Place} Place */
/** @typedef {import('../model/phrase.js').PhraseTime} PhraseTime */
/** @typedef {Place | { time: PhraseTime }} Item */

export class CitySearch {
  /**
   * options: getIndex() -> CityIndex or null while loading, suggestions() ->
   * cities offered before anything is typed, isAdded(city), onPick(city),
   * readTime(text) -> the time the text names or null, onTime(time),
   * firstUse() once the box is first used, hour12(), zone() the user's own,
   * announce(text).
   * @param {HTMLInputElement} input
   * @param {HTMLElement} listbox
   * @param {{ getIndex: () => import('../model/cities.js').CityIndex | null, suggestions: () => Place[], isAdded: (place: Place) => boolean,
   *   onPick: (place: Place) => void, readTime: (text: string) => PhraseTime | null, onTime: (time: PhraseTime) => void,
   *   firstUse: () => void, hour12: () => boolean, zone: () => string, announce: (text: string) => void }} options
   */
  constructor(input, listbox, options) {
    this.input = input;
    this.list = listbox;
    this.o = options;
    this.active = -1;
    this.lastAnnounced = '';
    input.parentElement.querySelector('.search-icon').innerHTML = icon('search');
    /** @type {Item[]} */
    this.items = [];
    const used = () => {
      input.removeEventListener('focus', used);
      input.removeEventListener('input', used);
      options.firstUse();
    };
    input.addEventListener('focus', used);
    input.addEventListener('input', used);
    input.addEventListener('input', () => this.refresh());
    input.addEventListener('focus', () => this.refresh());
    input.addEventListener('keydown', (e) => this.key(e));
    input.addEventListener('blur', () => setTimeout(() => {
      if (document.activeElement !== input) this.close();
    }, 0));
    listbox.addEventListener('mousedown', (e) => e.preventDefault()); // keep the focus in the field
    listbox.addEventListener('click', (e) => {
      const li = /** @type {HTMLElement | null} */ (/** @type {HTMLElement} */ (e.target).closest('[role="option"]'));
      if (li) this.pick(Number(li.dataset.index));
    });
    listbox.addEventListener('mousemove', (e) => {
      const li = /** @type {HTMLElement | null} */ (/** @type {HTMLElement} */ (e.target).closest('[role="option"]'));
      if (li && Number(li.dataset.index) !== this.active) this.setActive(Number(li.dataset.index), false);
    });
  }

  refresh() {
    const index = this.o.getIndex();
    const q = this.input.value;
    /** @type {Item[]} */
    let items;
    let heading = '';
    if (!index) {
      items = [];
      heading = 'Loading the city list…';
    } else if (normalize(q) === '') {
      items = this.o.suggestions();
    } else {
      const time = this.o.readTime(q);
      items = time ? [{ time }] : index.search(q, 8);
      if (!items.length) heading = `No city matches “${q.trim()}”`;
    }
    this.items = items;
    this.render(q, heading);
  }

  /**
   * Draws the options for what was typed, under `heading` when there is one.
   * @param {string} query
   * @param {string} heading
   */
  render(query, heading) {
    const list = this.list;
    list.textContent = '';
    const words = normalize(query).split(' ').filter(Boolean);
    const now = Date.now();
    const hour12 = this.o.hour12();
    let moment = '';
    this.items.forEach((item, i) => {
      const li = document.createElement('li');
      li.id = `city-option-${i}`;
      li.setAttribute('role', 'option');
      li.setAttribute('aria-selected', 'false');
      li.dataset.index = String(i);
      if ('time' in item) {
        const { what, where, yours } = timeSuggestion(item.time, this.o.zone(), hour12);
        timeOption(li, { what, where, yours });
        moment = [`Show ${what}`, where, yours && `${yours} your time`].filter(Boolean).join(', ');
        list.append(li);
        return;
      }
      const city = item;
      const left = document.createElement('div');
      const name = document.createElement('div');
      name.className = 'r-name';
      appendHighlighted(name, city.name, words);
      const badges = [];
      if (city.yourZone) badges.push('Your time zone');
      if (this.o.isAdded(city)) badges.push('Added');
      for (const b of badges) {
        const s = document.createElement('span');
        s.className = 'r-badge';
        s.textContent = b;
        name.append(s);
      }
      const place = document.createElement('div');
      place.className = 'r-place';
      place.textContent = [city.province && city.province !== city.name ? city.province : '', city.country].filter(Boolean).join(', ') || city.timeZone;
      left.append(name, place);
      const right = document.createElement('div');
      right.className = 'r-time';
      const off = zoneOffset(city.timeZone, now);
      right.textContent = shortTime(wallClock(now, off), hour12);
      const small = document.createElement('small');
      small.textContent = offsetText(off);
      right.append(small);
      li.append(left, right);
      list.append(li);
    });
    if (heading) {
      const li = document.createElement('li');
      li.className = 'r-empty';
      li.setAttribute('role', 'presentation');
      li.textContent = heading;
      list.append(li);
    }
    const open = this.items.length > 0 || (heading && normalize(query) !== '');
    list.hidden = !open;
    this.input.setAttribute('aria-expanded', String(Boolean(open)));
    this.setActive(this.items.length && normalize(query) !== '' ? 0 : -1, false);
    const found = moment || `${this.items.length} ${this.items.length === 1 ? 'city' : 'cities'} found`;
    const said = heading || (normalize(query) ? found : '');
    if (said && said !== this.lastAnnounced) this.o.announce(said);
    this.lastAnnounced = said;
  }

  /**
   * Highlights option `i` (none below 0), scrolled into view unless told not to.
   * @param {number} i
   * @param {boolean} [scroll]
   */
  setActive(i, scroll = true) {
    const old = this.list.querySelector('[aria-selected="true"]');
    if (old) old.setAttribute('aria-selected', 'false');
    this.active = i;
    if (i < 0 || i >= this.items.length) {
      this.input.removeAttribute('aria-activedescendant');
      return;
    }
    const li = this.list.querySelector(`#city-option-${i}`);
    li.setAttribute('aria-selected', 'true');
    this.input.setAttribute('aria-activedescendant', li.id);
    if (scroll) li.scrollIntoView({ block: 'nearest' });
  }

  /** @param {KeyboardEvent} e */
  key(e) {
    const open = !this.list.hidden;
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        if (!open) this.refresh();
        else if (this.items.length) this.setActive((this.active + 1) % this.items.length);
        break;
      case 'ArrowUp':
        e.preventDefault();
        if (open && this.items.length) this.setActive(this.active <= 0 ? this.items.length - 1 : this.active - 1);
        break;
      case 'Enter':
        if (open && this.active >= 0) {
          e.preventDefault();
          this.pick(this.active);
        }
        break;
      case 'Escape':
        e.preventDefault();
        e.stopPropagation();
        if (open) this.close();
        else this.input.value = '';
        break;
      case 'Tab':
        this.close();
        break;
      default:
    }
  }

  /** @param {number} i */
  pick(i) {
    const item = this.items[i];
    if (!item) return;
    this.input.value = '';
    this.close();
    if ('time' in item) this.o.onTime(item.time);
    else this.o.onPick(item);
  }

  close() {
    this.list.hidden = true;
    this.input.setAttribute('aria-expanded', 'false');
    this.input.removeAttribute('aria-activedescendant');
    this.active = -1;
    this.lastAnnounced = '';
  }
}

/**
 * Fills the option of a time read from the text: what it shows and where,
 * and the user's own time then.
 * @param {HTMLElement} li
 * @param {{ what: string, where: string, yours: string }} s
 */
function timeOption(li, { what, where, yours }) {
  li.classList.add('r-moment');
  const left = document.createElement('div');
  const name = document.createElement('div');
  name.className = 'r-name';
  name.textContent = `Show ${what}`;
  const place = document.createElement('div');
  place.className = 'r-place';
  place.textContent = where;
  left.append(name, place);
  const right = document.createElement('div');
  right.className = 'r-time';
  if (yours) {
    right.textContent = yours;
    const small = document.createElement('small');
    small.textContent = 'your time';
    right.append(small);
  }
  li.append(left, right);
}

/**
 * Writes `text` into `el`, marking the parts that start a typed word.
 * @param {HTMLElement} el
 * @param {string} text
 * @param {string[]} words the typed words, folded
 */
function appendHighlighted(el, text, words) {
  if (!words.length) {
    el.append(text);
    return;
  }
  // Match on the folded text, character for character where folding keeps lengths.
  const folded = normalize(text);
  if (folded.length !== text.length) {
    el.append(text);
    return;
  }
  const marks = new Array(text.length).fill(false);
  for (const w of words) {
    let from = 0;
    for (;;) {
      const at = folded.indexOf(w, from);
      if (at < 0) break;
      if (at === 0 || folded[at - 1] === ' ') {
        for (let k = at; k < at + w.length; k++) marks[k] = true;
        break;
      }
      from = at + 1;
    }
  }
  let i = 0;
  while (i < text.length) {
    let j = i;
    while (j < text.length && marks[j] === marks[i]) j++;
    const part = text.slice(i, j);
    if (marks[i]) {
      const m = document.createElement('mark');
      m.textContent = part;
      el.append(m);
    } else {
      el.append(part);
    }
    i = j;
  }
}
