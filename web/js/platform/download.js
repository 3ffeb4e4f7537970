// Saving a file the page made, as the browser downloads one: the user's
// browser (or the window's web view) decides where it goes.

/** How long the file's address stays valid: the download reads it after the click's task. */
const KEEP_MS = 60_000;

/**
 * Offers `text` as a file named `name`, of the media type `type`.
 * @param {string} name
 * @param {string} text
 * @param {string} type
 */
export function saveFile(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), KEEP_MS);
}
