// Zones and locales as a user meets them in Chromium: every zone can be
// added, cards name a zone by its abbreviation, an old name for the system's
// zone is the same place as its current one, and a first start shows no twin.

import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { BERLIN, NEW_YORK, TOKYO, cardNames, city, eventually, launchBrowser, withApp as withAppIn } from './harness.mjs';

const SYDNEY = city('Sydney', 'Australia/Sydney', { country: 'Australia', countryCode: 'AU', lat: -33.92, lng: 151.185 });
const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: true, ...extra });
// Thursday 15 July 2027, 13:00 UTC: 15:00 in Berlin.
const THURSDAY = '2027-07-15T13:00:00Z';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const withApp = (options, body) => withAppIn(browser, options, body);
const card = (page, name) => page.locator('#cards .card', { has: page.locator('.city-name', { hasText: new RegExp(`^${name}$`) }) });
const options = (page) => page.locator('#city-results [role="option"]');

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
