// The Chromium half of bench/idle: each case's page, idle, as the DevTools
// Performance metrics count it (layouts, style recalculations, script and
// task time per second), the CPU time of every Chromium process (the
// renderer's main thread is only part of what a WebView2 window costs: the
// compositor and the browser process draw and present each frame), how much
// of the view the compositor draws again at a tick of the clocks, and how
// soon the clocks are drawn after navigation. One JSON record a line per
// case, which bench/idle prints.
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
const VIEW = { width: 1400, height: 900 };
const cases = JSON.parse(option('--cases'));
const { launchBrowser, startHost, tempDir } = await import('../tests/front/harness.mjs');

const TICK_MS = 10; // USER_HZ is 100 on every Linux that Node runs on

/**
 * The CPU time in ms of every Chromium process: every process below this
 * one but the servers (zentavo-serve), from /proc.
 */
function chromiumCpuMs() {
  const procs = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      procs.set(Number(entry), { name, parent: Number(fields[1]), ms: (Number(fields[11]) + Number(fields[12])) * TICK_MS });
    } catch {
      // gone while we looked
    }
  }
  const counted = (pid) => {
    for (let p = pid; procs.has(p); p = procs.get(p).parent) {
      if (procs.get(p).name === 'zentavo-serve') return false;
      if (procs.get(p).parent === process.pid) return true;
    }
    return false;
  };
  let sum = 0;
  for (const [pid, { ms }] of procs) if (counted(pid)) sum += ms;
  return sum;
}

const load = () => `load ${os.loadavg().map((v) => v.toFixed(2)).join(' ')}`;
const metrics = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

/**
 * The median share of the view drawn again at a tick of the clocks, from the
 * damage of each compositor frame over `ms`. A tick's frames come within a
 * few tens of milliseconds; a pause of 300 ms starts the next tick.
 */
async function drawnPerTick(cdp, ms, viewArea) {
  const events = [];
  const collect = (e) => events.push(...e.value);
  cdp.on('Tracing.dataCollected', collect);
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', { transferMode: 'ReportEvents', traceConfig: { includedCategories: ['disabled-by-default-viz.quads'] } });
  await new Promise((resolve) => setTimeout(resolve, ms));
  await cdp.send('Tracing.end');
  await complete;
  cdp.off('Tracing.dataCollected', collect);
  const frames = events
    .filter((e) => e.name === 'LayerTreeHostImpl:snapshot' && e.args?.snapshot?.frame?.render_passes)
    .sort((a, b) => a.ts - b.ts);
  const ticks = [];
  let last = -Infinity;
  for (const f of frames) {
    if (f.ts - last > 300_000) ticks.push(0);
    last = f.ts;
    // The root pass, last, holds the damage of the whole view.
    const [, , w, h] = f.args.snapshot.frame.render_passes.at(-1).damage_rect;
    ticks[ticks.length - 1] += w * h;
  }
  ticks.sort((a, b) => a - b);
  return ticks.length ? (100 * ticks[Math.floor(ticks.length / 2)]) / viewArea : 0;
}

const browser = await launchBrowser();
try {
  for (const { label, settings } of cases) {
    const tmp = tempDir('zentavo-idle-');
    const file = path.join(tmp.dir, 'settings.json');
    if (settings) fs.writeFileSync(file, JSON.stringify({ timeFormat: '24h', theme: 'light', showMap: true, ...settings }));
    const host = await startHost(file);
    const context = await browser.newContext({ viewport: VIEW, timezoneId: 'Europe/Berlin', locale: 'en-GB' });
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
      const cpuBefore = chromiumCpuMs();
      await page.waitForTimeout(seconds * 1000);
      const cpuAfter = chromiumCpuMs();
      const b = await metrics(cdp);
      const per = (k) => (b[k] - a[k]) / (b.Timestamp - a.Timestamp);
      // Traced after the metrics, which tracing would inflate.
      const drawn = await drawnPerTick(cdp, 7000, VIEW.width * VIEW.height);
      console.log(JSON.stringify({
        label,
        layouts: per('LayoutCount'),
        recalcs: per('RecalcStyleCount'),
        script: per('ScriptDuration') * 1000,
        tasks: per('TaskDuration') * 1000,
        cpu: (100 * (cpuAfter - cpuBefore)) / 1000 / (b.Timestamp - a.Timestamp),
        drawn,
        firstDraw: firsts[2],
        load: load(),
      }));
    } finally {
      await context.close();
      await host.stop();
      tmp.remove();
    }
  }
} finally {
  await browser.close();
}
