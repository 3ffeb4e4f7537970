// Meetings in the planner, in a real browser served by the real server: a
// span dragged with the mouse and typed with Shift and the arrow keys, each
// row's times for it, its accessible names, the proposal with its ends, the
// calendar file downloaded and read back, the next good time on known
// cities, and the note of a clock change on the way.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import ICAL from 'ical.js';
import { BERLIN, KOLKATA, LONDON, NEW_YORK, RIYADH, TOKYO, browserForTests, city, config, eventually } from './harness.mjs';


const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: false, ...extra });
// Thursday 15 July 2027, 10:20 UTC: 12:20 in Berlin.
const THURSDAY = '2027-07-15T10:20:00Z';

const withApp = browserForTests();

/** The cell of the row (0 is the user's own) and the column. */
const cell = (page, row, col) => page.locator('#ribbon [role="row"]').nth(row).locator('[role="gridcell"]').nth(col);
/** The accessible names of the selected cells of a row. */
const selected = (page, row) => page.locator('#ribbon [role="row"]').nth(row).locator('[role="gridcell"][aria-selected="true"]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label').split(',')[0]));
/** Each row's meeting, in its own time. */
const whens = (page) => page.locator('#ribbon .ribbon-when').allInnerTexts().then((all) => all.map((t) => t.replace(/\s+/g, '')));

async function clipboard(app) {
  await app.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.origin });
  return async (expected) => {
    await app.page.locator('#planner-copy').click();
    let last;
    await eventually(async () => (last = await app.page.evaluate(() => navigator.clipboard.readText())) === expected, { what: `the proposal ${expected}; last ${last}` });
  };
}

describe('meetings', () => {
  test('a span dragged across the hours: every row shows it in its own time, the proposal has its ends', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO]), fixedTime: THURSDAY }, async (app) => {
      const { page } = app;
      // From Berlin's 15:00 to its 16:00 cell: two hours.
      const from = await cell(page, 0, 15).boundingBox();
      const to = await cell(page, 0, 16).boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 4 });
      await page.mouse.up();
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:00', 'the clocks show the start');
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 15:00–17:00 your time, 2 h');
      assert.equal(await page.locator('#planner-length').inputValue(), '120');
      assert.deepEqual(await whens(page), ['15:00–17:00', '09:00–11:00', '22:00–00:00']);
      assert.deepEqual(await selected(page, 1), ['09:00 New York', '10:00 New York']);
      // The span's box covers the two hours, to the pixel.
      const box = await page.locator('#ribbon .ribbon-span').boundingBox();
      assert.ok(Math.abs(box.x - from.x) < 3 && Math.abs(box.x + box.width - (to.x + to.width)) < 3, JSON.stringify({ box, from, to }));
      const copy = await clipboard(app);
      await copy('Thu, 15 Jul 2027 · 15:00–17:00 Berlin · 09:00–11:00 New York · 22:00–00:00 Tokyo');
      // Dragged back to the left of where it began: the span ends with the first cell.
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2);
      await page.mouse.down();
      const left = await cell(page, 1, 13).boundingBox();
      await page.mouse.move(left.x + left.width / 2, left.y + left.height / 2, { steps: 4 });
      await page.mouse.up();
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 13:00–17:00 your time, 4 h');
      // A click, not a drag, moves the start and keeps the length.
      await cell(page, 2, 9).click();
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 09:00–13:00 your time, 4 h');
      await eventually(() => app.readSettings()?.meetingMinutes === 240, { what: 'the length saved' });
    });
  });

  test('Shift and the arrow keys make it longer and shorter by quarter hours; the length control sets it', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, KOLKATA]), fixedTime: THURSDAY }, async (app) => {
      const { page } = app;
      await cell(page, 0, 15).click();
      await page.keyboard.press('Shift+ArrowRight');
      await page.keyboard.press('Shift+ArrowRight');
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 15:00–16:30 your time, 1 h 30 min');
      assert.deepEqual(await whens(page), ['15:00–16:30', '09:00–10:30', '18:30–20:00']);
      assert.deepEqual(await selected(page, 0), ['15:00 Berlin', '16:00 Berlin']);
      assert.match(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), /^15:00 Berlin/, 'the focus stays at the start');
      // The span's accessible name: the grid is described by it, and the length control names it.
      const snap = await page.locator('#planner').ariaSnapshot();
      assert.match(snap, /combobox "Meeting length"/);
      assert.match(snap, /Meeting: 15:00–16:30 your time, 1 h 30 min/);
      assert.equal(await page.locator('#ribbon').evaluate((g) => g.getAttribute('aria-describedby').split(' ').map((id) => document.getElementById(id).textContent).join(' | ')).then((d) => d.startsWith('Meeting: 15:00–16:30 your time, 1 h 30 min')), true);
      assert.match(await page.locator('#announcer').innerText(), /Meeting: 15:00–16:30 your time, 1 h 30 min/);
      assert.equal(await page.locator('#planner-length').inputValue(), '90');
      for (let i = 0; i < 10; i++) await page.keyboard.press('Shift+ArrowLeft');
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 15:00–15:15 your time, 15 min', 'no shorter than a quarter hour');
      assert.deepEqual(await page.locator('#planner-length option').allInnerTexts(), ['15 min', '30 min', '1 h', '1 h 30 min', '2 h']);
      await page.locator('#planner-length').selectOption('120');
      assert.equal(await page.locator('#planner-span').innerText(), 'Meeting: 15:00–17:00 your time, 2 h');
      assert.deepEqual(await page.locator('#planner-length option').allInnerTexts(), ['30 min', '1 h', '1 h 30 min', '2 h']);
      // The best hours are now the starts where two hours suit the most
      // cities: Kolkata's day ends at 13:30 in Berlin, New York's starts at 15:00.
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 09:00–13:00, 15:00–17:00 your time, 2 of 3 cities in working hours');
      await page.locator('#planner-length').selectOption('30');
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 09:00–13:30, 15:00–16:30 your time, 2 of 3 cities in working hours');
      const copy = await clipboard(app);
      await copy('Thu, 15 Jul 2027 · 15:00–15:30 Berlin · 09:00–09:30 New York · 18:30–19:00 Kolkata');
    });
  });

  test('Add to calendar downloads the meeting as an .ics file that a parser reads back', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO], { meetingMinutes: 90 }), fixedTime: THURSDAY }, async ({ page }) => {
      await cell(page, 0, 15).click();
      const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#planner-ics').click()]);
      assert.equal(download.suggestedFilename(), 'meeting-2027-07-15-1500.ics');
      const text = fs.readFileSync(await download.path(), 'utf8');
      assert.match(text, /^BEGIN:VCALENDAR\r\n/);
      assert.ok(text.split('\r\n').every((l) => Buffer.byteLength(l) <= 75));
      const vevent = new ICAL.Component(ICAL.parse(text)).getFirstSubcomponent('vevent');
      const event = new ICAL.Event(vevent);
      assert.equal(event.summary, 'Meeting: Berlin, New York, Tokyo');
      assert.equal(event.startDate.toJSDate().toISOString(), '2027-07-15T13:00:00.000Z');
      assert.equal(event.endDate.toJSDate().toISOString(), '2027-07-15T14:30:00.000Z');
      assert.equal(event.description, 'Thu, 15 Jul 2027 · 15:00–16:30 Berlin · 09:00–10:30 New York · 22:00–23:30 Tokyo');
      assert.match(event.uid, /^[0-9a-f-]{36}@zentavo$/);
      assert.equal(vevent.getFirstPropertyValue('dtstamp').toJSDate().toISOString(), '2027-07-15T10:20:00.000Z');
      assert.match(await page.locator('#toasts').innerText(), /Downloading meeting-2027-07-15-1500\.ics/);
    });
  });

  test('Next good time moves the planner to the next start that suits every city, or the most', async () => {
    const cases = [
      // [cities, length, the clocks then, what the planner shows, the toast]
      [[BERLIN, LONDON, KOLKATA], 60, ['Thu, 15 Jul 2027', '12:20'], ['Thu, 15 Jul 2027', '12:30'], /^Next good time, all 3 cities: Thu, 15 Jul 2027 · 12:30–13:30 Berlin/],
      [[BERLIN, NEW_YORK], 90, ['Thu, 15 Jul 2027', '12:20'], ['Thu, 15 Jul 2027', '15:00'], /all 2 cities: Thu, 15 Jul 2027 · 15:00–16:30 Berlin · 09:00–10:30 New York$/],
      [[BERLIN, RIYADH], 60, ['Fri, 16 Jul 2027', '09:00'], ['Mon, 19 Jul 2027', '09:00'], /all 2 cities: Mon, 19 Jul 2027 · 09:00–10:00 Berlin · 10:00–11:00 Riyadh$/],
      [[BERLIN, NEW_YORK, TOKYO], 60, ['Thu, 15 Jul 2027', '12:20'], ['Thu, 15 Jul 2027', '15:00'], /^No time in the next 14 days suits all 3 cities; the next for 2 of them: Thu, 15 Jul 2027 · 15:00–16:00 Berlin/],
    ];
    for (const [cities, meetingMinutes, [day, time], [toDay, toTime], said] of cases) {
      await withApp({ settings: base(cities, { meetingMinutes }), fixedTime: THURSDAY }, async ({ page }) => {
        if (day !== 'Thu, 15 Jul 2027') await page.locator('#day-next').click();
        if (time !== '12:20') await cell(page, 0, Number(time.slice(0, 2))).click();
        await page.locator('#planner-next').click();
        assert.equal(await page.locator('#planner-date').innerText(), toDay);
        assert.equal(await page.locator('.here-time .hm').innerText(), toTime);
        await eventually(async () => said.test(await page.locator('#toasts').innerText()), { what: `the toast ${said}` });
      });
    }
    // Asked again at a good time, it looks from the next day on.
    await withApp({ settings: base([BERLIN, NEW_YORK]), fixedTime: THURSDAY }, async ({ page }) => {
      await page.locator('#planner-next').click();
      assert.deepEqual([await page.locator('#planner-date').innerText(), await page.locator('.here-time .hm').innerText()], ['Thu, 15 Jul 2027', '15:00']);
      await page.locator('#planner-next').click();
      assert.deepEqual([await page.locator('#planner-date').innerText(), await page.locator('.here-time .hm').innerText()], ['Fri, 16 Jul 2027', '15:00']);
    });
  });

  test('a planned time after a clock change on the way says so, in the proposal too', async () => {
    // Wednesday 10 March 2027: New York changes its clocks on the 14th, Berlin on the 28th.
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO]), fixedTime: '2027-03-10T12:00:00Z' }, async (app) => {
      const { page } = app;
      assert.equal(await page.locator('#planner-change').isVisible(), false);
      await page.locator('#travel-date').fill('2027-03-17');
      await cell(page, 0, 15).click();
      assert.equal(await page.locator('#planner-change').innerText(), 'From 14 Mar, 15:00 Berlin is 10:00 New York');
      const copy = await clipboard(app);
      await copy('Wed, 17 Mar 2027 · 15:00–16:00 Berlin · 10:00–11:00 New York · 23:00–00:00 Tokyo\nFrom 14 Mar, 15:00 Berlin is 10:00 New York');
      await page.locator('#travel-date').fill('2027-03-30');
      assert.equal(await page.locator('#planner-change').innerText(), 'From 28 Mar, 15:00 Berlin is 22:00 Tokyo');
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('#planner-change').isVisible(), false, 'nothing to say of the present');
    });
  });

  test('the planner with a meeting, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO, KOLKATA], { theme: 'system' }), colorScheme, fixedTime: '2027-07-05T10:20:00Z' }, async ({ page }) => {
        await cell(page, 0, 15).click();
        await page.keyboard.press('Shift+ArrowRight');
        await page.keyboard.press('Shift+ArrowRight');
        // The span's outline stands out from the cells it lies on.
        const [outline, cellColour] = await page.evaluate(() => [
          getComputedStyle(document.querySelector('.ribbon-span')).borderTopColor,
          getComputedStyle(document.querySelector('#ribbon .cell.work')).backgroundColor,
        ]);
        assert.notEqual(outline, cellColour);
        if (config.shots) await page.locator('#planner').screenshot({ path: path.join(config.shots, `meeting-${colorScheme}.png`) });
      });
    }
  });
});
