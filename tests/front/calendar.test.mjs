// The date field's calendar as a user meets it in Chromium: its weeks start
// on the formats locale's first day and it speaks the locale's words; the
// keys move through it and pick a day, which the field, the planner and the
// clocks then show; Escape closes it and gives the focus back; it loads at
// its first open; it fits a narrow window and the dark theme.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { BERLIN, NEW_YORK, TOKYO, browserForTests, config, eventually } from './harness.mjs';

const withApp = browserForTests();
const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: false, ...extra });
// Wednesday 10 March 2027, 13:00 UTC: 1 March 2027 is a Monday.
const MARCH = '2027-03-10T13:00:00Z';
// Thursday 15 July 2027, 13:00 UTC: 15:00 in Berlin.
const THURSDAY = '2027-07-15T13:00:00Z';

const dialog = (page) => page.locator('#day-dialog');
/** The calendar's title, the month and year it shows, as the screen reader has it. */
const shownMonth = async (page) => /group "([^"]+)"/.exec(await dialog(page).ariaSnapshot())?.[1];
const dayButtons = (page) => page.locator('#day-dialog calendar-month button[part~="day"]');
/** The accessible name of the focused element, inside the calendar's shadow roots too. */
const focusedName = (page) => page.evaluate(() => {
  let el = document.activeElement;
  while (el?.shadowRoot?.activeElement) el = el.shadowRoot.activeElement;
  return el?.getAttribute('aria-label') || el?.id || el?.tagName;
});

async function openCalendar(page) {
  await page.locator('#travel-pick-day').click();
  await dialog(page).locator('calendar-month button[tabindex="0"]').waitFor();
}

describe('the date field\'s calendar', () => {
  test('starts on the locale\'s first day and names the month and the days in its words', async () => {
    const cases = [
      // browser locale, formats locale from the host, first column, title, first cell of March 2027, the focus (10 March), Home from there
      ['en-US', undefined, 'Sunday', 'March 2027', 'February 28', 'March 10', 'March 7'],
      ['ja-JP', undefined, '日曜日', '2027年3月', '2月28日', '3月10日', '3月7日'],
      ['en-GB', undefined, 'Monday', 'March 2027', '1 March', '10 March', '8 March'],
      ['de-DE', undefined, 'Montag', 'März 2027', '1. März', '10. März', '8. März'],
      ['ar-EG', undefined, 'السبت', 'مارس ٢٠٢٧', '٢٧ فبراير', '١٠ مارس', '٦ مارس'],
      // The Linux window's LC_TIME, where it differs from the browser's language.
      ['en-US', 'en-GB', 'Monday', 'March 2027', '1 March', '10 March', '8 March'],
    ];
    for (const [locale, formats, first, month, firstCell, shown, home] of cases) {
      const what = formats ? `${locale} with ${formats} formats` : locale;
      const beforeGoto = formats && ((page) => page.addInitScript((tag) => {
        window.zentavoFormats = tag;
      }, formats));
      await withApp({ settings: base([BERLIN]), locale, fixedTime: MARCH, beforeGoto }, async ({ page }) => {
        await openCalendar(page);
        const grid = await dialog(page).locator('calendar-month table').ariaSnapshot();
        const header = /columnheader "([^"]+)"/.exec(grid);
        assert.equal(header?.[1], first, `${what}: the first column\n${grid}`);
        assert.equal(await shownMonth(page), month, what);
        assert.equal(await dayButtons(page).first().getAttribute('aria-label'), firstCell, `${what}: the first cell`);
        await eventually(async () => (await focusedName(page)) === shown, { what: `${what}: the focus on the day shown` });
        await page.keyboard.press('Home');
        await eventually(async () => (await focusedName(page)) === home, { what: `${what}: Home goes to ${home}` });
      });
    }
  });

  test('the keys move across a month and pick a day, which the field, the planner and the clocks show', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO]), fixedTime: THURSDAY }, async ({ page }) => {
      await page.locator('#travel-pick-day').focus();
      await page.keyboard.press('Enter');
      await eventually(async () => (await focusedName(page)) === '15 July', { what: 'the focus on the day shown' });
      assert.equal(await dialog(page).locator('calendar-month button[aria-current="date"]').getAttribute('aria-label'), '15 July', 'today is marked');
      assert.equal(await dialog(page).locator('calendar-month button[aria-pressed="true"]').getAttribute('aria-label'), '15 July', 'the chosen day is marked');
      // Down three weeks and a day to the right: into August.
      for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight']) await page.keyboard.press(key);
      await eventually(async () => (await focusedName(page)) === '6 August', { what: 'the focus on 6 August' });
      assert.equal(await shownMonth(page), 'August 2027');
      await page.keyboard.press('Enter');
      await dialog(page).locator(':scope:not([open])').waitFor({ state: 'attached' });
      assert.equal(await focusedName(page), 'travel-pick-day', 'the focus is back on the button');
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-08-06');
      assert.equal(await page.locator('#planner-date').innerText(), 'Fri, 6 Aug 2027');
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:00', 'the time shown is kept');
      assert.match(await page.locator('.here-date').innerText(), /^Friday, 6 August 2027 · Week 31/);
      const tokyo = page.locator('#cards .card', { has: page.locator('.city-name', { hasText: /^Tokyo$/ }) });
      assert.equal(await tokyo.locator('.card-time .hm').innerText(), '22:00');
      assert.match(await tokyo.locator('.dow').innerText(), /^Fri 6 Aug/);

      // Opened again, on the day picked; Escape closes it without going back to now.
      await page.keyboard.press('Space');
      await eventually(async () => (await focusedName(page)) === '6 August', { what: 'the focus on the day picked' });
      await page.keyboard.press('PageUp');
      await eventually(async () => (await focusedName(page)) === '6 July', { what: 'Page Up goes a month back' });
      await page.keyboard.press('Escape');
      await dialog(page).locator(':scope:not([open])').waitFor({ state: 'attached' });
      assert.equal(await focusedName(page), 'travel-pick-day', 'the focus is back on the button');
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-08-06', 'nothing picked');
      assert.equal(await page.locator('#planner-date').innerText(), 'Fri, 6 Aug 2027', 'still the planned day');
      // A second Escape, outside the calendar, is the page's own: back to now.
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-07-15');
    });
  });

  test('picking with the mouse, and Close, work as the keys do; the day picked is the planned day in every view', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK]), fixedTime: THURSDAY }, async ({ page }) => {
      await openCalendar(page);
      await dialog(page).locator('calendar-date button[part~="next"]').click();
      assert.equal(await shownMonth(page), 'August 2027');
      await dayButtons(page).and(page.locator('[aria-label="3 August"]')).click();
      await dialog(page).locator(':scope:not([open])').waitFor({ state: 'attached' });
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-08-03');
      assert.equal(await page.locator('#planner-date').innerText(), 'Tue, 3 Aug 2027');
      await openCalendar(page);
      await dialog(page).locator('.day-close').click();
      await dialog(page).locator(':scope:not([open])').waitFor({ state: 'attached' });
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-08-03');
    });
  });

  test('is loaded at its first open, not before', async () => {
    const asked = [];
    const beforeGoto = (page) => page.on('request', (r) => {
      if (/\/(cally|day-picker)[^/]*\.js$/.test(r.url())) asked.push(r.url());
    });
    await withApp({ settings: base([BERLIN]), fixedTime: THURSDAY, beforeGoto }, async ({ page }) => {
      await page.waitForLoadState('networkidle');
      assert.deepEqual(asked, [], 'nothing of the calendar before it is opened');
      await openCalendar(page);
      assert.ok(asked.length > 0, 'the calendar\'s code is asked for at the first open');
    });
  });

  test('fits a window 320 pixels wide, in the dark theme too', async () => {
    for (const theme of ['light', 'dark']) {
      const settings = base([BERLIN, TOKYO], { theme });
      await withApp({ settings, viewport: { width: 320, height: 640 }, fixedTime: THURSDAY }, async ({ page }) => {
        const button = page.locator('#travel-pick-day');
        await button.scrollIntoViewIfNeeded();
        const box = await button.boundingBox();
        const here = await page.locator('.here').boundingBox();
        assert.ok(box.width >= 24 && box.x >= here.x && box.x + box.width <= here.x + here.width, `${theme}: the button in its box: ${JSON.stringify({ box, here })}`);
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth), 320, `${theme}: nothing wider than the window`);
        await openCalendar(page);
        const shown = await dialog(page).boundingBox();
        assert.ok(shown.x >= 0 && shown.x + shown.width <= 320, `${theme}: the calendar in the window: ${JSON.stringify(shown)}`);
        // The chosen day stands out from the dialog, as the accent does from the surface.
        const colours = await page.evaluate(() => {
          const month = document.querySelector('#day-dialog calendar-month');
          const chosen = month.shadowRoot.querySelector('button[aria-pressed="true"]');
          const other = month.shadowRoot.querySelector('button[aria-pressed="false"]');
          const css = getComputedStyle(document.documentElement);
          return {
            chosen: getComputedStyle(chosen).backgroundColor,
            other: getComputedStyle(other).color,
            dialog: getComputedStyle(document.querySelector('#day-dialog')).backgroundColor,
            accent: css.getPropertyValue('--accent').trim(),
            text: css.getPropertyValue('--text').trim(),
          };
        });
        const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
        assert.equal(colours.chosen, rgb(colours.accent), `${theme}: the chosen day in the accent`);
        assert.equal(colours.other, rgb(colours.text), `${theme}: the other days in the text's colour`);
        assert.notEqual(colours.dialog, colours.chosen, theme);
        if (config.shots) await page.screenshot({ path: `${config.shots}/calendar-320-${theme}.png` });
      });
    }
  });
});
