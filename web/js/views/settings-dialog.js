// The settings dialog: it shows the preferences it is given and reports
// each change as a whole set of them. The start at sign-in, which the host
// keeps and not the settings, is reported apart.

import { displayName } from '../model/city.js';
import { THEMES } from '../model/settings-document.js';

/** @typedef {import('../model/city.js').City} City */
/** @typedef {import('../model/store.js').Preferences} Preferences */
/** @typedef {import('../model/store.js').HostState} HostState */

/**
 * The form's controls by name.
 * @typedef {{ timeFormat: RadioNodeList, theme: RadioNodeList, sort: RadioNodeList, view: RadioNodeList,
 *   showSeconds: HTMLInputElement, showMap: HTMLInputElement, showPlanner: HTMLInputElement, home: HTMLSelectElement,
 *   startAtSignIn: HTMLInputElement }} Controls
 */

export class SettingsDialog {
  /**
   * @param {HTMLDialogElement} dialog
   * @param {HTMLButtonElement} button the button that opens it, and gets the focus back
   * @param {{ onChange: (change: Partial<Preferences>) => void, onStartAtSignIn: (on: boolean) => void }} hooks
   */
  constructor(dialog, button, hooks) {
    this.dialog = dialog;
    const form = /** @type {HTMLFormElement} */ (dialog.querySelector('form'));
    radios(/** @type {HTMLElement} */ (form.querySelector('[data-choices="theme"]')), 'theme', THEMES);
    this.f = /** @type {Controls} */ (/** @type {unknown} */ (form.elements));
    /** @type {readonly City[]} the cities the home choices stand for */
    this.cities = [];
    form.addEventListener('change', (e) => {
      if (e.target === this.f.startAtSignIn) hooks.onStartAtSignIn(this.f.startAtSignIn.checked);
      else hooks.onChange(this.read());
    });
    this.startSection = /** @type {HTMLElement} */ (dialog.querySelector('.start-section'));
    dialog.addEventListener('close', () => button.focus());
  }

  get open() {
    return this.dialog.open;
  }

  /**
   * @param {Preferences} s
   * @param {readonly City[]} cities
   * @param {string} systemZone
   * @param {HostState} host
   */
  show(s, cities, systemZone, host) {
    const f = this.f;
    f.timeFormat.value = s.timeFormat;
    f.theme.value = s.theme;
    f.showSeconds.checked = s.showSeconds;
    f.showMap.checked = s.showMap;
    f.showPlanner.checked = s.showPlanner;
    f.sort.value = s.sort;
    f.view.value = s.view;
    this.cities = cities;
    const system = document.createElement('option');
    system.value = '';
    system.textContent = `The system's time zone (${systemZone.replace(/_/g, ' ')})`;
    const options = [system];
    cities.forEach((c, i) => {
      if (!c.known) return;
      const o = document.createElement('option');
      o.value = String(i);
      o.textContent = displayName(c);
      if (s.home && c.name === s.home.name && c.timeZone === s.home.timeZone) o.selected = true;
      options.push(o);
    });
    f.home.replaceChildren(...options);
    if (!s.home || !options.some((o) => o.selected)) f.home.value = '';
    this.drawHost(host);
    this.dialog.showModal();
  }

  /**
   * What the host keeps; offered only where there is a host to ask.
   * @param {HostState} host
   */
  drawHost(host) {
    this.startSection.hidden = !host.bridge;
    this.f.startAtSignIn.checked = host.startAtSignIn === true;
    this.f.startAtSignIn.disabled = host.startAtSignIn === null;
  }

  /** @returns {Partial<Preferences>} */
  read() {
    const f = this.f;
    const c = f.home.value === '' ? null : this.cities[Number(f.home.value)];
    return /** @type {Partial<Preferences>} */ ({
      timeFormat: f.timeFormat.value,
      theme: f.theme.value,
      showSeconds: f.showSeconds.checked,
      showMap: f.showMap.checked,
      showPlanner: f.showPlanner.checked,
      sort: f.sort.value,
      view: f.view.value,
      home: c ? { name: c.name, timeZone: c.timeZone } : null,
    });
  }
}

/**
 * Fills `box` with a radio button named `name` for each of `values`, labelled
 * with the value, capitalised ("system" is "System").
 * @param {HTMLElement} box
 * @param {string} name
 * @param {readonly string[]} values
 */
function radios(box, name, values) {
  box.replaceChildren(...values.map((value) => {
    const label = document.createElement('label');
    const input = document.createElement('input');
    Object.assign(input, { type: 'radio', name, value });
    const text = document.createElement('span');
    text.textContent = value.charAt(0).toUpperCase() + value.slice(1);
    label.append(input, text);
    return label;
  }));
}
