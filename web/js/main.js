// Zentavo's page, put together: the settings from the host, the page's
// store, the views, and what connects them. Views report what the user
// asks for; here it becomes an action of the store, which renders the
// views again. Nothing here holds state of its own.

import { afterPaint } from './after-paint.js';
import { CardList } from './cards.js';
import { displayName, isPlace, sameCity } from './city.js';
import { loadCityIndex } from './cities.js';
import { copyText } from './clipboard.js';
import { saveFile } from './download.js';
import { firstRunCities } from './first-run.js';
import { dayText, mapsUrl, offsetText, shortTime } from './format.js';
import { HolidayLoader } from './holiday-loader.js';
import { countriesOf } from './holidays.js';
import { HostBridge, pageWebView } from './host.js';
import { TrayFeed } from './tray.js';
import { icsCalendar, icsFileName } from './ics.js';
import { fillIcons } from './icons.js';
import { SEARCH_DAYS, clockChangeNotes, nextGoodTime, proposalText } from './meeting.js';
import { MeetingControls } from './meeting-controls.js';
import { Connectivity, openMapsPage } from './online.js';
import { Planner } from './planner.js';
import { readTimePhrase, timeSuggestion } from './phrase.js';
import { PageRenderer } from './render.js';
import { dayHours, workText } from './ribbon.js';
import { CitySearch } from './search.js';
import { SettingsDialog } from './settings-dialog.js';
import { MAX_CITIES, MAX_SAVE_BYTES, SettingsStore, withHeldChanges } from './settings.js';
import { installShortcuts } from './shortcuts.js';
import { PageStore } from './store.js';
import { Toasts } from './toast.js';
import { TravelControls } from './travel-controls.js';
import { WorkDialog } from './work-dialog.js';
import { WorldMap } from './worldmap.js';
import { YourTime } from './your-time.js';
import { MINUTE } from './time.js';
import { userZone, wallClock, zoneOffset } from './zones.js';

/** @typedef {import('./city.js').City} City */
/** @typedef {import('./city.js').Place} Place */

/**
 * @template {HTMLElement} T
 * @param {string} id
 * @returns {T}
 */
const $ = (id) => /** @type {T} */ (document.getElementById(id));

const toasts = new Toasts($('toasts'), $('announcer'));
/** @param {string} text @param {{ error?: boolean }} [options] */
const toast = (text, options) => toasts.show(text, options);
/** @param {string} text */
const announce = (text) => toasts.announce(text);

let lastSaveError = 0;
const settingsStore = new SettingsStore({
  onSaveError: () => {
    if (Date.now() - lastSaveError > 30_000) {
      lastSaveError = Date.now();
      toast('Settings could not be saved. Zentavo keeps trying.', { error: true });
    }
  },
  onTooLarge: (bytes) => {
    /** @param {number} n */
    const kb = (n) => Math.ceil(n / 1024);
    store.notice('too-large', bytes ? `Your settings are too large to save (${kb(bytes)} KB of ${kb(MAX_SAVE_BYTES)} KB): remove some cities.` : '');
  },
});

// What the user is told of a settings file that could not be used as it is.
const NOTICES = {
  unreadable: 'Your settings file could not be read. Zentavo started with its defaults; your old file will be kept as settings.broken-….json.',
  failed: 'Zentavo could not load your settings and keeps trying. Until they are loaded, your changes are kept here and nothing is saved.',
};

// ---- the views and what they report ----------------------------------------------

const cards = new CardList($('cards'), $('empty'), $('card-template'), {
  onRename: (city, name) => store.renameCity(city.id, name),
  onMove: (city, to) => store.moveCity(city.id, to),
  onOrder: (cities) => store.setOrder(cities.map((c) => c.id)),
  onRemove: (city) => store.removeCities([city.id]),
  onRestore: (removed) => store.restoreCities(removed),
  onMaps: (city) => openInMaps(city),
  onPoint: (city, on) => map.highlight(city, on),
  announce,
  toast: (text, options) => toasts.show(text, options),
  afterRender: (fn) => store.afterRender(fn),
});
const map = new WorldMap($('map'));
const yourTime = new YourTime(document);

const planner = new Planner($('ribbon'), $('planner-best'), {
  onPick: (at) => store.travelTo(at),
  onDay: (step) => store.shiftDay(step),
  onEditWork: (row) => workDialog.show(row, hour12()),
  onSpan: (start, minutes) => store.planMeeting(start, minutes),
  onStretch: (step) => {
    store.stretchMeeting(step);
    store.afterRender(() => announce($('planner-span').textContent));
  },
});
$('day-prev').addEventListener('click', () => store.shiftDay(-1));
$('day-next').addEventListener('click', () => store.shiftDay(1));
$('planner-copy').addEventListener('click', () => {
  const text = proposal();
  copyText(text, `Copied: ${text}`, toast);
});
const meeting = new MeetingControls(document, {
  onLength: (minutes) => store.setMeetingLength(minutes),
  onNext: () => goToNextGoodTime(),
  onCalendar: () => saveCalendarFile(),
});

const travel = new TravelControls(document, {
  onSlide: (minutes) => store.slideTo(minutes),
  onTime: (time) => store.showTime(time),
  onDay: (date) => store.showDay(date),
  onNow: () => backToNow(),
  onCopy: () => copyTimes(),
});

const workDialog = new WorkDialog($('work-dialog'), {
  onSave: (row, work) => {
    store.setWork(row.system ? null : row.city.id, work);
    announce(`Working hours of ${row.name}: ${workText(work, hour12())}`);
  },
  onClose: () => store.afterRender(() => planner.focus()),
});

const settingsDialog = new SettingsDialog($('settings-dialog'), $('settings-button'), {
  onChange: (change) => store.setPreferences(change),
  onStartAtSignIn: (on) => {
    store.setHost({ startAtSignIn: on });
    host.send('startAtSignIn', on);
  },
});
$('settings-button').addEventListener('click', () => {
  const { settings, cities, systemZone, host: hostState } = store.state;
  settingsDialog.show(settings, cities, systemZone, hostState);
});
$('keep-on-top').addEventListener('click', () => keepOnTop(!store.state.host.mini));

const search = new CitySearch($('city-search'), $('city-results'), {
  getIndex: () => (store.started ? store.state.index : null),
  suggestions: () => {
    const { index, cities } = store.state;
    const own = index.citiesInZone(store.zone(), 2).map((c) => ({ ...c, yourZone: true }));
    const more = index.largest(40).filter((c) => !own.some((o) => sameCity(o, c)) && !cities.some((x) => sameCity(x, c)));
    return [...own, ...more.slice(0, 8 - own.length)];
  },
  isAdded: (place) => store.state.cities.some((c) => sameCity(c, place)),
  readTime: (text) => readTime(text),
  onTime: (time) => {
    store.travelTo(time.at);
    announce(`Showing ${timeSuggestion(time, store.zone(), hour12()).what}`);
  },
  firstUse: () => loadTimeParser(),
  hour12: () => hour12(),
  zone: () => store.zone(),
  announce,
  onPick: (place) => addCity(place),
});

// chrono-node reads the times typed in the search box. It is loaded once the
// box is first used, never on the way to the first clocks.
/** @type {import('./phrase.js').ChronoParse | null} */
let parseTime = null;
/** @type {Promise<void> | null} */
let timeParser = null;
function loadTimeParser() {
  timeParser ||= import('/assets/vendor/chrono/locales/en/index.js').then((chrono) => {
    parseTime = chrono.parse;
    if (document.activeElement === $('city-search')) search.refresh();
  }, () => {
    timeParser = null; // tried again at the next use
  });
}

/**
 * The time the search box's text names, once the parser and the city list are in.
 * @param {string} text
 */
function readTime(text) {
  const index = store.started ? store.state.index : null;
  if (!parseTime || !index) return null;
  return readTimePhrase(text, {
    parse: parseTime,
    now: Date.now(),
    zone: store.zone(),
    findPlace: (words) => index.search(words, 1)[0] || null,
    findAbbreviation: (word) => index.abbreviationPlace(word),
  });
}

const connectivity = new Connectivity((state) => store.setOnline(state));

// What the host keeps: asked for at once, so that a window that closed as
// the mini one is drawn so from the start. Answers that come before the
// settings wait here.
/** @type {{ mini?: boolean, startAtSignIn?: boolean }} */
const hostSaidEarly = {};
const host = new HostBridge(pageWebView(), ({ subject, on, error }) => {
  if (!store.started) {
    hostSaidEarly[subject] = on;
    return;
  }
  store.setHost({ [subject]: on });
  store.afterRender(() => settingsDialog.drawHost(store.state.host));
  if (error) toast(error.startsWith('cannot change') ? 'Zentavo could not change whether it starts when you sign in.' : 'Zentavo cannot tell whether it starts when you sign in.', { error: true });
});
host.send('mini');
host.send('startAtSignIn');

// What the user must know stays on screen until dismissed, or until it no longer holds.
const notices = {
  /** @param {string} key @param {string} text */
  show: (key, text) => toasts.show(text, { error: true, lasting: true, key, onHide: () => store.notice(key, '') }),
  /** @param {string} key */
  dismiss: (key) => toasts.dismiss(key),
};

// The host's notification-area clock shows the cards' cities (tray.js).
const trayFeed = new TrayFeed((message) => pageWebView()?.postMessage(message));
const renderer = new PageRenderer({ cards, planner, meeting, map, yourTime, travel, notices, doc: document });
// While tables are on their way, the page says so on its root (data-holidays-loading), for whoever waits for a settled planner.
const holidays = new HolidayLoader((tables) => store.holidaysLoaded(tables), (busy) => document.documentElement.toggleAttribute('data-holidays-loading', busy));
const store = new PageStore({
  save: (settings) => settingsStore.update(settings),
  render: (state) => {
    renderer.render(state);
    trayFeed.update(state.cities.filter((c) => c.known), Date.now());
    // The holidays of every country shown, the user's own among them; loaded once the first clocks are up.
    holidays.want(countriesOf([...state.cities, ...renderer.rows.map((r) => r.city)]));
  },
});

// ---- what the user asks for, beyond one action ---------------------------------------

/**
 * Turns the mini window on or off: the page changes its layout at once,
 * and the host's answer then has the last word.
 * @param {boolean} on
 */
function keepOnTop(on) {
  if (!store.state.host.bridge) return;
  store.setHost({ mini: on });
  host.send('mini', on);
  announce(on ? 'Kept on top as a small clock' : 'Back to the full window');
}

function hour12() {
  return store.started && store.state.settings.timeFormat === '12h';
}

/** @param {{ announce?: boolean }} [options] */
function backToNow({ announce: say = true } = {}) {
  if (store.backToNow() && say) announce('Back to the current time');
}

/** @param {Place} place */
function addCity(place) {
  const { status, city } = store.addCity(place);
  if (status === 'full') {
    toast(`Zentavo shows up to ${MAX_CITIES} cities. Remove one to add another.`, { error: true });
    return;
  }
  store.afterRender(() => cards.flash(city));
  toast(status === 'listed' ? `${displayName(city)} is already in your list` : `Added ${city.name}`);
}

/** The planner's rows as a proposal names them, the user's own first. */
function places() {
  return renderer.rows.map((r) => ({ name: r.name, timeZone: r.city.timeZone }));
}

/** The meeting planned, for each city, with what a clock change on the way does to it. */
function proposal() {
  const { start, minutes } = store.meeting();
  const rows = places();
  return [proposalText(start, minutes, rows, hour12()), ...clockChangeNotes(rows, start, Date.now(), hour12())].join('\n');
}

/**
 * Moves the planner to the next start, from the day shown on (but not
 * before now), at which the meeting suits every city, or the most; asked
 * again there, it looks from the next day on.
 */
function goToNextGoodTime() {
  const zone = store.zone();
  const { start, minutes } = store.meeting();
  const cities = renderer.rows.map((r) => r.city);
  const search = (/** @type {number} */ from) => nextGoodTime(cities, Math.max(from, Date.now()), minutes, { holidays: store.state.holidays });
  let found = search(dayHours(zone, store.shownInstant()).start);
  if (found && found.at === start && store.state.travel) found = search(dayHours(zone, start).end);
  if (!found) {
    toast(`No time in the next ${SEARCH_DAYS} days falls in anyone's working hours`, { error: true });
    return;
  }
  store.travelTo(found.at);
  const { at, fits } = found;
  store.afterRender(() => {
    const when = proposalText(at, minutes, places(), hour12());
    const total = cities.length;
    toast(fits === total
      ? `Next good time, ${total === 1 ? 'in working hours' : `all ${total} cities`}: ${when}`
      : `No time in the next ${SEARCH_DAYS} days suits all ${total} cities; the next for ${fits} of them: ${when}`);
  });
}

/** Saves the meeting as a calendar file, in UTC, named for its start on the user's own clock. */
function saveCalendarFile() {
  const { start, minutes } = store.meeting();
  const zone = store.zone();
  const text = icsCalendar({
    uid: `${crypto.randomUUID()}@zentavo`,
    stamp: Date.now(),
    start,
    end: start + minutes * MINUTE,
    summary: `Meeting: ${places().map((p) => p.name).join(', ')}`,
    description: proposal(),
  });
  const name = icsFileName(wallClock(start, zoneOffset(zone, start)));
  saveFile(name, text, 'text/calendar;charset=utf-8');
  toast(`Downloading ${name}`);
}

function copyTimes() {
  const ms = store.shownInstant();
  const lines = store.state.cities.filter((c) => c.known).map((c) => {
    const off = zoneOffset(c.timeZone, ms);
    const w = wallClock(ms, off);
    return `${shortTime(w, hour12())} ${dayText(w)} · ${displayName(c)} (${offsetText(off)})`;
  });
  copyText(lines.join('\n'), `Copied the times of ${lines.length} ${lines.length === 1 ? 'city' : 'cities'}`, toast);
}

/** @param {City} city */
async function openInMaps(city) {
  if (!isPlace(city)) return; // UTC and Etc/GMT+12 are nowhere on a map
  if (store.state.online !== 'online') {
    toast('Google Maps needs an internet connection, and Zentavo is offline.', { error: true });
    return;
  }
  const result = await openMapsPage(mapsUrl(city));
  if (result === 'ok') toast(`Opening ${displayName(city)} in Google Maps`);
  else if (result === 'refused') toast('Zentavo did not allow that map address', { error: true });
  else toast('The browser could not be opened', { error: true });
}

installShortcuts(document, {
  blocked: () => !store.started || settingsDialog.open || workDialog.open || travel.choosingDay,
  planned: () => Boolean(store.state.travel),
  plannerShown: () => renderer.parts.planner,
  search: () => {
    if (!renderer.parts.mini) $('city-search').focus();
  },
  keepOnTop: () => keepOnTop(!store.state.host.mini),
  planner: () => {
    $('planner').scrollIntoView({ block: 'start', behavior: 'auto' });
    planner.focus({ preventScroll: true });
  },
  backToNow: () => backToNow(),
});

matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => {
  map.restyle();
  renderer.frame(true);
});

// Hidden, the page does no work at all; back in view, it redraws and ticks
// in step with the clock again. Leaving (or being hidden, which on a closing
// window may be the last chance) sends any unsaved change at once.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    settingsStore.flushOnExit();
    renderer.stop();
    connectivity.pause();
  } else if (store.started) {
    renderer.restart();
    connectivity.resume();
  }
});
window.addEventListener('pagehide', () => settingsStore.flushOnExit());
// The host waits for this before its window goes: whatever the user did
// last, even just before the close, is saved and answered by then.
window.zentavoBeforeClose = async () => {
  store.flush();
  await settingsStore.flush();
};

// ---- start ----------------------------------------------------------------------------

/**
 * Tells of a settings file that could not be used whole.
 * @param {string} state how it was read
 * @param {number} unusable how many of its cities cannot be shown
 */
function settingsNotices(state, unusable) {
  store.notice('settings', state === 'unreadable' ? NOTICES.unreadable : '');
  if (!unusable) return;
  const what = unusable === 1 ? 'One city in your settings file could not be shown; it is' : `${unusable} cities in your settings file could not be shown; they are`;
  store.notice('unusable', `${what} kept in the file as written.`);
}

/**
 * The settings could not be loaded at start: the page runs on its defaults
 * while the settings store tries again, then shows what was read with the
 * user's changes since then on top, and saves that.
 * @param {import('./settings.js').Settings} shown what the page started with
 */
async function loadLate(shown) {
  store.notice('settings', NOTICES.failed);
  const { settings, state, unusableCities, held } = await settingsStore.readAgain();
  settingsNotices(state, unusableCities);
  if (!held) {
    store.loadSettings(settings);
    toast('Your settings have been loaded.');
    return;
  }
  // The first start's own city may have been refined since: neither form was added by the user.
  const { index, systemZone } = store.state;
  const own = index ? index.citiesInZone(systemZone, 1)[0] || null : null;
  const defaults = { ...shown, cities: [...shown.cities, ...firstRunCities(systemZone, own, Date.now())] };
  const merged = withHeldChanges(settings, defaults, held);
  store.loadSettings(merged.settings, { save: true });
  const lost = merged.dropped.length;
  toasts.show(lost
    ? `Your settings have been loaded, with your changes on top; ${lost === 1 ? 'one city' : `${lost} cities`} you added did not fit within ${MAX_CITIES}.`
    : 'Your settings have been loaded, with your changes on top.', { error: lost > 0, ms: 8000 });
}

async function start() {
  fillIcons(document);
  // Everything waits for the settings, and only for them.
  const first = await window.zentavoBoot.first;
  const { settings, state, unusableCities } = settingsStore.adopt(first.doc, first.state);
  store.start(settings, userZone());
  store.setHost({ bridge: host.available, ...hostSaidEarly });
  settingsNotices(state, unusableCities);
  if (state === 'failed') loadLate({ ...settings, cities: store.state.cities });
  // The first clocks are drawn before the first frame, not a task later.
  store.flush();
  document.documentElement.classList.add('ready');
  if (window.zentavoReveal) window.zentavoReveal();
  performance.mark('zentavo-clocks');

  // Then what can wait: the map's shapes, the host's probe, and the city
  // list, which only search needs.
  map.load().then(() => {
    if (renderer.parts.map) {
      map.update(store.shownInstant(), true);
      map.placeLabels();
    }
  }, () => {
    $('map').hidden = true;
  });
  connectivity.start();
  afterPaint(() => {
    holidays.start();
    loadCityIndex().then((index) => {
      store.cityListReady(index);
      store.afterRender(() => {
        if (document.activeElement === $('city-search')) search.refresh();
      });
    }, () => {
      toast('The city list could not be loaded; search is unavailable.', { error: true });
    });
  });
}

/**
 * Draws every view at once; `force` redraws everything.
 * @param {boolean} [force]
 */
export function frame(force = false) {
  renderer.frame(force);
}

start();
