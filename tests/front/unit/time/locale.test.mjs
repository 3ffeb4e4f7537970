// The formats locale and its week rules, against CLDR's as Node's ICU has them.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatsLocale, weekOf, weekRule } from '../../../../web/js/time/locale.js';

const ISO = { firstDay: 1, minimalDays: 4 };
const US = { firstDay: 7, minimalDays: 1 };

/** @param {string} date @param {{ firstDay: number, minimalDays: number }} rule */
function week(date, rule) {
  const [y, m, d] = date.split('-').map(Number);
  const w = weekOf(y, m, d, rule);
  return `${w.year}-W${w.week}`;
}

test('ISO weeks: the week belongs to the year of its Thursday', () => {
  const cases = [
    ['2026-12-28', '2026-W53'], ['2027-01-01', '2026-W53'], ['2027-01-03', '2026-W53'], ['2027-01-04', '2027-W1'],
    ['2021-01-03', '2020-W53'], ['2024-12-30', '2025-W1'], ['2027-07-15', '2027-W28'],
  ];
  for (const [date, expected] of cases) assert.equal(week(date, ISO), expected, date);
});

test('weeks from Sunday, the first holding 1 January, as in the US and Japan', () => {
  const cases = [
    ['2027-01-01', '2027-W1'], ['2027-01-02', '2027-W1'], ['2027-01-03', '2027-W2'], // 1 January 2027 is a Friday
    ['2026-12-27', '2027-W1'], ['2026-12-26', '2026-W52'], ['2027-07-15', '2027-W29'], ['2027-07-18', '2027-W30'],
    ['2023-01-01', '2023-W1'], ['2023-01-07', '2023-W1'], ['2023-01-08', '2023-W2'], // a Sunday 1 January
  ];
  for (const [date, expected] of cases) assert.equal(week(date, US), expected, date);
  // A week runs from its first day to the day before the next week's.
  for (const [rule, first] of [[ISO, 12], [US, 11]]) {
    const days = Array.from({ length: 7 }, (_, i) => week(`2027-07-${first + i}`, rule));
    assert.equal(new Set(days).size, 1, `${JSON.stringify(rule)}: ${days.join(' ')}`);
    assert.notEqual(week(`2027-07-${first + 7}`, rule), days[0]);
  }
});

test('week rules by locale: ISO in Europe, Sunday and 1 January in the US and Japan', () => {
  const cases = [
    ['en-GB', ISO], ['de-DE', ISO], ['fr-FR', ISO], ['sv-SE', ISO],
    ['en-US', US], ['ja-JP', US], ['en-CA', US],
  ];
  for (const [locale, rule] of cases) assert.deepEqual(weekRule(locale), rule, locale);
});

test('the formats locale is the host\'s where it gives a language tag, else the engine\'s', () => {
  const own = new Intl.DateTimeFormat().resolvedOptions().locale;
  const cases = [['de-DE', 'de-DE'], ['ja-JP', 'ja-JP'], ['en-gb', 'en-GB'], ['', own], [undefined, own], [42, own],
    ['not a tag!', own], ['de_DE.UTF-8', own]];
  for (const [given, expected] of cases) assert.equal(formatsLocale(given), expected, String(given));
});

/**
 * Runs `body` with Intl.Locale's week data as another engine has it:
 * `info(locale)` is what its getWeekInfo gives, undefined for an engine with none.
 */
function withEngineWeekInfo(info, body) {
  const proto = Intl.Locale.prototype;
  const own = Object.getOwnPropertyDescriptors(proto);
  const hide = (name) => Object.defineProperty(proto, name, { configurable: true, get: () => undefined });
  try {
    hide('weekInfo');
    if (info) Object.defineProperty(proto, 'getWeekInfo', { configurable: true, writable: true, value() { return info(this); } });
    else hide('getWeekInfo');
    body();
  } finally {
    for (const name of ['weekInfo', 'getWeekInfo']) {
      if (own[name]) Object.defineProperty(proto, name, own[name]);
      else delete proto[name];
    }
  }
}

// The first day of the week in CLDR, as an engine's getWeekInfo gives it (1 Monday, 7 Sunday).
const FIRST_DAY = { 'en-GB': 1, 'de-DE': 1, 'en-US': 7, 'ja-JP': 7 };

test('the week your time shows, by the locale\'s rules, near the turn of the year too, in any engine', () => {
  const cases = [
    // Friday 1 January 2027: week 53 of 2026 by ISO, week 1 from Sunday.
    ['en-GB', '2027-01-01', 53], ['en-US', '2027-01-01', 1], ['ja-JP', '2027-01-01', 1],
    // Sunday 3 January 2027: still week 53 in Europe, already week 2 in the US and Japan.
    ['en-GB', '2027-01-03', 53], ['en-US', '2027-01-03', 2], ['ja-JP', '2027-01-03', 2],
    ['de-DE', '2027-07-15', 28], ['en-US', '2027-07-15', 29],
  ];
  const engines = [
    ['Node\'s own week data', null],
    // Chromium's getWeekInfo has the first day but no minimalDays: CLDR's table gives it.
    ['a first day and no minimalDays, as Chromium', (l) => ({ firstDay: FIRST_DAY[l.baseName], weekend: [6, 7] })],
    ['no week data at all', undefined],
  ];
  for (const [engine, info] of engines) {
    const run = () => {
      for (const [locale, date, expected] of cases) {
        const [y, m, d] = date.split('-').map(Number);
        assert.equal(weekOf(y, m, d, weekRule(locale)).week, expected, `${engine}: ${locale} on ${date}`);
      }
    };
    if (info === null) run();
    else withEngineWeekInfo(info, run);
  }
});
