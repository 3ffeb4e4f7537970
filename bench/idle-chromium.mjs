// The Chromium half of bench/idle: each case's page, idle, as the DevTools
// Performance metrics count it (layouts, style recalculations, script and
// task time per second), and how soon the clocks are drawn after navigation.
//
//   node bench/idle-chromium.mjs --serve ZENTAVO_SERVE --app APP_DIR --window SECONDS --cases JSON

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const args = process.argv.slice(2);
const option = (name) => args[args.indexOf(name) + 1];
process.env.ZENTAVO_SERVE = path.resolve(option('--serve'));
process.env.ZENTAVO_APP = path.resolve(option('--app'));
const seconds = Number(option('--window'));
const cases = JSON.parse(option('--cases'));
const { launchBrowser, startHost, tempDir } = await import('../tests/front/harness.mjs');

const load = () => `load ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`;
const metrics = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

const browser = await launchBrowser();
try {
  for (const { label, settings } of cases) {
    const tmp = tempDir('zentavo-idle-');
    const file = path.join(tmp.dir, 'settings.json');
    if (settings) fs.writeFileSync(file, JSON.stringify({ timeFormat: '24h', theme: 'light', showMap: true, ...settings }));
    const host = await startHost(file);
    const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, timezoneId: 'Europe/Berlin', locale: 'en-GB' });
    const page = await context.newPage();
    try {
      const firsts = [];
      for (let i = 0; i < 5; i++) {
        await page.goto(`${host.origin}/index.html`);
        await page.locator('html.ready').waitFor();
        firsts.push(await page.evaluate(() => performance.getEntriesByName('zentavo-clocks')[0].startTime));
      }
      firsts.sort((a, b) => a - b);
      await page.waitForTimeout(3000);
      const cdp = await context.newCDPSession(page);
      await cdp.send('Performance.enable');
      const a = await metrics(cdp);
      await page.waitForTimeout(seconds * 1000);
      const b = await metrics(cdp);
      const per = (k) => (b[k] - a[k]) / (b.Timestamp - a.Timestamp);
      console.log(`  ${label.padEnd(24)} layouts ${per('LayoutCount').toFixed(2)}/s  style recalcs ${per('RecalcStyleCount').toFixed(2)}/s  `
        + `script ${(per('ScriptDuration') * 1000).toFixed(2)} ms/s  tasks ${(per('TaskDuration') * 1000).toFixed(2)} ms/s  `
        + `clocks drawn ${firsts[2].toFixed(0)} ms after navigation (median of 5)  ${load()}`);
    } finally {
      await context.close();
      await host.stop();
      tmp.remove();
    }
  }
} finally {
  await browser.close();
}
