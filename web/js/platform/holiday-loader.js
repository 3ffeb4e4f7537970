// Loads the holiday tables of the countries listed, each once, and only
// after the first clocks are drawn: the tables change what the planner
// marks, never what the first frame shows. The list of countries with a
// table comes first, so that a country without one costs no request (and
// no failed one in the console).

import { holidayTable } from '../time/holidays.js';

/** @typedef {import('../time/holidays.js').HolidayTable} HolidayTable */

const BASE = '/assets/vendor/holidays/';

export class HolidayLoader {
  /** @type {Promise<Set<string>> | null} */
  #known = null;
  /** @type {Set<string>} */
  #asked = new Set();
  #started = false;
  /** @type {string[]} */
  #waiting = [];
  #loading = 0;

  /**
   * @param {(tables: HolidayTable[]) => void} onLoaded the tables asked for together, once all of them are in
   * @param {(busy: boolean) => void} onBusy whether tables are asked for and not yet in
   * @param {(url: string) => Promise<unknown>} [getJSON]
   */
  constructor(onLoaded, onBusy, getJSON = async (url) => {
    const r = await fetch(url);
    if (!r.ok) throw new Error(`${url}: ${r.status}`);
    return r.json();
  }) {
    this.onLoaded = onLoaded;
    this.onBusy = onBusy;
    this.getJSON = getJSON;
  }

  /** From now on, tables asked for are loaded; those asked for before are loaded now. */
  start() {
    this.#started = true;
    const waiting = this.#waiting.splice(0);
    if (waiting.length) this.want(waiting);
    else this.onBusy(false);
  }

  /**
   * The countries whose tables the page needs; each is loaded once.
   * @param {readonly string[]} codes
   */
  want(codes) {
    const fresh = codes.filter((c) => !this.#asked.has(c));
    if (!fresh.length) return;
    if (!this.#started) {
      this.#waiting.push(...fresh.filter((c) => !this.#waiting.includes(c)));
      this.onBusy(true);
      return;
    }
    for (const c of fresh) this.#asked.add(c);
    this.#loading += 1;
    this.onBusy(true);
    this.#load(fresh).finally(() => {
      this.#loading -= 1;
      if (!this.#loading) this.onBusy(false);
    });
  }

  /** @param {string[]} codes */
  async #load(codes) {
    this.#known ??= this.getJSON(`${BASE}countries.json`).then(
      (list) => new Set(Array.isArray(list) ? list.filter((c) => typeof c === 'string') : []),
      () => new Set(),
    );
    const known = await this.#known;
    const tables = await Promise.all(codes.filter((c) => known.has(c)).map(async (code) => {
      try {
        return holidayTable(await this.getJSON(`${BASE}${code}.json`));
      } catch {
        return null; // without its table a country simply shows no holidays
      }
    }));
    const loaded = tables.filter((t) => t !== null);
    if (loaded.length) this.onLoaded(loaded);
  }
}
