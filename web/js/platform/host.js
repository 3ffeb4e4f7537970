// The page's side of what only the host can do: the mini window, a small
// clock that stays above every other window, and the start when the user
// signs in. The messages travel over the web view's bridge,
// window.chrome.webview, as strings of JSON text (the host's
// src/app/page_bridge.h lists them); the host answers each with the state
// after it. In a plain browser there is no bridge, and the page offers
// neither.

/**
 * The host's answer, as the page keeps it.
 * @typedef {{ subject: 'mini' | 'startAtSignIn', on: boolean, error: string }} HostAnswer
 */

/**
 * The bridge as both shells give it to the page.
 * @typedef {{
 *   postMessage: (message: string) => void,
 *   addEventListener: (type: 'message', listener: (event: MessageEvent) => void) => void,
 * }} WebView
 */

const SUBJECTS = /** @type {const} */ ({ window: 'mini', setting: 'startAtSignIn' });

/**
 * The host's answer in a message's data; null for anything else, such as
 * the echo of a message that the host did not know.
 * @param {unknown} data
 * @returns {HostAnswer | null}
 */
export function readAnswer(data) {
  if (typeof data !== 'string') return null;
  let m;
  try {
    m = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof m !== 'object' || m === null || typeof m.on !== 'boolean') return null;
  const error = typeof m.error === 'string' ? m.error : '';
  if (m.window === SUBJECTS.window && m.setting === undefined) return { subject: 'mini', on: m.on, error };
  if (m.setting === SUBJECTS.setting && m.window === undefined) return { subject: 'startAtSignIn', on: m.on, error };
  return null;
}

/**
 * The messages that ask for, or set, each state.
 * @param {'mini' | 'startAtSignIn'} subject
 * @param {boolean} [on] left out, the message only asks
 */
export function hostMessage(subject, on) {
  const ask = subject === 'mini' ? { window: SUBJECTS.window } : { setting: SUBJECTS.setting };
  return JSON.stringify(on === undefined ? ask : { ...ask, on });
}

export class HostBridge {
  /**
   * @param {WebView | undefined} webview
   * @param {(answer: HostAnswer) => void} onAnswer
   */
  constructor(webview, onAnswer) {
    this.webview = webview;
    webview?.addEventListener('message', (e) => {
      const answer = readAnswer(e.data);
      if (answer) onAnswer(answer);
    });
  }

  /** Whether there is a host to ask. */
  get available() {
    return Boolean(this.webview);
  }

  /**
   * @param {'mini' | 'startAtSignIn'} subject
   * @param {boolean} [on]
   */
  send(subject, on) {
    this.webview?.postMessage(hostMessage(subject, on));
  }
}

/** The bridge of the window the page is in, if any. */
export function pageWebView() {
  const w = /** @type {{ chrome?: { webview?: WebView } }} */ (/** @type {unknown} */ (window));
  return w.chrome?.webview;
}
