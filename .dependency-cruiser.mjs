// The page's rooms (web/js/'s folders) and the one direction their imports
// may take: a module imports only from its own room and from the rooms
// listed under `imports`, as a layer of the host includes only the layers
// below it. dependency-cruiser checks every import of web/js against this
// table (`npm run check:imports`, and the test front_imports of `make test`);
// `scripts/page-rooms` prints the same table for the README.
//
// `/assets/vendor/...` are the data packages that scripts/build-front
// writes beside the page; they are no room and any module may load them.

/**
 * @typedef {{ room: string, folder: string, holds: string, imports: string[] }} Room
 * `folder` is a path under web/js/, or '' for the files directly in it.
 */

/** @type {Room[]} from the bottom up */
export const rooms = [
  {
    room: 'time',
    folder: 'time',
    holds: 'Times, days and zones, and their words: clock arithmetic, zone offsets and names, the sun, working days, the holiday tables, the locale\'s formats. Pure: no page, no clock, no I/O.',
    imports: [],
  },
  {
    room: 'model',
    folder: 'model',
    holds: 'The page\'s data: the city record and the city index, the settings document, the meetings and the planner\'s day, the calendar file, the store and the snapshots the views are drawn from. Pure.',
    imports: ['time'],
  },
  {
    room: 'views',
    folder: 'views',
    holds: 'What the user sees: each view draws a snapshot and reports what the user asks for; the render pass hands the snapshots out.',
    imports: ['time', 'model'],
  },
  {
    room: 'platform',
    folder: 'platform',
    holds: 'What reaches outside the page: the settings client, the host\'s bridge, the loaders of the city list, the holidays and the time parser, the online probe and the map opener, downloads, the clipboard.',
    imports: ['time', 'model'],
  },
  {
    room: 'root',
    folder: '',
    holds: 'The composition root: boot.js asks for the settings first; main.js wires the views\' reports to the store\'s actions and the host\'s answers to the store.',
    imports: ['time', 'model', 'views', 'platform'],
  },
];

const base = 'web/js';
const escape = (/** @type {string} */ s) => s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
/** The pattern of a room's own files. @param {Room} r */
const filesOf = (r) => (r.folder ? `^${escape(`${base}/${r.folder}/`)}` : `^${escape(`${base}/`)}[^/]+$`);
const roomNamed = (/** @type {string} */ name) => {
  const found = rooms.find((r) => r.room === name);
  if (!found) throw new Error(`.dependency-cruiser.mjs: no room ${name}`);
  return found;
};

export default {
  forbidden: [
    ...rooms.map((r) => ({
      name: `${r.room}-imports-only-${[r.room, ...r.imports].join('-')}`,
      comment: `A module of ${r.folder ? `web/js/${r.folder}/` : 'web/js/ itself'} imports only from ${[r.room, ...r.imports].join(', ')}.`,
      severity: 'error',
      from: { path: filesOf(r) },
      to: { path: `^${escape(`${base}/`)}`, pathNot: [r, ...r.imports.map(roomNamed)].map(filesOf) },
    })),
    {
      name: 'in-a-room',
      comment: `Each module of web/js is in one of the rooms: ${rooms.map((r) => r.folder || '(root)').join(', ')}.`,
      severity: 'error',
      from: { path: `^${escape(`${base}/`)}`, pathNot: rooms.map(filesOf) },
      to: {},
    },
    {
      name: 'resolvable',
      comment: 'An import names a module that exists, or a vendor file.',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true, pathNot: '^/assets/vendor/' },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    // The types that a module names in its JSDoc are imports too.
    detectJSDocImports: true,
    moduleSystems: ['es6'],
  },
};
