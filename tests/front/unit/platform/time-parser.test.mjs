// The time parser's loader: loaded once however often it is asked for, and
// a load that fails (here the page's URL, which Node cannot reach) is tried
// again at the next use rather than remembered.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { TimeParser } from '../../../../web/js/platform/time-parser.js';

test('a parser that cannot be loaded is asked for again at the next use', async () => {
  let loaded = 0;
  const parser = new TimeParser(() => loaded++);
  parser.load();
  const first = parser.loading;
  parser.load();
  assert.equal(parser.loading, first, 'one load at a time');
  await first;
  assert.deepEqual([parser.parse, parser.loading, loaded], [null, null, 0]);
  parser.load();
  assert.notEqual(parser.loading, null, 'tried again');
  await parser.loading;
});
