// The Chromium half of bench/startup: how soon after navigation headless
// Chromium, the engine of WebView2, has drawn the clocks (the page's mark
// "zentavo-clocks"), for each case's settings. A warm-up navigation first,
// as a WebView2 that has shown the page before keeps its caches; then
// --runs measured ones. Beside each run, where its time went, from the
// page's own entries: the redirect of /index.html, the document, the
// script and the settings arriving, and the script's own work up to the
// mark. One JSON record a line per case, which bench/startup prints.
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

const browser = await launchBrowser();
try {
  for (const { label, settings } of cases) {
    const tmp = tempDir('zentavo-startup-');
    const file = path.join(tmp.dir, 'settings.json');
    fs.writeFileSync(file, JSON.stringify(settings));
    const host = await startHost(file);
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, timezoneId: 'Europe/Berlin', locale: 'en-GB' });
    const page = await context.newPage();
    try {
      const measured = [];
      for (let i = 0; i <= runs; i++) {
        await page.goto(`${host.origin}/index.html`);
        await page.locator('html.ready').waitFor();
        const run = await page.evaluate(entries);
        if (i > 0) measured.push({ ...run, load: load() });
      }
      console.log(JSON.stringify({ label, runs: measured }));
    } finally {
      await context.close();
      await host.stop();
      tmp.remove();
    }
  }
} finally {
  await browser.close();
}
