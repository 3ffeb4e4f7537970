// Brief messages at the foot of the window, read out politely by screen
// readers. One with an action (Undo) stays longer and keeps its button
// reachable by the keyboard.

export class Toasts {
  constructor(host, announcer) {
    this.host = host;
    this.announcer = announcer;
  }

  /**
   * Shows a message; `action` is { label, run }, `onHide` runs when it goes
   * (timed out, dismissed or acted on). A message with the same `key` as one
   * on screen takes its place. Returns a function that hides it.
   */
  show(message, { error = false, action = null, ms, key = '', onHide = () => {} } = {}) {
    if (key) {
      for (const old of this.host.children) if (old.dataset.key === key) old.remove();
    }
    const el = document.createElement('div');
    if (key) el.dataset.key = key;
    el.className = `toast${error ? ' error' : ''}`;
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
    // Keep at most three on screen; a plain message goes before one that offers an action.
    while (this.host.children.length >= 3) {
      const plain = [...this.host.children].find((c) => !c.querySelector('button'));
      (plain || this.host.firstElementChild).remove();
    }
    this.host.append(el);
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

  /** Says something to screen readers only, at once. */
  announce(message) {
    // Clearing first makes a repeated message be read again.
    this.announcer.textContent = '';
    requestAnimationFrame(() => {
      this.announcer.textContent = message;
    });
  }
}
