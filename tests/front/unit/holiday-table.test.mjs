// The build's holiday tables (scripts/lib/holiday-table.mjs) from the real
// date-holidays, checked against the governments' own lists: China's State
// Council notices, read here from their published text, and Germany's
// nationwide public holidays. Never against date-holidays itself.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { NOT_ANNOUNCED, guessRegion, holidayTableOf, readHolidayFacts, readRegionAreas } from '../../../scripts/lib/holiday-table.mjs';
import { holidayTable } from '../../../web/js/time/holidays.js';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const { default: Holidays } = await import(pathToFileURL(path.join(root, 'node_modules', 'date-holidays', 'src', 'index.js')).href);
const facts = readHolidayFacts(root);
const YEARS = [2024, 2028];
const tableOf = (code) => holidayTable(holidayTableOf(Holidays, code, YEARS, facts));

// The State Council General Office's notices on the holidays of 2025
// (国办发明电〔2024〕12号, 12 November 2024) and of 2026 (4 November 2025),
// their paragraphs as published on www.gov.cn.
const NOTICES = {
  2025: `一、元旦：1月1日（周三）放假1天，不调休。
二、春节：1月28日（农历除夕、周二）至2月4日（农历正月初七、周二）放假调休，共8天。1月26日（周日）、2月8日（周六）上班。
三、清明节：4月4日（周五）至6日（周日）放假，共3天。
四、劳动节：5月1日（周四）至5日（周一）放假调休，共5天。4月27日（周日）上班。
五、端午节：5月31日（周六）至6月2日（周一）放假，共3天。
六、国庆节、中秋节：10月1日（周三）至8日（周三）放假调休，共8天。9月28日（周日）、10月11日（周六）上班。`,
  2026: `一、元旦：1月1日（周四）至3日（周六）放假调休，共3天。1月4日（周日）上班。
二、春节：2月15日（农历腊月二十八、周日）至23日（农历正月初七、周一）放假调休，共9天。2月14日（周六）、2月28日（周六）上班。
三、清明节：4月4日（周六）至6日（周一）放假，共3天。
四、劳动节：5月1日（周五）至5日（周二）放假调休，共5天。5月9日（周六）上班。
五、端午节：6月19日（周五）至21日（周日）放假，共3天。
六、中秋节：9月25日（周五）至27日（周日）放假，共3天。
七、国庆节：10月1日（周四）至7日（周三）放假调休，共7天。9月20日（周日）、10月10日（周六）上班。`,
};

const WEEKDAYS = '日一二三四五六';

/** A notice's days off and working days, as yyyymmdd, checking its own counts and weekdays. */
function noticeDays(year, text) {
  const off = [];
  const work = [];
  const key = (m, d) => year * 10000 + m * 100 + d;
  const weekday = (k) => new Date(Date.UTC(year, Math.floor(k / 100) % 100 - 1, k % 100)).getUTCDay();
  for (const line of text.split('\n')) {
    const range = /(\d+)月(\d+)日（([^）]*)）(?:至(?:(\d+)月)?(\d+)日（([^）]*)）)?放假(?:调休)?(?:，共(\d+)天|1天)/.exec(line);
    assert.ok(range, line);
    const [, m1, d1, w1, m2 = m1, d2 = d1, w2 = w1, count = '1'] = range;
    const first = Date.UTC(year, m1 - 1, Number(d1));
    const last = Date.UTC(year, m2 - 1, Number(d2));
    const days = [];
    for (let t = first; t <= last; t += 86_400_000) days.push(key(new Date(t).getUTCMonth() + 1, new Date(t).getUTCDate()));
    assert.equal(days.length, Number(count), line);
    assert.ok(w1.endsWith(`周${WEEKDAYS[weekday(days[0])]}`) && w2.endsWith(`周${WEEKDAYS[weekday(days.at(-1))]}`), line);
    off.push(...days);
    for (const w of line.slice(range.index + range[0].length).matchAll(/(\d+)月(\d+)日（周(.)）/g)) {
      const k = key(Number(w[1]), Number(w[2]));
      assert.equal(w[3], WEEKDAYS[weekday(k)], line);
      work.push(k);
    }
  }
  return { off, work };
}

test('China: every day off and every working day of the published years, as the State Council\'s notices say', () => {
  const table = tableOf('CN');
  for (const [year, text] of Object.entries(NOTICES)) {
    const { off, work } = noticeDays(Number(year), text);
    const inYear = [...table.days].filter(([k]) => Math.floor(k / 10000) === Number(year));
    assert.deepEqual(inYear.filter(([, d]) => d.kind === 'off').map(([k]) => k), off, `${year}: days off`);
    assert.deepEqual(inYear.filter(([, d]) => d.kind === 'work').map(([k]) => k), work, `${year}: working days`);
  }
  const day = (k) => table.days.get(k);
  assert.equal(day(20260214).name, 'Working day, made up for Spring Festival');
  assert.equal(day(20260509).kind, 'work');
});

test('China: holidays that only some groups have are notes; a year not yet published says so on its days', () => {
  const table = tableOf('CN');
  const cases = [
    // [day, kind, name] — the groups as 全国年节及纪念日放假办法 (article 3) gives them
    [20270308, 'note', "International Women's Day: afternoon off for women"],
    [20270504, 'note', 'Youth Day: afternoon off for ages 14–28'],
    [20270601, 'note', "Children's Day: off for children under 14"],
    [20270801, 'note', 'Army Day: afternoon off for serving military personnel'],
    [20250308, 'note', "International Women's Day: afternoon off for women"],
    // 2027's notice is not out: the four statutory days of Spring Festival (the eve and the
    // first three days of the year, since 2025), 8 February among them, and no guessed moves.
    [20270205, 'off', `Spring Festival (${NOT_ANNOUNCED})`],
    [20270208, 'off', `Spring Festival (${NOT_ANNOUNCED})`],
    [20270502, 'off', `Labour Day (${NOT_ANNOUNCED})`],
    [20271001, 'off', `National Day (${NOT_ANNOUNCED})`],
  ];
  for (const [key, kind, name] of cases) assert.deepEqual([table.days.get(key)?.kind, table.days.get(key)?.name], [kind, name], String(key));
  assert.equal([...table.days].some(([k, d]) => k >= 20270101 && d.kind === 'work'), false, 'no working day guessed after the last notice');
});

test('Germany: the nationwide public holidays are the days off; days banks close are notes', () => {
  // The Federal Ministry of the Interior's list of public holidays in all Länder, 2027.
  const NATIONWIDE_2027 = [20270101, 20270326, 20270329, 20270501, 20270506, 20270517, 20271003, 20271225, 20271226];
  const table = tableOf('DE');
  const off = [...table.days].filter(([k, d]) => Math.floor(k / 10000) === 2027 && d.kind === 'off').map(([k]) => k);
  assert.deepEqual(off, NATIONWIDE_2027);
  assert.deepEqual([table.days.get(20271224)?.kind, table.days.get(20271224)?.name], ['note', 'Christmas Eve: banks closed']);
});

test('a city\'s region, from what the city list knows of it', () => {
  const hd = new Holidays();
  const areas = readRegionAreas(root);
  const cases = [
    // [record of city-timezones, region]
    [{ iso2: 'US', province: 'New York', state_ansi: 'NY' }, 'NY'],
    [{ iso2: 'DE', province: 'Bayern' }, 'BY'],
    [{ iso2: 'GB', province: 'Edinburgh' }, 'SCT'],
    [{ iso2: 'GB', province: 'Cardiff' }, 'WLS'],
    [{ iso2: 'GB', province: 'Westminster' }, 'ENG'],
    [{ iso2: 'IN', province: 'Maharashtra' }, 'MH'],
    [{ iso2: 'AU', province: 'Victoria' }, 'VIC'],
    [{ iso2: 'CA', province: 'Québec' }, 'QC'],
    [{ iso2: 'CH', province: 'Zürich' }, 'ZH'],
    [{ iso2: 'GB', province: 'Atlantis' }, ''],
    [{ iso2: 'JP', province: 'Tokyo' }, ''],
  ];
  for (const [record, region] of cases) assert.equal(guessRegion(record, hd.getStates(record.iso2, 'en') || undefined, areas), region, JSON.stringify(record));
});

test('the United Kingdom by nation: the bank holidays GOV.UK lists for 2027', () => {
  // GOV.UK's lists of bank holidays for 2027; the list names the substitute weekdays, so the
  // days of the table on a weekend (Christmas Day on a Saturday) are left out here.
  const GOV_UK_2027 = {
    ENG: [20270101, 20270326, 20270329, 20270503, 20270531, 20270830, 20271227, 20271228],
    SCT: [20270101, 20270104, 20270326, 20270503, 20270531, 20270802, 20271130, 20271227, 20271228],
  };
  for (const [nation, days] of Object.entries(GOV_UK_2027)) {
    const table = holidayTable(holidayTableOf(Holidays, 'GB', YEARS, facts, nation));
    const weekday = (k) => new Date(Date.UTC(Math.floor(k / 10000), Math.floor(k / 100) % 100 - 1, k % 100)).getUTCDay() % 6 !== 0;
    const off = [...table.days].filter(([k, d]) => Math.floor(k / 10000) === 2027 && d.kind === 'off' && weekday(k)).map(([k]) => k);
    assert.deepEqual(off, days, nation);
    assert.equal(table.country, `GB-${nation}`);
  }
});

test('a US state\'s own holidays close its government\'s offices only: notes, the federal days off stay', () => {
  // The federal holidays of 2027 (OPM's list), on weekdays: the days off everywhere in the country.
  const FEDERAL_2027 = [20270101, 20270118, 20270215, 20270531, 20270618, 20270705, 20270906, 20271011, 20271111, 20271125, 20271224, 20271231];
  const table = holidayTable(holidayTableOf(Holidays, 'US', YEARS, facts, 'NY'));
  const weekday = (k) => new Date(Date.UTC(Math.floor(k / 10000), Math.floor(k / 100) % 100 - 1, k % 100)).getUTCDay() % 6 !== 0;
  const off = [...table.days].filter(([k, d]) => Math.floor(k / 10000) === 2027 && d.kind === 'off' && weekday(k)).map(([k]) => k);
  assert.deepEqual(off, FEDERAL_2027);
  assert.deepEqual([table.days.get(20271102)?.kind, table.days.get(20271102)?.name], ['note', 'Election Day: state government offices closed']);
});

test('the United Arab Emirates: the cabinet\'s fixed-date holidays, and no day off the list lacks', () => {
  // The UAE cabinet's list of official holidays (u.ae): New Year's Day, Commemoration Day on
  // 1 December and National Day on 2 and 3 December; Isra and Mi'raj and the first day of
  // Ramadan are not on it. (Its lunar days are not checked here: they follow the moon.)
  const table = tableOf('AE');
  const cases = [
    [20270101, 'off'], [20271201, 'off'], [20271202, 'off'], [20271203, 'off'],
    [20270105, 'note'], [20270208, 'note'],
  ];
  for (const [key, kind] of cases) assert.equal(table.days.get(key)?.kind, kind, String(key));
  assert.equal(table.days.get(20270208).name, "First day of Ramadan: not a day off (not on the UAE cabinet's list of official holidays)");
});

test('India: the central government\'s holidays of 2026, as the Department of Personnel and Training lists them', () => {
  // Annexure I of the DoPT Office Memorandum of 3 July 2025 (offices at Delhi/New Delhi).
  const DOPT_2026 = [
    [20260126, 'Republic Day'], [20260304, 'Holi'], [20260321, 'Id-ul-Fitr'], [20260326, 'Ram Navami'], [20260331, 'Mahavir Jayanti'],
    [20260403, 'Good Friday'], [20260501, 'Buddha Purnima'], [20260527, 'Id-ul-Zuha (Bakrid)'], [20260626, 'Muharram'],
    [20260815, 'Independence Day'], [20260826, 'Milad-un-Nabi'], [20260904, 'Janmashtami'], [20261002, "Mahatma Gandhi's Birthday"],
    [20261020, 'Dussehra'], [20261108, 'Diwali (Deepavali)'], [20261124, "Guru Nanak's Birthday"], [20261225, 'Christmas Day'],
  ];
  const table = tableOf('IN');
  const off = [...table.days].filter(([k, d]) => Math.floor(k / 10000) === 2026 && d.kind === 'off').map(([k, d]) => [k, d.name]);
  assert.deepEqual(off, DOPT_2026);
  // Mumbai: the list, and Maharashtra's own day beside it (on Buddha Purnima in 2026).
  const mumbai = holidayTable(holidayTableOf(Holidays, 'IN', YEARS, facts, 'MH'));
  assert.equal(mumbai.days.get(20261108)?.name, 'Diwali (Deepavali)');
  assert.match(mumbai.days.get(20260501)?.name ?? '', /Maharashtra Day/);
  assert.match(table.days.get(20270126)?.name ?? '', /not yet in the app/, 'a year whose list is not in the app says so');
});
