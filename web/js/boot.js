// Runs before anything else on the page: asks the host for the settings at
// once, and applies the chosen theme the moment they arrive, so a dark theme
// on a light system never flashes light. The page stays unpainted until
// main.js has drawn the clocks, or for a second at most.
(() => {
  const root = document.documentElement;
  root.classList.add('booting');
  const reveal = setTimeout(() => root.classList.remove('booting'), 1000);
  window.zentavoBoot = fetch('/api/settings', { cache: 'no-store' })
    .then((r) => {
      if (!r.ok) throw new Error(`status ${r.status}`);
      return r.text();
    })
    .then((text) => {
      const doc = text.trim() === '' ? {} : JSON.parse(text);
      const theme = doc && doc.theme;
      if (theme === 'light' || theme === 'dark' || theme === 'system') root.dataset.theme = theme;
      return { doc, readable: true };
    })
    .catch(() => ({ doc: {}, readable: false }));
  window.zentavoReveal = () => {
    clearTimeout(reveal);
    root.classList.remove('booting');
  };
})();
