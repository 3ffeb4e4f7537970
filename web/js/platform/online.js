// Whether the internet can be reached, as the host finds out: asked at start,
// every minute, and whenever the browser reports going on- or offline. The
// host's probe takes up to two seconds; checks never overlap.

import { displayName, isPlace } from '../model/city.js';
import { mapsUrl } from '../time/format.js';
import { MINUTE } from '../time/time.js';

const CHECK_EVERY_MS = MINUTE;

export class Connectivity {
  /** @param {(state: 'online' | 'offline') => void} onChange */
  constructor(onChange) {
    /** @type {'unknown' | 'online' | 'offline'} */
    this.state = 'unknown';
    this.onChange = onChange;
    this.running = null;
    this.again = false;
    this.timer = 0;
    this.paused = false;
    this.lastCheck = 0;
  }

  start() {
    this.check();
    const recheck = () => this.check();
    window.addEventListener('online', recheck);
    window.addEventListener('offline', () => {
      // The browser knows for sure when the link is gone; say so at once
      // and let the host confirm.
      this.set('offline');
      this.check();
    });
  }

  async check() {
    if (this.running) {
      this.again = true;
      return this.running;
    }
    clearTimeout(this.timer);
    this.lastCheck = Date.now();
    this.running = (async () => {
      let online = false;
      try {
        const ctl = new AbortController();
        const t = setTimeout(() => ctl.abort(), 10_000);
        const r = await fetch('/api/check-online', { cache: 'no-store', signal: ctl.signal });
        clearTimeout(t);
        if (r.ok) online = (await r.json()).online === true;
      } catch {
        online = false;
      }
      this.set(online ? 'online' : 'offline');
    })();
    try {
      await this.running;
    } finally {
      this.running = null;
      if (!this.paused) this.timer = setTimeout(() => this.check(), CHECK_EVERY_MS);
    }
    if (this.again) {
      this.again = false;
      await this.check();
    }
  }

  /** The page is hidden: no checks until resume(). */
  pause() {
    this.paused = true;
    clearTimeout(this.timer);
  }

  /** Back in view: checks at once if a check was due meanwhile. */
  resume() {
    if (!this.paused) return;
    this.paused = false;
    if (Date.now() - this.lastCheck >= CHECK_EVERY_MS) this.check();
    else this.timer = setTimeout(() => this.check(), CHECK_EVERY_MS - (Date.now() - this.lastCheck));
  }

  /** @param {'online' | 'offline'} state */
  set(state) {
    if (state === this.state) return;
    this.state = state;
    this.onChange(state);
  }
}

/**
 * Asks the host to open a Google Maps page in the default browser.
 * Resolves to 'ok', 'refused' (the host did not allow the address) or 'failed'.
 * @param {string} url
 * @returns {Promise<'ok' | 'refused' | 'failed'>}
 */
export async function openMapsPage(url) {
  try {
    const r = await fetch('/api/open-url', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ url }),
    });
    if (r.ok) return 'ok';
    return r.status === 400 ? 'refused' : 'failed';
  } catch {
    return 'failed';
  }
}

/**
 * Opens the city in Google Maps, when it is a place on a map (UTC and
 * Etc/GMT+12 are nowhere) and the internet can be reached (`online`, as
 * last found): resolves to what the user is told, or null for nothing.
 * @param {import('../model/city.js').City} city
 * @param {'unknown' | 'online' | 'offline'} online
 * @returns {Promise<{ text: string, error: boolean } | null>}
 */
export async function openInMaps(city, online) {
  if (!isPlace(city)) return null;
  if (online !== 'online') return { text: 'Google Maps needs an internet connection, and Zentavo is offline.', error: true };
  const result = await openMapsPage(mapsUrl(city));
  if (result === 'ok') return { text: `Opening ${displayName(city)} in Google Maps`, error: false };
  if (result === 'refused') return { text: 'Zentavo did not allow that map address', error: true };
  return { text: 'The browser could not be opened', error: true };
}
