// The meeting planner, the user's own city, order, compact list and search
// in a real browser, served by the real server; expected times come from
// Intl in Node, independently of the page's own arithmetic.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import {
  BERLIN, KOLKATA, LONDON, LORD_HOWE, NEW_YORK, RIYADH, SYDNEY, TOKYO, browserForTests, cardNames, city, config, eventually, serveSourceModules,
} from './harness.mjs';
import { intlColumns, intlDay, intlTime } from './intl-reference.mjs';

const KATHMANDU = city('Kathmandu', 'Asia/Kathmandu', { country: 'Nepal', countryCode: 'NP', lat: 27.7, lng: 85.32 });
const CHATHAM = city('Chatham Islands', 'Pacific/Chatham', { country: 'New Zealand', countryCode: 'NZ', lat: -43.95, lng: -176.55 });
const AUCKLAND = city('Auckland', 'Pacific/Auckland', { country: 'New Zealand', countryCode: 'NZ', lat: -36.85, lng: 174.76 });

const base = (cities, extra = {}) => ({ cities, timeFormat: '24h', showSeconds: false, theme: 'light', showMap: true, ...extra });
// Thursday 15 July 2027, 13:00 UTC: 15:00 in Berlin.
const THURSDAY = '2027-07-15T13:00:00Z';

const withApp = browserForTests();

/** The planner as the accessibility tree has it: [{ header, cells: [names] }], rows in order. */
async function ribbonTree(page) {
  const snap = await page.locator('#ribbon').ariaSnapshot();
  const rows = [];
  for (const line of snap.split('\n')) {
    // Names with a colon are quoted once more: - 'rowheader "Berlin …: 09:00–17:00"':
    const m = /^\s*- '?(rowheader|row|gridcell)\b(?: "([^"]*)")?/.exec(line);
    if (!m) continue;
    if (m[1] === 'row') rows.push({ header: '', cells: [] });
    else if (m[1] === 'rowheader') rows[rows.length - 1].header = line;
    else rows[rows.length - 1].cells.push(m[2] ?? '');
  }
  return rows;
}

const cardTime = async (page, name) => (await page.locator('#cards .card', { has: page.locator('.city-name', { hasText: new RegExp(`^${name}$`) }) })
  .locator('.card-time').innerText()).replace(/\s+/g, ' ').trim();

describe('meeting planner', () => {
  test('a row on a clock-change day has its 25 hours, each cell named as Intl reads it', async () => {
    // One day drawn and read from the accessibility tree; the hours of every
    // clock-change day, in every zone, are the unit tests' (model/ribbon).
    const cases = [
      // [label, the user's zone, the day, cities, hours in the day]
      ['EU fall back', 'Europe/Berlin', '2027-10-31', [BERLIN, LONDON, KOLKATA, LORD_HOWE], 25],
    ];
    for (const [label, zone, day, cities, hours] of cases) {
      const { start, end } = intlDay(zone, day);
      const columns = intlColumns(zone, { start, end });
      await withApp({ settings: base(cities), timezoneId: zone, fixedTime: new Date(start + 10 * 3_600_000).toISOString() }, async ({ page }) => {
        const rows = await ribbonTree(page);
        assert.equal(rows.length, cities.length + 1, `${label}: a row per city and the best hours`);
        const count = Math.ceil((end - start) / 3_600_000);
        assert.equal(count, hours, `${label}: Intl itself`);
        assert.equal(columns.length, hours, `${label}: columns by Intl`);
        cities.forEach((c, i) => {
          const row = rows[i];
          assert.match(row.header, new RegExp(c.name), `${label}: row ${i}`);
          assert.equal(row.cells.length, hours, `${label}: ${c.name} has ${row.cells.length} hours`);
          row.cells.forEach((name, k) => {
            const expected = `${intlTime(c.timeZone, columns[k])} ${c.name},`;
            assert.ok(name.startsWith(expected), `${label}: ${c.name} hour ${k} reads "${name}", Intl "${expected}"`);
          });
        });
        // The cells fill the row: as many columns as hours, none squeezed out.
        const widths = await page.locator('#ribbon [role="row"]').first().locator('[role="gridcell"]').evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
        assert.ok(widths.every((w) => w > 15), `${label}: a cell is ${Math.min(...widths)}px wide`);
      });
    }
  });

  test('every cell\'s text stays inside its cell, in a wide window or a narrow one, 12- or 24-hour', async () => {
    // Eleven cities, half- and 45-minute zones among them, on Berlin's 25-hour day: the narrowest hours, the longest faces ("12:30", "10/11").
    const cities = [BERLIN, NEW_YORK, KOLKATA, KATHMANDU, CHATHAM, LORD_HOWE, TOKYO, LONDON, SYDNEY, RIYADH, AUCKLAND];
    const cases = [
      // [width, height, clock format, smallest text allowed]
      [1400, 900, '24h', 10.5],
      [1400, 900, '12h', 10.5],
      [800, 600, '24h', 7],
      [800, 600, '12h', 7],
      [560, 700, '12h', 4],
    ];
    for (const [width, height, timeFormat, smallest] of cases) {
      const label = `${width}×${height} ${timeFormat}`;
      await withApp({ settings: base(cities, { timeFormat }), viewport: { width, height }, fixedTime: '2027-10-31T11:30:00Z' }, async ({ page }) => {
        const cells = await page.locator('#ribbon [role="gridcell"]').evaluateAll((els) => els.map((e) => {
          const box = e.getBoundingClientRect();
          const text = document.createRange();
          text.selectNodeContents(e);
          const t = text.getBoundingClientRect();
          return {
            name: e.getAttribute('aria-label'),
            text: e.textContent,
            spill: Math.max(box.left - t.left, t.right - box.right, box.top - t.top, t.bottom - box.bottom),
            font: parseFloat(getComputedStyle(e).fontSize),
          };
        }));
        assert.equal(cells.length, (cities.length + 1) * 25, label);
        const spilt = cells.filter((c) => c.spill > 0.5);
        assert.deepEqual(spilt.slice(0, 3).map((c) => `${c.name} "${c.text}" by ${c.spill.toFixed(1)}px`), [], `${label}: ${spilt.length} cells spill`);
        const least = Math.min(...cells.map((c) => c.font));
        assert.ok(least >= smallest, `${label}: text as small as ${least}px`);
      });
    }
  });

  test('the best hours on the screen, with how many cities fit each', async () => {
    // The summary and the best hours of each city set are the unit tests'
    // (model/meeting); here they reach the screen and the accessibility
    // tree, and a day with no best hour marks none.
    const cases = [
      // [cities, the moment, summary, count shown in each best cell]
      [[BERLIN, NEW_YORK, TOKYO], THURSDAY, 'Best: 09:00–10:00, 15:00–17:00 your time, 2 of 3 cities in working hours', '2/3'],
      // Saturday: nobody works.
      [[BERLIN, NEW_YORK], '2027-07-17T10:00:00Z', 'No hour of this day is in working hours anywhere', null],
    ];
    for (const [cities, at, summary, shown] of cases) {
      await withApp({ settings: base(cities), fixedTime: at }, async ({ page }) => {
        assert.equal(await page.locator('#planner-best').innerText(), summary);
        const best = page.locator('#ribbon .cell.count.best');
        if (shown) {
          assert.ok(await best.count() > 0);
          for (const text of await best.allInnerTexts()) assert.equal(text, shown);
          assert.equal(await best.first().isVisible(), true);
        } else {
          assert.equal(await best.count(), 0);
        }
        const rows = await ribbonTree(page);
        const counts = rows[rows.length - 1].cells;
        assert.equal(counts.filter((n) => n.endsWith(', best')).length, shown ? await best.count() : 0);
      });
    }
    // The weekend is named, and drawn, in Riyadh on a Friday, and leaves Berlin alone in the best hours.
    await withApp({ settings: base([BERLIN, RIYADH]), fixedTime: '2027-07-16T10:00:00Z' }, async ({ page }) => {
      assert.equal(await page.locator('#planner-best').innerText(), 'Best: 09:00–17:00 your time, 1 of 2 cities in working hours');
      const rows = await ribbonTree(page);
      assert.ok(rows[1].cells.every((n) => n.endsWith('weekend')), rows[1].cells[12]);
      assert.ok(rows[0].cells.every((n) => !n.endsWith('weekend')));
      assert.notEqual(await page.locator('#ribbon .cell.weekend').first().evaluate((e) => getComputedStyle(e).backgroundImage), 'none');
    });
  });

  test('keyboard only: into the ribbon, along the hours, across the cities and days, working hours, back to now', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO]), fixedTime: THURSDAY }, async ({ page, readSettings }) => {
      await page.locator('#planner-copy').focus();
      await page.keyboard.press('Tab');
      // The Tab stop is the hour shown, in the user's own row.
      let focused = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
      assert.match(focused, /^15:00 Berlin, Thu 15 Jul, working hours$/);
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:00', 'Tab alone moved the clocks');
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.locator('.here-time .hm').innerText(), '16:00');
      assert.equal(await cardTime(page, 'New York'), '10:00');
      assert.equal(await page.locator('.here-label').innerText(), 'PLANNED TIME');
      await page.keyboard.press('ArrowDown');
      focused = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
      assert.match(focused, /^10:00 New York, Thu 15 Jul/);
      assert.equal(await page.locator('.here-time .hm').innerText(), '16:00', 'a row down is the same hour');
      await page.keyboard.press('End');
      assert.equal(await cardTime(page, 'Tokyo'), '06:00');
      assert.equal(await page.locator('#ribbon [role="gridcell"][tabindex="0"]').count(), 1, 'one Tab stop');
      // Page Down: the same hour a day later.
      await page.keyboard.press('PageDown');
      assert.equal(await page.locator('#planner-date').innerText(), 'Fri, 16 Jul 2027');
      assert.equal(await page.locator('.here-time .hm').innerText(), '23:00');
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-07-16');
      focused = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
      assert.match(focused, /^17:00 New York, Fri 16 Jul/, 'the focus stays in the ribbon, on the same row');
      await page.keyboard.press('Home');
      assert.equal(await page.locator('.here-time .hm').innerText(), '00:00');
      // Before the first hour: the row's working hours.
      await page.keyboard.press('ArrowLeft');
      assert.match(await page.evaluate(() => document.activeElement.textContent), /Working hours of New York: 09:00–17:00/);
      await page.keyboard.press('Enter');
      await page.locator('#work-dialog[open]').waitFor();
      await page.keyboard.press('Control+a');
      await page.keyboard.type('8:30');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Control+a');
      await page.keyboard.type('16:30');
      await page.keyboard.press('Enter');
      await page.locator('#work-dialog:not([open])').waitFor({ state: 'attached' });
      await eventually(() => readSettings()?.cities?.[1]?.work?.start === '08:30', { what: 'the working hours saved' });
      assert.deepEqual(readSettings().cities[1].work, { start: '08:30', end: '16:30' });
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'gridcell', 'the focus came back to the ribbon');
      const rows = await ribbonTree(page);
      assert.match(rows[1].header, /Working hours of New York: 08:30–16:30/);
      // Escape: back to the present, today.
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.here-label').innerText(), 'YOUR TIME');
      assert.equal(await page.locator('#planner-date').innerText(), 'Thu, 15 Jul 2027');
      assert.equal(await page.locator('#travel-now').isEnabled(), false);
      // P, from anywhere but a text field, goes to the planner: to the hour shown, in the row last used.
      await page.locator('#settings-button').focus();
      await page.keyboard.press('p');
      assert.match(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), /^09:00 New York, Thu 15 Jul/);
    });
  });

  test('a date picked shows that day at the time shown; the slider then counts from it; Now returns', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK]), fixedTime: THURSDAY }, async ({ page }) => {
      await page.locator('#travel-date').fill('2027-12-24');
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:00');
      assert.equal(await cardTime(page, 'New York'), '09:00', 'New York is six hours behind in winter');
      assert.match(await page.locator('.here-date').innerText(), /Friday, 24 December 2027 · Week 51 · UTC\+1/);
      assert.equal(await page.locator('#planner-date').innerText(), 'Fri, 24 Dec 2027');
      const range = page.locator('#travel-range');
      await range.focus();
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:15');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.locator('.here-time .hm').innerText(), '15:00', 'the slider at its middle is the day picked, not now');
      assert.equal(await page.locator('#planner-date').innerText(), 'Fri, 24 Dec 2027');
      await page.locator('#day-prev').click();
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-12-23');
      await page.locator('#travel-now').click();
      assert.equal(await page.locator('#travel-date').inputValue(), '2027-07-15');
      assert.match(await page.locator('.here-date').innerText(), /Week 28/);
    });
  });

  test('accessible names, from the accessibility snapshot', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO]), fixedTime: THURSDAY }, async ({ page }) => {
      const snap = await page.locator('#planner').ariaSnapshot();
      for (const expected of [
        /heading "Meeting planner"/,
        /button "Previous day"/,
        /button "Next day"/,
        /button "Copy proposal"/,
        /grid "Meeting planner, Thu, 15 Jul 2027, 24 hours"/,
        /rowheader "Berlin Your time · UTC\+2 Working hours of Berlin: 09:00–17:00"/,
        /gridcell "15:00 Berlin, Thu 15 Jul, working hours" \[selected\]/,
        /gridcell "09:00 New York, Thu 15 Jul, working hours" \[selected\]/,
        /gridcell "22:00 Tokyo, Thu 15 Jul, night"|gridcell "22:00 Tokyo, Thu 15 Jul, outside working hours"/,
        /gridcell "00:00 Tokyo, Fri 16 Jul, night"/,
        /gridcell "15:00 your time: 2 of 3 cities in working hours, best"/,
      ]) assert.match(snap, expected);
      assert.match(await page.locator('.travel').ariaSnapshot(), /textbox "Day to show"|"Day to show"/);
    });
  });

  test('Copy proposal writes the meeting\'s start and end in every city, in the 12- or 24-hour form', async () => {
    const cases = [
      ['24h', [BERLIN, NEW_YORK, TOKYO], 'Thu, 15 Jul 2027 · 15:00–16:00 Berlin · 09:00–10:00 New York · 22:00–23:00 Tokyo'],
      ['12h', [BERLIN, NEW_YORK, TOKYO], 'Thu, 15 Jul 2027 · 3:00 PM–4:00 PM Berlin · 9:00 AM–10:00 AM New York · 10:00 PM–11:00 PM Tokyo'],
      ['24h', [BERLIN, { ...AUCKLAND, label: 'Auckland office' }], 'Thu, 15 Jul 2027 · 15:00–16:00 Berlin · 01:00–02:00 Auckland office (Fri 16 Jul)'],
    ];
    for (const [timeFormat, cities, expected] of cases) {
      await withApp({ settings: base(cities, { timeFormat }), fixedTime: '2027-07-15T10:20:00Z' }, async ({ page, context, origin }) => {
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
        // The 15:00 hour, picked with the mouse.
        await page.locator('#ribbon [role="row"]').first().locator('[role="gridcell"]').nth(15).click();
        await page.locator('#planner-copy').click();
        await eventually(async () => (await page.evaluate(() => navigator.clipboard.readText())) === expected, { what: `the proposal ${expected}` });
      });
    }
  });

  test('as time passes the ribbon is not laid out again; only the line at now and the hour shown move', async () => {
    await withApp({ settings: base([BERLIN, NEW_YORK, TOKYO, KOLKATA]), beforeGoto: (p) => p.clock.install({ time: new Date('2027-07-15T12:58:10Z') }) }, async ({ page }) => {
      await page.clock.pauseAt(new Date('2027-07-15T12:58:20Z'));
      // The city list comes a timer after the first clocks, and the rows are
      // laid out again with it: let it in before watching the ribbon. The sun
      // line of your time waits for it too.
      await page.clock.runFor(100);
      await page.locator('.here-sun').waitFor();
      await page.evaluate(() => {
        window.__ribbon = [];
        new MutationObserver((l) => { for (const r of l) window.__ribbon.push(`${r.type}:${r.attributeName || ''}:${r.target.className || ''}`); })
          .observe(document.getElementById('ribbon'), { subtree: true, childList: true, characterData: true, attributes: true });
      });
      await page.clock.runFor(50_000); // to 12:59:10: a minute turns
      const minute = await page.evaluate(() => window.__ribbon.splice(0));
      assert.deepEqual(minute, ['attributes:style:ribbon-now'], minute.join(' | '));
      await page.clock.runFor(60_000); // past 13:00 UTC, 15:00 in Berlin: the hour shown moves on
      const hour = await page.evaluate(() => window.__ribbon.splice(0));
      assert.ok(hour.every((m) => m.startsWith('attributes:')), `laid out again: ${hour.join(' | ')}`);
      // The mark and the name of the column shown, in each row and the best hours; the one Tab stop; the line.
      assert.ok(hour.length <= 5 * 4 + 3, `${hour.length} changes`);
      assert.match(await page.locator('#ribbon [role="gridcell"].sel').first().getAttribute('aria-label'), /^15:00 Berlin/);
    });
  });
});

describe('your time, order and view', () => {
  test('the city chosen as home is "your time", the order and the compact view follow the settings, and unknown keys survive', async () => {
    const settings = {
      ...base([BERLIN, { ...NEW_YORK, futureKey: [1, 2] }, TOKYO, KOLKATA]),
      home: { name: 'Tokyo', timeZone: 'Asia/Tokyo' },
      sort: 'name',
      futureOption: { kept: true },
    };
    await withApp({ settings, fixedTime: THURSDAY }, async ({ page, readSettings }) => {
      assert.equal(await page.locator('.here-place').innerText(), 'Tokyo');
      assert.equal(await page.locator('.here-time .hm').innerText(), '22:00');
      assert.match(await page.locator('.here-date').innerText(), /Thursday, 15 July 2027 · Week 28 · UTC\+9/);
      const rows = await ribbonTree(page);
      assert.match(rows[0].header, /Tokyo Your time · UTC\+9/);
      assert.deepEqual(await cardNames(page), ['Berlin', 'Kolkata', 'New York', 'Tokyo']);
      assert.equal(await page.locator('#cards .card .handle').first().isVisible(), false, 'a sorted list cannot be dragged');
      assert.match(await page.locator('#cards .card', { hasText: 'Berlin' }).locator('.diff').innerText(), /−7 h/);

      // Through the dialog: the system's zone again, by offset, compact.
      await page.locator('#settings-button').click();
      await page.getByLabel('Your city').selectOption({ label: "The system's time zone (Europe/Berlin)" });
      await page.getByRole('radio', { name: 'By offset' }).check();
      await page.getByRole('radio', { name: 'Compact list' }).check();
      await page.getByRole('button', { name: 'Done' }).click();
      assert.equal(await page.locator('.here-place').innerText(), 'Berlin');
      assert.deepEqual(await cardNames(page), ['New York', 'Berlin', 'Kolkata', 'Tokyo']);
      const lines = await page.locator('#cards .card').evaluateAll((els) => els.map((e) => {
        const r = e.getBoundingClientRect();
        const seen = (sel) => { const x = e.querySelector(sel); return x && x.getBoundingClientRect().height > 0 && getComputedStyle(x).visibility !== 'hidden'; };
        return { h: r.height, parts: ['.city-name', '.card-time', '.card-offset .utc', '.card-date .dow'].every(seen) };
      }));
      assert.ok(lines.every((l) => l.h < 70 && l.parts), JSON.stringify(lines));
      const saved = await eventually(() => readSettings()?.view === 'compact' && readSettings(), { what: 'the settings saved' });
      assert.equal(saved.sort, 'offset');
      assert.equal(saved.home, undefined);
      assert.deepEqual(saved.futureOption, { kept: true });
      assert.deepEqual(saved.cities[1].futureKey, [1, 2]);
      assert.deepEqual(saved.cities.map((c) => c.name), ['Berlin', 'New York', 'Tokyo', 'Kolkata'], 'the order of your own is kept');
      await page.reload();
      await page.locator('html.ready').waitFor();
      assert.equal(await page.locator('#cards').evaluate((e) => e.classList.contains('compact')), true);
      if (config.shots) await page.screenshot({ path: path.join(config.shots, 'compact-1400x900.png') });
    });
  });

  test('48 cities with working hours and every option fit well under the host\'s 64 KiB body limit', async () => {
    await withApp({ settings: base([BERLIN]), fixedTime: THURSDAY }, async ({ page, origin, readSettings }) => {
      await serveSourceModules(page, origin);
      const size = await page.evaluate(async () => {
        const { SettingsClient } = await import('/js/platform/settings-client.js');
        const { parseSettings, MAX_CITIES } = await import('/js/model/settings-document.js');
        const store = new SettingsClient();
        // The longest names the city list holds, each renamed to the longest label.
        const data = await (await fetch('/assets/vendor/cities.json')).json();
        const rows = [...data.cities].sort((a, b) => (b[0].length + b[2].length) - (a[0].length + a[2].length)).slice(0, MAX_CITIES);
        const doc = {
          cities: rows.map((r, i) => ({
            name: r[0], province: r[2], country: data.countries[r[3]][0], countryCode: data.countries[r[3]][1],
            timeZone: data.zones[r[4]], lat: r[5], lng: r[6], label: 'L'.repeat(60), work: { start: `0${i % 10}:30`, end: '23:45' },
          })),
          timeFormat: '12h', showSeconds: true, theme: 'dark', showMap: false, showPlanner: true, sort: 'offset', view: 'compact',
          home: { name: rows[0][0], timeZone: data.zones[rows[0][4]] }, homeWork: { start: '07:00', end: '15:00' },
        };
        const settings = store.adopt(doc).settings;
        store.update(settings);
        await store.flush();
        return { bytes: new TextEncoder().encode(JSON.stringify(store.doc)).length, cities: parseSettings(store.doc).cities.length };
      });
      assert.equal(size.cities, 48);
      assert.ok(size.bytes < 32 * 1024, `the document is ${size.bytes} bytes`);
      console.log(`# 48 cities with working hours and every option: ${size.bytes} bytes of the 65536 the host takes`);
      const saved = await eventually(() => readSettings()?.cities?.length === 48 && readSettings(), { what: 'the host to keep it' });
      assert.equal(saved.cities.filter((c) => c.work).length, 48);
      assert.equal(saved.view, 'compact');
    });
  });
});

describe('search', () => {
  test('zone abbreviations, offsets, one typo, and country codes below names', async () => {
    await withApp({ settings: base([BERLIN]), fixedTime: THURSDAY }, async ({ page }) => {
      const top = page.locator('#city-results [role="option"]').first();
      const cases = [
        ['PST', /^Los Angeles/], ['pdt', /^Los Angeles/], ['CET', /^Berlin/], ['CEST', /^Berlin/],
        ['EST', /^New York/], ['EDT', /^New York/], ['IST', /^Kolkata/], ['JST', /^Tokyo/], ['AEST', /^Sydney/],
        ['lodnon', /^London/], ['londn', /^London/], ['tokio', /^Tokyo/],
      ];
      for (const [query, expected] of cases) {
        await page.fill('#city-search', query);
        await top.waitFor();
        assert.match(await top.locator('.r-name').innerText(), expected, `search for "${query}"`);
      }
      // Estonia's code: Tallinn is offered, but not first.
      await page.fill('#city-search', 'est');
      await top.waitFor();
      const names = await page.locator('#city-results [role="option"] .r-name').allInnerTexts();
      assert.notEqual(names[0], 'Tallinn');
      // An offset: every city offered is at it now.
      for (const [query, shown] of [['utc+5:30', 'UTC+5:30'], ['gmt-3', 'UTC−3'], ['UTC+05:45', 'UTC+5:45'], ['utc+9', 'UTC+9']]) {
        await page.fill('#city-search', query);
        await top.waitFor();
        const offsets = await page.locator('#city-results [role="option"] .r-time small').allInnerTexts();
        assert.ok(offsets.length > 0 && offsets.every((o) => o === shown), `${query}: ${offsets.join(', ')}`);
      }
      // The bundled regions read as people write them.
      for (const [query, place] of [['kathmandu', /^Bagmati, Nepal$/], ['vientiane', /^Laos$/], ['tangier', /^Tanger-Tétouan, Morocco$/]]) {
        await page.fill('#city-search', query);
        await top.waitFor();
        assert.match(await top.locator('.r-place').innerText(), place, query);
      }
    });
  });
});
