// Lengths of time, in the units the page counts in: milliseconds for
// instants and spans, minutes for wall-clock times of the day.

/** @type {number} One minute, in milliseconds. */
export const MINUTE = 60_000;
/** @type {number} One hour, in milliseconds. */
export const HOUR = 3_600_000;
/** @type {number} One day of 24 hours, in milliseconds (a calendar day may differ). */
export const DAY = 86_400_000;
/** @type {number} A quarter hour, in minutes: the step of the planned moment and of a meeting's length. */
export const QUARTER_MINUTES = 15;
/** @type {number} A quarter hour, in milliseconds. */
export const QUARTER = QUARTER_MINUTES * MINUTE;
/** @type {number} Minutes in a day of 24 hours: 24:00, the end of the day. */
export const DAY_MINUTES = 1440;
