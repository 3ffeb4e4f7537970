// The page's keyboard shortcuts: / and Ctrl+K search, P the planner, T
// keeps the window on top as a small clock (and back), and Escape, which
// takes every clock back to now from anywhere but a field the user is
// typing in (the time and date fields of "Plan a time" go back too). Parts
// of the page that give Escape a meaning of their own (search, renaming,
// dragging) stop it before it arrives here.

/**
 * @typedef {object} ShortcutHooks
 * @property {() => boolean} blocked whether a dialog is open
 * @property {() => boolean} planned whether the clocks show a planned moment
 * @property {() => boolean} plannerShown
 * @property {() => void} search
 * @property {() => void} planner
 * @property {() => void} keepOnTop
 * @property {() => void} backToNow
 */

// Fields of their own for the moment shown: Escape there goes back to now.
const TRAVEL_FIELDS = new Set(['travel-time', 'travel-date']);

/**
 * Whether the key goes to a field the user types in.
 * @param {EventTarget | null} t
 */
function typingIn(t) {
  return t instanceof HTMLInputElement && t.type !== 'range' && t.type !== 'checkbox' && t.type !== 'radio';
}

/**
 * @param {Document} doc
 * @param {ShortcutHooks} hooks
 */
export function installShortcuts(doc, hooks) {
  doc.addEventListener('keydown', (e) => {
    if (hooks.blocked() || e.defaultPrevented) return;
    const typing = typingIn(e.target);
    const plain = !typing && !e.ctrlKey && !e.metaKey && !e.altKey;
    const key = e.key.toLowerCase();
    if ((e.key === '/' && plain) || (key === 'k' && (e.ctrlKey || e.metaKey))) {
      e.preventDefault();
      hooks.search();
    } else if (key === 'p' && plain && hooks.plannerShown()) {
      e.preventDefault();
      hooks.planner();
    } else if (key === 't' && plain) {
      e.preventDefault();
      hooks.keepOnTop();
    } else if (e.key === 'Escape' && hooks.planned() && (!typing || TRAVEL_FIELDS.has(/** @type {HTMLElement} */ (e.target).id))) {
      e.preventDefault();
      hooks.backToNow();
    }
  });
}
