// What the browser tests stand on: the real server (zentavo-serve) serving an
// assembled application folder with a settings file of the test's own, and
// Debian's Chromium driven by playwright-core.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const sources = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web/js');

export const config = {
  serve: process.env.ZENTAVO_SERVE,
  app: process.env.ZENTAVO_APP,
  shots: process.env.ZENTAVO_SHOTS || '',
  chromium: process.env.ZENTAVO_CHROMIUM || '/usr/bin/chromium',
};

// The machine's network is closed: without these Chromium keeps trying to
// reach Google's services at every start.
export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic',
];

/** A temporary folder, removed by the returned function. */
export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  return { dir, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Starts zentavo-serve on the assembled folder with `settingsFile`.
 * Resolves to { origin, stop } once it prints its address.
 */
export function startHost(settingsFile) {
  const child = spawn(config.serve, [
    '--web', path.join(config.app, 'web'),
    '--assets', path.join(config.app, 'assets'),
    '--settings', settingsFile,
  ], { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`zentavo-serve printed no address in 10 s: ${stderr}`));
    }, 10_000);
    child.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`zentavo-serve exited with ${code}: ${stderr}`));
    });
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      if (out.includes('\n') && /^127\.0\.0\.1:\d+$/.test(line.trim())) {
        clearTimeout(timer);
        child.removeAllListeners('exit');
        resolve({
          origin: `http://${line.trim()}`,
          stop: () => new Promise((done) => {
            if (child.exitCode !== null) return done();
            const kill = setTimeout(() => child.kill('SIGKILL'), 3000);
            child.once('exit', () => {
              clearTimeout(kill);
              done();
            });
            child.stdin.end(); // the server serves until its standard input closes
          }),
        });
      }
    });
  });
}

export function launchBrowser() {
  if (!fs.existsSync(config.chromium)) throw new Error(`no Chromium at ${config.chromium}; run scripts/install-deps`);
  // launch() gives every browser a new, empty profile folder of its own.
  return chromium.launch({ executablePath: config.chromium, args: CHROMIUM_FLAGS, headless: true });
}

/**
 * One test's world: a settings file (written first when `settings` is
 * given), a server, a browser context (in Berlin's time zone and British
 * English unless asked otherwise), and a page.
 * `requests` lists every URL the page asked for outside its origin.
 * `beforeGoto(page, settingsFile)` runs once the server is up, before the page loads.
 */
export async function openApp(browser, {
  settings, raw, viewport = { width: 1400, height: 900 }, timezoneId = 'Europe/Berlin', locale = 'en-GB', colorScheme = 'light',
  fixedTime, beforeGoto,
} = {}) {
  const tmp = tempDir('zentavo-front-');
  const settingsFile = path.join(tmp.dir, 'settings.json');
  if (raw !== undefined) fs.writeFileSync(settingsFile, raw);
  else if (settings !== undefined) fs.writeFileSync(settingsFile, JSON.stringify(settings, null, 2));
  const host = await startHost(settingsFile);
  let context;
  const foreign = [];
  const errors = [];
  let page;
  try {
    context = await browser.newContext({ viewport, timezoneId, locale, colorScheme });
    page = await context.newPage();
    context.on('request', (r) => {
      const url = r.url();
      if (!url.startsWith(`${host.origin}/`) && !url.startsWith('data:') && !url.startsWith('blob:')) foreign.push(url);
    });
    page.on('pageerror', (e) => errors.push(String(e && e.stack ? e.stack : e)));
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    if (fixedTime) await page.clock.setFixedTime(new Date(fixedTime));
    if (beforeGoto) await beforeGoto(page, settingsFile);
    await page.goto(`${host.origin}/index.html`);
    await page.locator('html.ready').waitFor();
    await page.locator('#cards .card').first().waitFor().catch(() => {});
    // The holiday tables come after the first clocks, and may lay the planner out again: a test starts once they are in.
    await page.locator('html:not([data-holidays-loading])').waitFor({ state: 'attached' });
    // The planner's rows out of view are drawn after the first paint.
    await page.waitForFunction(() => !document.querySelector('#ribbon .ribbon-space'));
  } catch (e) {
    // A world that fails to open is taken down here: its server would keep
    // the test process alive after the last test, until ctest's time-out.
    await context?.close().catch(() => {});
    await host.stop();
    tmp.remove();
    throw e;
  }
  return {
    page,
    context,
    origin: host.origin,
    settingsFile,
    foreign,
    errors,
    readSettings: () => (fs.existsSync(settingsFile) ? JSON.parse(fs.readFileSync(settingsFile, 'utf8')) : undefined),
    stopHost: host.stop,
    close: async () => {
      await context.close();
      await host.stop();
      tmp.remove();
    },
  };
}

/**
 * Serves the page's source modules at /js/ beside what ships (one bundle,
 * which keeps its modules to itself), so that a test can import one of
 * them into the page and use it on its own.
 */
export function serveSourceModules(page, origin) {
  return page.route(`${origin}/js/**`, (route) => {
    // The modules' folders under web/js, and nothing outside it.
    const file = path.join(sources, path.normalize(decodeURIComponent(new URL(route.request().url()).pathname).slice('/js/'.length)));
    if (!file.startsWith(sources + path.sep) || !fs.existsSync(file)) return route.fulfill({ status: 404 });
    return route.fulfill({ path: file, contentType: 'text/javascript; charset=utf-8' });
  });
}

/** Polls `fn` until it returns a truthy value; returns it. */
/**
 * Runs `body` with a fresh server, settings file and page, then checks that
 * the page stayed on its own origin and reported no errors. A refused
 * request is logged by the browser itself; a test that provokes one says so
 * with `httpErrors`.
 */
export async function withApp(browser, options, body) {
  const app = await openApp(browser, options);
  try {
    await body(app);
    assert.deepEqual(app.foreign, [], 'the page asked for something outside its own origin');
    const errors = options.httpErrors ? app.errors.filter((e) => !/^Failed to load resource/.test(e)) : app.errors;
    assert.deepEqual(errors, [], 'the page reported errors');
  } finally {
    await app.close();
  }
}

/**
 * One browser for the tests of a file: launched before the first, closed
 * after the last. Returns withApp on it.
 */
export function browserForTests() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return (options, body) => withApp(browser, options, body);
}

export async function eventually(fn, { timeout = 6000, interval = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; last: ${last instanceof Error ? last.message : JSON.stringify(last)}`);
    await new Promise((r) => setTimeout(r, interval));
  }
}

/** The names on the cards, in order. */
export function cardNames(page) {
  return page.locator('#cards .card .city-name').allInnerTexts();
}

export function city(name, timeZone, extra = {}) {
  return { name, timeZone, ...extra };
}

/** A few cities as the page stores them. */
export const BERLIN = city('Berlin', 'Europe/Berlin', { country: 'Germany', countryCode: 'DE', lat: 52.522, lng: 13.402 });
export const NEW_YORK = city('New York', 'America/New_York', { country: 'United States of America', countryCode: 'US', province: 'New York', lat: 40.75, lng: -73.98 });
export const TOKYO = city('Tokyo', 'Asia/Tokyo', { country: 'Japan', countryCode: 'JP', province: 'Tokyo', lat: 35.685, lng: 139.751 });
export const KOLKATA = city('Kolkata', 'Asia/Kolkata', { country: 'India', countryCode: 'IN', province: 'West Bengal', lat: 22.495, lng: 88.325 });
export const LONDON = city('London', 'Europe/London', { country: 'United Kingdom', countryCode: 'GB', lat: 51.5, lng: -0.117 });
export const LORD_HOWE = city('Lord Howe Island', 'Australia/Lord_Howe', { country: 'Australia', countryCode: 'AU', lat: -31.55, lng: 159.08 });
export const RIYADH = city('Riyadh', 'Asia/Riyadh', { country: 'Saudi Arabia', countryCode: 'SA', lat: 24.64, lng: 46.77 });
export const SYDNEY = city('Sydney', 'Australia/Sydney', { country: 'Australia', countryCode: 'AU', lat: -33.92, lng: 151.185 });

