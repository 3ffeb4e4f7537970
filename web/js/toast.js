// Brief messages at the foot of the window, read out politely by screen
// readers. One with an action (Undo) stays longer and keeps its button
// reachable by the keyboard.

export class Toasts {
  constructor(host, announcer) {
    this.host = host;
    this.announcer = announcer;
  }

  /** Shows a message; `action` is { label, run }. Returns a function that hides it. */
  show(message, { error = false, action = null, ms } = {}) {
    const el = document.createElement('div');
    el.className = `toast${error ? ' error' : ''}`;
    const text = document.createElement('span');
    text.textContent = message;
    el.append(text);
    let timer = 0;
    const hide = () => {
      clearTimeout(timer);
      el.remove();
    };
    if (action) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = action.label;
      b.addEventListener('click', () => {
        hide();
        action.run();
      });
      el.append(b);
    }
    // Keep at most three on screen.
    while (this.host.children.length >= 3) this.host.firstElementChild.remove();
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
