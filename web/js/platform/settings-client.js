// Loads and saves the settings document (model/settings-document.js), kept
// by the host in settings.json through /api/settings. Never in browser
// storage: the page's origin (its port) changes at every start, so storage
// would be forgotten.

import { documentWith, parseSettings, unusableCities } from '../model/settings-document.js';

/** @typedef {import('../model/settings-document.js').Settings} Settings */
/** @typedef {{ state: 'read' | 'empty' | 'unreadable' | 'failed', doc: Record<string, unknown> }} SettingsReading boot.js's */

const ENDPOINT = '/api/settings';

/**
 * The host reads no more of a save than this, and refuses a longer body:
 * its own limit, which scripts/build-front hands to the bundle from the
 * host's sources. The sources run as they are (in development) leave it to
 * the host's refusal.
 */
export const MAX_SAVE_BYTES = typeof ZENTAVO_SETTINGS_BODY_LIMIT === 'undefined' ? Infinity : ZENTAVO_SETTINGS_BODY_LIMIT;

/**
 * The browser's quota for the bodies of all keepalive requests in flight
 * together (64 KiB, the Fetch standard's). A keepalive save that fails with
 * a body over half of it may have failed for the quota alone, beside the
 * save still in flight (see flushOnExit()): it goes again the ordinary way.
 * A smaller one cannot have, and its failure stands.
 */
const KEEPALIVE_QUOTA = 65_536;

const utf8 = new TextEncoder();

/**
 * Loads, holds and saves the document.
 *
 * Nothing is saved before the document has been read: after a failed read
 * the page's changes are held (readAgain() hands them back with the
 * document), so that a file the host could not read for a moment is never
 * replaced by defaults.
 *
 * Every change is sent at once; one save at a time, each after the previous
 * one has been answered, and the latest state always wins: a change made
 * while a save is in flight is sent right after it. Saves are keepalive
 * requests, which the browser delivers even after the page is gone (WebKit
 * drops an ordinary one, and one with an abort signal, when its window
 * closes). When the page goes away (flushOnExit), the newest document cannot
 * wait for the answer to the save in flight: it is sent at once, behind that
 * one, which went out when its change was made; the host commits saves in
 * the order they arrive. The next save waits for the answer to this one too.
 *
 * A failed save is tried again after retryMs; onSaveError() tells of
 * failures, at most once every errorEveryMs.
 *
 * A document over maxBytes is not sent: onTooLarge(bytes) says so, and
 * it waits for the next change; onTooLarge(0) once one fits again.
 *
 * A save the host refuses (a 4xx answer: a settings file it cannot replace,
 * a document it cannot store) would be refused again as it is, so it is not
 * retried: onRefused(reason) says so with the host's reason, once for as
 * long as the reason stays the same, and the document waits for the next
 * change; onRefused('') once a save is taken again.
 *
 * `read` is the settings request: () => Promise<SettingsReading>, by default
 * the page's own (boot.js); `post` sends one body and resolves to whether the
 * host took it and, if it refused the document, why, by default with fetch.
 */
export class SettingsClient {
  /**
   * @param {object} [options]
   * @param {() => Promise<SettingsReading>} [options.read]
   * @param {(body: string, bytes: number) => Promise<PostAnswer>} [options.post]
   * @param {() => void} [options.onSaveError]
   * @param {() => void} [options.onSaved]
   * @param {(bytes: number) => void} [options.onTooLarge]
   * @param {(reason: string) => void} [options.onRefused]
   * @param {number} [options.retryMs]
   * @param {number} [options.errorEveryMs]
   * @param {number} [options.maxBytes]
   * @param {() => number} [options.now]
   */
  constructor({
    read = () => globalThis.zentavoBoot.read(), post = postSettings, onSaveError = () => {}, onSaved = () => {}, onTooLarge = () => {},
    onRefused = () => {}, retryMs = 5000, errorEveryMs = 30_000, maxBytes = MAX_SAVE_BYTES, now = () => Date.now(),
  } = {}) {
    this.read = read;
    this.post = post;
    this.doc = {};
    this.loaded = false; // the document has been read (or there is none yet)
    /** @type {Settings | null} the page's latest settings while it could not be read */
    this.held = null;
    this.onSaveError = onSaveError;
    this.onSaved = onSaved;
    this.onTooLarge = onTooLarge;
    this.onRefused = onRefused;
    this.refused = ''; // the reason of the host's last refusal, until a save is taken
    this.retryMs = retryMs;
    this.errorEveryMs = errorEveryMs;
    this.maxBytes = maxBytes;
    this.now = now;
    this.lastError = -Infinity;
    this.timer = 0;
    /** @type {Promise<void> | null} the save in flight */
    this.current = null;
    this.pending = false; // the document holds a change not yet sent
    this.tooLarge = 0;
  }

  /** GETs the document; see adopt(). */
  async load() {
    const { doc, state } = await this.read();
    return this.adopt(doc, state);
  }

  /**
   * Takes a document read elsewhere (the start-up request) and the state of
   * its reading: returns the page's settings, the state and how many city
   * entries cannot be shown. A failed reading gives the defaults and keeps
   * every save back.
   * @param {Record<string, unknown>} doc
   * @param {SettingsReading['state']} [state]
   */
  adopt(doc, state = 'read') {
    this.loaded = state !== 'failed';
    this.doc = this.loaded ? doc : {};
    return { settings: parseSettings(this.doc), state, unusableCities: unusableCities(this.doc) };
  }

  /**
   * After a failed reading: reads again, waiting a second and then longer up
   * to retryMs, until an answer comes. Resolves to adopt()'s result and
   * `held`, the page's latest settings since the failure (null if none).
   */
  async readAgain() {
    for (let wait = Math.min(1000, this.retryMs); ; wait = Math.min(wait * 2, this.retryMs)) {
      await new Promise((resolve) => setTimeout(resolve, wait));
      const reading = await this.read();
      if (reading.state === 'failed') continue;
      const held = this.held;
      this.held = null;
      return { ...this.adopt(reading.doc, reading.state), held };
    }
  }

  /**
   * Replaces the page's own keys and saves at once (or holds them until the document is read).
   * @param {Settings} settings
   */
  update(settings) {
    if (!this.loaded) {
      this.held = settings;
      return;
    }
    this.doc = documentWith(this.doc, settings);
    this.pending = true;
    this.flush();
  }

  /** Sends the latest document once the save in flight is answered. Resolves when nothing is left to send. */
  async flush() {
    clearTimeout(this.timer);
    while (this.current) await this.current;
    if (!this.pending) return;
    this.send();
    await this.current;
  }

  /**
   * The page is being hidden or unloaded: sends what is unsent now, in this
   * very task, since a later one may never run; see the class comment.
   */
  flushOnExit() {
    if (!this.pending) return;
    clearTimeout(this.timer);
    this.send();
  }

  /** Starts the save of the latest document, unless it is too large to be taken. */
  send() {
    const body = JSON.stringify(this.doc);
    const bytes = utf8.encode(body).length;
    this.pending = false;
    if (bytes > this.maxBytes) {
      this.tooLarge = bytes;
      this.onTooLarge(bytes);
      return;
    }
    if (this.tooLarge) {
      this.tooLarge = 0;
      this.onTooLarge(0);
    }
    const save = this.post(body, bytes).then(({ ok, refused }) => {
      if (this.current === save) this.current = null;
      if (ok) {
        if (this.refused) this.onRefused((this.refused = ''));
        this.onSaved();
        return;
      }
      if (refused) {
        // Sent again as it is, it would be refused again: like a document
        // too large, it waits for the next change.
        if (refused !== this.refused) this.onRefused((this.refused = refused));
        return;
      }
      // Keep the change: it goes out with the next save, or on the retry.
      this.pending = true;
      if (this.now() - this.lastError >= this.errorEveryMs) {
        this.lastError = this.now();
        this.onSaveError();
      }
      clearTimeout(this.timer);
      this.timer = setTimeout(() => this.flush(), this.retryMs);
    });
    this.current = save;
  }
}

/** @typedef {{ ok: boolean, refused?: string }} PostAnswer whether the host took a save, and if it refused the document (a 4xx answer) its reason */

/**
 * One POST of the document.
 * @param {string} body
 * @param {number} bytes its length in UTF-8
 * @returns {Promise<PostAnswer>}
 */
async function postSettings(body, bytes) {
  const send = (/** @type {boolean} */ keepalive) => fetch(ENDPOINT, {
    method: 'POST', body, keepalive, headers: { 'Content-Type': 'application/json' },
  });
  try {
    let r;
    try {
      r = await send(true);
    } catch (e) {
      if (bytes * 2 <= KEEPALIVE_QUOTA) throw e;
      r = await send(false);
    }
    if (r.ok || r.status < 400 || r.status >= 500) return { ok: r.ok };
    return { ok: false, refused: await refusalReason(r) };
  } catch {
    return { ok: false };
  }
}

/**
 * The host's reason for refusing a save, from its answer {"error": "..."};
 * its status when there is none.
 * @param {Response} r
 */
async function refusalReason(r) {
  try {
    const { error } = JSON.parse(await r.text());
    if (typeof error === 'string' && error) return error;
  } catch {
    // An answer without a reason: the status stands for it.
  }
  return `status ${r.status}`;
}
