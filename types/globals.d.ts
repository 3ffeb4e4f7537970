// What boot.js leaves on the window for the modules: the first reading of
// the settings, started before any module loaded, the settings request
// itself, and the call that shows the page.
interface Window {
  zentavoBoot: { first: Promise<SettingsReading>; read: () => Promise<SettingsReading> };
  zentavoReveal?: () => void;
}
