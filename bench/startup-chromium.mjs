// The Chromium half of bench/startup: how soon after navigation headless
// Chromium, the engine of WebView2, has drawn the clocks (the page's mark
// "zentavo-clocks"), for each case's settings, opening /index.html as the
// app's window does: --runs times again in one tab after a first opening
// (as the targets were set), and --runs times in a fresh context each, as
// at a start of the app. Beside each run,
// where its time went, from the page's own entries: the redirect of
// /index.html, the document, the script and the settings arriving, and the
// script's own work up to the mark. One JSON record a line per case, which bench/startup prints.
//
//   node bench/startup-chromium.mjs --serve ZENTAVO_SERVE --app APP_DIR --runs N --cases JSON

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const option = (name) => args[args.indexOf(name) + 1];
process.env.ZENTAVO_SERVE = path.resolve(option('--serve'));
process.env.ZENTAVO_APP = path.resolve(option('--app'));
const runs = Number(option('--runs'));
const cases = JSON.parse(option('--cases'));
const { launchBrowser, startHost, tempDir } = await import('../tests/front/harness.mjs');

const load = () => os.loadavg()[0];

/** The page's own account of its start, in ms after navigation. */
function entries() {
  const nav = /** @type {PerformanceNavigationTiming} */ (performance.getEntriesByType('navigation')[0]);
  const resources = performance.getEntriesByType('resource');
  const end = (suffix) => Math.max(0, ...resources.filter((r) => r.name.endsWith(suffix)).map((r) => r.responseEnd));
  return {
    clocks: performance.getEntriesByName('zentavo-clocks')[0].startTime,
    redirect: nav.redirectEnd,
    document: nav.responseEnd,
    script: end('.js'),
    settings: end('/api/settings'),
    parsed: nav.domInteractive,
  };
}

const options = { viewport: { width: 1400, height: 900 }, timezoneId: 'Europe/Berlin', locale: 'en-GB' };

/** Opens the page as the app's window does, and reads its entries. */
async function open(page, host) {
  await page.goto(`${host.origin}/index.html`);
  await page.locator('html.ready').waitFor();
  return { ...(await page.evaluate(entries)), load: load() };
}

/** The page opened again and again in one tab, after a first opening: as the targets were set. */
async function warmRuns(host) {
  const context = await browser.newContext(options);
  try {
    const page = await context.newPage();
    await open(page, host);
    const measured = [];
    for (let i = 0; i < runs; i++) measured.push(await open(page, host));
    return measured;
  } finally {
    await context.close();
  }
}

/**
 * Each run in a context of its own, as at each start of the app: a renderer
 * of its own with nothing to unload, and nothing of the page in its caches,
 * since each start serves it from a port of its own.
 */
async function freshRuns(host) {
  const measured = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext(options);
    try {
      measured.push(await open(await context.newPage(), host));
    } finally {
      await context.close();
    }
  }
  return measured;
}

const browser = await launchBrowser();
try {
  for (const { label, settings } of cases) {
    const tmp = tempDir('zentavo-startup-');
    const file = path.join(tmp.dir, 'settings.json');
    fs.writeFileSync(file, JSON.stringify(settings));
    const host = await startHost(file);
    try {
      console.log(JSON.stringify({ label, start: 'warm', runs: await warmRuns(host) }));
      console.log(JSON.stringify({ label, start: 'fresh', runs: await freshRuns(host) }));
    } finally {
      await host.stop();
      tmp.remove();
    }
  }
} finally {
  await browser.close();
}
