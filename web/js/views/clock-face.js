// Drawing clocks cheaply: a text or attribute is written only when it
// changes, so that a tick touches nothing it did not change, and a clock
// whose text changed is laid out on its own.

/**
 * Lays out a clock whose text just changed, on its own. WebKit lays out one
 * size-contained box alone, but when a second one changes before the next
 * frame it lays out (and repaints) the whole page from the top; laid out at
 * once, each clock repaints only itself.
 * @param {Element} el
 */
export function settleClock(el) {
  el.getBoundingClientRect();
}

/**
 * Writes texts and attributes only when they change, which keeps a tick
 * from touching what it did not change.
 */
export class TextWriter {
  constructor() {
    /** @type {Map<string, unknown>} */
    this.cache = new Map();
  }

  /**
   * @param {HTMLElement} el
   * @param {string} key
   * @param {string} value
   * @returns {boolean} whether it was written
   */
  set(el, key, value) {
    if (this.cache.get(key) === value) return false;
    this.cache.set(key, value);
    el.textContent = value;
    return true;
  }

  /**
   * @param {Element} el
   * @param {string} key
   * @param {string} name
   * @param {string | null} value null removes it
   */
  attr(el, key, name, value) {
    const k = `${key}@${name}`;
    if (this.cache.get(k) === value) return;
    this.cache.set(k, value);
    if (value === null) el.removeAttribute(name);
    else el.setAttribute(name, value);
  }

  /**
   * A clock face into its three parts, then the clock laid out alone if any changed.
   * @param {{ time: HTMLElement, hm: HTMLElement, sec: HTMLElement, ampm: HTMLElement }} ref
   * @param {{ hm: string, sec: string, ampm: string }} face
   */
  face(ref, face) {
    // A clock's first face is laid out with the rest of its page: settled
    // on its own, every new clock would lay the page out once more.
    const drawn = this.cache.has('hm');
    let ticked = this.set(ref.hm, 'hm', face.hm);
    ticked = this.set(ref.sec, 'sec', face.sec) || ticked;
    ticked = this.set(ref.ampm, 'ampm', face.ampm && ` ${face.ampm}`) || ticked;
    if (ticked && drawn) settleClock(ref.time);
  }
}
