// A meeting as an iCalendar file (RFC 5545) that Outlook, Google Calendar
// and Apple Calendar import: one event, its times in UTC. Written by hand:
// one event takes only the format's few rules (CRLF line ends, lines
// folded at 75 octets without splitting a character, TEXT values escaped),
// far less than a calendar library to ship with the page; the tests read
// the result back with ical.js. Pure functions of their arguments.

const CRLF = '\r\n';
/** The longest a content line may be, in octets, before it is folded. */
const LINE_OCTETS = 75;

/** @typedef {{ year: number, month: number, day: number, hour: number, minute: number }} WallTime */

/**
 * @param {number} n
 * @param {number} [width]
 */
const pad = (n, width = 2) => String(n).padStart(width, '0');

/**
 * A UTC DATE-TIME: "20270715T130000Z".
 * @param {number} ms
 * @returns {string}
 */
export function icsTime(ms) {
  const d = new Date(ms);
  return `${pad(d.getUTCFullYear(), 4)}${pad(d.getUTCMonth() + 1)}${pad(d.getUTCDate())}T${pad(d.getUTCHours())}${pad(d.getUTCMinutes())}${pad(d.getUTCSeconds())}Z`;
}

/**
 * A TEXT value, escaped: backslash, semicolon, comma and line breaks.
 * @param {string} text
 * @returns {string}
 */
export function icsText(text) {
  return text.replace(/[\\;,]/g, (c) => `\\${c}`).replace(/\r\n|\r|\n/g, '\\n');
}

/**
 * How many octets the code point takes in UTF-8.
 * @param {number} cp
 */
const utf8Length = (cp) => (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4);

/**
 * A content line folded as the format asks: no line longer than 75 octets,
 * each one after the first begun with a space, and no character's octets
 * split between two lines.
 * @param {string} line
 * @returns {string}
 */
export function foldLine(line) {
  let out = '';
  let octets = 0;
  for (const ch of line) {
    const n = utf8Length(/** @type {number} */ (ch.codePointAt(0)));
    if (octets + n > LINE_OCTETS) {
      out += `${CRLF} `;
      octets = 1;
    }
    out += ch;
    octets += n;
  }
  return out;
}

/**
 * The calendar file of one meeting.
 * @param {object} event
 * @param {string} event.uid unique to this event, for ever: a calendar that imports it twice keeps one
 * @param {number} event.stamp when the file was made
 * @param {number} event.start
 * @param {number} event.end
 * @param {string} event.summary
 * @param {string} [event.description]
 * @returns {string}
 */
export function icsCalendar({ uid, stamp, start, end, summary, description }) {
  const lines = [
    'BEGIN:VCALENDAR',
    'VERSION:2.0',
    'PRODID:-//Zentavo//Meeting planner//EN',
    'CALSCALE:GREGORIAN',
    'METHOD:PUBLISH',
    'BEGIN:VEVENT',
    `UID:${icsText(uid)}`,
    `DTSTAMP:${icsTime(stamp)}`,
    `DTSTART:${icsTime(start)}`,
    `DTEND:${icsTime(end)}`,
    `SUMMARY:${icsText(summary)}`,
    ...(description ? [`DESCRIPTION:${icsText(description)}`] : []),
    'END:VEVENT',
    'END:VCALENDAR',
  ];
  return lines.map(foldLine).join(CRLF) + CRLF;
}

/**
 * The file's name, from the start on the user's own clock: "meeting-2027-07-15-1500.ics".
 * @param {WallTime} wall
 * @returns {string}
 */
export function icsFileName(wall) {
  return `meeting-${pad(wall.year, 4)}-${pad(wall.month)}-${pad(wall.day)}-${pad(wall.hour)}${pad(wall.minute)}.ics`;
}
