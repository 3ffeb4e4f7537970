// The user's own time: the big clock, with its seconds, the date, the week,
// the offset, and where the user is with sunrise and sunset there.

import { getTimes } from '/assets/vendor/suncalc.js';
import { TextWriter } from './clock-face.js';
import { clockText, longDayText, offsetText, shortTime } from '../time/format.js';
import { FORMATS_LOCALE, weekOf, weekRule } from '../time/locale.js';
import { MINUTE } from '../time/time.js';
import { wallClock } from '../time/zones.js';

/** @typedef {import('../time/zones.js').Wall} Wall */

// Weeks are counted as where the user's formats come from: ISO in Europe, from Sunday in the US and Japan.
const WEEKS = weekRule(FORMATS_LOCALE);

/**
 * What the panel shows at an instant.
 * @typedef {object} YourTimeView
 * @property {Wall} wall the user's clock
 * @property {number} offset the user's offset from UTC, in minutes
 * @property {boolean} hour12
 * @property {boolean} planned whether the instant is a planned moment
 * @property {string} place the name the user's own time goes by
 * @property {{ name: string, lat?: number, lng?: number } | null} city where the user is, for the sun
 * @property {boolean} listed whether the city list is in, which may tell where the user is
 */

export class YourTime {
  /** @param {ParentNode} root */
  constructor(root) {
    /** @param {string} selector */
    const el = (selector) => /** @type {HTMLElement} */ (root.querySelector(selector));
    this.ref = {
      time: el('.here-time'),
      hm: el('.here-time .hm'),
      sec: el('.here-time .sec'),
      ampm: el('.here-time .ampm'),
      date: el('.here-date'),
      sun: el('.here-sun'),
      label: el('.here-label'),
      place: el('.here-place'),
    };
    this.out = new TextWriter();
  }

  /**
   * The clock, at every tick: it keeps its seconds, except at a planned moment.
   * @param {YourTimeView} v
   */
  drawClock(v) {
    this.out.face(this.ref, clockText(v.wall, { hour12: v.hour12, seconds: !v.planned }));
  }

  /**
   * The rest, when the minute turns or anything else changed.
   * @param {YourTimeView} v
   */
  drawDay(v) {
    const { wall } = v;
    const week = weekOf(wall.year, wall.month, wall.day, WEEKS);
    this.out.set(this.ref.date, 'date', `${longDayText(wall)} · Week ${week.week} · ${offsetText(v.offset)}`);
    this.out.set(this.ref.label, 'label', v.planned ? 'Planned time' : 'Your time');
    this.out.set(this.ref.place, 'place', v.place);
    this.drawSun(v);
  }

  /**
   * Sunrise, sunset and the length of the day where the user is.
   * @param {YourTimeView} v
   */
  drawSun({ wall, offset, hour12, city, listed }) {
    const sun = this.ref.sun;
    if (!city || !Number.isFinite(city.lat)) {
      // Until the city list is in, the line keeps its place for the city
      // it may find; a line that then jumped in would push the page down.
      sun.hidden = listed;
      sun.textContent = '\u00a0';
      this.out.cache.delete('sunKey');
      return;
    }
    sun.hidden = false;
    const key = `${wall.dayNumber}|${hour12}|${offset}|${city.name}`;
    if (this.out.cache.get('sunKey') === key) return;
    this.out.cache.set('sunKey', key);
    const noon = Date.UTC(wall.year, wall.month - 1, wall.day, 12) - offset * MINUTE;
    const t = getTimes(new Date(noon), city.lat, city.lng);
    let text;
    if (!t.sunrise || !t.sunset) {
      text = t.alwaysUp ? 'The sun stays up all day' : 'The sun stays down all day';
    } else {
      /** @param {Date} d */
      const at = (d) => shortTime(wallClock(d.getTime(), offset), hour12);
      const length = Math.round((t.sunset.getTime() - t.sunrise.getTime()) / MINUTE);
      text = `Sunrise ${at(t.sunrise)} · Sunset ${at(t.sunset)} · ${Math.floor(length / 60)} h ${length % 60} min of daylight`;
    }
    sun.textContent = text;
  }
}

