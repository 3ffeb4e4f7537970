// The world map: Natural Earth land (paths made by the build), night shaded
// from the sun's position with a soft twilight band, and a marker for each
// chosen city. Plate carrée from 84° N to 60° S: x = longitude + 180,
// y = 90 - latitude, in the paths' own units.
//
// Land, borders and night are drawn into one canvas at the screen's own
// resolution, again only when the shade moves (each minute), the theme
// changes or the map is resized. Painting the page (at every tick of a clock
// beside it) then copies pixels instead of filling the land's paths again.

import { subsolarPoint } from '../time/solar.js';
import { MINUTE } from '../time/time.js';

const TOP = 84;
const BOTTOM = -60;
const ROWS = TOP - BOTTOM; // one canvas pixel per degree; the browser smooths the rest
const COLS = 360;
const RAD = Math.PI / 180;

/**
 * A city's marker: `source` is what the caller names the city by in highlight().
 * @typedef {{ name: string, label?: string, lat?: number, lng?: number, home: boolean, source: unknown }} Marker
 */

export class WorldMap {
  /** @param {HTMLElement} figure */
  constructor(figure) {
    this.figure = figure;
    this.canvas = /** @type {HTMLCanvasElement} */ (figure.querySelector('.map-canvas'));
    this.marks = /** @type {HTMLElement} */ (figure.querySelector('.map-marks'));
    this.caption = /** @type {HTMLElement} */ (figure.querySelector('figcaption'));
    this.ctx = this.canvas.getContext('2d');
    // The night, one pixel per degree; the browser smooths it when drawn to size.
    this.night = document.createElement('canvas');
    this.night.width = COLS;
    this.night.height = ROWS;
    this.nightCtx = this.night.getContext('2d');
    this.image = this.nightCtx.createImageData(COLS, ROWS);
    // One write per pixel; canvas data is RGBA in memory, so on every
    // little-endian machine a pixel reads as 0xAABBGGRR.
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.lastMinute = NaN;
    /** @type {readonly Marker[]} the markers asked for */
    this.markers = [];
    /** @type {readonly Marker[]} those drawn: the ones with a place */
    this.cities = [];
    this.loaded = false;
    this.land = null;
    this.borders = null;
    this.shaded = false;
    // Labels are laid out in pixels, so they are placed again on resize.
    this.resizer = new ResizeObserver(() => {
      this.labelSizes = null;
      this.placeLabels();
      this.paint();
    });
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
    this.sunMark.hidden = true; // until update() places it
    this.marks.append(this.sunMark);
    /** @type {HTMLElement[]} a mark for each city, in the order of `cities` */
    this.cityMarks = [];
  }

  async load() {
    const r = await fetch('/assets/vendor/world-110m.json');
    if (!r.ok) throw new Error(`map: status ${r.status}`);
    const world = await r.json();
    this.land = new Path2D(world.land);
    this.borders = new Path2D(world.borders);
    this.loaded = true;
    this.paint();
    this.drawCities();
  }

  /** Ocean, land, borders, the equator and tropics, and the night, at the canvas's shown size. */
  paint() {
    const canvas = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.round(canvas.clientWidth * ratio);
    const h = Math.round(canvas.clientHeight * ratio);
    if (!w || !h) return;
    if (canvas.width !== w) canvas.width = w;
    if (canvas.height !== h) canvas.height = h;
    const ctx = this.ctx;
    const style = getComputedStyle(this.figure);
    const colour = (/** @type {string} */ name) => style.getPropertyValue(name).trim();
    const sx = w / COLS;
    const sy = h / ROWS;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    ctx.fillStyle = colour('--ocean');
    ctx.fillRect(0, 0, w, h);
    // Path units are degrees, the top row at 90 - TOP.
    ctx.setTransform(sx, 0, 0, sy, 0, -(90 - TOP) * sy);
    // Line widths and dashes are in CSS pixels whatever the map's size.
    const px = ratio / Math.min(sx, sy);
    if (this.land) {
      ctx.fillStyle = colour('--land');
      ctx.fill(this.land);
      ctx.globalAlpha = 0.7;
      ctx.strokeStyle = colour('--borders');
      ctx.lineWidth = 0.25 * px;
      ctx.stroke(this.borders);
    }
    // Equator and the tropics, faintly, to read latitudes by.
    ctx.globalAlpha = 0.6;
    ctx.strokeStyle = colour('--grid');
    ctx.lineWidth = px;
    ctx.setLineDash([2 * px, 4 * px]);
    ctx.beginPath();
    for (const lat of [0, 23.44, -23.44]) {
      ctx.moveTo(0, 90 - lat);
      ctx.lineTo(COLS, 90 - lat);
    }
    ctx.stroke();
    ctx.setLineDash([]);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.globalAlpha = 1;
    if (this.shaded) {
      ctx.imageSmoothingEnabled = true;
      ctx.drawImage(this.night, 0, 0, w, h);
    }
  }

  /**
   * Markers for the cities, `home` marking those in the user's zone;
   * `source` is whatever the caller names the city by in highlight().
   * @param {readonly Marker[]} cities
   */
  setCities(cities) {
    this.markers = cities;
    // Until the shapes arrive, after the page's first paint, there is no map to mark.
    if (this.loaded) this.drawCities();
  }

  drawCities() {
    this.cities = this.markers.filter((c) => Number.isFinite(c.lat) && Number.isFinite(c.lng));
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
    this.labelSizes = null;
    this.placeLabels();
    this.describe();
  }

  /**
   * Marks a city's dot (and shows its label, even one left out) while its card is pointed at.
   * @param {unknown} source
   * @param {boolean} on
   */
  highlight(source, on) {
    const i = this.cities.findIndex((c) => c.source === source);
    if (i >= 0) this.cityMarks[i].classList.toggle('show', on);
  }

  /**
   * Puts each label right, left, above or below its dot, where it covers no
   * dot, not the sun and no other label, and stays on the map; a label with
   * no such place is left out (shown on hover or while its card is focused).
   * The user's own city goes first, then the cities in the list's order.
   * Positions are worked out from the map's size, without reading the
   * layout back for every try.
   */
  placeLabels() {
    if (!this.cityMarks.length || this.figure.hidden) return;
    const stage = this.marks.getBoundingClientRect();
    if (!stage.width) return;
    const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
    if (!this.labelSizes) {
      this.labelSizes = this.cityMarks.map((m) => {
        const l = /** @type {HTMLElement} */ (m.querySelector('.lbl'));
        m.classList.remove('nolabel');
        return { w: l.offsetWidth, h: l.offsetHeight };
      });
    }
    const W = stage.width;
    const H = stage.height;
    /** @typedef {{ left: number, right: number, top: number, bottom: number }} Box */
    const at = (/** @type {number} */ lng, /** @type {number} */ lat) => ({ x: ((lng + 180) / 360) * W, y: ((TOP - Math.max(BOTTOM, Math.min(TOP, lat))) / ROWS) * H });
    /** @type {(p: { x: number, y: number }, r: number) => Box} */
    const box = (p, r) => ({ left: p.x - r, right: p.x + r, top: p.y - r, bottom: p.y + r });
    const dots = this.cities.map((c) => box(at(c.lng, c.lat), (c.home ? 0.375 : 0.3) * rem + 2));
    const taken = [...dots];
    if (this.sun) taken.push(box(at(this.sun.lng, this.sun.lat), 0.55 * rem));
    const gap = 0.7 * rem;
    /** @type {(a: Box, b: Box) => boolean} */
    const overlaps = (a, b) => a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
    const order = this.cities.map((c, i) => i).sort((a, b) => Number(Boolean(this.cities[b].home)) - Number(Boolean(this.cities[a].home)));
    const placed = new Array(this.cities.length).fill('nolabel');
    for (const i of order) {
      const p = at(this.cities[i].lng, this.cities[i].lat);
      const { w, h } = this.labelSizes[i];
      /** @type {[string, { left: number, right: number, top: number, bottom: number }][]} */
      const tries = [
        ['', { left: p.x + gap, right: p.x + gap + w, top: p.y - h / 2, bottom: p.y + h / 2 }],
        ['left', { left: p.x - gap - w, right: p.x - gap, top: p.y - h / 2, bottom: p.y + h / 2 }],
        ['above', { left: p.x - w / 2, right: p.x + w / 2, top: p.y - 0.55 * rem - h, bottom: p.y - 0.55 * rem }],
        ['below', { left: p.x - w / 2, right: p.x + w / 2, top: p.y + 0.55 * rem, bottom: p.y + 0.55 * rem + h }],
      ];
      for (const [cls, r] of tries) {
        const inside = r.left >= 0 && r.right <= W && r.top >= 0 && r.bottom <= H;
        if (inside && !taken.some((t) => overlaps(r, t))) {
          taken.push(r);
          placed[i] = cls;
          break;
        }
      }
    }
    this.cityMarks.forEach((m, i) => {
      for (const cls of ['left', 'above', 'below', 'nolabel']) m.classList.toggle(cls, placed[i] === cls);
    });
  }

  describe() {
    const names = this.cities.map((c) => c.label || c.name);
    this.caption.textContent = names.length
      ? `World map with day and night, marking ${names.join(', ')}`
      : 'World map with day and night';
  }

  /**
   * Shades night for the instant; recomputed at most once a minute.
   * @param {number} ms
   * @param {boolean} [force]
   */
  update(ms, force = false) {
    const minute = Math.floor(ms / MINUTE);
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
    this.nightCtx.putImageData(this.image, 0, 0);
    this.shaded = true;
    this.paint();
    const sunLat = Math.max(BOTTOM, Math.min(TOP, sun.lat));
    this.sunMark.style.left = `${((sun.lng + 180) / 360) * 100}%`;
    this.sunMark.style.top = `${((TOP - sunLat) / ROWS) * 100}%`;
    this.sunMark.hidden = false;
    // The sun moves a quarter degree a minute: the labels make way for it.
    this.sun = sun;
    this.placeLabels();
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
