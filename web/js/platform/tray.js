// What the host's notification-area clock shows, as the page tells it: the
// cities in the page's order, each with its offset from UTC now and the
// offset's next change, so that the host redraws the times every minute on
// its own (the host's src/app/tray_bridge.h reads the message). The page
// tells it again only when the cities change or a change of offset is
// past; the clock's city is the first card.

import { nextTransition, zoneOffset } from '../time/zones.js';

/** How far ahead a change of offset is looked for, in days. */
const LOOK_AHEAD_DAYS = 60;
const DAY = 86_400_000;

/**
 * @typedef {{ name: string, timeZone: string }} TrayPlace
 * @typedef {{ name: string, offset: number, change?: { at: number, offset: number } }} TrayCity
 */

/**
 * The cities as the host's clock takes them, at `now`, and when the page
 * must tell the host again (the earliest change, or the end of the look-ahead).
 * @param {readonly TrayPlace[]} places
 * @param {number} now
 * @returns {{ cities: TrayCity[], due: number }}
 */
export function trayCities(places, now) {
  let due = now + LOOK_AHEAD_DAYS * DAY;
  const cities = places.map(({ name, timeZone }) => {
    const offset = zoneOffset(timeZone, now);
    const next = nextTransition(timeZone, now, LOOK_AHEAD_DAYS);
    if (!next) return { name, offset };
    due = Math.min(due, next.at);
    return { name, offset, change: { at: next.at, offset: next.to } };
  });
  return { cities, due };
}

/**
 * The message itself.
 * @param {TrayCity[]} cities
 * @param {number} [iconCity]
 */
export function trayMessage(cities, iconCity = 0) {
  return JSON.stringify({ tray: { cities, city: iconCity } });
}

export class TrayFeed {
  /** @param {(message: string) => void} post */
  constructor(post) {
    this.post = post;
    this.key = '';
    this.due = 0;
  }

  /**
   * Tells the host when the cities have changed, or a change is past.
   * @param {readonly TrayPlace[]} places
   * @param {number} now
   */
  update(places, now) {
    const key = JSON.stringify(places.map((p) => [p.name, p.timeZone]));
    if (key === this.key && now < this.due) return;
    const { cities, due } = trayCities(places, now);
    this.key = key;
    this.due = due;
    this.post(trayMessage(cities));
  }
}
