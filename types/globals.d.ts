// What boot.js leaves on the window for the modules: the first reading of
// the settings, started before any module loaded, the settings request
// itself, and the call that shows the page; and what the host calls, and
// waits for, before its window goes.
interface Window {
  zentavoBoot: { first: Promise<SettingsReading>; read: () => Promise<SettingsReading> };
  zentavoReveal?: () => void;
  // The system's formats locale, where the host knows it apart from the browser's language (LC_TIME on Linux).
  zentavoFormats?: string;
  zentavoBeforeClose?: () => Promise<void>;
}

// The same on the global object, where the page's modules read them.
declare var zentavoBoot: Window['zentavoBoot'];
// The formats locale on the global object, where Node (a unit test) sets it as the host sets it on the window.
declare var zentavoFormats: string | undefined;

// Which zones each abbreviation locale of zones.js names, a list of zones
// apart by spaces for each, and last the zones none names: written into the
// bundle by scripts/build-front, absent from the sources.
declare const ZENTAVO_ABBREVIATION_LOCALES: readonly string[] | undefined;

// The host's limit on a settings body (kSettingsBodyLimit in
// src/services/settings.h): written into the bundle by scripts/build-front,
// absent from the sources.
declare const ZENTAVO_SETTINGS_BODY_LIMIT: number | undefined;
