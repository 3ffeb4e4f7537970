// The settings store's saves against the host's answers: a refused save
// (a file the host cannot replace, a document it cannot store) is told once
// and not sent again until the next change; a failed one is retried.

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { SettingsStore } from '../../../web/js/settings.js';

const realFetch = globalThis.fetch;
afterEach(() => {
  globalThis.fetch = realFetch;
});

/** Answers each POST with the next of `answers` ([status, body]), the last one for ever after. */
function hostAnswering(answers) {
  const posts = [];
  globalThis.fetch = async (url, init) => {
    posts.push(JSON.parse(init.body));
    const [status, body] = answers[Math.min(posts.length - 1, answers.length - 1)];
    return new Response(body, { status });
  };
  return posts;
}

/** A loaded store, with what it told the page. */
function storeOf(retryMs = 20) {
  const told = { refused: [], errors: 0, saved: 0 };
  const store = new SettingsStore({
    retryMs,
    onRefused: (reason) => told.refused.push(reason),
    onSaveError: () => { told.errors += 1; },
    onSaved: () => { told.saved += 1; },
  });
  store.adopt({});
  return { store, told };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const READ_ONLY = [409, '{"error":"settings file is read-only"}\n'];
const TOO_DEEP = [422, '{"error":"settings nested too deeply"}\n'];
const OK = [200, '{"ok":true}'];
const FAILED = [500, '{"error":"cannot write settings"}\n'];

test('a refused save is told once and waits for the next change', async () => {
  const posts = hostAnswering([READ_ONLY]);
  const { store, told } = storeOf();
  store.update({ ...store.adopt({}).settings, theme: 'dark' });
  await store.flush();
  await sleep(100); // five retry periods
  assert.equal(posts.length, 1);
  assert.deepEqual(told.refused, ['settings file is read-only']);
  assert.equal(told.errors, 0);

  // The next change is sent, and refused for the same reason: not told again.
  store.update({ ...store.adopt({}).settings, theme: 'light' });
  await store.flush();
  assert.equal(posts.length, 2);
  assert.equal(posts[1].theme, 'light');
  assert.deepEqual(told.refused, ['settings file is read-only']);
});

test('a save taken after a refusal withdraws it; a new reason is told', async () => {
  const posts = hostAnswering([READ_ONLY, TOO_DEEP, OK]);
  const { store, told } = storeOf();
  const settings = store.adopt({}).settings;
  for (const theme of ['dark', 'light', 'system']) {
    store.update({ ...settings, theme });
    await store.flush();
  }
  assert.equal(posts.length, 3);
  assert.deepEqual(told.refused, ['settings file is read-only', 'settings nested too deeply', '']);
  assert.equal(told.saved, 1);
});

test('a failed save is retried until the host takes it', async () => {
  const posts = hostAnswering([FAILED, FAILED, OK]);
  const { store, told } = storeOf();
  store.update({ ...store.adopt({}).settings, theme: 'dark' });
  await store.flush();
  for (let i = 0; i < 50 && told.saved === 0; i += 1) await sleep(10);
  assert.equal(posts.length, 3);
  assert.equal(told.errors, 2);
  assert.deepEqual(told.refused, []);
});

test('a refusal without a reason is told by its status', async () => {
  hostAnswering([[403, '403 Forbidden\n']]);
  const { store, told } = storeOf();
  store.update({ ...store.adopt({}).settings, theme: 'dark' });
  await store.flush();
  assert.deepEqual(told.refused, ['status 403']);
});
