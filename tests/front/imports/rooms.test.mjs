// The walls between the page's rooms: web/js keeps the import rules of
// .dependency-cruiser.mjs, the rules catch an import that climbs or crosses
// a wall (a small module graph under fixture/ breaks each of them), and
// the README's table of the rooms is the one the rules print.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { cruise } from 'dependency-cruiser';
import config from '../../../.dependency-cruiser.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../../..');

/**
 * The rules' violations in the page sources under `dir`, as "from -> to: rule".
 * @param {string} dir a folder that holds web/js
 */
async function violations(dir) {
  const { output } = await cruise(['web/js'], { ...config.options, baseDir: dir, validate: true, ruleSet: config });
  assert.equal(typeof output, 'object');
  return output.summary.violations.map((v) => `${v.from} -> ${v.to}: ${v.rule.name}`).sort();
}

test('the page sources keep the import rules', async () => {
  assert.deepEqual(await violations(root), []);
});

test('an import that climbs or crosses a wall is a violation', async () => {
  assert.deepEqual(await violations(path.join(here, 'fixture')), [
    // A room that no rule names.
    'web/js/lost/stray.js -> web/js/time/clock.js: in-a-room',
    // A pure module names a view's type in its JSDoc.
    'web/js/model/store.js -> web/js/views/dialog.js: model-imports-only-model-time',
    // A pure module imports a view.
    'web/js/time/clock.js -> web/js/views/dialog.js: time-imports-only-time',
    // A view imports the settings client.
    'web/js/views/dialog.js -> web/js/platform/settings-client.js: views-imports-only-views-time-model',
    // A view imports the composition root.
    'web/js/views/typo.js -> web/js/main.js: views-imports-only-views-time-model',
    // A module that does not exist.
    'web/js/views/typo.js -> ../time/clok.js: resolvable',
  ].sort());
});

test('the README shows the rooms as the rules have them', () => {
  const table = execFileSync(path.join(root, 'scripts', 'page-rooms'), { encoding: 'utf8' }).trim();
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const shown = /<!-- rooms: scripts\/page-rooms -->\n([\s\S]*?)\n<!-- \/rooms -->/.exec(readme);
  assert.ok(shown, 'README.md has no table of the rooms between <!-- rooms: scripts/page-rooms --> and <!-- /rooms -->');
  assert.equal(shown[1], table);
});
