// The world map: Natural Earth land (paths made by the build), night shaded
// from the sun's position with a soft twilight band, and a marker for each
// chosen city. Plate carrée from 84° N to 60° S: x = longitude + 180,
// y = 90 - latitude, in the SVG's own units.

import { subsolarPoint } from './solar.js';

const TOP = 84;
const BOTTOM = -60;
const ROWS = TOP - BOTTOM; // one canvas pixel per degree; the browser smooths the rest
const COLS = 360;
const RAD = Math.PI / 180;

export class WorldMap {
  constructor(figure) {
    this.figure = figure;
    this.svg = figure.querySelector('.map-base');
    this.canvas = figure.querySelector('.map-night');
    this.marks = figure.querySelector('.map-marks');
    this.caption = figure.querySelector('figcaption');
    this.ctx = this.canvas.getContext('2d');
    this.image = this.ctx.createImageData(COLS, ROWS);
    // One write per pixel; canvas data is RGBA in memory, so on every
    // little-endian machine a pixel reads as 0xAABBGGRR.
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.lastMinute = NaN;
    this.cities = [];
    this.loaded = false;
    this.drawGrid();
    // Labels are laid out in pixels, so they are placed again on resize.
    this.resizer = new ResizeObserver(() => this.placeLabels());
    this.resizer.observe(figure);
    // Sin and cos of each row's latitude, for the per-pixel sun altitude.
    this.sinLat = new Float64Array(ROWS);
    this.cosLat = new Float64Array(ROWS);
    for (let y = 0; y < ROWS; y++) {
      const lat = (TOP - y - 0.5) * RAD;
      this.sinLat[y] = Math.sin(lat);
      this.cosLat[y] = Math.cos(lat);
    }
    this.cosLon = new Float64Array(COLS);
    this.sunMark = document.createElement('div');
    this.sunMark.className = 'mark sun';
    this.sunMark.innerHTML = '<span class="pt"></span>';
    this.marks.append(this.sunMark);
    this.cityMarks = [];
  }

  async load() {
    const r = await fetch('/assets/vendor/world-110m.json');
    if (!r.ok) throw new Error(`map: status ${r.status}`);
    const world = await r.json();
    this.svg.querySelector('.map-land').setAttribute('d', world.land);
    this.svg.querySelector('.map-borders').setAttribute('d', world.borders);
    this.loaded = true;
  }

  drawGrid() {
    const g = this.svg.querySelector('.map-grid');
    // Equator and the tropics, faintly, to read latitudes by.
    const lines = [0, 23.44, -23.44].map((lat) => `M0,${90 - lat}H360`).join('');
    g.innerHTML = `<path d="${lines}"/>`;
  }

  /** Markers for the cities, `home` marking those in the user's zone. */
  setCities(cities) {
    this.cities = cities.filter((c) => Number.isFinite(c.lat) && Number.isFinite(c.lng));
    for (const m of this.cityMarks) m.remove();
    this.cityMarks = this.cities.map((c) => {
      const m = document.createElement('div');
      m.className = `mark${c.home ? ' home' : ''}`;
      const lat = Math.max(BOTTOM, Math.min(TOP, c.lat));
      m.style.left = `${((c.lng + 180) / 360) * 100}%`;
      m.style.top = `${((TOP - lat) / ROWS) * 100}%`;
      m.innerHTML = '<span class="pt"></span><span class="lbl"></span>';
      m.querySelector('.lbl').textContent = c.label || c.name;
      this.marks.append(m);
      return m;
    });
    this.placeLabels();
    this.describe();
  }

  /** Puts each label left or right of its dot, or hides it, so that none overlap. */
  placeLabels() {
    if (!this.cityMarks || this.figure.hidden) return;
    const order = this.cityMarks.map((m, i) => ({ m, c: this.cities[i] })).sort((a, b) => a.c.lng - b.c.lng);
    const placed = [];
    const stage = this.marks.getBoundingClientRect();
    for (const { m } of order) {
      m.classList.remove('left', 'nolabel');
      const tryPlace = (cls) => {
        if (cls) m.classList.add(cls);
        const r = m.querySelector('.lbl').getBoundingClientRect();
        const inside = r.left >= stage.left && r.right <= stage.right;
        const free = placed.every((p) => r.right < p.left || r.left > p.right || r.bottom < p.top || r.top > p.bottom);
        if (inside && free) {
          placed.push(r);
          return true;
        }
        if (cls) m.classList.remove(cls);
        return false;
      };
      if (!tryPlace('') && !tryPlace('left')) m.classList.add('nolabel');
    }
  }

  describe() {
    const names = this.cities.map((c) => c.label || c.name);
    this.caption.textContent = names.length
      ? `World map with day and night, marking ${names.join(', ')}`
      : 'World map with day and night';
  }

  /** Shades night for the instant; recomputed at most once a minute. */
  update(ms, force = false) {
    const minute = Math.floor(ms / 60_000);
    if (!force && minute === this.lastMinute) return;
    this.lastMinute = minute;
    const sun = subsolarPoint(ms);
    const sinDec = Math.sin(sun.lat * RAD);
    const cosDec = Math.cos(sun.lat * RAD);
    for (let x = 0; x < COLS; x++) this.cosLon[x] = Math.cos((x + 0.5 - 180 - sun.lng) * RAD);
    if (!this.shade) this.shade = this.nightShade();
    const { rgb, maxAlpha } = this.shade;
    const pixels = this.pixels;
    // Night is full below -12° (nautical twilight) and clear above the
    // horizon; in between the shade follows the sine of the altitude, which
    // is nearly linear there and spares an arcsine per pixel.
    const full = Math.sin(12 * RAD);
    let i = 0;
    for (let y = 0; y < ROWS; y++) {
      const a = this.sinLat[y] * sinDec;
      const c = this.cosLat[y] * cosDec;
      for (let x = 0; x < COLS; x++) {
        const sinAlt = a + c * this.cosLon[x];
        let t = sinAlt >= 0 ? 0 : sinAlt <= -full ? 1 : -sinAlt / full;
        t = t * t * (3 - 2 * t);
        pixels[i++] = rgb | (Math.round(t * maxAlpha) << 24);
      }
    }
    this.ctx.putImageData(this.image, 0, 0);
    const sunLat = Math.max(BOTTOM, Math.min(TOP, sun.lat));
    this.sunMark.style.left = `${((sun.lng + 180) / 360) * 100}%`;
    this.sunMark.style.top = `${((TOP - sunLat) / ROWS) * 100}%`;
  }

  /** The night colour as the style sheet gives it, packed for the pixel loop. */
  nightShade() {
    const style = getComputedStyle(this.figure);
    const [r, g, b] = style.getPropertyValue('--night-rgb').split(',').map((v) => Number(v.trim()) || 0);
    const max = Number(style.getPropertyValue('--night-max')) || 0.5;
    return { rgb: ((b & 255) << 16) | ((g & 255) << 8) | (r & 255), maxAlpha: Math.round(max * 255) };
  }

  /** The theme changed: the night colour comes from the style sheet. */
  restyle() {
    this.lastMinute = NaN;
    this.shade = null;
  }
}
