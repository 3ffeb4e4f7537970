// Zones and locales as a user meets them in Chromium: every zone can be
// added, cards name a zone by its abbreviation, an old name for the system's
// zone is the same place as its current one, and a first start shows no twin.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { BERLIN, LONDON, NEW_YORK, SYDNEY, TOKYO, browserForTests, cardNames, city, eventually } from './harness.mjs';

const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: true, ...extra });
// Thursday 15 July 2027, 13:00 UTC: 15:00 in Berlin.
const THURSDAY = '2027-07-15T13:00:00Z';

const withApp = browserForTests();
const card = (page, name) => page.locator('#cards .card', { has: page.locator('.city-name', { hasText: new RegExp(`^${name}$`) }) });
const options = (page) => page.locator('#city-results [role="option"]');

/** "HH:MM" of the instant in the zone, from Intl. */
const intlTime = (zone, ms) => new Intl.DateTimeFormat('en-GB', { timeZone: zone, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' }).format(ms);

describe('a time typed in words', () => {
  test('moves every clock there: the suggestion line says what was understood, Enter takes it', async () => {
    await withApp({ settings: base([BERLIN, TOKYO, LONDON, NEW_YORK]), fixedTime: THURSDAY }, async ({ page, foreign }) => {
      const cases = [
        // typed, suggestion, its day and offset, the instant, a card and its time
        ['3pm PST', 'Show 15:00 in Los Angeles', /^Thu 15 Jul · UTC−7 · PDT$/, '2027-07-15T22:00:00Z', 'New York', '18:00'],
        ['15:00 Tokyo', 'Show 15:00 in Tokyo', /^Thu 15 Jul · UTC\+9$/, '2027-07-15T06:00:00Z', 'Tokyo', '15:00'],
        ['9am tomorrow in London', 'Show 09:00 in London', /^Fri 16 Jul · UTC\+1 · BST$/, '2027-07-16T08:00:00Z', 'London', '09:00'],
        ['noon Berlin on Friday', 'Show 12:00 in Berlin', /^Fri 16 Jul · UTC\+2 · CEST$/, '2027-07-16T10:00:00Z', 'Berlin', '12:00'],
        ['10:30 utc+5:30', 'Show 10:30 in UTC+5:30', /^Thu 15 Jul · UTC\+5:30$/, '2027-07-15T05:00:00Z', 'Tokyo', '14:00'],
      ];
      for (const [typed, what, where, at, name, time] of cases) {
        await page.fill('#city-search', typed);
        const option = options(page).first();
        await option.locator('.r-name', { hasText: what }).waitFor();
        assert.equal(await options(page).count(), 1, `${typed}: the time alone, no cities`);
        assert.match(await option.locator('.r-place').innerText(), where, typed);
        const yours = intlTime('Europe/Berlin', Date.parse(at));
        if (name !== 'Berlin') assert.match(await option.locator('.r-time').innerText(), new RegExp(`^${yours}\\s+your time$`), typed);
        assert.match(await page.locator('#city-search').ariaSnapshot(), /expanded/);
        await page.keyboard.press('Enter');
        await page.locator('.here-label', { hasText: 'Planned time' }).waitFor();
        await page.locator('.here-time .hm', { hasText: yours }).waitFor();
        assert.equal(await card(page, name).locator('.card-time .hm').innerText(), time, typed);
        assert.equal(await page.inputValue('#city-search'), '', `${typed}: the box is emptied`);
        await page.locator('#travel-now').click();
      }
      // A city is still a city, and a word with no time searches as before.
      for (const [typed, first] of [['Tokyo', /^Tokyo/], ['May', /^May/], ['sunday', /No city matches/]]) {
        await page.fill('#city-search', typed);
        await page.locator('#city-results li', { hasText: first }).first().waitFor();
        assert.equal(await page.locator('#city-results .r-moment').count(), 0, typed);
      }
      assert.deepEqual(foreign, []);
    });
  });

  test('the parser loads only once search is used, after the first clocks', async () => {
    const asked = [];
    let cityList;
    const beforeGoto = (page) => {
      page.on('request', (r) => {
        if (r.url().includes('/vendor/chrono/')) asked.push(r.url());
      });
      cityList = page.waitForResponse((r) => r.url().endsWith('/assets/vendor/cities.json')).then((r) => r.finished());
    };
    await withApp({ settings: base([BERLIN]), fixedTime: THURSDAY, beforeGoto }, async ({ page }) => {
      // The city list is the last of what the page loads after its first clocks.
      await cityList;
      assert.deepEqual(asked, [], 'nothing of chrono-node before the search box is used');
      await page.focus('#city-search');
      await page.fill('#city-search', '3pm');
      await options(page).first().locator('.r-name', { hasText: 'Show 15:00 your time' }).waitFor();
      assert.ok(asked.some((u) => u.endsWith('/vendor/chrono/locales/en/index.js')));
    });
  });
});

describe('zones', () => {
  test('zones no city stands for are found by name, main place or zone, and added; "+9" finds the UTC+9 zones', async () => {
    await withApp({ settings: base([BERLIN]), fixedTime: THURSDAY }, async ({ page, readSettings }) => {
      const cases = [
        ['lord howe', 'Lord Howe', 'UTC+10:30', 'Australia/Lord_Howe'],
        ['chatham islands', 'Chatham', 'UTC+12:45', 'Pacific/Chatham'],
        ['kiritimati', 'Kiritimati', 'UTC+14', 'Pacific/Kiritimati'],
      ];
      for (const [query, name, offset, zone] of cases) {
        await page.fill('#city-search', query);
        const top = options(page).first();
        await top.waitFor();
        assert.match(await top.locator('.r-name').innerText(), new RegExp(`^${name}`), query);
        await page.keyboard.press('Enter');
        await card(page, name).waitFor();
        assert.equal(await card(page, name).locator('.utc').innerText(), offset, name);
        const saved = await eventually(() => readSettings()?.cities?.find((c) => c.name === name), { what: `${name} saved` });
        assert.equal(saved.timeZone, zone);
      }
      assert.ok(await page.locator('#map .mark', { hasText: 'Kiritimati' }).count() > 0, 'a zone without a city has its pin');
      await page.fill('#city-search', 'Pacific/Kiritimati');
      await options(page).first().waitFor();
      assert.match(await options(page).first().locator('.r-name').innerText(), /^Kiritimati/);

      await page.fill('#city-search', '+9');
      await options(page).first().waitFor();
      const offsets = await page.locator('#city-results [role="option"] .r-time small').allInnerTexts();
      assert.ok(offsets.length > 1 && offsets.every((o) => o === 'UTC+9'), offsets.join(', '));
      assert.ok((await page.locator('#city-results [role="option"] .r-name').allInnerTexts()).some((n) => n.startsWith('Tokyo')));
    });
  });

  test('cards show the zone\'s abbreviation beside the offset, where the engine has a real one', async () => {
    const cities = [BERLIN, NEW_YORK, SYDNEY, TOKYO];
    for (const [at, expected] of [
      [THURSDAY, { Berlin: 'CEST', 'New York': 'EDT', Sydney: 'AEST', Tokyo: '' }],
      ['2027-01-14T13:00:00Z', { Berlin: 'CET', 'New York': 'EST', Sydney: 'AEDT', Tokyo: '' }],
    ]) {
      await withApp({ settings: base(cities), fixedTime: at }, async ({ page }) => {
        for (const [name, abbr] of Object.entries(expected)) {
          const shown = card(page, name).locator('.zone-abbr');
          assert.equal(await shown.isVisible(), abbr !== '', `${name} at ${at}`);
          if (abbr) {
            assert.equal(await shown.innerText(), abbr, `${name} at ${at}`);
            assert.doesNotMatch(await shown.getAttribute('title'), /^GMT/);
          }
        }
        // The abbreviation sits beside the offset, on its line.
        const [utc, abbr] = await Promise.all(['.utc', '.zone-abbr'].map((s) => card(page, 'Berlin').locator(s).boundingBox()));
        assert.ok(Math.abs(utc.y - abbr.y) < 4 && abbr.x > utc.x, 'beside the offset');
      });
    }
  });
});

describe('the system\'s zone', () => {
  test('an old name for it is the same place as its current name: your time, its sun, its pin, no city twice', async () => {
    const cases = [
      ['Europe/Kiev', 'Kyiv', 'Europe/Kyiv'],
      ['Asia/Calcutta', 'Kolkata', 'Asia/Kolkata'],
      ['Asia/Saigon', 'Ho Chi Minh City', 'Asia/Ho_Chi_Minh'],
      ['Asia/Katmandu', 'Kathmandu', 'Asia/Kathmandu'],
    ];
    for (const [timezoneId, name, zone] of cases) {
      // A first start: the city of the zone, under its current name, once.
      await withApp({ timezoneId, fixedTime: THURSDAY }, async ({ page }) => {
        await page.locator('.here-sun').waitFor();
        assert.equal(await page.locator('.here-place').innerText(), name, timezoneId);
        const names = await cardNames(page);
        assert.equal(names[0], name, timezoneId);
        assert.equal(new Set(names).size, names.length, `${timezoneId}: ${names.join(', ')}`);
      });
      // The city listed under its current name stands for the user's own time.
      const listed = city(name, zone, { country: 'Somewhere', countryCode: 'XX', lat: 30, lng: 80 });
      await withApp({ settings: base([BERLIN, listed]), timezoneId, fixedTime: THURSDAY }, async ({ page }) => {
        await page.locator('#map .mark.home').waitFor({ state: 'attached' });
        assert.equal(await page.locator('.here-place').innerText(), name, timezoneId);
        assert.ok(await card(page, name).evaluate((el) => el.classList.contains('home')), timezoneId);
        await page.locator('.here-sun').waitFor();
      });
    }
  });

  test('a system on UTC starts without London beside UTC', async () => {
    await withApp({ timezoneId: 'UTC', fixedTime: '2027-01-14T13:00:00Z' }, async ({ page }) => {
      const names = await cardNames(page);
      assert.equal(names[0], 'UTC');
      assert.equal(names.includes('London'), false, names.join(', '));
      assert.equal(names.length, 4, names.join(', '));
    });
  });
});

describe('dates in the user\'s locale', () => {
  test('the planner\'s date, your date and week, the cards and the proposal keep every word the locale\'s date needs', async () => {
    const cases = [
      // locale, planner's date, your date and week, a card's day, the proposal's start
      ['ja-JP', '2027年7月15日(木)', '2027年7月15日木曜日 · Week 29 · UTC+2', '7月15日(木)', '2027年7月15日(木) · 15:00–16:00 Berlin'],
      ['de-DE', 'Do., 15. Juli 2027', 'Donnerstag, 15. Juli 2027 · Week 28 · UTC+2', 'Do., 15. Juli', 'Do., 15. Juli 2027 · 15:00–16:00 Berlin'],
      ['en-US', 'Thu, Jul 15, 2027', 'Thursday, July 15, 2027 · Week 29 · UTC+2', 'Thu, Jul 15', 'Thu, Jul 15, 2027 · 3:00 PM–4:00 PM Berlin'],
      ['en-GB', 'Thu, 15 Jul 2027', 'Thursday, 15 July 2027 · Week 28 · UTC+2', 'Thu 15 Jul', 'Thu, 15 Jul 2027 · 15:00–16:00 Berlin'],
    ];
    for (const [locale, plannerDate, yourDate, cardDay, proposal] of cases) {
      // No clock form saved: the locale's own (12-hour in the US).
      const settings = { cities: [BERLIN, TOKYO], theme: 'light', showMap: false };
      await withApp({ settings, locale, fixedTime: THURSDAY }, async ({ page, context, origin }) => {
        assert.equal(await page.locator('#planner-date').innerText(), plannerDate, locale);
        assert.equal(await page.locator('.here-date').innerText(), yourDate, locale);
        assert.equal(await card(page, 'Berlin').locator('.dow').innerText(), cardDay, locale);
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
        await page.locator('#planner-copy').click();
        await eventually(async () => (await page.evaluate(() => navigator.clipboard.readText())).startsWith(proposal), { what: `${locale}: ${proposal}` });
      });
    }
  });

  test('the week your time shows is counted by the locale\'s rules, near the turn of the year too', async () => {
    // Sunday 3 January 2027: week 53 of 2026 by ISO, week 2 from Sunday in
    // the US. The rules of every locale and date are the unit tests' (time/locale).
    await withApp({ settings: base([BERLIN]), locale: 'en-US', fixedTime: '2027-01-03T12:00:00Z' }, async ({ page }) => {
      assert.match(await page.locator('.here-date').innerText(), / · Week 2 · /);
    });
  });

  test('the formats locale the host gives wins over the browser\'s language', async () => {
    // As the Linux window does when LC_TIME is en_GB.UTF-8 and LANG en_US.UTF-8.
    const beforeGoto = (page) => page.addInitScript(() => {
      window.zentavoFormats = 'en-GB';
    });
    await withApp({ settings: { cities: [BERLIN], theme: 'light' }, locale: 'en-US', fixedTime: THURSDAY, beforeGoto }, async ({ page }) => {
      assert.equal(await page.locator('#planner-date').innerText(), 'Thu, 15 Jul 2027');
      assert.match(await page.locator('.here-date').innerText(), / · Week 28 · /);
      assert.equal(await page.locator('.here-time .ampm').innerText(), '', 'the 24-hour clock of en-GB');
      assert.equal(await card(page, 'Berlin').locator('.card-time .hm').innerText(), '15:00');
    });
  });
});

