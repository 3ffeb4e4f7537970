// Zentavo's page: loads the settings from the host, shows the user's own time,
// the chosen cities and the world map, and keeps them current.

import { getTimes } from '/assets/vendor/suncalc.js';
import { CardList, displayName, fillIcons, isPlace, settleClock } from './cards.js';
import { cardEntry, loadCityIndex, zoneEntry } from './cities.js';
import { clockText, formatTimeInput, mapsUrl, offsetText, parseTimeInput, relativeDay, shortTime, spanText } from './format.js';
import { Connectivity, openMapsPage } from './online.js';
import { Planner } from './planner.js';
import { DEFAULT_WORK, plainDate, proposalText, workText } from './ribbon.js';
import { CitySearch } from './search.js';
import { MAX_CITIES, MAX_SAVE_BYTES, SORTS, SettingsStore, VIEWS, sameCity, withHeldChanges } from './settings.js';
import { Toasts } from './toast.js';
import { canonicalZone, isoWeek, userZone, wallClock, zoneOffset, zonedInstant } from './zones.js';
import { WorldMap } from './worldmap.js';

const $ = (id) => document.getElementById(id);
const QUARTER = 15 * 60_000;

// The major cities a first start shows next to the user's own.
const FIRST_RUN = [['London', 'GB'], ['New York', 'US'], ['Tokyo', 'JP'], ['Sydney', 'AU'], ['Singapore', 'SG']];
// The same cities as the city list has them: a first start draws them before
// the list (which serves search only) is loaded.
const MAJORS = [
  { name: 'London', country: 'United Kingdom', countryCode: 'GB', province: 'Westminster', timeZone: 'Europe/London', lat: 51.5, lng: -0.117 },
  { name: 'New York', country: 'United States of America', countryCode: 'US', province: 'New York', timeZone: 'America/New_York', lat: 40.75, lng: -73.98 },
  { name: 'Tokyo', country: 'Japan', countryCode: 'JP', province: 'Tokyo', timeZone: 'Asia/Tokyo', lat: 35.685, lng: 139.751 },
  { name: 'Sydney', country: 'Australia', countryCode: 'AU', province: 'New South Wales', timeZone: 'Australia/Sydney', lat: -33.92, lng: 151.185 },
  { name: 'Singapore', country: 'Singapore', countryCode: 'SG', province: '', timeZone: 'Asia/Singapore', lat: 1.293, lng: 103.856 },
];

const app = {
  settings: null,
  cities: [],
  systemZone: userZone(),
  zone: userZone(), // the user's own time: the system's zone, or the city chosen as home
  index: null,
  travel: null, // { at, base, anchor } while the clocks show a planned moment; the slider counts from base
  online: 'unknown',
  userCity: null,
  lastSaveError: 0,
  firstRun: false, // the cities shown are the unsaved defaults of a first start
};
app.zoneCanonical = canonicalZone(app.zone);

const toasts = new Toasts($('toasts'), $('announcer'));
const store = new SettingsStore({
  onSaveError: () => {
    if (Date.now() - app.lastSaveError > 30_000) {
      app.lastSaveError = Date.now();
      toasts.show('Settings could not be saved. Zentavo keeps trying.', { error: true });
    }
  },
  onTooLarge: (bytes) => {
    if (!bytes) {
      toasts.dismiss('too-large');
      return;
    }
    const kb = (n) => Math.ceil(n / 1024);
    toasts.show(`Your settings are too large to save (${kb(bytes)} KB of ${kb(MAX_SAVE_BYTES)} KB): remove some cities.`,
      { error: true, lasting: true, key: 'too-large' });
  },
});

const cards = new CardList($('cards'), $('empty'), $('card-template'), {
  onChange: () => citiesChanged(),
  onMaps: (city) => openInMaps(city),
  isListed: (city) => app.cities.some((c) => sameCity(c, city)),
  onPoint: (city, on) => map.highlight(city, on),
  announce: (t) => toasts.announce(t),
  toast: (t, o) => toasts.show(t, o),
});
const map = new WorldMap($('map'));

const planner = new Planner($('ribbon'), $('planner-best'), {
  onPick: (at) => showInstant(at),
  onDay: (step) => shiftDay(step),
  onEditWork: (row) => editWork(row),
});

function persist() {
  app.firstRun = false;
  store.update({ ...app.settings, cities: app.cities });
}

function citiesChanged() {
  persist();
  homeChanged();
  refreshMapCities();
  frame(true);
}

// ---- your time, the order and the planner's rows ---------------------------------

/** The listed city chosen as the user's own time, or the first listed in the system's zone. */
function homeCity() {
  const h = app.settings.home;
  if (h) return app.cities.find((c) => c.known && c.name === h.name && c.timeZone === h.timeZone) || null;
  return app.cities.find((c) => c.known && canonicalZone(c.timeZone) === canonicalZone(app.systemZone)) || null;
}

/** The home setting or the cities changed: the user's own zone and the planner's rows follow. */
function homeChanged() {
  const h = app.settings.home;
  const chosen = h && app.cities.some((c) => c.name === h.name && c.timeZone === h.timeZone) ? h : null;
  app.zone = chosen ? chosen.timeZone : app.systemZone;
  app.zoneCanonical = canonicalZone(app.zone);
  const listed = homeCity();
  app.userCity = chosen ? listed : (app.index?.citiesInZone(app.zone, 1)[0] || null);
  cards.setSort(sortCompare(), app.settings.sort !== 'manual');
  $('reorder-hint').hidden = app.settings.sort !== 'manual';
  planner.setRows(plannerRows());
}

function sortCompare() {
  const name = (a, b) => displayName(a).localeCompare(displayName(b));
  if (app.settings.sort === 'name') return name;
  if (app.settings.sort === 'offset') {
    return (a, b) => {
      const ms = shownInstant();
      const off = (c) => (c.known ? zoneOffset(c.timeZone, ms) : Infinity);
      return off(a) - off(b) || name(a, b);
    };
  }
  return null;
}

/** The user's own row first (the system's zone when no listed city stands for it), then the cities as shown. */
function plannerRows() {
  const own = homeCity();
  const shown = cards.shownCities().filter((c) => c.known && c !== own);
  const first = own
    ? { city: own, name: displayName(own), home: true }
    : {
      city: { name: hereName(), timeZone: app.zone, countryCode: app.userCity?.countryCode || '', work: app.settings.homeWork },
      name: hereName(),
      home: true,
      system: true,
    };
  return [first, ...shown.map((c) => ({ city: c, name: displayName(c), home: false }))];
}

function hereName() {
  const own = homeCity();
  if (own) return displayName(own);
  return app.userCity ? app.userCity.name : zoneEntry(app.zone).name;
}

function refreshMapCities() {
  map.setCities(app.cities.filter((c) => c.known).map((c) => ({
    name: c.name, label: c.label, lat: c.lat, lng: c.lng, home: canonicalZone(c.timeZone) === app.zoneCanonical, source: c,
  })));
}

// ---- the clock ----------------------------------------------------------------

function shownInstant() {
  return app.travel ? app.travel.at : Date.now();
}

let lastOrderKey = '';
/** Sorted by offset, the cards move when a clock change reorders them (or a planned moment does). */
function resortIfNeeded(ms) {
  if (app.settings.sort !== 'offset') return;
  const key = app.cities.map((c) => (c.known ? zoneOffset(c.timeZone, ms) : '')).join();
  if (key === lastOrderKey) return;
  lastOrderKey = key;
  cards.setSort(sortCompare(), true);
  planner.setRows(plannerRows());
}

const longDate = new Intl.DateTimeFormat(undefined, { timeZone: 'UTC', weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const hero = {
  time: document.querySelector('.here-time'),
  hm: document.querySelector('.here-time .hm'),
  sec: document.querySelector('.here-time .sec'),
  ampm: document.querySelector('.here-time .ampm'),
  date: document.querySelector('.here-date'),
  sun: document.querySelector('.here-sun'),
  label: document.querySelector('.here-label'),
  place: document.querySelector('.here-place'),
  cache: new Map(),
};
function heroSet(el, key, value) {
  if (hero.cache.get(key) === value) return false;
  hero.cache.set(key, value);
  el.textContent = value;
  return true;
}

let lastMinute = NaN;
let userOffset = 0;

/** Draws the shown instant; `force` redraws everything, else only what changed. */
function frame(force = false) {
  const ms = shownInstant();
  const minute = Math.floor(ms / 60_000);
  if (force || minute !== lastMinute) userOffset = zoneOffset(app.zone, ms);
  const wall = wallClock(ms, userOffset);
  const s = app.settings;
  // The user's own clock keeps its seconds; the cards only when asked for.
  const opts = { hour12: s.timeFormat === '12h', seconds: s.showSeconds && !app.travel };
  const face = clockText(wall, { ...opts, seconds: !app.travel });
  const ticked = heroSet(hero.hm, 'hm', face.hm)
    | heroSet(hero.sec, 'sec', face.sec)
    | heroSet(hero.ampm, 'ampm', face.ampm && ` ${face.ampm}`);
  if (ticked) settleClock(hero.time);
  if (force || minute !== lastMinute) {
    const week = isoWeek(wall.year, wall.month, wall.day);
    heroSet(hero.date, 'date', `${longDate.format(Date.UTC(wall.year, wall.month - 1, wall.day))} · Week ${week.week} · ${offsetText(userOffset)}`);
    heroSet(hero.label, 'label', app.travel ? 'Planned time' : 'Your time');
    // Until the city list is in, the zone's own city name ("Berlin" for Europe/Berlin).
    heroSet(hero.place, 'place', hereName());
    heroSun(wall, opts.hour12);
    resortIfNeeded(ms);
    if (s.showPlanner) {
      planner.update({ shown: ms, now: Date.now(), zone: app.zone, hour12: opts.hour12 });
      heroSet($('planner-date'), 'plannerDate', plainDate(wall));
    }
    showDateInput();
  }
  if (app.travel || force || minute !== lastMinute) updateTravelReadout();
  if (opts.seconds || force || minute !== lastMinute) {
    cards.update(ms, {
      ...opts,
      force: force || minute !== lastMinute,
      userOffset,
      userDay: wall.dayNumber,
      userZoneCanonical: app.zoneCanonical,
    });
  }
  if (s.showMap && map.loaded) map.update(ms, force);
  lastMinute = minute;
}

/** Sunrise, sunset and the length of the day where the user is. */
function heroSun(wall, hour12) {
  const c = app.userCity;
  hero.sun.hidden = !c || !Number.isFinite(c.lat);
  if (hero.sun.hidden) return;
  const key = `${wall.dayNumber}|${hour12}|${userOffset}|${c.name}`;
  if (hero.cache.get('sunKey') === key) return;
  hero.cache.set('sunKey', key);
  const noon = Date.UTC(wall.year, wall.month - 1, wall.day, 12) - userOffset * 60_000;
  const t = getTimes(new Date(noon), c.lat, c.lng);
  let text;
  if (!t.sunrise || !t.sunset) {
    text = t.alwaysUp ? 'The sun stays up all day' : 'The sun stays down all day';
  } else {
    const at = (d) => shortTime(wallClock(d.getTime(), userOffset), hour12);
    const len = Math.round((t.sunset - t.sunrise) / 60_000);
    text = `Sunrise ${at(t.sunrise)} · Sunset ${at(t.sunset)} · ${Math.floor(len / 60)} h ${len % 60} min of daylight`;
  }
  hero.sun.textContent = text;
}

let tickTimer = 0;
function schedule() {
  clearTimeout(tickTimer);
  tickTimer = 0;
  if (document.hidden) return; // nothing to see; visibilitychange starts it again
  // A planned moment stands still, but its "in 50 min" follows the minutes.
  const period = app.travel ? 60_000 : 1000;
  // Wake just after the next whole second (or minute), so the display flips in step with the system clock.
  tickTimer = setTimeout(tick, period - (Date.now() % period) + 8);
}
function tick() {
  frame();
  schedule();
}
function restartClock(force = true) {
  frame(force);
  schedule();
}

// ---- time travel ------------------------------------------------------------

const range = $('travel-range');
const timeInput = $('travel-time');
const nowButton = $('travel-now');

const nowQuarter = () => Math.floor(Date.now() / QUARTER) * QUARTER;

/**
 * Shows the moment `at`. The slider counts from `base`: the quarter hour
 * now began in, or, once a day more than a day away is shown (`anchor`), a
 * moment of that day.
 */
function travelTo(at, base, anchor = false) {
  app.travel = { at, base, anchor };
  const v = Math.round((at - base) / QUARTER) * 15;
  range.value = String(Math.max(Number(range.min), Math.min(Number(range.max), v)));
  document.body.classList.add('traveling');
  nowButton.disabled = false;
  restartClock();
}

/** Shows the moment `at`, wherever it is: the planner's hours, the date field, the time field. */
function showInstant(at) {
  let base = app.travel ? app.travel.base : nowQuarter();
  let anchor = app.travel ? app.travel.anchor : false;
  if (Math.abs(at - base) > 1440 * 60_000) {
    base = Math.floor(at / QUARTER) * QUARTER;
    anchor = true;
  }
  travelTo(at, base, anchor);
}

/** The same time of the user's day, `step` days on. */
function shiftDay(step) {
  const ms = shownInstant();
  const w = wallClock(ms, zoneOffset(app.zone, ms));
  const d = new Date(Date.UTC(w.year, w.month - 1, w.day + step));
  showInstant(zonedInstant(app.zone, d.getUTCFullYear(), d.getUTCMonth() + 1, d.getUTCDate(), w.hour, w.minute));
}

function backToNow({ announce = true } = {}) {
  if (!app.travel) return;
  app.travel = null;
  range.value = '0';
  document.body.classList.remove('traveling');
  nowButton.disabled = true;
  restartClock();
  if (announce) toasts.announce('Back to the current time');
}

range.addEventListener('input', () => {
  const v = Number(range.value);
  const anchor = Boolean(app.travel?.anchor);
  if (v === 0 && !anchor) {
    backToNow({ announce: false });
    return;
  }
  // The slider works on quarter hours from the one now began in, so that a
  // step lands on :00, :15, :30 or :45.
  const base = app.travel ? app.travel.base : nowQuarter();
  travelTo(base + v * 60_000, base, anchor);
});
range.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && app.travel) {
    e.preventDefault();
    backToNow();
  }
});

function commitTimeInput() {
  const m = parseTimeInput(timeInput.value);
  if (!m) {
    timeInput.setAttribute('aria-invalid', 'true');
    return;
  }
  timeInput.removeAttribute('aria-invalid');
  // That time of the day shown.
  const ms = shownInstant();
  const day = wallClock(ms, zoneOffset(app.zone, ms));
  showInstant(zonedInstant(app.zone, day.year, day.month, day.day, m.hour, m.minute));
  showTimeInput();
}

const dateInput = $('travel-date');
const isoDate = (w) => `${String(w.year).padStart(4, '0')}-${String(w.month).padStart(2, '0')}-${String(w.day).padStart(2, '0')}`;

/** The day shown, in the date field, unless the user is changing it there. */
function showDateInput() {
  if (document.activeElement === dateInput && dateInput.dataset.editing) return;
  const ms = shownInstant();
  const text = isoDate(wallClock(ms, zoneOffset(app.zone, ms)));
  if (dateInput.value !== text) dateInput.value = text;
}

// A picked day keeps the time shown: "the same time, on Thursday".
dateInput.addEventListener('input', () => {
  dateInput.dataset.editing = '1';
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dateInput.value);
  if (!m) return;
  const ms = shownInstant();
  const w = wallClock(ms, zoneOffset(app.zone, ms));
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (y < 1900 || y > 2200) return;
  if (isoDate(w) === dateInput.value) return;
  showInstant(zonedInstant(app.zone, y, mo, d, w.hour, w.minute));
});
dateInput.addEventListener('blur', () => {
  delete dateInput.dataset.editing;
  showDateInput();
});
dateInput.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && app.travel) {
    e.preventDefault();
    delete dateInput.dataset.editing;
    backToNow();
  }
});

$('day-prev').addEventListener('click', () => shiftDay(-1));
$('day-next').addEventListener('click', () => shiftDay(1));
$('ribbon').addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && app.travel) {
    e.preventDefault();
    backToNow();
  }
});

$('planner-copy').addEventListener('click', async () => {
  const rows = plannerRows();
  const text = proposalText(shownInstant(), rows.map((r) => ({ name: r.name, timeZone: r.city.timeZone })), app.settings.timeFormat === '12h');
  try {
    await navigator.clipboard.writeText(text);
    toasts.show(`Copied: ${text}`);
  } catch {
    toasts.show('Could not copy to the clipboard', { error: true });
  }
});

// ---- working hours ------------------------------------------------------------------

const workDialog = $('work-dialog');
const workForm = workDialog.querySelector('form');
let workRow = null;

function editWork(row) {
  workRow = row;
  const hour12 = app.settings.timeFormat === '12h';
  const work = row.city.work || DEFAULT_WORK;
  const at = (m) => formatTimeInput({ hour: Math.floor(m / 60) % 24, minute: m % 60 }, hour12);
  $('work-title').textContent = `Working hours of ${row.name}`;
  workForm.elements.start.value = at(work.start);
  workForm.elements.end.value = work.end === 1440 ? at(0) : at(work.end);
  $('work-error').textContent = '';
  workDialog.returnValue = '';
  workDialog.showModal();
  workForm.elements.start.focus();
  workForm.elements.start.select();
}

workForm.addEventListener('submit', (e) => {
  const how = e.submitter?.value;
  if (how !== 'save') return;
  const start = parseTimeInput(workForm.elements.start.value);
  const end = parseTimeInput(workForm.elements.end.value);
  const problem = !start || !end ? 'Give both times, such as 09:00 and 17:30' : start.hour * 60 + start.minute === end.hour * 60 + end.minute ? 'The day must not end when it starts' : '';
  if (problem) {
    e.preventDefault();
    $('work-error').textContent = problem;
  }
});

// Enter in a field submits with the form's first submit button: Save is the only one.
workDialog.querySelector('.work-cancel').addEventListener('click', () => workDialog.close('cancel'));
workDialog.querySelector('.work-default').addEventListener('click', () => workDialog.close('default'));

workDialog.addEventListener('close', () => {
  const how = workDialog.returnValue;
  const row = workRow;
  workRow = null;
  if (!row || (how !== 'save' && how !== 'default')) {
    planner.focus();
    return;
  }
  let work = DEFAULT_WORK;
  if (how === 'save') {
    const a = parseTimeInput(workForm.elements.start.value);
    const b = parseTimeInput(workForm.elements.end.value);
    const start = a.hour * 60 + a.minute;
    const end = b.hour * 60 + b.minute;
    work = { start, end: end === 0 ? 1440 : end };
  }
  if (row.system) app.settings = { ...app.settings, homeWork: work };
  else row.city.work = work;
  persist();
  homeChanged();
  frame(true);
  toasts.announce(`Working hours of ${row.name}: ${workText(work, app.settings.timeFormat === '12h')}`);
  planner.focus();
});

// The field is plain text in the clock's own 12/24-hour form; it moves the
// clocks only once a whole time is given (Enter or leaving the field), never
// at each digit.
timeInput.addEventListener('change', commitTimeInput);
timeInput.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    commitTimeInput();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    timeInput.removeAttribute('aria-invalid');
    if (app.travel) backToNow();
    showTimeInput(true);
  }
});
timeInput.addEventListener('blur', () => showTimeInput());

/** The shown instant's time in the field, unless the user is typing there (or `always`). */
function showTimeInput(always = false) {
  if (!always && document.activeElement === timeInput) return;
  const ms = shownInstant();
  const text = formatTimeInput(wallClock(ms, zoneOffset(app.zone, ms)), app.settings.timeFormat === '12h');
  if (timeInput.value !== text) timeInput.value = text;
}

nowButton.addEventListener('click', () => {
  backToNow();
  range.focus();
});

function updateTravelReadout() {
  const out = $('travel-readout');
  const hour12 = app.settings.timeFormat === '12h';
  let text;
  if (app.travel) {
    const now = Date.now();
    const nowWall = wallClock(now, zoneOffset(app.zone, now));
    const at = wallClock(app.travel.at, zoneOffset(app.zone, app.travel.at));
    const span = spanText(Math.round((app.travel.at - now) / 60_000));
    text = `${relativeDay(at.dayNumber, nowWall.dayNumber)} ${shortTime(at, hour12)} your time, ${span}`;
  } else {
    text = 'Showing the current time';
  }
  // Written only when it says something new: it is read out as a status.
  if (out.textContent !== text) out.textContent = text;
  const spoken = app.travel ? text : 'Now';
  if (range.getAttribute('aria-valuetext') !== spoken) range.setAttribute('aria-valuetext', spoken);
  showTimeInput();
}

$('travel-copy').addEventListener('click', async () => {
  const ms = shownInstant();
  const hour12 = app.settings.timeFormat === '12h';
  const dates = new Intl.DateTimeFormat(undefined, { timeZone: 'UTC', weekday: 'short', day: 'numeric', month: 'short' });
  const lines = app.cities.filter((c) => c.known).map((c) => {
    const off = zoneOffset(c.timeZone, ms);
    const w = wallClock(ms, off);
    return `${shortTime(w, hour12)} ${dates.format(Date.UTC(w.year, w.month - 1, w.day))} · ${displayName(c)} (${offsetText(off)})`;
  });
  try {
    await navigator.clipboard.writeText(lines.join('\n'));
    toasts.show(`Copied the times of ${lines.length} ${lines.length === 1 ? 'city' : 'cities'}`);
  } catch {
    toasts.show('Could not copy to the clipboard', { error: true });
  }
});

// ---- adding cities -------------------------------------------------------------

const search = new CitySearch($('city-search'), $('city-results'), {
  getIndex: () => app.index,
  suggestions: () => {
    const own = app.index.citiesInZone(app.zone, 2).map((c) => ({ ...c, yourZone: true }));
    const more = app.index.largest(40).filter((c) => !own.some((o) => sameCity(o, c)) && !app.cities.some((x) => sameCity(x, c)));
    return [...own, ...more.slice(0, 8 - own.length)];
  },
  isAdded: (city) => app.cities.some((c) => sameCity(c, city)),
  hour12: () => app.settings?.timeFormat === '12h',
  announce: (t) => toasts.announce(t),
  onPick: (city) => addCity(city),
});

function addCity(city) {
  if (app.firstRun) app.firstRun = false;
  const existing = app.cities.find((c) => sameCity(c, city));
  if (existing) {
    cards.flash(existing);
    toasts.show(`${displayName(existing)} is already in your list`);
    return;
  }
  if (app.cities.length >= MAX_CITIES) {
    toasts.show(`Zentavo shows up to ${MAX_CITIES} cities. Remove one to add another.`, { error: true });
    return;
  }
  const entry = cardEntry(city);
  app.cities.push(entry);
  cards.setCities(app.cities);
  citiesChanged();
  cards.flash(entry);
  toasts.show(`Added ${entry.name}`);
}

// ---- Google Maps ----------------------------------------------------------------

async function openInMaps(city) {
  if (!isPlace(city)) return; // UTC and Etc/GMT+12 are nowhere on a map
  if (app.online !== 'online') {
    toasts.show('Google Maps needs an internet connection, and Zentavo is offline.', { error: true });
    return;
  }
  const result = await openMapsPage(mapsUrl(city));
  if (result === 'ok') toasts.show(`Opening ${displayName(city)} in Google Maps`);
  else if (result === 'refused') toasts.show('Zentavo did not allow that map address', { error: true });
  else toasts.show('The browser could not be opened', { error: true });
}

const connectivity = new Connectivity((state) => {
  app.online = state;
  const el = $('online-status');
  el.dataset.state = state;
  el.querySelector('.online-label').textContent = state === 'online' ? 'Online' : state === 'offline' ? 'Offline' : 'Checking connection';
  el.title = state === 'online' ? 'The internet can be reached' : state === 'offline' ? 'The internet cannot be reached: Google Maps is unavailable' : '';
  cards.setOnline(state);
});

// ---- settings ---------------------------------------------------------------------

const dialog = $('settings-dialog');
const form = dialog.querySelector('form');

function applyLook() {
  const s = app.settings;
  document.documentElement.dataset.theme = s.theme;
  const figure = $('map');
  figure.hidden = !s.showMap;
  document.querySelector('.hero').classList.toggle('no-map', !s.showMap);
  $('planner').hidden = !s.showPlanner;
  $('cards').classList.toggle('compact', s.view === 'compact');
  map.restyle();
  if (s.showMap) requestAnimationFrame(() => map.placeLabels());
}

function syncForm() {
  const s = app.settings;
  form.elements.timeFormat.value = s.timeFormat;
  form.elements.theme.value = s.theme;
  form.elements.showSeconds.checked = s.showSeconds;
  form.elements.showMap.checked = s.showMap;
  form.elements.showPlanner.checked = s.showPlanner;
  form.elements.sort.value = s.sort;
  form.elements.view.value = s.view;
  const select = form.elements.home;
  const system = document.createElement('option');
  system.value = '';
  system.textContent = `The system's time zone (${app.systemZone.replace(/_/g, ' ')})`;
  const options = [system];
  app.cities.forEach((c, i) => {
    if (!c.known) return;
    const o = document.createElement('option');
    o.value = String(i);
    o.textContent = displayName(c);
    if (s.home && c.name === s.home.name && c.timeZone === s.home.timeZone) o.selected = true;
    options.push(o);
  });
  select.replaceChildren(...options);
  if (!s.home || !options.some((o) => o.selected)) select.value = '';
}

form.addEventListener('change', () => {
  const f = form.elements;
  app.settings = {
    ...app.settings,
    timeFormat: f.timeFormat.value === '12h' ? '12h' : '24h',
    theme: ['light', 'dark'].includes(f.theme.value) ? f.theme.value : 'system',
    showSeconds: f.showSeconds.checked,
    showMap: f.showMap.checked,
    showPlanner: f.showPlanner.checked,
    sort: SORTS.includes(f.sort.value) ? f.sort.value : 'manual',
    view: VIEWS.includes(f.view.value) ? f.view.value : 'cards',
    home: homeFromForm(f.home.value),
  };
  applyLook();
  persist();
  homeChanged();
  refreshMapCities();
  restartClock();
});

function homeFromForm(value) {
  const c = value === '' ? null : app.cities[Number(value)];
  return c ? { name: c.name, timeZone: c.timeZone } : null;
}

$('settings-button').addEventListener('click', () => {
  syncForm();
  dialog.showModal();
});
dialog.addEventListener('close', () => $('settings-button').focus());

matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  map.restyle();
  frame(true);
});

// ---- keyboard shortcuts -----------------------------------------------------------

document.addEventListener('keydown', (e) => {
  const t = e.target;
  const typing = t instanceof HTMLInputElement && t.type !== 'range' && t.type !== 'checkbox' && t.type !== 'radio';
  if (dialog.open || workDialog.open || e.defaultPrevented) return;
  const plain = !typing && !e.ctrlKey && !e.metaKey && !e.altKey;
  if ((e.key === '/' && plain) || (e.key.toLowerCase() === 'k' && (e.ctrlKey || e.metaKey))) {
    e.preventDefault();
    $('city-search').focus();
  } else if (e.key.toLowerCase() === 'p' && plain && app.settings.showPlanner) {
    e.preventDefault();
    $('planner').scrollIntoView({ block: 'start', behavior: 'auto' });
    planner.focus({ preventScroll: true });
  } else if (e.key === 'Escape' && app.travel && !typing) {
    backToNow();
  }
});

// Hidden, the page does no work at all; back in view, it redraws and ticks
// in step with the clock again. Leaving (or being hidden, which on a closing
// window may be the last chance) sends any unsaved change at once.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    store.flushOnExit();
    clearTimeout(tickTimer);
    tickTimer = 0;
    connectivity.pause();
  } else if (app.settings) {
    restartClock();
    connectivity.resume();
  }
});
window.addEventListener('pagehide', () => store.flushOnExit());

// ---- start ----------------------------------------------------------------------------

/** The first start's cities: the user's own, then majors in other zones. */
function firstRunCities(index) {
  const own = index ? index.citiesInZone(app.zone, 1)[0] : null;
  const list = [own ? cardEntry(own) : zoneEntry(app.zone)];
  const zones = new Set([canonicalZone(list[0].timeZone)]);
  for (const city of MAJORS) {
    if (list.length >= 4) break;
    const z = canonicalZone(city.timeZone);
    if (zones.has(z)) continue;
    zones.add(z);
    list.push(cardEntry(city));
  }
  return list;
}

/** The city list arrived: search works, and the user's own place is known. */
function indexReady(index) {
  app.index = index;
  homeChanged();
  if (app.firstRun && app.userCity && !app.cities[0].country) {
    // The first start drew the user's zone by name; now it is a real city.
    const entry = cardEntry(app.userCity);
    app.cities.splice(0, 1, entry);
    cards.setCities(app.cities);
    homeChanged();
    refreshMapCities();
  }
  frame(true);
  if (document.activeElement === $('city-search')) search.refresh();
}

/** Shows `settings` as the page's state: the look, the cities and the clocks. */
function showSettings(settings) {
  app.settings = settings;
  applyLook();
  app.firstRun = settings.cities === null;
  // First start: nothing is saved until the user changes something.
  app.cities = app.firstRun ? firstRunCities(app.index) : settings.cities;
  cards.setCities(app.cities);
  homeChanged();
  refreshMapCities();
  restartClock();
}

// What the user is told of a settings file that could not be used as it is.
const NOTICES = {
  unreadable: 'Your settings file could not be read. Zentavo started with its defaults; your old file will be kept as settings.broken-….json.',
  failed: 'Zentavo could not load your settings and keeps trying. Until they are loaded, your changes are kept here and nothing is saved.',
};
const lasting = (message, key) => toasts.show(message, { error: true, lasting: true, key });

function unusableNotice(count) {
  if (!count) return;
  const what = count === 1 ? 'One city in your settings file could not be shown; it is' : `${count} cities in your settings file could not be shown; they are`;
  lasting(`${what} kept in the file as written.`, 'unusable');
}

/**
 * The settings could not be loaded at start: the page runs on its defaults
 * while the store tries again, then shows what was read with the user's
 * changes since then on top, and saves that.
 */
async function loadLate(shown) {
  lasting(NOTICES.failed, 'settings');
  const { settings, state, unusableCities, held } = await store.readAgain();
  toasts.dismiss('settings');
  if (state === 'unreadable') lasting(NOTICES.unreadable, 'settings');
  unusableNotice(unusableCities);
  if (!held) {
    showSettings(settings);
    toasts.show('Your settings have been loaded.');
    return;
  }
  // The first start's own city may have been refined since (indexReady): neither form was added by the user.
  const defaults = { ...shown, cities: [...shown.cities, ...firstRunCities(app.index)] };
  const merged = withHeldChanges(settings, defaults, held);
  showSettings(merged.settings);
  persist();
  const lost = merged.dropped.length;
  toasts.show(lost
    ? `Your settings have been loaded, with your changes on top; ${lost === 1 ? 'one city' : `${lost} cities`} you added did not fit within ${MAX_CITIES}.`
    : 'Your settings have been loaded, with your changes on top.', { error: lost > 0, ms: 8000 });
}

async function start() {
  fillIcons(document);
  // Everything waits for the settings, and only for them.
  const first = await window.zentavoBoot.first;
  const { settings, state, unusableCities } = store.adopt(first.doc, first.state);
  showSettings(settings);
  if (state === 'unreadable') lasting(NOTICES.unreadable, 'settings');
  unusableNotice(unusableCities);
  if (state === 'failed') loadLate({ ...settings, cities: app.cities.slice() });
  document.documentElement.classList.add('ready');
  if (window.zentavoReveal) window.zentavoReveal();
  performance.mark('zentavo-clocks');

  // Then what can wait: the map's shapes, the host's probe, and the city
  // list, which only search needs.
  map.load().then(() => {
    if (app.settings.showMap) {
      map.update(shownInstant(), true);
      map.placeLabels();
    }
  }, () => {
    $('map').hidden = true;
  });
  connectivity.start();
  requestAnimationFrame(() => setTimeout(() => {
    loadCityIndex().then(indexReady, () => {
      toasts.show('The city list could not be loaded; search is unavailable.', { error: true });
    });
  }, 0));
}

export { frame };

start();
