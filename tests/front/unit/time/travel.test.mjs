// Time travel: the slider's quarter hours, counted from the present or from
// a day far away.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { quarterOf, sliderMinutes, travelBySlider, travelTo } from '../../../../web/js/time/travel.js';

test('the slider counts quarter hours from the present, or from a day far away', () => {
  const now = Date.parse('2027-07-15T13:07:00Z');
  assert.equal(new Date(quarterOf(now)).toISOString(), '2027-07-15T13:00:00.000Z');
  const soon = travelBySlider(null, 90, now);
  assert.deepEqual(soon, { at: Date.parse('2027-07-15T14:30:00Z'), base: quarterOf(now), anchor: false });
  assert.equal(sliderMinutes(soon), 90);
  assert.equal(travelBySlider(soon, 0, now), null, 'at 0 the slider shows the present');
  const far = travelTo(soon, Date.parse('2027-08-01T09:10:00Z'), now);
  assert.deepEqual(far, { at: Date.parse('2027-08-01T09:10:00Z'), base: Date.parse('2027-08-01T09:00:00Z'), anchor: true });
  assert.equal(sliderMinutes(far), 15, 'a position the slider can take');
  assert.deepEqual(travelBySlider(far, 0, now), { at: far.base, base: far.base, anchor: true });
  assert.deepEqual(travelTo(soon, soon.at + 3_600_000, now), { at: soon.at + 3_600_000, base: soon.base, anchor: false });
  assert.equal(sliderMinutes(null), 0);
});
