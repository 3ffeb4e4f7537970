// Zentavo's page, put together: the settings from the host, the page's
// store, the views, and what connects them. Views report what the user
// asks for; here it becomes an action of the store, which renders the
// views again, and the host's answers go to the store likewise. Nothing
// here holds state or decides: each behaviour lives in the module that
// owns its data.

import { afterPaint } from './views/after-paint.js';
import { CardList } from './views/cards.js';
import { sameCity, timesAt } from './model/city.js';
import { loadCityIndex } from './platform/city-list.js';
import { copyText } from './platform/clipboard.js';
import { saveFile } from './platform/download.js';
import { HolidayLoader } from './platform/holiday-loader.js';
import { countriesOf } from './time/holidays.js';
import { HostBridge, pageWebView } from './platform/host.js';
import { fillIcons } from './views/icons.js';
import { meetingFile, nextGoodStart, nextGoodText, proposal, proposalText } from './model/meeting.js';
import { MeetingControls } from './views/meeting-controls.js';
import { Connectivity, openInMaps } from './platform/online.js';
import { Planner } from './views/planner.js';
import { readTimeIn, timeSuggestion } from './model/phrase.js';
import { PageRenderer } from './views/render.js';
import { workText } from './model/ribbon.js';
import { CitySearch } from './views/search.js';
import { SettingsDialog } from './views/settings-dialog.js';
import { lateLoadText, lateSettings, settingsNotices } from './model/settings-document.js';
import { MAX_SAVE_BYTES, SettingsClient } from './platform/settings-client.js';
import { installShortcuts } from './views/shortcuts.js';
import { PageStore, addedText } from './model/store.js';
import { TimeParser } from './platform/time-parser.js';
import { Toasts } from './views/toast.js';
import { TravelControls } from './views/travel-controls.js';
import { rowPlaces } from './model/view-model.js';
import { WorkDialog } from './views/work-dialog.js';
import { WorldMap } from './views/worldmap.js';
import { YourTime } from './views/your-time.js';
import { userZone } from './time/zones.js';
import { TrayFeed } from './platform/tray.js';

/** @typedef {import('./model/city.js').City} City */
/** @typedef {import('./model/city.js').Place} Place */
/** @typedef {import('./model/settings-document.js').Settings} Settings */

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
/** @param {{ text: string, error: boolean }} told */
const tell = ({ text, error }) => toast(text, { error });

const settingsClient = new SettingsClient({
  onSaveError: () => toast('Settings could not be saved. Zentavo keeps trying.', { error: true }),
  onTooLarge: (bytes) => {
    /** @param {number} n */
    const kb = (n) => Math.ceil(n / 1024);
    store.notice('too-large', bytes ? `Your settings are too large to save (${kb(bytes)} KB of ${kb(MAX_SAVE_BYTES)} KB): remove some cities.` : '');
  },
  onRefused: (reason) => {
    const why = reason === 'settings file is read-only' ? 'your settings file is read-only' : reason;
    store.notice('save-refused', reason ? `Your changes cannot be saved: ${why}. Zentavo tries again at your next change.` : '');
  },
});

// ---- the views and what they report ----------------------------------------------

const cards = new CardList($('cards'), $('empty'), $('card-template'), {
  onRename: (city, name) => store.renameCity(city.id, name),
  onMove: (city, to) => store.moveCity(city.id, to),
  onOrder: (cities) => store.setOrder(cities.map((c) => c.id)),
  onRemove: (city) => store.removeCities([city.id]),
  onRestore: (removed) => store.restoreCities(removed),
  onMaps: (city) => openInMaps(city, store.state.online).then((told) => told && tell(told)),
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
  onEditWork: (row) => workDialog.show(row, store.hour12()),
  onSpan: (start, minutes) => store.planMeeting(start, minutes),
  onStretch: (step) => {
    store.stretchMeeting(step);
    store.afterRender(() => announce($('planner-span').textContent));
  },
});
$('day-prev').addEventListener('click', () => store.shiftDay(-1));
$('day-next').addEventListener('click', () => store.shiftDay(1));
$('planner-copy').addEventListener('click', () => {
  const text = meetingProposal();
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
    announce(`Working hours of ${row.name}: ${workText(work, store.hour12())}`);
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
  suggestions: () => store.state.index?.suggestions(store.zone(), store.state.cities) ?? [],
  isAdded: (place) => store.state.cities.some((c) => sameCity(c, place)),
  readTime: (text) => {
    const index = store.started ? store.state.index : null;
    return timeParser.parse && index ? readTimeIn(text, index, { parse: timeParser.parse, now: Date.now(), zone: store.zone() }) : null;
  },
  onTime: (time) => {
    store.travelTo(time.at);
    announce(`Showing ${timeSuggestion(time, store.zone(), store.hour12()).what}`);
  },
  firstUse: () => timeParser.load(),
  hour12: () => store.hour12(),
  zone: () => store.zone(),
  announce,
  onPick: (place) => addCity(place),
});

const timeParser = new TimeParser(() => {
  if (document.activeElement === $('city-search')) search.refresh();
});

const connectivity = new Connectivity((state) => store.setOnline(state));

// What the host keeps: asked for at once, so that a window that closed as
// the mini one is drawn so from the start (the store keeps an answer that
// comes before the settings until it starts).
const host = new HostBridge(pageWebView(), ({ subject, on, error }) => {
  store.setHost({ [subject]: on });
  if (!store.started) return;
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
  save: (settings) => settingsClient.update(settings),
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

/** @param {{ announce?: boolean }} [options] */
function backToNow({ announce: say = true } = {}) {
  if (store.backToNow() && say) announce('Back to the current time');
}

/** @param {Place} place */
function addCity(place) {
  const added = store.addCity(place);
  if (added.status !== 'full') store.afterRender(() => cards.flash(added.city));
  tell(addedText(added));
}

/** The meeting planned, for each of the planner's cities. */
function meetingProposal() {
  const { start, minutes } = store.meeting();
  return proposal(start, minutes, rowPlaces(renderer.rows), Date.now(), store.hour12());
}

function goToNextGoodTime() {
  const { start, minutes } = store.meeting();
  const cities = renderer.rows.map((r) => r.city);
  const found = nextGoodStart({
    cities, zone: store.zone(), shown: store.shownInstant(), start, planned: Boolean(store.state.travel), length: minutes,
    now: Date.now(), holidays: store.state.holidays,
  });
  if (!found) {
    tell(nextGoodText(null, cities.length, ''));
    return;
  }
  store.travelTo(found.at);
  store.afterRender(() => tell(nextGoodText(found, cities.length, proposalText(found.at, minutes, rowPlaces(renderer.rows), store.hour12()))));
}

function saveCalendarFile() {
  const { start, minutes } = store.meeting();
  const { name, text } = meetingFile({
    start, length: minutes, places: rowPlaces(renderer.rows), zone: store.zone(), uid: `${crypto.randomUUID()}@zentavo`, now: Date.now(), hour12: store.hour12(),
  });
  saveFile(name, text, 'text/calendar;charset=utf-8');
  toast(`Downloading ${name}`);
}

function copyTimes() {
  const lines = timesAt(store.state.cities, store.shownInstant(), store.hour12());
  copyText(lines.join('\n'), `Copied the times of ${lines.length} ${lines.length === 1 ? 'city' : 'cities'}`, toast);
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
    settingsClient.flushOnExit();
    renderer.stop();
    connectivity.pause();
  } else if (store.started) {
    renderer.restart();
    connectivity.resume();
  }
});
window.addEventListener('pagehide', () => settingsClient.flushOnExit());
// The host waits for this before its window goes: whatever the user did
// last, even just before the close, is saved and answered by then.
window.zentavoBeforeClose = async () => {
  store.flush();
  await settingsClient.flush();
};

// ---- start ----------------------------------------------------------------------------

/**
 * Tells of a settings file that could not be used whole.
 * @param {Parameters<typeof settingsNotices>[0]} reading
 */
function noticeSettings(reading) {
  const { settings, unusable } = settingsNotices(reading);
  store.notice('settings', settings);
  store.notice('unusable', unusable);
}

/**
 * The settings could not be loaded at start: the page runs on its defaults
 * while the settings client tries again, then shows what was read with the
 * user's changes since then on top, and saves that.
 * @param {Settings} shown what the page started with
 */
async function loadLate(shown) {
  noticeSettings({ state: 'failed', unusable: 0, loading: true });
  const { settings, state, unusableCities, held } = await settingsClient.readAgain();
  noticeSettings({ state, unusable: unusableCities });
  if (!held) {
    store.loadSettings(settings);
    tell(lateLoadText({ held: false, dropped: 0 }));
    return;
  }
  const { index, systemZone } = store.state;
  const own = index ? index.citiesInZone(systemZone, 1)[0] || null : null;
  const merged = lateSettings({ read: settings, shown, held, systemZone, own, now: Date.now() });
  store.loadSettings(merged.settings, { save: true });
  const { text, error } = lateLoadText({ held: true, dropped: merged.dropped.length });
  toasts.show(text, { error, ms: 8000 });
}

async function start() {
  fillIcons(document);
  // Everything waits for the settings, and only for them.
  const first = await window.zentavoBoot.first;
  const { settings, state, unusableCities } = settingsClient.adopt(first.doc, first.state);
  store.setHost({ bridge: host.available });
  store.start(settings, userZone());
  noticeSettings({ state, unusable: unusableCities });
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

start();
