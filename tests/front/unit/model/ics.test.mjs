// The calendar file: checked line by line against RFC 5545's rules, then
// read back by ical.js, a parser that calendars themselves build on.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import ICAL from 'ical.js';
import { foldLine, icsCalendar, icsFileName, icsText, icsTime } from '../../../../web/js/model/ics.js';

const octets = (s) => Buffer.byteLength(s, 'utf8');
/** Undoes the folding: a line break followed by a space or tab continues the line. */
const unfold = (text) => text.replace(/\r\n[ \t]/g, '');

test('TEXT values are escaped', () => {
  const cases = [
    ['plain', 'plain'],
    ['Berlin, New York; Tokyo', 'Berlin\\, New York\\; Tokyo'],
    ['a\\b', 'a\\\\b'],
    ['one\ntwo\r\nthree\rfour', 'one\\ntwo\\nthree\\nfour'],
    ['', ''],
  ];
  for (const [text, escaped] of cases) assert.equal(icsText(text), escaped, JSON.stringify(text));
});

test('lines fold at 75 octets, between characters, and unfold to what they were', () => {
  const cases = [
    'SUMMARY:short',
    `DESCRIPTION:${'x'.repeat(74)}`,
    `DESCRIPTION:${'x'.repeat(300)}`,
    // Two-, three- and four-octet characters on the fold's way.
    `DESCRIPTION:${'ü'.repeat(80)}`,
    `DESCRIPTION:${'€·'.repeat(60)}`,
    `DESCRIPTION:${'a😀'.repeat(40)}`,
  ];
  for (const line of cases) {
    const folded = foldLine(line);
    const lines = folded.split('\r\n');
    assert.ok(lines.every((l) => octets(l) <= 75), `${line.slice(0, 20)}…: a line of ${Math.max(...lines.map(octets))} octets`);
    assert.ok(lines.slice(1).every((l) => l.startsWith(' ')), 'a continuation begins with a space');
    assert.ok(!folded.includes('\uFFFD') && lines.every((l) => Buffer.from(l, 'utf8').toString('utf8') === l), 'no character split');
    assert.equal(unfold(folded), line);
    if (octets(line) <= 75) assert.equal(folded, line);
  }
});

test('times are UTC, and the file is named for the start on the user\'s clock', () => {
  assert.equal(icsTime(Date.parse('2027-07-15T13:00:00Z')), '20270715T130000Z');
  assert.equal(icsTime(Date.parse('2027-01-02T03:04:05.678Z')), '20270102T030405Z');
  assert.equal(icsFileName({ year: 2027, month: 7, day: 5, hour: 9, minute: 30 }), 'meeting-2027-07-05-0930.ics');
});

test('a meeting\'s file keeps the rules and reads back whole', () => {
  const event = {
    uid: '1b4e28ba-2fa1-11d2-883f-0016d3cca427@zentavo',
    stamp: Date.parse('2027-07-01T08:15:30Z'),
    start: Date.parse('2027-07-15T13:00:00Z'),
    end: Date.parse('2027-07-15T14:30:00Z'),
    summary: 'Meeting: Berlin, New York, Tokyo; São Paulo \\ Zürich',
    description: 'Thu 15 Jul 2027 · 15:00–16:30 Berlin · 09:00–10:30 New York · 22:00–23:30 Tokyo · 10:00–11:30 São Paulo\nFrom 28 Mar, 15:00 Berlin is 22:00 Tokyo',
  };
  const text = icsCalendar(event);
  assert.ok(text.endsWith('\r\n'), 'the last line ends too');
  assert.equal(text.replace(/\r\n/g, '').includes('\n'), false, 'no bare line feed');
  assert.equal(text.replace(/\r\n/g, '').includes('\r'), false, 'no bare carriage return');
  const physical = text.slice(0, -2).split('\r\n');
  assert.ok(physical.every((l) => octets(l) <= 75), 'every line within 75 octets');
  const lines = unfold(text).slice(0, -2).split('\r\n');
  assert.deepEqual(lines.filter((l) => /^(BEGIN|END):/.test(l)), ['BEGIN:VCALENDAR', 'BEGIN:VEVENT', 'END:VEVENT', 'END:VCALENDAR']);
  for (const name of ['VERSION:2.0', 'PRODID:', 'UID:', 'DTSTAMP:20270701T081530Z', 'DTSTART:20270715T130000Z', 'DTEND:20270715T143000Z', 'SUMMARY:']) {
    assert.equal(lines.filter((l) => l.startsWith(name)).length, 1, name);
  }

  const calendar = new ICAL.Component(ICAL.parse(text));
  const vevent = calendar.getFirstSubcomponent('vevent');
  const read = new ICAL.Event(vevent);
  assert.equal(read.uid, event.uid);
  assert.equal(read.summary, event.summary);
  assert.equal(read.description, event.description);
  assert.equal(read.startDate.toJSDate().getTime(), event.start);
  assert.equal(read.endDate.toJSDate().getTime(), event.end);
  assert.equal(read.startDate.zone.tzid, 'UTC');
  assert.equal(vevent.getFirstPropertyValue('dtstamp').toJSDate().getTime(), event.stamp);
  assert.equal(calendar.getFirstPropertyValue('version'), '2.0');
});
