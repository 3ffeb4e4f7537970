// Runs the browser tests of the front end:
//
//   node tests/front/run.mjs --serve PATH/zentavo-serve [--app APP_DIR] [--shots DIR] [--suites a,b]
//
// The suites are the files NAME.test.mjs beside this one; --suites runs only
// the named ones (as ctest does, one browser per file, several at once).
// Without --app, the application folder is assembled afresh by
// scripts/build-front into a temporary folder, so the tests see exactly what
// the build ships. --shots keeps a screenshot of each window size there.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const args = process.argv.slice(2);
const option = (name) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : undefined;
};

const serve = option('--serve');
if (!serve || !fs.existsSync(serve)) {
  console.error('usage: node tests/front/run.mjs --serve PATH/zentavo-serve [--app APP_DIR] [--shots DIR] [--suites a,b]');
  process.exit(2);
}
const known = fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).map((f) => f.slice(0, -'.test.mjs'.length)).sort();
const suites = option('--suites')?.split(',') ?? known;
const unknown = suites.filter((s) => !known.includes(s));
if (unknown.length > 0) {
  console.error(`no such suite: ${unknown.join(', ')} (the suites: ${known.join(', ')})`);
  process.exit(2);
}
let app = option('--app');
let cleanup = () => {};
if (!app) {
  app = fs.mkdtempSync(path.join(os.tmpdir(), 'zentavo-app-'));
  cleanup = () => fs.rmSync(app, { recursive: true, force: true });
  execFileSync(path.join(root, 'scripts', 'build-front'), [app], { stdio: ['ignore', 'ignore', 'inherit'] });
}
process.on('exit', () => cleanup());
const shots = option('--shots');
if (shots) fs.mkdirSync(shots, { recursive: true });

process.env.ZENTAVO_SERVE = path.resolve(serve);
process.env.ZENTAVO_APP = path.resolve(app);
if (shots) process.env.ZENTAVO_SHOTS = path.resolve(shots);

for (const suite of suites) await import(`./${suite}.test.mjs`);
