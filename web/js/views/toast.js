// Brief messages at the foot of the window, read out politely by screen
// readers. One with an action (Undo) stays longer and keeps its button
// reachable by the keyboard. A lasting one (something the user must know,
// such as settings that cannot be saved) stays until it is dismissed or
// replaced, and is never pushed out by others.

export class Toasts {
  /**
   * @param {HTMLElement} host where the messages go
   * @param {HTMLElement} announcer the live region that speaks
   */
  constructor(host, announcer) {
    this.host = host;
    this.announcer = announcer;
  }

  /**
   * Shows a message; `action` is { label, run }, `onHide` runs when it goes
   * (timed out, dismissed or acted on). A message with the same `key` as one
   * on screen takes its place. A `lasting` one has no time limit and a
   * Dismiss button. Returns a function that hides it.
   * @param {string} message
   * @param {{ error?: boolean, action?: { label: string, run: () => void } | null, ms?: number, key?: string, lasting?: boolean, onHide?: () => void }} [options]
   * @returns {() => void}
   */
  show(message, { error = false, action = null, ms, key = '', lasting = false, onHide = () => {} } = {}) {
    if (key) this.dismiss(key);
    const el = document.createElement('div');
    if (key) el.dataset.key = key;
    el.className = `toast${error ? ' error' : ''}${lasting ? ' lasting' : ''}`;
    const text = document.createElement('span');
    text.textContent = message;
    el.append(text);
    let timer = 0;
    let gone = false;
    const hide = () => {
      clearTimeout(timer);
      el.remove();
      if (!gone) {
        gone = true;
        onHide();
      }
    };
    if (lasting && !action) action = { label: 'Dismiss', run: () => {} };
    if (action) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = action.label;
      b.addEventListener('click', () => {
        action.run();
        hide();
      });
      el.append(b);
    }
    // Keep at most three passing messages on screen besides the lasting
    // ones; a plain message goes before one that offers an action.
    const passing = () => [...this.host.children].filter((c) => !c.classList.contains('lasting'));
    while (!lasting && passing().length >= 3) {
      const plain = passing().find((c) => !c.querySelector('button'));
      (plain || passing()[0]).remove();
    }
    this.host.append(el);
    if (lasting) return hide;
    const life = ms ?? (action ? 8000 : 3500);
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(hide, life);
    };
    el.addEventListener('mouseenter', () => clearTimeout(timer));
    el.addEventListener('mouseleave', arm);
    el.addEventListener('focusin', () => clearTimeout(timer));
    el.addEventListener('focusout', arm);
    arm();
    return hide;
  }

  /**
   * Removes the message shown with `key`, if there is one.
   * @param {string} key
   */
  dismiss(key) {
    for (const old of /** @type {HTMLElement[]} */ ([...this.host.children])) if (old.dataset.key === key) old.remove();
  }

  /**
   * Says something to screen readers only, at once.
   * @param {string} message
   */
  announce(message) {
    // Clearing first makes a repeated message be read again.
    this.announcer.textContent = '';
    requestAnimationFrame(() => {
      this.announcer.textContent = message;
    });
  }
}
