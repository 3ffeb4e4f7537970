// Texts the clock shows: times, dates, offsets, differences, relative days
// and the Google Maps address. Pure functions of their arguments. Dates are
// written as the formats locale writes them, every literal kept: the
// Japanese 年月日, the German "15." with its dot.

import { FORMATS_LOCALE } from './locale.js';

const MINUS = '\u2212';

/** @param {number} n */
const pad2 = (n) => String(n).padStart(2, '0');

/** @typedef {{ hour: number, minute: number, second?: number }} Clock the fields of a wall clock a text needs */

/**
 * The clock face for wall-clock fields: { hm, sec, ampm }.
 * 24-hour: "09:05"; 12-hour: "9:05" with "AM"/"PM". `sec` is ":07" or ''.
 * @param {Clock} wall
 * @param {{ hour12: boolean, seconds: boolean }} options
 * @returns {{ hm: string, sec: string, ampm: string }}
 */
export function clockText(wall, { hour12, seconds }) {
  let hm;
  let ampm = '';
  if (hour12) {
    const h = wall.hour % 12 === 0 ? 12 : wall.hour % 12;
    hm = `${h}:${pad2(wall.minute)}`;
    ampm = wall.hour < 12 ? 'AM' : 'PM';
  } else {
    hm = `${pad2(wall.hour)}:${pad2(wall.minute)}`;
  }
  return { hm, sec: seconds ? `:${pad2(wall.second)}` : '', ampm };
}

/**
 * A short time for sunrise/sunset and the planner: "07:45" or "7:45 AM".
 * @param {Clock} wall
 * @param {boolean} hour12
 * @returns {string}
 */
export function shortTime(wall, hour12) {
  const c = clockText(wall, { hour12, seconds: false });
  return c.ampm ? `${c.hm} ${c.ampm}` : c.hm;
}

/**
 * The time field's text: "09:30" or "9:30 AM".
 * @param {Clock} wall
 * @param {boolean} hour12
 * @returns {string}
 */
export function formatTimeInput(wall, hour12) {
  return shortTime(wall, hour12);
}

/**
 * What the user typed in the time field, as { hour, minute }, or null:
 * "9:30", "09.30", "0930", "21", "9 pm", "12:15am".
 * @param {unknown} text
 * @returns {{ hour: number, minute: number } | null}
 */
export function parseTimeInput(text) {
  const m = /^\s*(\d{1,2})(?:[:.h ]?(\d{2}))?\s*([ap])?\.?\s*m?\.?\s*$/i.exec(String(text));
  if (!m) return null;
  let hour = Number(m[1]);
  const minute = m[2] ? Number(m[2]) : 0;
  if (minute > 59) return null;
  if (m[3]) {
    if (hour < 1 || hour > 12) return null;
    hour = (hour % 12) + (m[3].toLowerCase() === 'p' ? 12 : 0);
  } else if (hour > 23) {
    return null;
  }
  return { hour, minute };
}

// The date formatters, by what they show. Each costs more to make than
// hundreds of uses, so each is made once, when first asked for: some are
// not needed before the first paint, some never.
/** @typedef {'day' | 'dayOfYear' | 'longDay' | 'weekday' | 'dayMonth'} DateStyle */
/** @type {Record<DateStyle, Intl.DateTimeFormatOptions>} */
const DATE_STYLES = {
  day: { weekday: 'short', day: 'numeric', month: 'short' },
  dayOfYear: { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' },
  longDay: { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' },
  weekday: { weekday: 'short' },
  dayMonth: { day: 'numeric', month: 'short' },
};
/** @type {Map<DateStyle, Intl.DateTimeFormat>} */
const dateFormats = new Map();

/** @param {DateStyle} style */
function dateFormat(style) {
  let f = dateFormats.get(style);
  if (!f) {
    f = new Intl.DateTimeFormat(FORMATS_LOCALE, { timeZone: 'UTC', ...DATE_STYLES[style] });
    dateFormats.set(style, f);
  }
  return f;
}

/** @typedef {{ year: number, month: number, day: number }} CalendarDate */

/** @param {CalendarDate} date */
const utcDate = (date) => Date.UTC(date.year, date.month - 1, date.day);

/**
 * A calendar day, short: "Fri 16 Jul", with the year "Fri, 16 Jul 2027"
 * (en-GB); "7月16日(金)", "2027年7月16日(金)" (ja-JP).
 * @param {CalendarDate} date
 * @param {boolean} [withYear]
 * @returns {string}
 */
export function dayText(date, withYear = false) {
  return dateFormat(withYear ? 'dayOfYear' : 'day').format(utcDate(date));
}

/**
 * A calendar day in full: "Friday, 16 July 2027", "2027年7月16日金曜日".
 * @param {CalendarDate} date
 * @returns {string}
 */
export function longDayText(date) {
  return dateFormat('longDay').format(utcDate(date));
}

/**
 * The weekday alone, short: "Fri", "金".
 * @param {CalendarDate} date
 * @returns {string}
 */
export function weekdayText(date) {
  return dateFormat('weekday').format(utcDate(date));
}

/**
 * A calendar day without the weekday or the year: "28 Mar" (en-GB), "3月28日" (ja-JP).
 * @param {CalendarDate} date
 * @returns {string}
 */
export function dayMonthText(date) {
  return dateFormat('dayMonth').format(utcDate(date));
}

/**
 * A length of time: "1 h 30 min", "2 h", "45 min".
 * @param {number} total minutes
 * @returns {string}
 */
export function hoursMinutes(total) {
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h && m) return `${h} h ${m} min`;
  if (h) return `${h} h`;
  return `${m} min`;
}

/**
 * "UTC+5:30", "UTC−3", "UTC".
 * @param {number} minutes
 * @returns {string}
 */
export function offsetText(minutes) {
  if (minutes === 0) return 'UTC';
  const a = Math.abs(minutes);
  const h = Math.floor(a / 60);
  const m = a % 60;
  return `UTC${minutes < 0 ? MINUS : '+'}${h}${m ? `:${pad2(m)}` : ''}`;
}

/**
 * Difference from the user's own time: "+5 h 30 min", "−3 h", "Same time".
 * @param {number} minutes
 * @returns {string}
 */
export function diffText(minutes) {
  if (minutes === 0) return 'Same time';
  return `${minutes < 0 ? MINUS : '+'}${hoursMinutes(Math.abs(minutes))}`;
}

/**
 * The same difference in words, for screen readers: "5 h 30 min ahead".
 * @param {number} minutes
 * @returns {string}
 */
export function diffSpoken(minutes) {
  if (minutes === 0) return 'same time as you';
  return `${hoursMinutes(Math.abs(minutes))} ${minutes > 0 ? 'ahead' : 'behind'}`;
}

/**
 * A span of time from now: "in 2 h 15 min", "3 h ago", "now".
 * @param {number} minutes
 * @returns {string}
 */
export function spanText(minutes) {
  if (minutes === 0) return 'now';
  return minutes > 0 ? `in ${hoursMinutes(minutes)}` : `${hoursMinutes(-minutes)} ago`;
}

/**
 * The city's calendar day relative to the user's: "Today", "Tomorrow", "Yesterday", "In 2 days".
 * @param {number} cityDayNumber
 * @param {number} userDayNumber
 * @returns {string}
 */
export function relativeDay(cityDayNumber, userDayNumber) {
  const d = cityDayNumber - userDayNumber;
  if (d === 0) return 'Today';
  if (d === 1) return 'Tomorrow';
  if (d === -1) return 'Yesterday';
  return d > 0 ? `In ${d} days` : `${-d} days ago`;
}

// Long official names that would crowd a card; the map address keeps the full form.
/** @type {Record<string, string>} */
const SHORT_COUNTRY = {
  'United States of America': 'United States',
  'United States Virgin Islands': 'US Virgin Islands',
  'Congo (Kinshasa)': 'DR Congo',
  'Congo (Brazzaville)': 'Congo',
};

// Countries whose cities are told apart by their state or province.
const FEDERAL = new Set(['US', 'CA', 'AU', 'BR', 'MX', 'IN', 'AR', 'RU', 'CN', 'DE']);

/**
 * The place line under a city's name: "Germany", "California, United States".
 * @param {{ name: string, country?: string, countryCode?: string, province?: string }} city
 * @returns {string}
 */
export function placeText(city) {
  const country = SHORT_COUNTRY[city.country] || city.country || '';
  const province = FEDERAL.has(city.countryCode) && city.province && city.province !== city.name ? city.province : '';
  return [province, country].filter(Boolean).join(', ');
}

const MAPS_PREFIX = 'https://www.google.com/maps/place/';

/**
 * The Google Maps place page of a city: its name, its province when that
 * tells two same-named cities apart, and its country, URL-encoded; the
 * coordinates when there is no name to search for.
 * @param {{ name: string, country?: string, province?: string, lat?: number, lng?: number }} city
 * @returns {string}
 */
export function mapsUrl(city) {
  const parts = [city.name];
  if (city.province && city.province !== city.name) parts.push(city.province);
  if (city.country) parts.push(city.country);
  const named = city.name && city.country;
  if (!named && Number.isFinite(city.lat) && Number.isFinite(city.lng)) {
    return `${MAPS_PREFIX}${city.lat},${city.lng}`;
  }
  return MAPS_PREFIX + encodeURIComponent(parts.filter(Boolean).join(', '));
}
