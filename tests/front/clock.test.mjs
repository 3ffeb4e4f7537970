// The world clock in a real browser, served by the real server from an
// assembled application folder; settings are checked in settings.json itself.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BERLIN, KOLKATA, NEW_YORK, TOKYO, cardNames, city, config, eventually, launchBrowser, openApp, withApp as withAppIn,
} from './harness.mjs';

// 11:00 UTC: noon in Berlin, 06:00 in New York, 20:00 in Tokyo, 16:30 in Kolkata.
const NOON_BERLIN = '2025-01-14T11:00:00Z';
const THREE = { cities: [BERLIN, NEW_YORK, TOKYO], timeFormat: '24h', showSeconds: true, theme: 'light', showMap: true };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const withApp = (options, body) => withAppIn(browser, options, body);

function manyCities() {
  const zones = ['Europe/Berlin', 'America/New_York', 'Asia/Tokyo', 'Asia/Kolkata', 'Australia/Sydney', 'America/Sao_Paulo'];
  const cities = Array.from({ length: 48 }, (_, i) => ({ name: `City ${i + 1}`, timeZone: zones[i % zones.length], lat: 10 + i, lng: -170 + i * 7 }));
  return { cities, timeFormat: '24h', showSeconds: true, theme: 'light', showMap: true };
}

/** Every layout that Chromium ran during `body`: whether it was partial, and how many objects it visited. */
async function layoutsDuring(context, page, body) {
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: ['devtools.timeline'] } });
  await body();
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  return events
    .filter((e) => e.name === 'Layout' && e.args?.beginData)
    .map((e) => ({ partial: e.args.beginData.partialLayout, objects: e.args.beginData.totalObjects }));
}

const card = (page, name) => page.locator('#cards .card', { has: page.locator('.city-name', { hasText: new RegExp(`^${name}$`) }) });
const cardTime = async (page, name) => (await card(page, name).locator('.card-time').innerText()).replace(/\s+/g, ' ').trim();

describe('first start', () => {
  test('shows the user\'s own city and a few major ones, and saves nothing', async () => {
    await withApp({ fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      await eventually(async () => (await cardNames(page)).length === 4, { what: 'four cards' });
      assert.deepEqual(await cardNames(page), ['Berlin', 'London', 'New York', 'Tokyo']);
      assert.equal(await page.locator('.here-place').innerText(), 'Berlin');
      // Seconds tick on the user's own clock; the cards leave them out until asked.
      assert.equal(await cardTime(page, 'Berlin'), '12:00');
      assert.equal((await page.locator('.here-time').innerText()).replace(/\s+/g, ''), '12:00:00');
      await page.waitForTimeout(1200); // longer than any save would take
      assert.equal(readSettings(), undefined, 'settings.json was written without a change by the user');
    });
  });

  test('a hand-broken settings.json starts as a first start, says so, and is not written', async () => {
    await withApp({ raw: '{ not json', fixedTime: NOON_BERLIN }, async ({ page, settingsFile }) => {
      assert.equal((await cardNames(page)).length, 4);
      await page.locator('#toasts', { hasText: 'Your settings file could not be read.' }).waitFor();
      await page.waitForTimeout(800);
      assert.equal(fs.readFileSync(settingsFile, 'utf8'), '{ not json');
    });
  });
});

describe('cities', () => {
  test('a city added through search is saved and still there after a reload', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      await page.keyboard.press('/');
      await page.keyboard.type('zuri');
      const first = page.locator('#city-results [role="option"]').first();
      await assert.doesNotReject(first.waitFor());
      assert.match(await first.innerText(), /Zürich/);
      assert.equal(await page.locator('#city-search').getAttribute('aria-expanded'), 'true');
      assert.equal(await page.locator('#city-search').getAttribute('aria-activedescendant'), await first.getAttribute('id'));
      await page.keyboard.press('Enter');
      await card(page, 'Zürich').waitFor();
      const saved = await eventually(() => readSettings()?.cities?.length === 4 && readSettings(), { what: 'the save' });
      assert.deepEqual(saved.cities.map((c) => c.name), ['Berlin', 'New York', 'Tokyo', 'Zürich']);
      assert.equal(saved.cities[3].timeZone, 'Europe/Zurich');
      assert.equal(saved.cities[3].country, 'Switzerland');
      await page.reload();
      await card(page, 'Zürich').waitFor();
      assert.deepEqual(await cardNames(page), ['Berlin', 'New York', 'Tokyo', 'Zürich']);
    });
  });

  test('search matches names, other spellings, countries and zone names', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page }) => {
      const cases = [
        ['zurich', 'Zürich'], // without the accent
        ['Bombay', 'Mumbai'], // an older name
        ['kiev', 'Kyiv'],
        ['japan', 'Tokyo'], // a country gives its biggest city first
        ['UK', 'London'],
        ['london canada', 'London'],
        ['pacific time', 'Los Angeles'], // a zone as people call it
        ['sao paulo', 'Sao Paulo'],
        ['utc', 'UTC'],
      ];
      for (const [query, expected] of cases) {
        await page.fill('#city-search', query);
        const top = page.locator('#city-results [role="option"] .r-name').first();
        await top.waitFor();
        assert.match(await top.innerText(), new RegExp(`^${expected}`), `search for "${query}"`);
      }
      await page.fill('#city-search', 'london canada');
      assert.match(await page.locator('#city-results [role="option"] .r-place').first().innerText(), /Canada/);
      await page.fill('#city-search', 'qqqzzz');
      await page.locator('#city-results .r-empty').waitFor();
      // Before anything is typed, the user's own zone comes first.
      await page.fill('#city-search', '');
      await page.locator('#city-results [role="option"]').first().waitFor();
      assert.match(await page.locator('#city-results [role="option"]').first().innerText(), /Berlin[\s\S]*Your time zone/);
    });
  });

  test('rename, reorder with keys and mouse, remove and undo; every change is saved', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      const saved = (what, pred) => eventually(() => pred(readSettings()), { what });

      // Rename from the keyboard.
      await card(page, 'Tokyo').locator('.act-rename').click();
      await page.keyboard.press('Control+A');
      await page.keyboard.type('Tokyo office');
      await page.keyboard.press('Enter');
      await card(page, 'Tokyo office').waitFor();
      assert.match(await card(page, 'Tokyo office').locator('.city-sub').innerText(), /^Tokyo, Japan$/);
      await saved('the label', (s) => s?.cities?.[2]?.label === 'Tokyo office');
      // Escape gives up a rename.
      await card(page, 'New York').locator('.act-rename').click();
      await page.keyboard.type('Nope');
      await page.keyboard.press('Escape');
      assert.deepEqual(await cardNames(page), ['Berlin', 'New York', 'Tokyo office']);

      // Reorder with the keyboard: the handle takes arrow keys and keeps the focus.
      await card(page, 'Tokyo office').locator('.handle').focus();
      await page.keyboard.press('ArrowUp');
      assert.deepEqual(await cardNames(page), ['Berlin', 'Tokyo office', 'New York']);
      assert.equal(await page.evaluate(() => document.activeElement.closest('.card')?.querySelector('.city-name').textContent), 'Tokyo office');
      await page.keyboard.press('Home');
      assert.deepEqual(await cardNames(page), ['Tokyo office', 'Berlin', 'New York']);
      // Screen readers hear the move.
      await eventually(async () => /Tokyo office moved to position 1 of 3/.test(await page.locator('#announcer').textContent()), { what: 'the announcement' });
      await saved('the keyboard order', (s) => s?.cities?.map((c) => c.name).join() === 'Tokyo,Berlin,New York');
      // And with the buttons.
      await card(page, 'Berlin').locator('.act-down').click();
      assert.deepEqual(await cardNames(page), ['Tokyo office', 'New York', 'Berlin']);

      // Reorder with the mouse: drag New York's handle onto the first card.
      const from = await card(page, 'New York').locator('.handle').boundingBox();
      const to = await card(page, 'Tokyo office').boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
      await page.mouse.up();
      assert.deepEqual(await cardNames(page), ['New York', 'Tokyo office', 'Berlin']);
      await saved('the dragged order', (s) => s?.cities?.map((c) => c.name).join() === 'New York,Tokyo,Berlin');

      // Remove, then undo, then remove for good.
      await card(page, 'Berlin').locator('.act-remove').click();
      assert.deepEqual(await cardNames(page), ['New York', 'Tokyo office']);
      await saved('the removal', (s) => s?.cities?.length === 2);
      await page.locator('.toast button', { hasText: 'Undo' }).click();
      assert.deepEqual(await cardNames(page), ['New York', 'Tokyo office', 'Berlin']);
      await saved('the undo', (s) => s?.cities?.length === 3);
      await card(page, 'New York').locator('.act-remove').click();
      await saved('the second removal', (s) => s?.cities?.map((c) => c.name).join() === 'Tokyo,Berlin');
      // The focus moved on to the next card rather than getting lost.
      assert.equal(await page.evaluate(() => document.activeElement.closest('.card')?.querySelector('.city-name').textContent), 'Tokyo office');
    });
  });

  test('cards show day, offset, difference, DST and relative day', async () => {
    // 23:15 UTC on 14 July: Berlin (summer time) is already on the 15th; dawn in Kolkata.
    await withApp({
      settings: { cities: [BERLIN, NEW_YORK, TOKYO, KOLKATA], timeFormat: '24h', showSeconds: false },
      timezoneId: 'America/New_York',
      fixedTime: '2025-07-14T23:15:00Z',
    }, async ({ page }) => {
      const facts = async (name) => {
        const c = card(page, name);
        return {
          time: await cardTime(page, name),
          rel: await c.locator('.rel').innerText(),
          utc: await c.locator('.utc').innerText(),
          diff: await c.locator('.diff').innerText(),
          dst: await c.locator('.dst').isVisible(),
          phase: await c.getAttribute('data-phase'),
        };
      };
      assert.deepEqual(await facts('New York'), { time: '19:15', rel: 'Today', utc: 'UTC−4', diff: 'Same time', dst: true, phase: 'day' });
      assert.deepEqual(await facts('Berlin'), { time: '01:15', rel: 'Tomorrow', utc: 'UTC+2', diff: '+6 h', dst: true, phase: 'night' });
      assert.deepEqual(await facts('Kolkata'), { time: '04:45', rel: 'Tomorrow', utc: 'UTC+5:30', diff: '+9 h 30 min', dst: false, phase: 'dawn' });
      assert.deepEqual(await facts('Tokyo'), { time: '08:15', rel: 'Tomorrow', utc: 'UTC+9', diff: '+13 h', dst: false, phase: 'day' });
      // The difference is read out in words, from text the accessibility tree keeps.
      assert.match(await card(page, 'Kolkata').ariaSnapshot(), /9 h 30 min ahead/);
      assert.doesNotMatch(await card(page, 'Kolkata').ariaSnapshot(), /\+9 h 30 min/);
      assert.equal(await card(page, 'Berlin').locator('.phase').getAttribute('aria-label'), 'Night');
    });
  });
});

describe('settings', () => {
  test('12/24 hours and the theme switch at once, are saved, and survive a reload', async () => {
    await withApp({ settings: THREE, fixedTime: '2025-01-14T14:05:09Z' }, async ({ page, readSettings }) => {
      assert.equal(await cardTime(page, 'Berlin'), '15:05:09');
      // Keyboard only: open the dialog, pick 12-hour, then the dark theme.
      await page.locator('#settings-button').focus();
      await page.keyboard.press('Enter');
      await page.locator('#settings-dialog[open]').waitFor();
      await page.locator('input[name="timeFormat"][value="12h"]').check();
      await page.locator('input[name="theme"][value="dark"]').check();
      await page.keyboard.press('Escape');
      await page.locator('#settings-dialog[open]').waitFor({ state: 'detached' });
      assert.equal(await page.evaluate(() => document.activeElement.id), 'settings-button');
      assert.equal(await cardTime(page, 'Berlin'), '3:05:09 PM');
      assert.equal(await cardTime(page, 'New York'), '9:05:09 AM');
      assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert.equal(background, 'rgb(13, 17, 23)');
      const saved = await eventually(() => readSettings()?.theme === 'dark' && readSettings(), { what: 'the save' });
      assert.equal(saved.timeFormat, '12h');
      await page.reload();
      await card(page, 'Berlin').waitFor();
      assert.equal(await cardTime(page, 'Berlin'), '3:05:09 PM');
      assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
      // Seconds off and the map off.
      await page.locator('#settings-button').click();
      await page.locator('input[name="showSeconds"]').uncheck();
      await page.locator('input[name="showMap"]').uncheck();
      await page.locator('#settings-dialog button.primary').click();
      assert.equal(await cardTime(page, 'Berlin'), '3:05 PM');
      assert.equal(await page.locator('#map').isVisible(), false);
      await eventually(() => readSettings()?.showMap === false && readSettings()?.showSeconds === false, { what: 'the save' });
    });
  });

  test('the system theme follows prefers-color-scheme', async () => {
    await withApp({ settings: { ...THREE, theme: 'system' }, colorScheme: 'dark' }, async ({ page }) => {
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(13, 17, 23)');
      await page.emulateMedia({ colorScheme: 'light' });
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(243, 245, 248)');
    });
  });

  test('keys this version does not know survive a save', async () => {
    const stored = {
      ...THREE,
      // A zone this browser does not know (a newer tz name, say) is shown as such and kept.
      cities: [{ ...BERLIN, pinned: true, notes: { text: 'HQ' } }, NEW_YORK, { name: 'Olympus', timeZone: 'Mars/Olympus' }],
      futureFeature: { level: 3, list: [1, 'two'] },
      alarms: [],
    };
    await withApp({ settings: stored, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      await page.locator('#settings-button').click();
      await page.locator('input[name="showSeconds"]').uncheck();
      await page.keyboard.press('Escape');
      const saved = await eventually(() => readSettings()?.showSeconds === false && readSettings(), { what: 'the save' });
      assert.deepEqual(saved.futureFeature, { level: 3, list: [1, 'two'] });
      assert.deepEqual(saved.alarms, []);
      assert.equal(saved.cities[0].pinned, true);
      assert.deepEqual(saved.cities[0].notes, { text: 'HQ' });
      assert.deepEqual(saved.cities[2], { name: 'Olympus', timeZone: 'Mars/Olympus' });
      assert.equal(await card(page, 'Olympus').locator('.rel').innerText(), 'Unknown time zone');
      // Reordering keeps each city's own unknown keys with it.
      await card(page, 'New York').locator('.act-up').click();
      const reordered = await eventually(() => readSettings()?.cities?.[0]?.name === 'New York' && readSettings(), { what: 'the reorder' });
      assert.equal(reordered.cities[1].pinned, true);
      assert.equal(reordered.cities[0].pinned, undefined);
    });
  });
});

describe('time travel', () => {
  test('the slider moves every clock, the time field picks a time, and Now returns', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page }) => {
      const range = page.locator('#travel-range');
      await range.focus();
      for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowRight'); // 12 quarter hours
      assert.equal(await page.locator('.here-time').innerText(), '15:00');
      assert.equal(await cardTime(page, 'New York'), '09:00');
      assert.equal(await cardTime(page, 'Tokyo'), '23:00');
      assert.match(await page.locator('#travel-readout').innerText(), /Today 15:00 your time, in 3 h/);
      assert.equal(await page.locator('.here-label').innerText(), 'PLANNED TIME');
      assert.equal(await page.locator('#travel-now').isEnabled(), true);
      for (let i = 0; i < 16; i++) await page.keyboard.press('ArrowRight'); // four hours more
      assert.equal(await cardTime(page, 'Tokyo'), '03:00');
      assert.equal(await card(page, 'Tokyo').locator('.rel').innerText(), 'Tomorrow');

      await page.locator('#travel-now').click();
      assert.equal(await cardTime(page, 'Tokyo'), '20:00:00');
      assert.equal(await range.inputValue(), '0');
      assert.equal(await page.locator('#travel-now').isEnabled(), false);

      // "What time is it there when it is 09:30 here?"
      await page.locator('#travel-time').fill('09:30');
      await page.locator('#travel-time').dispatchEvent('change');
      assert.equal(await cardTime(page, 'New York'), '03:30');
      assert.equal(await cardTime(page, 'Tokyo'), '17:30');
      assert.match(await page.locator('#travel-readout').innerText(), /09:30 your time, 2 h 30 min ago/);
      // Escape on the slider also comes back.
      await range.focus();
      await page.keyboard.press('Escape');
      assert.equal(await cardTime(page, 'New York'), '06:00:00');
    });
  });

  test('a time picked just as a second ticks is what every card shows', async () => {
    await withApp({ settings: THREE, beforeGoto: (p) => p.clock.install({ time: new Date('2025-01-14T11:00:10Z') }) }, async ({ page }) => {
      await page.clock.pauseAt(new Date('2025-01-14T11:10:20Z'));
      // The tick of 11:10:21 runs, and the time is picked before the next frame.
      await page.clock.runFor(1010);
      await page.locator('#travel-time').fill('09:30');
      await page.locator('#travel-time').dispatchEvent('change');
      await page.clock.runFor(500);
      assert.equal(await page.locator('.here-time').innerText(), '09:30');
      assert.deepEqual(
        [await cardTime(page, 'Berlin'), await cardTime(page, 'New York'), await cardTime(page, 'Tokyo')],
        ['09:30', '03:30', '17:30'],
      );
      // Back at now, the cards tick with the user's own clock.
      await page.keyboard.press('Escape');
      await page.clock.runFor(1200);
      const hero = (await page.locator('.here-time').innerText()).replace(/\s+/g, '');
      assert.equal(await cardTime(page, 'Berlin'), hero);
    });
  });
});

describe('online state and Google Maps', () => {
  test('the page shows what the host\'s probe says; offline, the Maps action is unavailable', async () => {
    await withApp({ settings: THREE }, async ({ page, origin }) => {
      const probe = await (await fetch(`${origin}/api/check-online`)).json();
      const expected = probe.online ? 'online' : 'offline';
      await page.locator(`#online-status[data-state="${expected}"]`).waitFor({ timeout: 15_000 });
      const maps = card(page, 'Tokyo').locator('.act-maps');
      assert.equal(await maps.getAttribute('aria-disabled'), String(!probe.online));
      if (!probe.online) {
        assert.match(await page.locator('#online-status').innerText(), /Offline/);
        assert.match(await maps.getAttribute('title'), /needs an internet connection/);
        let posted = 0;
        page.on('request', (r) => { if (r.url().endsWith('/api/open-url')) posted++; });
        // Still focusable, so that a screen reader finds it; pressing it only explains.
        await maps.focus();
        await page.keyboard.press('Enter');
        await page.locator('.toast', { hasText: 'needs an internet connection' }).waitFor();
        assert.equal(posted, 0, 'an unavailable action still posted');
      }
    });
  });

  test('online, the action posts the city\'s place page; the real host accepts the address', async () => {
    const beforeGoto = async (page) => {
      await page.route('**/api/check-online', (r) => r.fulfill({ json: { online: true } }));
    };
    await withApp({ settings: { ...THREE, cities: [...THREE.cities, KOLKATA] }, beforeGoto, httpErrors: true }, async ({ page }) => {
      await page.locator('#online-status[data-state="online"]').waitFor();
      const posted = [];
      await page.route('**/api/open-url', async (route) => {
        posted.push(route.request().postDataJSON());
        if (posted.length <= 2) await route.fulfill({ json: { ok: true } });
        else await route.continue();
      });
      const maps = (name) => card(page, name).locator('.act-maps');
      assert.equal(await maps('Tokyo').getAttribute('aria-disabled'), 'false');
      await maps('Tokyo').click();
      await eventually(() => posted.length === 1, { what: 'the post' });
      assert.deepEqual(posted[0], { url: 'https://www.google.com/maps/place/Tokyo%2C%20Japan' });
      await page.locator('.toast', { hasText: 'Opening Tokyo in Google Maps' }).waitFor();
      await maps('Kolkata').click();
      await eventually(() => posted.length === 2, { what: 'the second post' });
      assert.equal(posted[1].url, 'https://www.google.com/maps/place/Kolkata%2C%20West%20Bengal%2C%20India');

      // One real request: the host must take the address (200, or 500 when no browser can start), never refuse it.
      const answer = page.waitForResponse((r) => r.url().endsWith('/api/open-url'));
      await maps('New York').click();
      const response = await answer;
      assert.ok([200, 500].includes(response.status()), `host answered ${response.status()}`);
      assert.equal(posted[2].url, 'https://www.google.com/maps/place/New%20York%2C%20United%20States%20of%20America');
      // A failure is shown briefly and breaks nothing.
      if (response.status() === 500) await page.locator('.toast.error', { hasText: 'could not be opened' }).waitFor();
      assert.equal(await maps('New York').getAttribute('aria-disabled'), 'false');
    });
  });

  test('a page on another origin that floods the services gets 403s; the own page is still served', async () => {
    await withApp({ settings: THREE }, async ({ page, origin, readSettings }) => {
      // The other origin: another local port, as any program of the user's could serve.
      const flood = `<!doctype html><script>
        const host = ${JSON.stringify(origin)};
        window.done = Promise.allSettled([
          ...Array.from({ length: 40 }, () => fetch(host + '/api/check-online', { mode: 'no-cors' })),
          fetch(host + '/api/settings', { mode: 'no-cors' }),
          fetch(host + '/api/settings', { method: 'POST', mode: 'no-cors', body: '{"cities":[]}' }),
          fetch(host + '/api/open-url', { method: 'POST', mode: 'no-cors', body: '{"url":"https://www.google.com/maps/place/X"}' }),
        ]);
      </script>`;
      const other = http.createServer((_, res) => res.end(flood));
      await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
      const context = await browser.newContext();
      try {
        const foreign = await context.newPage();
        const statuses = [];
        foreign.on('response', (r) => { if (r.url().startsWith(`${origin}/api/`)) statuses.push([new URL(r.url()).pathname, r.status()]); });
        await foreign.goto(`http://127.0.0.1:${other.address().port}/`);
        await foreign.evaluate(() => window.done);
        await eventually(() => statuses.length === 43, { what: 'every answer' });
        assert.deepEqual(statuses.filter(([, status]) => status !== 403), [], 'a service answered another origin');
      } finally {
        await context.close();
        await new Promise((resolve) => other.close(resolve));
      }
      // The user's own page probes, and is answered.
      const own = await page.evaluate(async () => (await fetch('/api/check-online')).status);
      assert.equal(own, 200);
      assert.deepEqual(readSettings().cities.map((c) => c.name), THREE.cities.map((c) => c.name), 'another origin replaced the settings');
    });
  });
});

describe('quality', () => {
  test('reads from 640x480 to 4K without sideways scrolling', async () => {
    const many = { ...THREE, cities: [BERLIN, NEW_YORK, TOKYO, KOLKATA] };
    for (const [width, height] of [[640, 480], [1400, 900], [3840, 2160]]) {
      await withApp({ settings: many, viewport: { width, height }, fixedTime: NOON_BERLIN }, async ({ page }) => {
        await page.waitForTimeout(300);
        const m = await page.evaluate(() => ({
          scroll: document.documentElement.scrollWidth,
          inner: innerWidth,
          root: parseFloat(getComputedStyle(document.documentElement).fontSize),
          clock: document.querySelector('.card .card-time').getBoundingClientRect().height,
          search: document.querySelector('#city-search').getBoundingClientRect().width,
        }));
        assert.ok(m.scroll <= m.inner, `${width}x${height}: page is ${m.scroll}px wide`);
        assert.ok(m.search >= 150, `${width}x${height}: search box only ${m.search}px`);
        if (width >= 3840) assert.ok(m.root >= 24, `4K text stays small (${m.root}px)`);
        if (config.shots) await page.screenshot({ path: path.join(config.shots, `front-${width}x${height}.png`) });
      });
    }
  });

  test('everything can be reached with the keyboard, in a sensible order, with names', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page }) => {
      const seen = [];
      for (let i = 0; i < 22; i++) {
        await page.keyboard.press('Tab');
        seen.push(await page.evaluate(() => {
          const el = document.activeElement;
          const name = el.getAttribute('aria-label') || el.labels?.[0]?.textContent.trim() || el.textContent.trim() || el.placeholder;
          return `${el.tagName.toLowerCase()}:${name}`;
        }));
      }
      assert.equal(seen[0], 'a:Skip to cities');
      assert.equal(seen[1], 'input:Add a city');
      assert.equal(seen[2], 'button:Settings');
      assert.equal(seen[3], 'input:Shift the time');
      assert.ok(seen.includes('button:Reorder Berlin, position 1 of 3'), seen.join(' | '));
      assert.ok(seen.includes('button:Open Berlin in Google Maps (unavailable while offline)') || seen.includes('button:Open Berlin in Google Maps'), seen.join(' | '));
      assert.ok(seen.every((s) => !s.endsWith(':')), `a control without a name: ${seen.join(' | ')}`);
      // Cards are list items labelled by their city.
      assert.equal(await page.locator('ol#cards > li').count(), 3);
      assert.equal(await page.getByRole('listitem', { name: 'Tokyo' }).count(), 1);
    });
  });

  test('reduced motion turns transitions off', async () => {
    await withApp({ settings: THREE }, async ({ page }) => {
      await page.emulateMedia({ reducedMotion: 'reduce' });
      const t = await page.evaluate(() => getComputedStyle(document.querySelector('.card')).transitionDuration);
      assert.match(t, /^0s|^0\.0+1s|^0ms/);
    });
  });

  test('a second passes by rewriting only the seconds', async () => {
    await withApp({
      settings: manyCities(),
      beforeGoto: (page) => page.clock.install({ time: new Date('2025-01-14T11:00:10Z') }),
    }, async ({ page }) => {
      // Nothing else may change the page while it is watched: let the probe answer first.
      await page.locator('#online-status:not([data-state="unknown"])').waitFor({ timeout: 15_000 });
      // Well ahead of wherever the loading left the clock, and off any minute boundary.
      await page.clock.pauseAt(new Date('2025-01-14T11:10:20Z'));
      await page.clock.runFor(1000);
      await page.evaluate(() => {
        const seen = [];
        const obs = new MutationObserver((list) => {
          for (const r of list) seen.push((r.target.nodeType === 1 ? r.target : r.target.parentElement).className);
        });
        obs.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
        window.__stopObserving = () => {
          obs.disconnect();
          return seen;
        };
      });
      await page.clock.runFor(1000);
      const seen = await page.evaluate(() => window.__stopObserving());
      assert.equal(seen.length, 49, `expected one change per clock, saw ${seen.length}: ${[...new Set(seen)].join(', ')}`);
      assert.ok(seen.every((c) => c === 'sec'), [...new Set(seen)].join(', '));
    });
  });
});

describe('page logic', () => {
  test('the city list is bundled and complete enough to search', async () => {
    await withApp({ settings: THREE }, async ({ page }) => {
      const info = await page.evaluate(async () => {
        const r = await fetch('/assets/vendor/cities.json');
        const d = await r.json();
        return { cities: d.cities.length, zones: d.zones.length, countries: d.countries.length };
      });
      assert.ok(info.cities > 5000, `only ${info.cities} cities`);
      assert.ok(info.zones > 300 && info.countries > 200, JSON.stringify(info));
    });
  });
});

// ---- never losing a change ------------------------------------------------------

const ZURICH_FIRST = async (page) => {
  await page.keyboard.press('/');
  await page.keyboard.type('zuri');
  await page.locator('#city-results [role="option"]', { hasText: 'Zürich' }).first().waitFor();
};

describe('saving', () => {
  test('a city added and the page closed at once is in settings.json', async () => {
    const app = await openApp(browser, { settings: THREE, fixedTime: NOON_BERLIN });
    try {
      await ZURICH_FIRST(app.page);
      await app.page.keyboard.press('Enter');
      await app.page.close(); // at once: no time for a delayed save
      const saved = await eventually(() => app.readSettings()?.cities?.length === 4 && app.readSettings(), { what: 'the save' });
      assert.deepEqual(saved.cities.map((c) => c.name), ['Berlin', 'New York', 'Tokyo', 'Zürich']);
    } finally {
      await app.close();
    }
  });

  test('a change left unsent goes out at pagehide, and the host takes that request', async () => {
    const app = await openApp(browser, { settings: THREE, fixedTime: NOON_BERLIN });
    try {
      const { page } = app;
      // The host is unreachable for the first save: the change waits for its retry.
      let refused = 0;
      await page.route('**/api/settings', (route) => {
        if (route.request().method() === 'POST' && refused++ === 0) return route.abort();
        return route.continue();
      });
      await card(page, 'Tokyo').locator('.act-remove').click();
      await eventually(() => refused === 1, { what: 'the refused save' });
      await page.unroute('**/api/settings');
      const answer = page.waitForResponse((r) => r.url().endsWith('/api/settings') && r.request().method() === 'POST');
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
      const response = await answer;
      assert.equal(response.status(), 200, 'the host refused the keepalive save');
      assert.equal(response.request().headers()['content-type'], 'application/json');
      await eventually(() => app.readSettings()?.cities?.length === 2, { what: 'the save at pagehide' });
      await page.close();
    } finally {
      await app.close();
    }
  });
});

// ---- interaction faults ------------------------------------------------------------

describe('faults', () => {
  test('hidden controls are not displayed: no Maps or daylight on UTC and Etc/GMT+12', async () => {
    const settings = { ...THREE, cities: [BERLIN, city('UTC', 'UTC'), city('Dateline', 'Etc/GMT+12')] };
    await withApp({ settings, fixedTime: NOON_BERLIN, beforeGoto: (p) => p.route('**/api/check-online', (r) => r.fulfill({ json: { online: true } })) }, async ({ page }) => {
      await page.locator('#online-status[data-state="online"]').waitFor();
      for (const name of ['UTC', 'Dateline']) {
        assert.equal(await card(page, name).locator('.act-maps').isVisible(), false, `${name}: Maps shows`);
        assert.equal(await card(page, name).locator('.phase').isVisible(), false, `${name}: day phase shows`);
        assert.doesNotMatch(await card(page, name).ariaSnapshot(), /Google Maps/);
      }
      assert.equal(await card(page, 'Berlin').locator('.act-maps').isVisible(), true);
      // Nothing else that is hidden shows either.
      const shown = await page.evaluate(() => [...document.querySelectorAll('[hidden]')]
        .filter((el) => getComputedStyle(el).display !== 'none').map((el) => el.className || el.id));
      assert.deepEqual(shown, []);
    });
  });

  test('map labels never cover a dot, the sun or each other; the own city is labelled', async () => {
    const DUBLIN = city('Dublin', 'Europe/Dublin', { country: 'Ireland', countryCode: 'IE', lat: 53.333, lng: -6.249 });
    const LONDON = city('London', 'Europe/London', { country: 'United Kingdom', countryCode: 'GB', lat: 51.5, lng: -0.117 });
    const LONG = city('Llanfairpwllgwyngyll', 'Europe/London', { country: 'United Kingdom', countryCode: 'GB', lat: 53.22, lng: -4.2 });
    const settings = { ...THREE, cities: [LONDON, BERLIN, KOLKATA, DUBLIN, LONG, NEW_YORK] };
    for (const viewport of [{ width: 1400, height: 900 }, { width: 800, height: 600 }]) {
      // 06:10 UTC: the sun stands over Bengal, right at Kolkata.
      await withApp({ settings, viewport, timezoneId: 'Europe/Dublin', fixedTime: '2025-01-14T06:10:00Z' }, async ({ page }) => {
        await page.locator('#map .mark.home').waitFor({ state: 'attached' });
        await page.waitForFunction(() => document.querySelector('.mark.sun').style.left !== '');
        await page.locator('#map').scrollIntoViewIfNeeded();
        const boxes = await page.evaluate(() => {
          const r = (el) => { const b = el.getBoundingClientRect(); return { l: b.left, r: b.right, t: b.top, b: b.bottom }; };
          const marks = [...document.querySelectorAll('#map .mark')];
          return {
            dots: marks.map((m) => r(m.querySelector('.pt'))),
            labels: marks.filter((m) => m.querySelector('.lbl') && getComputedStyle(m.querySelector('.lbl')).display !== 'none')
              .map((m) => ({ ...r(m.querySelector('.lbl')), text: m.querySelector('.lbl').textContent, home: m.classList.contains('home'), clipped: m.querySelector('.lbl').scrollWidth > m.querySelector('.lbl').clientWidth })),
          };
        });
        const hit = (a, b) => a.l < b.r - 0.5 && a.r > b.l + 0.5 && a.t < b.b - 0.5 && a.b > b.t + 0.5;
        for (const label of boxes.labels) {
          for (const dot of boxes.dots) assert.ok(!hit(label, dot), `${viewport.width}: label ${label.text} covers a dot`);
          for (const other of boxes.labels) if (other !== label) assert.ok(!hit(label, other), `${label.text} covers ${other.text}`);
        }
        assert.ok(boxes.labels.some((l) => l.home && l.text === 'Dublin'), `Dublin is not labelled at ${viewport.width}`);
        const long = boxes.labels.find((l) => l.text.startsWith('Llanfair'));
        if (long) assert.ok(long.clipped || long.r - long.l < 160, 'a long name runs on');
        // A label left out shows while its card is pointed at.
        const left = await page.locator('#map .mark.nolabel .lbl').first().textContent().catch(() => null);
        if (left) {
          await card(page, left).hover();
          assert.equal(await page.locator('#map .mark.nolabel.show .lbl').isVisible(), true);
        }
      });
    }
  });

  test('Undo: no duplicate after a city is added again, positions kept, one message for many removals', async () => {
    const HONOLULU = city('Honolulu', 'Pacific/Honolulu', { country: 'United States of America', countryCode: 'US', province: 'Hawaii', lat: 21.307, lng: -157.858 });
    const settings = { ...THREE, cities: [BERLIN, HONOLULU, NEW_YORK, TOKYO, KOLKATA] };
    await withApp({ settings, fixedTime: NOON_BERLIN }, async ({ page, readSettings }) => {
      const saved = (what, names) => eventually(() => readSettings()?.cities?.map((c) => c.name).join() === names, { what });
      await card(page, 'Honolulu').locator('.act-remove').click();
      await page.keyboard.press('/');
      await page.keyboard.type('honolulu');
      await page.locator('#city-results [role="option"]', { hasText: 'Honolulu' }).first().waitFor();
      await page.keyboard.press('Enter');
      await saved('the city added again', 'Berlin,New York,Tokyo,Kolkata,Honolulu');
      await page.locator('.toast button', { hasText: 'Undo' }).click();
      assert.deepEqual(await cardNames(page), ['Berlin', 'New York', 'Tokyo', 'Kolkata', 'Honolulu']);
      await page.waitForTimeout(300);
      await saved('no duplicate', 'Berlin,New York,Tokyo,Kolkata,Honolulu');

      // Four removals: one message, and Undo puts each back where it was.
      for (const name of ['New York', 'Kolkata', 'Berlin', 'Honolulu']) await card(page, name).locator('.act-remove').click();
      assert.deepEqual(await cardNames(page), ['Tokyo']);
      assert.equal(await page.locator('.toast:has(button)').count(), 1);
      assert.match(await page.locator('.toast:has(button)').innerText(), /4 cities removed/);
      await page.locator('.toast button', { hasText: 'Undo' }).click();
      assert.deepEqual(await cardNames(page), ['Berlin', 'New York', 'Tokyo', 'Kolkata', 'Honolulu']);
      await saved('the undo', 'Berlin,New York,Tokyo,Kolkata,Honolulu');
    });
  });

  test('after Remove the focus is on the next card: Enter pressed again removes nothing more', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page }) => {
      await card(page, 'Berlin').locator('.act-remove').focus();
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      assert.deepEqual(await cardNames(page), ['New York', 'Tokyo']);
      assert.equal(await page.evaluate(() => document.activeElement.matches('#cards > li')), true);
      assert.equal(await page.evaluate(() => document.activeElement.querySelector('.city-name').textContent), 'New York');
    });
  });

  test('a click in the search box while renaming leaves the focus there', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN }, async ({ page }) => {
      await card(page, 'Tokyo').locator('.act-rename').click();
      await page.keyboard.type('Tokyo office');
      await page.locator('#city-search').click();
      assert.equal(await page.evaluate(() => document.activeElement.id), 'city-search');
      await card(page, 'Tokyo office').waitFor();
    });
  });

  test('the planned-time readout and the slider\'s spoken value stay fresh; the live region is quiet', async () => {
    await withApp({ settings: THREE, beforeGoto: (p) => p.clock.install({ time: new Date('2025-01-14T11:00:30Z') }) }, async ({ page }) => {
      await page.clock.pauseAt(new Date('2025-01-14T11:01:30Z'));
      // Standing at now, the readout is not rewritten as the minutes pass.
      await page.evaluate(() => {
        window.__writes = 0;
        new MutationObserver((l) => { window.__writes += l.length; })
          .observe(document.getElementById('travel-readout'), { subtree: true, childList: true, characterData: true });
      });
      await page.clock.runFor(3 * 60_000);
      assert.equal(await page.evaluate(() => window.__writes), 0, 'the live region was rewritten with the same text');
      const range = page.locator('#travel-range');
      await range.focus();
      for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowRight'); // an hour on from 11:00
      assert.match(await page.locator('#travel-readout').innerText(), /13:00 your time, in 56 min/);
      await page.clock.runFor(50 * 60_000);
      assert.match(await page.locator('#travel-readout').innerText(), /13:00 your time, in 6 min/);
      // Chromium's tree gives a native slider's number, not its value text; WebKit and screen readers read the text.
      assert.match(await range.getAttribute('aria-valuetext'), /in 6 min/);
      await page.clock.runFor(3 * 60 * 60_000);
      assert.match(await page.locator('#travel-readout').innerText(), /13:00 your time, 2 h 54 min ago/);
    });
  });

  test('start-up: the settings come first, the theme never flashes, the city list waits', async () => {
    const requests = [];
    const beforeGoto = async (page) => {
      page.on('request', (r) => requests.push(new URL(r.url()).pathname));
      // Every frame's background until the page is ready, as the user would see it.
      await page.addInitScript(() => {
        window.__frames = [];
        const look = () => {
          const body = document.body;
          if (body) window.__frames.push({ bg: getComputedStyle(body).backgroundColor, shown: getComputedStyle(body).visibility !== 'hidden', clock: document.querySelector('.here-time .hm')?.textContent });
          if (!document.documentElement.classList.contains('ready') || window.__frames.length < 3) requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
    };
    await withApp({ settings: { ...THREE, theme: 'dark' }, colorScheme: 'light', beforeGoto }, async ({ page }) => {
      await page.waitForFunction(() => window.__frames.length >= 3);
      const frames = await page.evaluate(() => window.__frames);
      const seen = frames.filter((f) => f.shown);
      assert.ok(seen.length > 0);
      assert.ok(seen.every((f) => f.bg === 'rgb(13, 17, 23)'), `a light frame: ${JSON.stringify(frames)}`);
      assert.ok(seen.every((f) => f.clock && f.clock !== '--:--'), `clocks shown before the settings: ${JSON.stringify(frames)}`);
      const firstApi = requests.findIndex((u) => u.startsWith('/api/') || u.endsWith('.json'));
      assert.equal(requests[firstApi], '/api/settings', requests.join(' '));
      const t = await page.evaluate(() => {
        const clocks = performance.getEntriesByName('zentavo-clocks')[0].startTime;
        const list = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/cities.json'));
        return { clocks, list: list ? list.startTime : Infinity };
      });
      assert.ok(t.list >= t.clocks, `the city list was asked for ${t.list} ms, before the clocks at ${t.clocks} ms`);
      console.log(`# clocks drawn ${t.clocks.toFixed(0)} ms after navigation`);
      // Search still works once the list is in.
      await ZURICH_FIRST(page);
    });
  });

  test('nothing drawn moves: the cards and the planner keep their place while the rest of the page arrives', async () => {
    const twenty = manyCities();
    twenty.cities = twenty.cities.slice(0, 20);
    const beforeGoto = async (page) => {
      await page.addInitScript(() => {
        /** @type {LayoutShiftAttribution[]} */
        window.__shifted = [];
        const watch = () => new PerformanceObserver((list) => {
          for (const e of list.getEntries()) window.__shifted.push(...e.sources.filter((s) => s.node));
        }).observe({ type: 'layout-shift' });
        window.__place = () => ({
          cards: [...document.querySelectorAll('#cards .card')].map((c) => {
            const r = c.getBoundingClientRect();
            return [c.querySelector('.city-name').textContent, r.x, r.y, r.width, r.height];
          }),
          planner: Object.values(document.getElementById('ribbon').getBoundingClientRect().toJSON()),
          waiting: document.querySelectorAll('#ribbon .ribbon-space').length,
        });
        // The first frame that shows the clocks (a frame's callbacks run
        // before it is painted), then every shift from the next frame on.
        // A page slower than a second shows itself before its clocks, and
        // that frame is no frame of the drawn page.
        const look = () => {
          if (!document.documentElement.classList.contains('ready')) {
            requestAnimationFrame(look);
            return;
          }
          window.__first = window.__place();
          requestAnimationFrame(watch);
        };
        requestAnimationFrame(look);
      });
    };
    for (const viewport of [{ width: 1400, height: 900 }, { width: 800, height: 600 }]) {
      // The real clock: a fixed one takes the page's performance entries away.
      await withApp({ settings: twenty, viewport, beforeGoto }, async ({ page }) => {
        // Settled: every row drawn, the map's markers placed, the city list in.
        await page.waitForFunction(() => window.__first && !document.querySelector('#ribbon .ribbon-space') &&
          document.querySelector('#map .mark:not(.sun)') &&
          performance.getEntriesByType('resource').some((e) => e.name.endsWith('/cities.json')));
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const { first, settled, moved } = await page.evaluate(() => ({
          first: window.__first,
          settled: window.__place(),
          moved: window.__shifted.filter(({ node }) => document.getElementById('cards').contains(node) ||
            document.getElementById('planner').contains(node)).map(({ node, previousRect, currentRect }) => ({
            node: `${node.nodeName} in ${node.parentElement?.className}`,
            from: Object.values(previousRect.toJSON()),
            to: Object.values(currentRect.toJSON()),
          })),
        }));
        const size = `${viewport.width}x${viewport.height}`;
        assert.ok(first.waiting > 0, `${size}: every row of the planner was drawn before the first paint`);
        assert.equal(settled.waiting, 0);
        assert.deepEqual(settled.planner, first.planner, `${size}: the planner changed its size`);
        assert.deepEqual(settled.cards, first.cards, `${size}: a card moved`);
        assert.deepEqual(moved, [], `${size}: layout shifts in the cards or the planner`);
      });
    }
  });

  test('the time field follows the 12-hour setting, moves the clocks only when done, and Escape returns', async () => {
    await withApp({ settings: { ...THREE, timeFormat: '12h', showSeconds: false }, fixedTime: NOON_BERLIN }, async ({ page }) => {
      const field = page.locator('#travel-time');
      assert.equal(await field.inputValue(), '12:00 PM');
      await field.click();
      await field.fill('');
      await page.keyboard.type('9:3');
      assert.equal(await cardTime(page, 'New York'), '6:00 AM', 'the clocks moved while typing');
      await page.keyboard.type('0 pm');
      await page.keyboard.press('Enter');
      assert.equal(await cardTime(page, 'New York'), '3:30 PM');
      assert.match(await page.locator('#travel-readout').innerText(), /9:30 PM your time, in 9 h 30 min/);
      await page.keyboard.press('Escape');
      assert.equal(await cardTime(page, 'New York'), '6:00 AM');
      assert.equal(await field.inputValue(), '12:00 PM');
      assert.equal(await page.locator('#travel-now').isEnabled(), false);
    });
  });

  test('dragging a card to the window\'s edge scrolls the page, at 800x600', async () => {
    const many = manyCities();
    many.cities = many.cities.slice(0, 16);
    await withApp({ settings: many, viewport: { width: 800, height: 600 }, fixedTime: NOON_BERLIN }, async ({ page }) => {
      await card(page, 'City 1').scrollIntoViewIfNeeded();
      const from = await card(page, 'City 1').locator('.handle').boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 40, 596, { steps: 10 });
      await eventually(() => page.evaluate(() => scrollY + innerHeight >= document.documentElement.scrollHeight - 2), { what: 'the page to scroll to its end', timeout: 15_000 });
      await page.mouse.up();
      const names = await cardNames(page);
      assert.ok(names.indexOf('City 1') >= 12, `City 1 went only to ${names.indexOf('City 1')}`);
    });
  });

  test('the clock-change notice gives the day and time, as the clocks read then', async () => {
    const SANTIAGO = city('Santiago', 'America/Santiago', { country: 'Chile', countryCode: 'CL', lat: -33.45, lng: -70.667 });
    await withApp({ settings: { ...THREE, cities: [SANTIAGO, BERLIN] }, fixedTime: '2026-03-20T12:00:00Z' }, async ({ page }) => {
      assert.equal(await card(page, 'Santiago').locator('.card-change').innerText(), 'Clocks go back 1 h on Sun 5 Apr at 00:00');
      assert.equal(await card(page, 'Berlin').locator('.card-change').innerText(), 'Clocks go forward 1 h on Sun 29 Mar at 02:00');
    });
  });

  test('a first start at 800x600 shows city cards', async () => {
    await withApp({ viewport: { width: 800, height: 600 }, fixedTime: NOON_BERLIN }, async ({ page }) => {
      // Measured in one step: the first card is drawn again once the city list names the user's city.
      const top = await page.locator('#cards .card').first().evaluate((el) => el.getBoundingClientRect().y);
      assert.ok(top + 80 < 600, `the first card starts at ${top}px`);
    });
  });

  test('accessibility: spoken date, two Tab stops a card, arrows between actions, Offline shown when narrow', async () => {
    await withApp({ settings: THREE, fixedTime: NOON_BERLIN, viewport: { width: 640, height: 480 },
      beforeGoto: (p) => p.route('**/api/check-online', (r) => r.fulfill({ json: { online: false } })) }, async ({ page }) => {
      const snap = await card(page, 'Tokyo').ariaSnapshot();
      assert.match(snap, /Today · Tue 14 Jan/);
      assert.match(snap, /8 h ahead/);
      assert.match(snap, /toolbar "Actions for Tokyo"/);
      await page.locator('#online-status[data-state="offline"]').waitFor();
      assert.equal(await page.getByText('Offline', { exact: true }).isVisible(), true);
      // Tab through Berlin's card: the handle, then its actions as one stop.
      await card(page, 'Berlin').locator('.handle').focus();
      const stops = [];
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press('Tab');
        stops.push(await page.evaluate(() => document.activeElement.closest('.card')?.querySelector('.city-name').textContent));
      }
      assert.deepEqual(stops, ['Berlin', 'New York', 'New York', 'Tokyo']);
      await card(page, 'Berlin').locator('.act-maps').focus();
      await page.keyboard.press('ArrowRight');
      assert.match(await page.evaluate(() => document.activeElement.textContent), /Rename Berlin/);
      await page.keyboard.press('End');
      assert.match(await page.evaluate(() => document.activeElement.textContent), /Remove Berlin/);
      // The toolbar remembers where the user was.
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Tab');
      assert.match(await page.evaluate(() => document.activeElement.textContent), /Remove Berlin/);
    });
  });

  test('idle: no blur or gradient under the clocks, and nothing runs while hidden', async () => {
    await withApp({ settings: manyCities(), beforeGoto: (p) => p.clock.install({ time: new Date('2025-01-14T11:00:10Z') }) }, async ({ page }) => {
      const look = await page.evaluate(() => ({
        bar: getComputedStyle(document.querySelector('.topbar')).backdropFilter,
        card: getComputedStyle(document.querySelector('.card')).backgroundImage,
        contain: getComputedStyle(document.querySelector('.card')).contain,
      }));
      assert.deepEqual(look, { bar: 'none', card: 'none', contain: 'layout paint' });
      await page.clock.pauseAt(new Date('2025-01-14T11:10:20Z'));
      const hide = (hidden) => page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await hide(true);
      await page.evaluate(() => {
        window.__changes = 0;
        new MutationObserver((l) => { window.__changes += l.length; }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
      });
      await page.clock.runFor(5 * 60_000);
      assert.equal(await page.evaluate(() => window.__changes), 0, 'the page worked while hidden');
      await hide(false);
      assert.equal(await cardTime(page, 'City 1'), '12:15:20');
    });
  });

  test('a tick lays out each clock alone, however long the page', async () => {
    // 48 cards and a planner row for each: thousands of boxes that a tick
    // must not walk. Chromium records how many objects each layout visits.
    await withApp({ settings: manyCities(), beforeGoto: (p) => p.clock.install({ time: new Date('2025-01-14T11:00:10Z') }) }, async ({ page, context }) => {
      await page.clock.pauseAt(new Date('2025-01-14T11:10:20.500Z'));
      const layouts = await layoutsDuring(context, page, () => page.clock.runFor(3000));
      assert.ok(layouts.length >= 3 * 49, `only ${layouts.length} layouts in three ticks of 49 clocks`);
      const wide = layouts.filter((l) => !l.partial || l.objects > 12);
      assert.deepEqual(wide.slice(0, 3), [], `${wide.length} of ${layouts.length} layouts went beyond a clock`);
    });
  });
});
