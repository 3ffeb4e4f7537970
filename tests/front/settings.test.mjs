// The settings file as the user may leave it: damaged, unreadable for a
// moment, too large for the host; and the order of saves when the page
// closes. Each case runs the real server on a real file, in Chromium.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BERLIN, KOLKATA, NEW_YORK, TOKYO, cardNames, city, eventually, launchBrowser, openApp, withApp as withAppIn,
} from './harness.mjs';

const NOON_BERLIN = '2025-01-14T11:00:00Z';
const THREE = { cities: [BERLIN, NEW_YORK, TOKYO], timeFormat: '24h', showSeconds: false, theme: 'light', showMap: true };
const FIRST_RUN = ['Berlin', 'London', 'New York', 'Tokyo'];

const UNREADABLE = 'Your settings file could not be read. Zentavo started with its defaults; your old file will be kept as settings.broken-….json.';
const NOT_LOADED = 'Zentavo could not load your settings and keeps trying. Until they are loaded, your changes are kept here and nothing is saved.';
const TOO_LARGE = /^Your settings are too large to save \((\d+) KB of 64 KB\): remove some cities\.$/;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const withApp = (options, body) => withAppIn(browser, options, body);

/** The messages at the foot of the window, as they read. */
const messages = (page) => page.locator('#toasts .toast > span').allInnerTexts();

/** Picks a theme in the settings dialog, as a user would. */
async function pickTheme(page, theme) {
  await page.locator('#settings-button').click();
  await page.locator(`input[name="theme"][value="${theme}"]`).check();
  await page.locator('#settings-dialog button.primary').click();
  await page.locator('#settings-dialog[open]').waitFor({ state: 'detached' });
}

/** Every save the page sends, as the time it was sent and its document. */
function watchSaves(page) {
  const saves = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/api/settings') && r.method() === 'POST') saves.push({ at: Date.now(), doc: JSON.parse(r.postData()) });
  });
  return saves;
}

describe('a damaged settings file', () => {
  const badCity = { name: 5, timeZone: 'Asia/Tokyo', country: 'Japan' };
  const cases = [
    // [name, bytes, notice shown, cards shown]
    ['truncated', JSON.stringify(THREE).slice(0, 60), UNREADABLE, FIRST_RUN],
    ['trailing comma', JSON.stringify(THREE).replace(/}$/, ',}'), UNREADABLE, FIRST_RUN],
    ['comment', `// my cities\n${JSON.stringify(THREE)}`, UNREADABLE, FIRST_RUN],
    ['binary', Buffer.from([0x7b, 0x00, 0xff, 0xfe, 0x01, 0x80, 0x22, 0x7d]), UNREADABLE, FIRST_RUN],
    ['an array', JSON.stringify([THREE]), UNREADABLE, FIRST_RUN],
    ['null, which holds nothing', 'null', null, FIRST_RUN],
    ['a byte-order mark', `\ufeff${JSON.stringify(THREE, null, 2)}`, null, ['Berlin', 'New York', 'Tokyo']],
    ['a city whose fields have wrong types', JSON.stringify({ ...THREE, cities: [BERLIN, badCity, NEW_YORK] }),
      'One city in your settings file could not be shown; it is kept in the file as written.', ['Berlin', 'New York']],
    ['cities that are no list', JSON.stringify({ ...THREE, cities: 'Berlin, New York, Tokyo' }), null, FIRST_RUN],
  ];
  // The host keeps a file it cannot read beside it before the first save
  // replaces it, and one whose cities the page reads as none.
  const kept = (name) => cases.find((c) => c[0] === name)[2] === UNREADABLE || name === 'cities that are no list';
  for (const [name, bytes, notice, shown] of cases) {
    test(`${name}: ${notice ? 'the user is told' : 'read as it is'}, and a change saves the new document`, async () => {
      await withApp({ raw: bytes, fixedTime: NOON_BERLIN }, async ({ page, settingsFile, readSettings }) => {
        const copies = () => fs.readdirSync(path.dirname(settingsFile)).filter((f) => /^settings\.broken-\d{8}-\d{6}\.json$/.test(f));
        assert.deepEqual(await cardNames(page), shown);
        assert.deepEqual(await messages(page), notice ? [notice] : []);
        // Nothing is written before the user changes something.
        assert.deepEqual(fs.readFileSync(settingsFile), Buffer.from(bytes));
        await pickTheme(page, 'dark');
        const saved = await eventually(() => readSettings()?.theme === 'dark' && readSettings(), { what: 'the save' });
        assert.deepEqual(copies().map((f) => fs.readFileSync(path.join(path.dirname(settingsFile), f))), kept(name) ? [Buffer.from(bytes)] : []);
        if (name === 'a city whose fields have wrong types') {
          assert.deepEqual(saved.cities, [BERLIN, badCity, NEW_YORK], 'the city the page cannot show was not kept in its place');
        } else {
          assert.deepEqual(saved.cities.map((c) => c.name), shown);
        }
        // A lasting notice: still there, until the user dismisses it.
        assert.deepEqual(await messages(page), notice ? [notice] : []);
        if (notice) {
          await page.locator('#toasts .toast', { hasText: notice }).getByRole('button', { name: 'Dismiss' }).click();
          assert.deepEqual(await messages(page), []);
        }
      });
    });
  }

  test('values of a wrong type are kept as they were until the user sets them', async () => {
    const odd = { ...NEW_YORK, lat: '40.75', label: 7, work: 'nine to five' };
    const stored = { ...THREE, cities: [BERLIN, odd], theme: 42, showMap: 'yes', home: 'Berlin', sort: ['name'] };
    await withApp({ settings: stored, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      assert.deepEqual(await cardNames(page), ['Berlin', 'New York']);
      await page.locator('#settings-button').click();
      await page.locator('input[name="timeFormat"][value="12h"]').check();
      await page.locator('#settings-dialog button.primary').click();
      const saved = await eventually(() => readSettings()?.timeFormat === '12h' && readSettings(), { what: 'the save' });
      assert.deepEqual(saved, { ...stored, timeFormat: '12h', showPlanner: true, view: 'cards' });
      // Once the user picks a theme, it is written over the stored one.
      await pickTheme(page, 'dark');
      await eventually(() => readSettings()?.theme === 'dark', { what: 'the theme saved' });
      await pickTheme(page, 'system');
      await eventually(() => readSettings()?.theme === 'system', { what: 'the system theme saved' });
    });
  });
});

describe('a settings file that cannot be read for a moment', () => {
  test('nothing is written until it has been read; then the changes made meanwhile are saved on top', async () => {
    // A folder where the file should be: the host answers the read with an
    // error. A link to it, so that the file can take its place in one step,
    // and no read in between finds no file (a first start).
    const beforeGoto = (page, settingsFile) => {
      fs.mkdirSync(`${settingsFile}.folder`);
      fs.symlinkSync(`${settingsFile}.folder`, settingsFile);
    };
    const app = await openApp(browser, { fixedTime: NOON_BERLIN, beforeGoto });
    try {
      const { page, settingsFile } = app;
      const saves = watchSaves(page);
      await eventually(async () => (await messages(page)).includes(NOT_LOADED), { what: 'the notice' });
      await pickTheme(page, 'dark');
      assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
      // The page goes on trying; whatever it does meanwhile, it saves nothing.
      await page.waitForRequest((r) => r.url().endsWith('/api/settings') && r.method() === 'GET');
      assert.deepEqual(saves, []);
      // The page is hidden and shown again (the window minimized): still nothing.
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
      assert.deepEqual(saves, []);

      fs.writeFileSync(`${settingsFile}.file`, JSON.stringify({ ...THREE, cities: [BERLIN, KOLKATA, TOKYO], unknown: [1, 2] }));
      fs.symlinkSync(`${settingsFile}.file`, `${settingsFile}.link`);
      fs.renameSync(`${settingsFile}.link`, settingsFile);
      const readable = Date.now();
      const saved = await eventually(() => {
        const doc = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
        return doc.theme === 'dark' && doc;
      }, { what: 'the save after the read', timeout: 20_000 });
      assert.deepEqual(saved.cities.map((c) => c.name), ['Berlin', 'Kolkata', 'Tokyo']);
      assert.deepEqual(saved.unknown, [1, 2]);
      // The browser tells of a request after the host may have stored it: wait for its word.
      await eventually(() => saves.length > 0, { what: 'the save seen from the browser' });
      assert.ok(saves.every((s) => s.at >= readable), 'a save was sent before the file was read');
      assert.deepEqual(await cardNames(page), ['Berlin', 'Kolkata', 'Tokyo']);
      assert.ok(!(await messages(page)).includes(NOT_LOADED), 'the notice stayed after the read');
      assert.ok((await messages(page)).includes('Your settings have been loaded, with your changes on top.'));
      assert.deepEqual(app.errors.filter((e) => !/^Failed to load resource/.test(e)), []);
    } finally {
      await app.close();
    }
  });
});

describe('a settings file too large for the host', () => {
  test('the user is told what to do, nothing is sent until it fits, and then it saves', async () => {
    const zones = ['Europe/Berlin', 'America/New_York', 'Asia/Tokyo', 'Asia/Kolkata'];
    // 200 cities, as a newer version or a hand may write them: about 70 KB.
    const cities = Array.from({ length: 200 }, (_, i) => city(`City ${String(i + 1).padStart(3, '0')}`, zones[i % 4], {
      lat: i / 4, lng: i / 2, notes: 'n'.repeat(290),
    }));
    const stored = { ...THREE, cities };
    assert.ok(JSON.stringify(stored).length > 68_000);
    await withApp({ settings: stored, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      const saves = watchSaves(page);
      assert.equal((await cardNames(page)).length, 200, 'not every city of the file is shown');
      const removeFirst = () => page.locator('#cards .card .act-remove').first().click();
      const tooLarge = async () => (await messages(page)).map((m) => TOO_LARGE.exec(m)).find(Boolean);
      await removeFirst();
      let figure = Number((await tooLarge())[1]);
      assert.ok(figure >= 69, `the notice says ${figure} KB`);
      let removed = 1;
      for (;;) {
        const notice = await tooLarge();
        if (!notice) break;
        assert.ok(Number(notice[1]) <= figure);
        figure = Number(notice[1]);
        assert.deepEqual(saves, [], 'a document too large for the host was sent');
        assert.equal(readSettings().cities.length, 200);
        await removeFirst();
        removed += 1;
      }
      assert.ok(removed > 5 && removed < 40, `${removed} removals`);
      const saved = await eventually(() => readSettings()?.cities?.length === 200 - removed && readSettings(), { what: 'the save once it fits' });
      assert.deepEqual(saved.cities, cities.slice(removed));
      assert.equal(saves.length, 1);
      assert.ok(Buffer.byteLength(JSON.stringify(saves[0].doc)) <= 65_536);
    });
  });
});

describe('the order of saves', () => {
  test('the farewell the host waits for at a close ends only when the last change, made in the same moment, is answered', async () => {
    const app = await openApp(browser, { settings: THREE, fixedTime: NOON_BERLIN });
    try {
      const { page, readSettings } = app;
      const answers = [];
      await page.route('**/api/settings', async (route) => {
        if (route.request().method() !== 'POST') return route.continue();
        const response = await route.fetch();
        answers.push(() => route.fulfill({ response }));
        return undefined;
      });
      await page.locator('#cards .card', { has: page.locator('.city-name', { hasText: 'Tokyo' }) }).locator('.act-remove').click();
      await eventually(() => answers.length === 1, { what: 'the first save' });
      // New York goes in the very task in which the window closes: no render has run for it yet.
      await page.evaluate(() => {
        const card = [...document.querySelectorAll('#cards .card')].find((c) => c.querySelector('.city-name')?.textContent === 'New York');
        /** @type {HTMLElement} */ (card.querySelector('.act-remove')).click();
        window.farewellDone = false;
        window.zentavoBeforeClose().then(() => { window.farewellDone = true; });
      });
      const done = () => page.evaluate(() => window.farewellDone);
      await page.waitForTimeout(50);
      assert.equal(await done(), false, 'the farewell ended with a save unanswered');
      answers.shift()();
      await eventually(() => answers.length === 1, { what: 'the save of the last change' });
      assert.equal(await done(), false, 'the farewell ended before the last save was answered');
      answers.shift()();
      await eventually(done, { what: 'the end of the farewell' });
      assert.deepEqual(readSettings().cities.map((c) => c.name), ['Berlin']);
    } finally {
      await app.close();
    }
  });

  test('one save at a time, the exit save too, and a change made 50 ms before the page goes away is what the file holds', async () => {
    const app = await openApp(browser, { settings: THREE, fixedTime: NOON_BERLIN });
    try {
      const { page, readSettings } = app;
      const saves = watchSaves(page);
      // Each save reaches the host at once, but its answer is held, as a busy host would.
      const answers = [];
      await page.route('**/api/settings', async (route) => {
        if (route.request().method() !== 'POST') return route.continue();
        const response = await route.fetch();
        answers.push(() => route.fulfill({ response }));
        return undefined;
      });
      const remove = (name) => page.locator('#cards .card', { has: page.locator('.city-name', { hasText: name }) }).locator('.act-remove').click();
      const answerAll = () => answers.splice(0).forEach((answer) => answer());
      const cities = () => readSettings()?.cities?.map((c) => c.name).join();

      await remove('Tokyo');
      await eventually(() => answers.length === 1, { what: 'the first save' });
      await remove('New York');
      await page.waitForTimeout(50);
      assert.equal(saves.length, 1, 'a save was sent before the previous one was answered');
      // The page goes away, its last chance to save: the newest goes out at once, behind the first.
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
      await eventually(() => answers.length === 2, { what: 'the exit save' });
      assert.equal(saves.length, 2);
      await eventually(() => cities() === 'Berlin', { what: 'the newest document in the file' });

      // The window was only hidden. The first save is answered, and the next
      // change waits for the exit save's answer too.
      answers.shift()();
      await remove('Berlin');
      await page.waitForTimeout(50);
      assert.equal(saves.length, 2, 'a save was sent before the exit save was answered');
      answerAll();
      await eventually(() => answers.length === 1, { what: 'the save after the exit save' });
      answerAll();
      await eventually(() => cities() === '', { what: 'the last change in the file' });
      await page.close();
      await app.stopHost();
      assert.equal(cities(), '');
    } finally {
      await app.close();
    }
  });
});
