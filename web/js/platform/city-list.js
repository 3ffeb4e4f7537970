// Loads the city list the build bundled (/assets/vendor/cities.json) and
// the other names people type (/assets/data/city-aliases.json) into the
// city index (model/cities.js).

import { CityIndex } from '../model/cities.js';

/**
 * Fetches the bundled list and the aliases; a list that cannot be had
 * rejects, missing aliases leave only the list's own names.
 * @returns {Promise<CityIndex>}
 */
export async function loadCityIndex() {
  const [data, aliases] = await Promise.all([
    fetch('/assets/vendor/cities.json').then((r) => {
      if (!r.ok) throw new Error(`city list: status ${r.status}`);
      return r.json();
    }),
    fetch('/assets/data/city-aliases.json').then((r) => (r.ok ? r.json() : {})).catch(() => ({})),
  ]);
  return new CityIndex(data, aliases);
}
