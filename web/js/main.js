// Zentavo's page: loads the settings from the host, shows the user's own time,
// the chosen cities and the world map, and keeps them current.

import { getTimes } from '/assets/vendor/suncalc.js';
import { CardList, displayName, fillIcons, isPlace, settleClock } from './cards.js';
import { cardEntry, loadCityIndex, zoneEntry } from './cities.js';
import { clockText, formatTimeInput, mapsUrl, offsetText, parseTimeInput, relativeDay, shortTime, spanText } from './format.js';
import { Connectivity, openMapsPage } from './online.js';
import { CitySearch } from './search.js';
import { MAX_CITIES, SettingsStore } from './settings.js';
import { Toasts } from './toast.js';
import { canonicalZone, userZone, wallClock, zoneOffset } from './zones.js';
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
  zone: userZone(),
  index: null,
  travel: null, // { base, at } while the clocks show a planned moment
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

function persist() {
  app.firstRun = false;
  store.update({ ...app.settings, cities: app.cities });
}

function citiesChanged() {
  persist();
  refreshMapCities();
  frame(true);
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
    heroSet(hero.date, 'date', `${longDate.format(Date.UTC(wall.year, wall.month - 1, wall.day))} · ${offsetText(userOffset)}`);
    heroSet(hero.label, 'label', app.travel ? 'Planned time' : 'Your time');
    // Until the city list is in, the zone's own city name ("Berlin" for Europe/Berlin).
    heroSet(hero.place, 'place', app.userCity ? app.userCity.name : zoneEntry(app.zone).name);
    heroSun(wall, opts.hour12);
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

function travelTo(at, base) {
  app.travel = { at, base };
  document.body.classList.add('traveling');
  nowButton.disabled = false;
  restartClock();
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
  if (v === 0) {
    backToNow({ announce: false });
    return;
  }
  // The slider works on quarter hours from the one now began in, so that a
  // step lands on :00, :15, :30 or :45.
  const base = app.travel ? app.travel.base : Math.floor(Date.now() / QUARTER) * QUARTER;
  travelTo(base + v * 60_000, base);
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
  const now = Date.now();
  const today = wallClock(now, zoneOffset(app.zone, now));
  const guess = Date.UTC(today.year, today.month - 1, today.day, m.hour, m.minute);
  // The offset that applies at the chosen time, which may differ from now's on a changeover day.
  let at = guess - zoneOffset(app.zone, guess) * 60_000;
  at = guess - zoneOffset(app.zone, at) * 60_000;
  const base = Math.floor(now / QUARTER) * QUARTER;
  const v = Math.round((at - base) / QUARTER) * 15;
  range.value = String(Math.max(Number(range.min), Math.min(Number(range.max), v)));
  travelTo(at, base);
  showTimeInput();
}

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

function sameCity(a, b) {
  return a.name === b.name && a.timeZone === b.timeZone && (a.countryCode || '') === (b.countryCode || '');
}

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
  map.restyle();
  if (s.showMap) requestAnimationFrame(() => map.placeLabels());
}

function syncForm() {
  const s = app.settings;
  form.elements.timeFormat.value = s.timeFormat;
  form.elements.theme.value = s.theme;
  form.elements.showSeconds.checked = s.showSeconds;
  form.elements.showMap.checked = s.showMap;
}

form.addEventListener('change', () => {
  const f = form.elements;
  app.settings = {
    ...app.settings,
    timeFormat: f.timeFormat.value === '12h' ? '12h' : '24h',
    theme: ['light', 'dark'].includes(f.theme.value) ? f.theme.value : 'system',
    showSeconds: f.showSeconds.checked,
    showMap: f.showMap.checked,
  };
  applyLook();
  persist();
  restartClock();
});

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
  if (dialog.open || e.defaultPrevented) return;
  if ((e.key === '/' && !typing && !e.ctrlKey && !e.metaKey && !e.altKey) || (e.key.toLowerCase() === 'k' && (e.ctrlKey || e.metaKey))) {
    e.preventDefault();
    $('city-search').focus();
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
  app.userCity = index.citiesInZone(app.zone, 1)[0] || null;
  if (app.firstRun && app.userCity && !app.cities[0].country) {
    // The first start drew the user's zone by name; now it is a real city.
    const entry = cardEntry(app.userCity);
    app.cities.splice(0, 1, entry);
    cards.setCities(app.cities);
    refreshMapCities();
  }
  frame(true);
  if (document.activeElement === $('city-search')) search.refresh();
}

async function start() {
  fillIcons(document);
  // Everything waits for the settings, and only for them.
  const boot = window.zentavoBoot ? store.adopt((await window.zentavoBoot).doc) : await store.load();
  const { settings } = boot;
  app.settings = settings;
  applyLook();
  app.firstRun = settings.cities === null;
  // First start: nothing is saved until the user changes something.
  app.cities = app.firstRun ? firstRunCities(null) : settings.cities;
  cards.setCities(app.cities);
  refreshMapCities();
  restartClock();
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
