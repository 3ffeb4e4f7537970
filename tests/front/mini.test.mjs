// The mini window, a small clock that stays on top, and the start at
// sign-in, as the page offers them: through a stand-in for the host's side
// of the web view's bridge, which answers as src/app/page_bridge.h says and
// keeps every message it was sent.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';
import { BERLIN, KOLKATA, NEW_YORK, TOKYO, browserForTests, config, eventually } from './harness.mjs';

const NOON_BERLIN = '2025-01-14T11:00:00Z';
const FOUR = { cities: [BERLIN, NEW_YORK, TOKYO, KOLKATA], timeFormat: '24h', theme: 'light', showMap: true, showPlanner: true, view: 'cards' };

const withApp = browserForTests();

/**
 * Runs in the page before its scripts: the host's side of the bridge, with
 * the state it starts in. `failSignIn` makes every change of the start at
 * sign-in fail, as a registry or folder that refuses it would.
 */
function fakeHost({ mini = false, startAtSignIn = false, failSignIn = false } = {}) {
  return (page) => page.addInitScript(([state, fail]) => {
    const events = new EventTarget();
    const answer = (data) => setTimeout(() => events.dispatchEvent(new MessageEvent('message', { data })), 5);
    window.zentavoHostMessages = [];
    window.chrome = window.chrome || {};
    window.chrome.webview = {
      postMessage: (text) => {
        window.zentavoHostMessages.push(text);
        const m = JSON.parse(text);
        if (m.window === 'mini') {
          if (typeof m.on === 'boolean') state.mini = m.on;
          answer(JSON.stringify({ window: 'mini', on: state.mini }));
        } else if (m.setting === 'startAtSignIn') {
          const change = typeof m.on === 'boolean';
          if (change && !fail) state.startAtSignIn = m.on;
          const error = change && fail ? { error: 'cannot change the start at sign-in' } : {};
          answer(JSON.stringify({ setting: 'startAtSignIn', on: state.startAtSignIn, ...error }));
        } else {
          answer(text);
        }
      },
      addEventListener: (type, fn) => events.addEventListener(type, fn),
    };
  }, [{ mini, startAtSignIn }, failSignIn]);
}

// The page's asks of the host about its window and the start at sign-in;
// the notification-area clock's feed, which follows the cities, is left out.
const hostMessages = (page) => page.evaluate(() => window.zentavoHostMessages.filter((m) => !m.startsWith('{"tray"')));

/** What a user sees of the page's parts. */
const layout = (page) => page.evaluate(() => {
  const shown = (sel) => {
    const el = document.querySelector(sel);
    return Boolean(el && el.getClientRects().length && getComputedStyle(el).visibility !== 'hidden');
  };
  return {
    mini: document.documentElement.classList.contains('mini'),
    pressed: document.getElementById('keep-on-top').getAttribute('aria-pressed'),
    map: shown('#map'),
    planner: shown('#planner'),
    search: shown('#city-search'),
    compact: document.getElementById('cards').classList.contains('compact'),
  };
});

const FULL = { mini: false, pressed: 'false', map: true, planner: true, search: true, compact: false };
const MINI = { mini: true, pressed: 'true', map: false, planner: false, search: false, compact: true };

/** The rectangles of what a card shows, and whether any two of them overlap or leave the card. */
const cardFaults = (page) => page.evaluate(() => {
  const faults = [];
  const inside = (r, box) => r.left >= box.left - 0.5 && r.right <= box.right + 0.5 && r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5;
  const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  for (const card of document.querySelectorAll('#cards .card')) {
    const box = card.getBoundingClientRect();
    const name = card.querySelector('.city-name').textContent;
    const parts = ['.city-name', '.card-time', '.card-offset', '.card-date']
      .map((sel) => [sel, card.querySelector(sel)])
      .filter(([, el]) => el.getClientRects().length)
      .map(([sel, el]) => [sel, el.getBoundingClientRect(), el]);
    for (const [sel, r, el] of parts) {
      if (!inside(r, box)) faults.push(`${name}: ${sel} leaves the card`);
      if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== 'visible') faults.push(`${name}: ${sel} is cut`);
    }
    for (let i = 0; i < parts.length; i++) {
      for (let j = i + 1; j < parts.length; j++) {
        if (meet(parts[i][1], parts[j][1])) faults.push(`${name}: ${parts[i][0]} overlaps ${parts[j][0]}`);
      }
    }
  }
  return faults;
});

describe('keep on top', () => {
  test('in a plain browser there is no host to ask, and no control', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN }, async ({ page }) => {
      assert.equal(await page.locator('#keep-on-top').isVisible(), false);
      await page.keyboard.press('t');
      assert.deepEqual({ ...(await layout(page)), pressed: 'false' }, FULL);
      await page.locator('#settings-button').click();
      assert.equal(await page.locator('input[name="startAtSignIn"]').isVisible(), false);
    });
  });

  test('the control turns the mini window on and off, and the host is asked each time', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN, beforeGoto: fakeHost() }, async ({ page, readSettings }) => {
      const pin = page.getByRole('button', { name: 'Keep on top' });
      await pin.waitFor();
      assert.deepEqual(await layout(page), FULL);
      await pin.click();
      await eventually(async () => JSON.stringify(await layout(page)) === JSON.stringify(MINI), { what: 'the mini layout' });
      await pin.click();
      await eventually(async () => JSON.stringify(await layout(page)) === JSON.stringify(FULL), { what: 'the full layout' });
      assert.deepEqual(await hostMessages(page), [
        '{"window":"mini"}', '{"setting":"startAtSignIn"}', '{"window":"mini","on":true}', '{"window":"mini","on":false}',
      ]);
      // The host keeps the mode; the page's settings never carry it.
      const saved = readSettings();
      assert.ok(!('mini' in saved) && !('host' in saved), JSON.stringify(saved));
    });
  });

  test('T does the same from the keyboard, except while typing', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN, beforeGoto: fakeHost() }, async ({ page }) => {
      await page.locator('#keep-on-top').waitFor();
      await page.locator('#city-search').focus();
      await page.keyboard.type('t');
      assert.equal((await layout(page)).mini, false);
      await page.keyboard.press('Escape');
      await page.locator('#cities-title').focus();
      await page.keyboard.press('t');
      await eventually(async () => (await layout(page)).mini, { what: 'the mini layout' });
      // The bar keeps the control, with the focus where it was.
      await page.keyboard.press('T');
      await eventually(async () => !(await layout(page)).mini, { what: 'the full layout' });
      assert.deepEqual((await hostMessages(page)).slice(2), ['{"window":"mini","on":true}', '{"window":"mini","on":false}']);
    });
  });

  test('a window that closed as the mini one opens as the mini one', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN, beforeGoto: fakeHost({ mini: true }) }, async ({ page }) => {
      await eventually(async () => JSON.stringify(await layout(page)) === JSON.stringify(MINI), { what: 'the mini layout' });
    });
  });

  for (const theme of ['light', 'dark']) {
    test(`the mini window at 320 px, ${theme}: the user's time and every city, whole and apart`, async () => {
      const options = { settings: { ...FOUR, theme }, fixedTime: NOON_BERLIN, viewport: { width: 320, height: 440 }, colorScheme: theme, beforeGoto: fakeHost({ mini: true }) };
      await withApp(options, async ({ page }) => {
        await eventually(async () => (await layout(page)).mini, { what: 'the mini layout' });
        await page.waitForTimeout(200);
        const m = await page.evaluate(() => ({
          scroll: document.documentElement.scrollWidth,
          here: document.querySelector('.here-time').getBoundingClientRect().toJSON(),
          pin: document.getElementById('keep-on-top').getBoundingClientRect().toJSON(),
          settings: document.getElementById('settings-button').getBoundingClientRect().toJSON(),
          font: parseFloat(getComputedStyle(document.querySelector('.card-time')).fontSize),
        }));
        assert.ok(m.scroll <= 320, `the page is ${m.scroll}px wide`);
        assert.ok(m.here.right <= 320 && m.here.width > 0, 'your time is shown whole');
        assert.ok(m.pin.right <= m.settings.left && m.settings.right <= 320, 'both buttons in the bar');
        assert.ok(m.font >= 16, `a city's time is ${m.font}px`);
        assert.deepEqual(await cardFaults(page), []);
        // What a screen reader meets: your time, the control pressed, every city with its time.
        const bar = await page.locator('header').ariaSnapshot();
        assert.match(bar, /button "Keep on top" \[pressed\]/);
        assert.doesNotMatch(bar, /combobox/);
        const cities = await page.locator('#cards').ariaSnapshot();
        for (const name of ['Berlin', 'New York', 'Tokyo', 'Kolkata']) assert.match(cities, new RegExp(`heading "${name}"`));
        assert.match(cities, /12:00/);
        assert.match(await page.locator('#here').ariaSnapshot(), /Your time/);
        if (config.shots) await page.screenshot({ path: path.join(config.shots, `front-mini-${theme}.png`) });
      });
    });
  }
});

describe('start when I sign in', () => {
  test('the setting shows the host\'s state and changes it', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN, beforeGoto: fakeHost({ startAtSignIn: true }) }, async ({ page, readSettings }) => {
      await page.locator('#keep-on-top').waitFor();
      await page.locator('#settings-button').click();
      const box = page.getByRole('checkbox', { name: 'Start when I sign in' });
      await eventually(() => box.isChecked(), { what: 'the host\'s state' });
      await box.uncheck();
      await eventually(async () => (await hostMessages(page)).includes('{"setting":"startAtSignIn","on":false}'), { what: 'the change sent' });
      await page.waitForTimeout(100);
      assert.equal(await box.isChecked(), false);
      assert.ok(!('startAtSignIn' in (readSettings() || {})), 'kept by the system, not in the settings');
    });
  });

  test('a change the system refuses comes back unticked, and says so', async () => {
    await withApp({ settings: FOUR, fixedTime: NOON_BERLIN, beforeGoto: fakeHost({ failSignIn: true }) }, async ({ page }) => {
      await page.locator('#keep-on-top').waitFor();
      await page.locator('#settings-button').click();
      const box = page.getByRole('checkbox', { name: 'Start when I sign in' });
      // Clicked rather than checked: the refusal unticks it at once.
      await box.click();
      await eventually(async () => (await hostMessages(page)).includes('{"setting":"startAtSignIn","on":true}'), { what: 'the change sent' });
      await eventually(async () => !(await box.isChecked()), { what: 'the box unticked again' });
      await eventually(async () => (await page.locator('#toasts').innerText()).includes('Zentavo could not change whether it starts when you sign in.'), { what: 'the message' });
    });
  });
});
