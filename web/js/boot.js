// Runs before anything else on the page: asks the host for the settings at
// once, and applies the chosen theme the moment they arrive, so a dark theme
// on a light system never flashes light. The page stays unpainted (the
// "booting" class of index.html) until main.js has drawn the clocks, or for
// a second at most (the style sheet's own fallback).
//
// It is also the one home of the settings request: in the sources a classic
// script ahead of the modules, and in the bundle the first code to run, it
// hands the request to the modules as window.zentavoBoot.read, beside the
// first answer (window.zentavoBoot.first). The shipped index.html preloads
// the same request with the document, so that in the bundle the first
// reading takes up an answer already on its way (scripts/build-front).
//
// A reading tells four cases apart, because the page treats each differently:
//   'read'        the document, a JSON object
//   'empty'       no document yet (a first start): an empty or all-white-space
//                 file, or null, which holds nothing either (the host keeps no
//                 copy of these when it replaces them)
//   'unreadable'  the file holds something else: not JSON, or not an object
//   'failed'      no answer, or an error status: nothing is known of the file
// `doc` is the document for 'read', else {}.
/** @typedef {{ state: 'read' | 'empty' | 'unreadable' | 'failed', doc: Record<string, unknown> }} SettingsReading */
(() => {
  const root = document.documentElement;

  /** @param {string} text  @returns {SettingsReading} */
  const classify = (text) => {
    // text() has already dropped a UTF-8 byte-order mark, as Notepad writes.
    if (text.trim() === '') return { state: 'empty', doc: {} };
    let doc;
    try {
      doc = JSON.parse(text);
    } catch {
      return { state: 'unreadable', doc: {} };
    }
    if (doc === null) return { state: 'empty', doc: {} };
    const object = typeof doc === 'object' && !Array.isArray(doc);
    return object ? { state: 'read', doc } : { state: 'unreadable', doc: {} };
  };

  /** @returns {Promise<SettingsReading>} */
  const read = () => fetch('/api/settings', { cache: 'no-store' })
    .then((r) => (r.ok ? r.text().then(classify) : /** @type {SettingsReading} */ ({ state: 'failed', doc: {} })))
    .catch(() => ({ state: 'failed', doc: {} }));

  // Any name will do here: the style sheet draws the themes it has, and the
  // first render pass, before the page is shown, sets the one that the
  // settings document reads (model/settings-document.js's THEMES).
  const first = read().then((reading) => {
    const theme = reading.doc.theme;
    if (typeof theme === 'string') root.dataset.theme = theme;
    return reading;
  });
  window.zentavoBoot = { first, read };
  window.zentavoReveal = () => root.classList.remove('booting');
})();
