// chrono-node reads the times typed in the search box (model/phrase.js). It
// is loaded once the box is first used, never on the way to the first
// clocks; a load that fails is tried again at the next use.

/** @typedef {import('../model/phrase.js').ChronoParse} ChronoParse */

export class TimeParser {
  /** @param {() => void} onLoaded called once the parser is in */
  constructor(onLoaded) {
    this.onLoaded = onLoaded;
    /** @type {ChronoParse | null} the parser, once loaded */
    this.parse = null;
    /** @type {Promise<void> | null} */
    this.loading = null;
  }

  /** Starts loading the parser, unless it is loaded or on its way. */
  load() {
    this.loading ||= import('/assets/vendor/chrono/locales/en/index.js').then((chrono) => {
      this.parse = chrono.parse;
      this.onLoaded();
    }, () => {
      this.loading = null;
    });
  }
}
