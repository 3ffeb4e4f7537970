// Days off and clock changes in the planner, in a real browser served by
// the real server: public holidays on known dates (marked, named, and left
// out of the best hours), the work days of the working-hours dialog, and
// the mark and the offsets of a row on the day its clocks change. The
// holiday tables are loaded only after the first clocks are drawn.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { BERLIN, LORD_HOWE, NEW_YORK, RIYADH, SYDNEY, TOKYO, browserForTests, city, config, eventually } from './harness.mjs';

const PARIS = city('Paris', 'Europe/Paris', { country: 'France', countryCode: 'FR', lat: 48.867, lng: 2.333 });

const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: false, ...extra });

const withApp = browserForTests();

/** The accessible names of a planner row's cells; row 0 is the user's own. */
const rowNames = (page, row) => page.locator('#ribbon [role="row"]').nth(row).locator('[role="gridcell"]').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
/** A row header's offset label. */
const offsetLabel = (page, row) => page.locator('#ribbon [role="row"]').nth(row).locator('.ribbon-sub').innerText();
const card = (page, name) => page.locator('#cards .card', { has: page.locator('.city-name', { hasText: new RegExp(`^${name}$`) }) });

describe('public holidays', () => {
  test('three countries\' holidays: marked, named in the cell and on the card, and out of the best hours', async () => {
    const cases = [
      // [the day, its city's row, the holiday's name, the best hours of the day in Berlin]
      ['2027-07-05', 1, NEW_YORK, 'Independence Day (substitute day)', 'Best: 09:00–10:00 your time, 3 of 4 cities in working hours'],
      ['2027-07-14', 2, PARIS, 'Bastille Day', 'Best: 09:00–10:00, 15:00–17:00 your time, 2 of 4 cities in working hours'],
      ['2027-07-19', 3, TOKYO, 'Marine Day', 'Best: 15:00–17:00 your time, 3 of 4 cities in working hours'],
    ];
    await withApp({ settings: base([BERLIN, NEW_YORK, PARIS, TOKYO]), fixedTime: '2027-07-05T12:00:00Z' }, async ({ page }) => {
      for (const [day, row, place, name, best] of cases) {
        await page.locator('#travel-date').fill(day);
        // The holiday comes in after the first clocks: wait for its mark.
        const marked = page.locator('#ribbon [role="row"]').nth(row).locator('.cell.holiday');
        await marked.first().waitFor();
        const names = await rowNames(page, row);
        const onHoliday = names.filter((n) => n.includes(`holiday: ${name}`));
        assert.ok(onHoliday.length >= 8, `${place.name}: ${names.join(' | ')}`);
        assert.ok(onHoliday.every((n) => !/, working hours/.test(n.replace('outside working hours', ''))), `${place.name}: a holiday is no working hour`);
        assert.equal(await card(page, place.name).locator('.card-holiday').innerText(), `Holiday: ${name}`);
        assert.equal(await card(page, 'Berlin').locator('.card-holiday').isVisible(), false, 'Berlin works that day');
        assert.equal(await page.locator('#planner-best').innerText(), best, `${place.name} on ${day}`);
        // The name shows on hover and on focus.
        const cell = marked.last();
        await cell.hover();
        assert.equal(await cell.evaluate((e) => getComputedStyle(e, '::after').content), JSON.stringify(name));
        await page.mouse.move(0, 0);
        await cell.focus();
        await page.keyboard.press('ArrowLeft');
        const focused = page.locator('#ribbon [role="gridcell"]:focus');
        assert.equal(await focused.evaluate((e) => getComputedStyle(e, '::after').content), JSON.stringify(name));
        if (config.shots && place === NEW_YORK) await page.locator('#planner').screenshot({ path: path.join(config.shots, 'planner-holiday.png') });
        // The arrow key moved the clocks: back to the present's time of day for the next.
        await page.keyboard.press('Escape');
      }
    });
  });

  test('the tables load after the first clocks, only for the countries shown', async () => {
    // The real clock: a fixed one would stand in for the performance timeline too.
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO, { ...PARIS, name: 'Lyon' }, PARIS]) }, async ({ page }) => {
      const tables = () => page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.includes('/vendor/holidays/') && e.responseEnd > 0).length);
      await eventually(async () => (await tables()) === 5, { what: 'the holiday tables' });
      const t = await page.evaluate(() => ({
        clocks: performance.getEntriesByName('zentavo-clocks')[0].startTime,
        tables: performance.getEntriesByType('resource').filter((e) => e.name.includes('/vendor/holidays/'))
          .map((e) => ({ file: e.name.split('/').pop(), at: e.startTime })),
      }));
      assert.deepEqual(t.tables.map((x) => x.file).sort(), ['DE.json', 'FR.json', 'JP.json', 'US.json', 'countries.json']);
      for (const x of t.tables) assert.ok(x.at >= t.clocks, `${x.file} asked for at ${x.at} ms, before the clocks at ${t.clocks} ms`);
      // A city added later brings its country's table.
      await page.locator('#city-search').fill('Riyadh');
      await page.locator('#city-results [role="option"]').first().waitFor();
      await page.keyboard.press('Enter');
      await eventually(() => page.evaluate(() => performance.getEntriesByType('resource').some((e) => e.name.endsWith('/holidays/SA.json'))), { what: "Saudi Arabia's table" });
    });
  });
});

describe('days that are not off for everyone', () => {
  const SHANGHAI = city('Shanghai', 'Asia/Shanghai', { country: 'China', countryCode: 'CN', province: 'Shanghai', lat: 31.216, lng: 121.437 });

  test('China\'s make-up Saturday shows working hours, and Youth Day is a note on a working day', async () => {
    // Saturday 14 February 2026: a working day by the State Council's notice for 2026.
    await withApp({ settings: base([BERLIN, SHANGHAI]), fixedTime: '2026-02-14T04:00:00Z' }, async ({ page }) => {
      const noted = page.locator('#ribbon [role="row"]').nth(1).locator('.cell.day-note');
      await noted.first().waitFor();
      const names = await rowNames(page, 1);
      const working = names.filter((n) => n.includes(', working hours, Working day, made up for Spring Festival'));
      assert.equal(working.length, 8, names.join(' | '));
      assert.ok(names.every((n) => !n.includes('weekend')), 'the Saturday is no weekend');
      assert.equal(await card(page, 'Shanghai').locator('.card-holiday').innerText(), 'Working day, made up for Spring Festival');
      // Monday 4 May 2027: Youth Day, an afternoon off for ages 14–28 only; the rest work.
      await page.locator('#travel-date').fill('2027-05-04');
      await eventually(async () => (await rowNames(page, 1)).some((n) => n.includes('Youth Day: afternoon off for ages 14–28')), { what: 'the Youth Day note' });
      const may = await rowNames(page, 1);
      assert.equal(may.filter((n) => /, working hours, Youth Day: afternoon off for ages 14–28$/.test(n)).length, 8, may.join(' | '));
      assert.equal(await card(page, 'Shanghai').locator('.card-holiday').innerText(), 'Youth Day: afternoon off for ages 14–28');
    });
  });
});

describe('holidays by region', () => {
  const EDINBURGH = city('Edinburgh', 'Europe/London', { country: 'United Kingdom', countryCode: 'GB', region: 'SCT', lat: 55.948, lng: -3.219 });
  const LONDON_ENG = city('London', 'Europe/London', { country: 'United Kingdom', countryCode: 'GB', region: 'ENG', lat: 51.5, lng: -0.117 });

  test('Edinburgh works on Easter Monday and London does not; London has the summer bank holiday of England', async () => {
    await withApp({ settings: base([BERLIN, EDINBURGH, LONDON_ENG]), fixedTime: '2027-03-29T12:00:00Z' }, async ({ page }) => {
      await page.locator('#ribbon [role="row"]').nth(2).locator('.cell.holiday').first().waitFor();
      const london = await rowNames(page, 2);
      assert.ok(london.filter((n) => n.includes('holiday: Easter Monday')).length >= 8, london.join(' | '));
      const edinburgh = await rowNames(page, 1);
      assert.equal(edinburgh.filter((n) => /, working hours$/.test(n)).length, 8, edinburgh.join(' | '));
      assert.equal(await card(page, 'Edinburgh').locator('.card-holiday').isVisible(), false, 'no holiday in Edinburgh');
      await page.locator('#travel-date').fill('2027-08-30');
      await eventually(async () => (await rowNames(page, 2)).some((n) => n.includes('holiday: Summer bank holiday')), { what: 'England\'s summer bank holiday' });
      assert.equal((await rowNames(page, 1)).filter((n) => /, working hours$/.test(n)).length, 8, 'Scotland\'s summer holiday was on 2 August');
    });
  });
});

describe('work days', () => {
  test('the dialog sets the days worked, the country\'s by default; best hours and the saved file follow', async () => {
    // Friday 16 July 2027.
    await withApp({ settings: base([BERLIN, NEW_YORK, RIYADH]), fixedTime: '2027-07-16T12:00:00Z' }, async ({ page, readSettings }) => {
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 15:00–17:00 your time, 2 of 3 cities in working hours');
      const openDialog = async (row) => {
        await page.locator('#ribbon [role="row"]').nth(row).locator('.ribbon-work').click();
        await page.locator('#work-dialog[open]').waitFor();
      };
      const ticked = () => page.locator('#work-days input').evaluateAll((els) => els.filter((e) => e.checked).map((e) => e.nextElementSibling.textContent));
      // Riyadh works Sunday to Thursday.
      await openDialog(2);
      assert.deepEqual(await ticked(), ['Mon', 'Tue', 'Wed', 'Thu', 'Sun']);
      assert.equal(await page.locator('#work-dialog .work-default').innerText(), 'Use 09:00–17:00, Sun–Thu');
      await page.getByRole('button', { name: 'Cancel' }).click();
      // New York works Monday to Thursday.
      await openDialog(1);
      assert.deepEqual(await ticked(), ['Mon', 'Tue', 'Wed', 'Thu', 'Fri']);
      await page.getByRole('checkbox', { name: 'Fri' }).click();
      await page.getByRole('button', { name: 'Save' }).click();
      await page.locator('#work-dialog:not([open])').waitFor({ state: 'attached' });
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 09:00–17:00 your time, 1 of 3 cities in working hours');
      const names = await rowNames(page, 1);
      assert.ok(names.every((n) => n.endsWith('weekend') || !n.includes('Fri 16 Jul')), names[12]);
      assert.match(await page.locator('#ribbon [role="row"]').nth(1).locator('.ribbon-work').innerText(), /Working hours of New York: 09:00–17:00, Mon–Thu/);
      const saved = await eventually(() => readSettings()?.cities?.[1]?.work && readSettings(), { what: 'the work days saved' });
      assert.deepEqual(saved.cities[1].work, { start: '09:00', end: '17:00', days: ['mon', 'tue', 'wed', 'thu'] });
      // No day at all is refused; the default takes the country's days back.
      await openDialog(1);
      for (const box of await page.locator('#work-days input').all()) await box.uncheck();
      await page.getByRole('button', { name: 'Save' }).click();
      assert.equal(await page.locator('#work-error').innerText(), 'Choose at least one work day');
      await page.locator('#work-dialog .work-default').click();
      await eventually(() => readSettings()?.cities?.[1]?.work === undefined, { what: 'the default saved' });
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 15:00–17:00 your time, 2 of 3 cities in working hours');
    });
  });

  test('days stored by an older file read as the country\'s; days stored are kept with a newer version\'s keys', async () => {
    const settings = base([BERLIN, { ...NEW_YORK, work: { start: '08:00', end: '16:00', days: ['sat'], future: 1 } }]);
    await withApp({ settings, fixedTime: '2027-07-17T12:00:00Z' }, async ({ page, readSettings }) => {
      // Saturday: only New York's Saturday shift works.
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 14:00–22:00 your time, 1 of 2 cities in working hours');
      await page.locator('#settings-button').click();
      await page.getByRole('radio', { name: '12-hour' }).check();
      await page.getByRole('button', { name: 'Done' }).click();
      const saved = await eventually(() => readSettings()?.timeFormat === '12h' && readSettings(), { what: 'a save' });
      assert.deepEqual(saved.cities[1].work, { start: '08:00', end: '16:00', days: ['sat'], future: 1 });
      assert.equal(saved.cities[0].work, undefined);
    });
  });
});

describe('clock changes', () => {
  /** The hours a row's cells read: "00:00", "01:30", … */
  const rowHours = async (page, row) => (await rowNames(page, row)).map((n) => n.slice(0, 5));

  test('the mark between the two hours, the offset label that follows the hour shown, and whole hours in the user\'s own row', async () => {
    const cases = [
      // [label, the user's zone, the moment, cities, [row, the mark, the column after it, offsets before and after], more checks]
      ['New York springs forward', 'America/New_York', '2027-03-14T06:30:00Z', [NEW_YORK, BERLIN], [[0, '+1 h', 2, 'Your time · UTC−5', 'Your time · UTC−4']], async () => {}],
      ['Sydney and Lord Howe go back', 'Australia/Sydney', '2027-04-03T14:30:00Z', [SYDNEY, LORD_HOWE],
        [[0, '−1 h', 3, 'Your time · UTC+11', 'Your time · UTC+10'], [1, '−30 min', 2, 'UTC+11', 'UTC+10:30']],
        async (page) => {
          // Lord Howe's row runs at half past from its change to the end of the day.
          const hours = await rowHours(page, 1);
          assert.deepEqual(hours.slice(0, 5), ['00:00', '01:00', '01:30', '02:30', '03:30']);
          assert.deepEqual([hours.length, hours.at(-1)], [25, '23:30']);
        }],
      ['Lord Howe goes back', 'Australia/Lord_Howe', '2027-04-03T13:30:00Z', [LORD_HOWE, SYDNEY],
        // Sydney's change falls within Lord Howe's 02:00 hour: its clocks read 02:30 at 02:00 and at 03:00.
        [[0, '−30 min', 2, 'Your time · UTC+11', 'Your time · UTC+10:30'], [1, '−1 h', 4, 'UTC+11', 'UTC+10']],
        async (page) => {
          // The user's own row: whole hours, and the half hour the change repeats.
          const hours = await rowHours(page, 0);
          assert.deepEqual(hours.slice(0, 5), ['00:00', '01:00', '01:30', '02:00', '03:00']);
          assert.deepEqual([hours.length, hours.at(-1)], [25, '23:00']);
          const widths = await page.locator('#ribbon [role="row"]').first().locator('[role="gridcell"]').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
          assert.ok(Math.abs(widths[2] * 2 - widths[1]) < 1, `the half hour is half as wide: ${widths.slice(0, 4).map((w) => w.toFixed(1))}`);
        }],
    ];
    for (const [label, zone, at, cities, rows, more] of cases) {
      await withApp({ settings: base(cities), timezoneId: zone, fixedTime: at }, async ({ page }) => {
        for (const [row, text, column, before, after] of rows) {
          const line = page.locator('#ribbon [role="row"]').nth(row);
          const marks = line.locator('.change-mark');
          assert.deepEqual(await marks.allInnerTexts(), [text], `${label}: row ${row}`);
          // Between the two hours: at the left edge of the first hour after the change.
          const [mark, cell] = await Promise.all([marks.first().boundingBox(), line.locator('[role="gridcell"]').nth(column).boundingBox()]);
          assert.ok(Math.abs(mark.x - cell.x) <= 3, `${label}: the mark at ${mark.x}, the hour at ${cell.x}`);
          const names = await rowNames(page, row);
          assert.match(names[column], /clocks went (forward|back)/, `${label}: ${names[column]}`);
          await line.locator('[role="gridcell"]').nth(column - 1).click();
          assert.equal(await offsetLabel(page, row), before, `${label}: row ${row} before`);
          await line.locator('[role="gridcell"]').nth(column).click();
          assert.equal(await offsetLabel(page, row), after, `${label}: row ${row} after`);
        }
        await more(page);
      });
    }
  });
});
