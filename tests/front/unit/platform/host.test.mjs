// The page's side of the host's own messages: what it sends, and which
// messages it takes for the host's answers.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { HostBridge, hostMessage, readAnswer } from '../../../../web/js/platform/host.js';

test('the messages the page sends, as the host reads them', () => {
  assert.equal(hostMessage('mini'), '{"window":"mini"}');
  assert.equal(hostMessage('mini', true), '{"window":"mini","on":true}');
  assert.equal(hostMessage('startAtSignIn'), '{"setting":"startAtSignIn"}');
  assert.equal(hostMessage('startAtSignIn', false), '{"setting":"startAtSignIn","on":false}');
});

test('answers of the host, and what is none', () => {
  const cases = [
    ['{"window":"mini","on":true}', { subject: 'mini', on: true, error: '' }],
    ['{"setting":"startAtSignIn","on":false}', { subject: 'startAtSignIn', on: false, error: '' }],
    ['{"setting":"startAtSignIn","on":false,"error":"cannot change the start at sign-in"}',
      { subject: 'startAtSignIn', on: false, error: 'cannot change the start at sign-in' }],
    // The echo of a question, which an older host does not know.
    ['{"window":"mini"}', null],
    ['{"window":"mini","on":"true"}', null],
    ['{"window":"topmost","on":true}', null],
    ['{"window":"mini","setting":"startAtSignIn","on":true}', null],
    ['hello from the page', null],
    ['null', null],
    ['', null],
    [{ window: 'mini', on: true }, null],
    [undefined, null],
  ];
  for (const [data, answer] of cases) assert.deepEqual(readAnswer(data), answer, JSON.stringify(data));
});

test('the bridge hands on answers only, and does nothing without a host', () => {
  const posted = [];
  let listener = null;
  const webview = { postMessage: (s) => posted.push(s), addEventListener: (type, fn) => { listener = fn; } };
  const answers = [];
  const bridge = new HostBridge(webview, (a) => answers.push(a));
  assert.equal(bridge.available, true);
  bridge.send('mini', true);
  assert.deepEqual(posted, ['{"window":"mini","on":true}']);
  listener({ data: 'an echo' });
  listener({ data: '{"window":"mini","on":true}' });
  assert.deepEqual(answers, [{ subject: 'mini', on: true, error: '' }]);

  const none = new HostBridge(undefined, () => assert.fail('no host, no answer'));
  assert.equal(none.available, false);
  none.send('startAtSignIn', true);
});
