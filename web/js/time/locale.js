// The locale that dates, weeks and the clock's form follow, and its week
// rules. The page's words are English; its dates are the user's own
// ("2027年7月15日(木)", "Do., 15. Juli 2027").
//
// The formats locale is the system's where the host tells it: the Linux
// window passes LC_TIME as window.zentavoFormats, since WebKitGTK's own
// language follows LANG alone. Elsewhere it is the browser's.
//
// Week rules: the first day of the week and the fewest days of a new year
// that its first week must hold. Intl.Locale has them where the engine does
// (Chromium's getWeekInfo lacks the second); CLDR's table fills the gap:
// ISO weeks (Monday, four days) in most of Europe, else week 1 is the one
// that holds 1 January.

import { DAY } from './time.js';

/**
 * @typedef {{ firstDay: number, minimalDays: number }} WeekRule
 * `firstDay` is 1 for Monday to 7 for Sunday, as Intl.Locale counts.
 */

/**
 * The locale to format dates in: the tag the host gave, if it is one, else the browser's.
 * @param {unknown} given
 * @returns {string}
 */
export function formatsLocale(given) {
  if (typeof given === 'string' && given) {
    try {
      const [tag] = Intl.getCanonicalLocales(given);
      if (tag && Intl.DateTimeFormat.supportedLocalesOf(tag).length) return tag;
    } catch {
      // not a language tag: the browser's own follows
    }
  }
  return new Intl.DateTimeFormat().resolvedOptions().locale;
}

/** The page's formats locale, for the life of the page. */
// The host sets it on the window before any module loads; a test in Node sets it on its global object.
export const FORMATS_LOCALE = formatsLocale(globalThis.zentavoFormats);

// CLDR's regions whose first week holds four days of the new year: ISO 8601's rule.
const FOUR_DAY_REGIONS = new Set(('AD AN AT AX BE BG CH CZ DE DK EE ES FI FJ FO FR GB GF GG GI GP GR HU IE IM IS IT JE LI LT LU '
  + 'MC MQ NL NO PL RE RU SE SJ SK SM VA').split(' '));
// CLDR's regions whose weeks start on Sunday, for engines without week data.
const SUNDAY_REGIONS = new Set(('AG AS BD BR BS BT BW BZ CA CO DM DO ET GT GU HK HN ID IL IN JM JP KE KH KR LA MH MM MO MT MX '
  + 'MZ NI NP PA PE PH PK PR PT PY SA SG SV TH TT TW UM US VE VI WS YE ZA ZW').split(' '));

/**
 * The week rules of a locale.
 * @param {string} locale
 * @returns {WeekRule}
 */
export function weekRule(locale) {
  /** @type {Intl.Locale & { getWeekInfo?: () => Partial<WeekRule>, weekInfo?: Partial<WeekRule> }} */
  const l = new Intl.Locale(locale);
  const region = l.maximize().region || '';
  const info = (typeof l.getWeekInfo === 'function' ? l.getWeekInfo() : l.weekInfo) || {};
  const firstDay = Number.isInteger(info.firstDay) ? info.firstDay : SUNDAY_REGIONS.has(region) ? 7 : 1;
  const minimalDays = Number.isInteger(info.minimalDays) ? info.minimalDays : FOUR_DAY_REGIONS.has(region) ? 4 : 1;
  return { firstDay, minimalDays };
}

/**
 * The week of a calendar date under the rules: { year, week }, the year
 * being that of the week, which may differ from the date's near 1 January.
 * @param {number} year
 * @param {number} month
 * @param {number} day
 * @param {WeekRule} rule
 * @returns {{ year: number, week: number }}
 */
export function weekOf(year, month, day, rule) {
  const date = Date.UTC(year, month - 1, day);
  const start = weekStart(date, rule);
  for (const y of [year + 1, year, year - 1]) {
    const first = firstWeek(y, rule);
    if (start >= first) return { year: y, week: 1 + Math.round((start - first) / (7 * DAY)) };
  }
  return { year: year - 1, week: 1 }; // not reached: a year's first week starts before the next one's
}

/**
 * The day a date's week starts on, as an instant at midnight UTC.
 * @param {number} date
 * @param {WeekRule} rule
 */
function weekStart(date, { firstDay }) {
  const into = (new Date(date).getUTCDay() - (firstDay % 7) + 7) % 7;
  return date - into * DAY;
}

/**
 * The start of a year's first week: the week of 1 January if it holds
 * enough days of the year, else the next.
 * @param {number} year
 * @param {WeekRule} rule
 */
function firstWeek(year, rule) {
  const january = Date.UTC(year, 0, 1);
  const start = weekStart(january, rule);
  const daysInYear = 7 - (january - start) / DAY;
  return daysInYear >= rule.minimalDays ? start : start + 7 * DAY;
}
