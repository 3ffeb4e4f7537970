// The settings client against a fake host: nothing saved before the document
// is read, the changes held meanwhile handed back, one save at a time with
// the latest winning, retries, the size limit, and the keepalive fallback of
// its own POST (a fake fetch).

import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { parseSettings } from '../../../../web/js/model/settings-document.js';
import { SettingsClient } from '../../../../web/js/platform/settings-client.js';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
const until = async (what) => {
  for (let i = 0; i < 200 && !what(); i++) await new Promise((resolve) => setTimeout(resolve, 2));
  assert.ok(what(), 'waited in vain');
};

/** A host whose answers the test gives one by one: each POST waits for answer(ok). */
function fakeHost() {
  const posts = [];
  const post = (body) => new Promise((resolve) => posts.push({ doc: JSON.parse(body), answer: (ok) => resolve({ ok }) }));
  return { posts, post };
}

const withTheme = (theme) => ({ ...parseSettings({}), cities: [], theme });

test('after a failed reading nothing is saved; reading again hands back the changes held', async () => {
  const host = fakeHost();
  const readings = [{ state: 'failed', doc: {} }, { state: 'read', doc: { theme: 'light', future: 1 } }];
  const client = new SettingsClient({ read: async () => readings.shift(), post: host.post, retryMs: 1 });
  const first = client.adopt({}, 'failed');
  assert.equal(first.settings.theme, 'system');
  client.update(withTheme('dark'));
  client.update(withTheme('light'));
  await tick();
  assert.equal(host.posts.length, 0, 'a save before the document is read would replace it by defaults');
  const late = await client.readAgain();
  assert.equal(late.state, 'read');
  assert.equal(late.held.theme, 'light', 'the latest change held');
  assert.equal(readings.length, 0, 'asked until an answer came');
  client.update(withTheme('dark'));
  await until(() => host.posts.length === 1);
  const { theme, future } = host.posts[0].doc;
  assert.deepEqual({ theme, future }, { theme: 'dark', future: 1 }, 'keys it does not know are kept');
});

test('one save at a time; a change made meanwhile goes right after, the latest only', async () => {
  const host = fakeHost();
  const saved = [];
  const client = new SettingsClient({ post: host.post, onSaved: () => saved.push(1) });
  client.adopt({}, 'empty');
  client.update(withTheme('dark'));
  client.update(withTheme('light'));
  client.update(withTheme('system'));
  await tick();
  assert.equal(host.posts.length, 1);
  assert.equal(host.posts[0].doc.theme, 'dark');
  const done = client.flush();
  host.posts[0].answer(true);
  await until(() => host.posts.length === 2);
  assert.equal(host.posts[1].doc.theme, 'system', 'the latest of the changes made meanwhile');
  host.posts[1].answer(true);
  await done;
  assert.equal(host.posts.length, 2);
  assert.equal(saved.length, 2);
});

test('leaving the page sends the latest document at once, behind the save in flight', async () => {
  const host = fakeHost();
  const client = new SettingsClient({ post: host.post });
  client.adopt({}, 'read');
  client.update(withTheme('dark'));
  await tick();
  client.update(withTheme('light'));
  client.flushOnExit();
  assert.deepEqual(host.posts.map((p) => p.doc.theme), ['dark', 'light']);
});

test('a failed save is kept and tried again; the user is told once in a while', async () => {
  const host = fakeHost();
  let now = 0;
  const errors = [];
  const client = new SettingsClient({ post: host.post, retryMs: 5, errorEveryMs: 30_000, now: () => now, onSaveError: () => errors.push(now) });
  client.adopt({}, 'read');
  client.update(withTheme('dark'));
  host.posts[0].answer(false);
  await until(() => host.posts.length === 2);
  assert.equal(host.posts[1].doc.theme, 'dark', 'the retry carries the change');
  now = 10_000;
  host.posts[1].answer(false);
  await until(() => host.posts.length === 3);
  now = 40_000;
  host.posts[2].answer(false);
  await until(() => host.posts.length === 4);
  assert.deepEqual(errors, [0, 40_000]);
  host.posts[3].answer(true);
  await client.flush();
  clearTimeout(client.timer);
});

test('a document over the limit is not sent until one fits again', async () => {
  const host = fakeHost();
  const told = [];
  const client = new SettingsClient({ post: host.post, maxBytes: 200, onTooLarge: (bytes) => told.push(bytes) });
  client.adopt({}, 'read');
  const long = { ...withTheme('dark'), home: null, cities: [] };
  client.doc = { note: 'x'.repeat(300) };
  client.update(long);
  await tick();
  assert.equal(host.posts.length, 0);
  assert.ok(told[0] > 200, `told ${told}`);
  client.doc = {};
  client.update(long);
  await tick();
  assert.equal(host.posts.length, 1);
  assert.deepEqual(told.slice(1), [0]);
});

// ---- its own POST, against a fake fetch -----------------------------------------------------

const realFetch = globalThis.fetch;
afterEach(() => {
  globalThis.fetch = realFetch;
});

test('a keepalive save that fails goes again the ordinary way only when the keepalive quota may be why', async () => {
  const cases = [
    // [label, body size, keepalive fails, ordinary fails, requests' keepalive flags, took]
    ['a small body, taken', 1000, false, false, [true], true],
    ['a small body that fails: its failure stands', 1000, true, false, [true], false],
    ['a big body past the quota goes the ordinary way', 40_000, true, false, [true, false], true],
    ['a big body that fails both ways', 40_000, true, true, [true, false], false],
  ];
  for (const [label, size, keepaliveFails, ordinaryFails, flags, took] of cases) {
    const sent = [];
    globalThis.fetch = async (url, init) => {
      sent.push(init.keepalive);
      assert.equal(url, '/api/settings');
      assert.equal(init.method, 'POST');
      if (init.keepalive ? keepaliveFails : ordinaryFails) throw new TypeError('Failed to fetch');
      return { ok: true };
    };
    const results = [];
    const client = new SettingsClient({ onSaved: () => results.push(true), onSaveError: () => results.push(false), retryMs: 60_000 });
    client.adopt({ note: 'x'.repeat(size) }, 'read');
    client.update(withTheme('dark'));
    await until(() => results.length === 1);
    clearTimeout(client.timer);
    assert.deepEqual([sent, results[0]], [flags, took], label);
  }
});

// The host's own answers through the default POST (a fake fetch): a refused
// save (a file the host cannot replace, a document it cannot store) is told
// once and not sent again until the next change; a failed one is retried.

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
function clientOf(retryMs = 20) {
  const told = { refused: [], errors: 0, saved: 0 };
  const store = new SettingsClient({
    retryMs,
    errorEveryMs: 0,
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
  const { store, told } = clientOf();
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
  const { store, told } = clientOf();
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
  const { store, told } = clientOf();
  store.update({ ...store.adopt({}).settings, theme: 'dark' });
  await store.flush();
  for (let i = 0; i < 50 && told.saved === 0; i += 1) await sleep(10);
  assert.equal(posts.length, 3);
  assert.equal(told.errors, 2);
  assert.deepEqual(told.refused, []);
});

test('a refusal without a reason is told by its status', async () => {
  hostAnswering([[403, '403 Forbidden\n']]);
  const { store, told } = clientOf();
  store.update({ ...store.adopt({}).settings, theme: 'dark' });
  await store.flush();
  assert.deepEqual(told.refused, ['status 403']);
});
