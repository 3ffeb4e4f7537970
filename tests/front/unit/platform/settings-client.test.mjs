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
  const post = (body) => new Promise((resolve) => posts.push({ doc: JSON.parse(body), answer: resolve }));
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
