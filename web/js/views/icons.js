// The page's icons, drawn here as 24-unit SVG strokes so that they follow the
// text colour and need no request. Every icon is decorative: the control that
// holds it carries the name.

/** @type {Record<string, string>} */
const PATHS = {
  sun: '<circle cx="12" cy="12" r="4.2"/><path d="M12 2.5v2.2M12 19.3v2.2M4.6 4.6l1.6 1.6M17.8 17.8l1.6 1.6M2.5 12h2.2M19.3 12h2.2M4.6 19.4l1.6-1.6M17.8 6.2l1.6-1.6"/>',
  moon: '<path d="M20 14.6A8.2 8.2 0 0 1 9.4 4a8.2 8.2 0 1 0 10.6 10.6z"/>',
  twilight: '<path d="M3 18h18M6.3 18a5.7 5.7 0 0 1 11.4 0M12 6.5v2.2M5.2 9.6l1.5 1.5M18.8 9.6l-1.5 1.5M7 21.5h10"/>',
  pin: '<path d="M12 21.5s-6.5-6.1-6.5-11.2a6.5 6.5 0 0 1 13 0C18.5 15.4 12 21.5 12 21.5z"/><circle cx="12" cy="10.3" r="2.3"/>',
  pencil: '<path d="M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4"/>',
  trash: '<path d="M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13.5h9l1-13.5M10 10.5v6M14 10.5v6"/>',
  grip: '<circle cx="9" cy="6" r="1.2"/><circle cx="15" cy="6" r="1.2"/><circle cx="9" cy="12" r="1.2"/><circle cx="15" cy="12" r="1.2"/><circle cx="9" cy="18" r="1.2"/><circle cx="15" cy="18" r="1.2"/>',
  up: '<path d="M12 19V5M6 11l6-6 6 6"/>',
  down: '<path d="M12 5v14M6 13l6 6 6-6"/>',
  gear: '<circle cx="12" cy="12" r="3.2"/><path d="M12 2.8v2.6M12 18.6v2.6M2.8 12h2.6M18.6 12h2.6M5.5 5.5l1.8 1.8M16.7 16.7l1.8 1.8M5.5 18.5l1.8-1.8M16.7 7.3l1.8-1.8"/><circle cx="12" cy="12" r="6.6"/>',
  now: '<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4v3.5H8"/><path d="M12 8v4.2l2.8 1.8"/>',
  copy: '<rect x="8.5" y="8.5" width="11" height="11" rx="2"/><path d="M15.5 8.5V6.5a2 2 0 0 0-2-2h-7a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h2"/>',
  search: '<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5"/>',
  close: '<path d="M6 6l12 12M18 6L6 18"/>',
  plus: '<path d="M12 5v14M5 12h14"/>',
  briefcase: '<rect x="3.5" y="7.5" width="17" height="12" rx="2"/><path d="M9 7.5V5.5a1.5 1.5 0 0 1 1.5-1.5h3A1.5 1.5 0 0 1 15 5.5v2M3.5 12.5h17"/>',
  left: '<path d="M15 5l-7 7 7 7"/>',
  right: '<path d="M9 5l7 7-7 7"/>',
  forward: '<path d="M4.5 12h13M12.5 6l6 6-6 6"/>',
  month: '<rect x="3.5" y="5.5" width="17" height="15" rx="2"/><path d="M3.5 10h17M8 3.5v4M16 3.5v4M8 13.5h.01M12 13.5h.01M16 13.5h.01M8 17h.01M12 17h.01"/>',
  calendar: '<rect x="3.5" y="5.5" width="17" height="15" rx="2"/><path d="M3.5 10h17M8 3.5v4M16 3.5v4M12 13v5M9.5 15.5h5"/>',
  'on-top': '<rect x="3.5" y="9.5" width="12" height="10" rx="1.5"/><rect x="8.5" y="4.5" width="12" height="10" rx="1.5"/>',
};

/**
 * An icon as SVG markup; an unknown name draws nothing.
 * @param {string} name
 * @param {string} [cls] classes beside "icon"
 * @returns {string}
 */
export function icon(name, cls = '') {
  const filled = name === 'grip' ? ' fill="currentColor" stroke="none"' : '';
  return `<svg class="icon${cls ? ` ${cls}` : ''}" viewBox="0 0 24 24" aria-hidden="true" focusable="false"${filled}>${PATHS[name] || ''}</svg>`;
}

/**
 * Draws the icon of every empty icon slot under `root`.
 * @param {ParentNode} root
 */
export function fillIcons(root) {
  const slots = /** @type {NodeListOf<HTMLElement>} */ (root.querySelectorAll('.icon-slot[data-icon]'));
  for (const slot of slots) {
    if (!slot.firstChild) slot.innerHTML = icon(slot.dataset.icon);
  }
}
