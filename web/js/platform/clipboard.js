// Copying text for the user, and saying whether it worked.

/**
 * Copies `text`; a toast says it was copied, or that it could not be.
 * @param {string} text
 * @param {string} done what the toast says once it is copied
 * @param {(text: string, options?: { error?: boolean }) => unknown} toast
 * @returns {Promise<boolean>} whether it was copied
 */
export async function copyText(text, done, toast) {
  try {
    await navigator.clipboard.writeText(text);
    toast(done);
    return true;
  } catch {
    toast('Could not copy to the clipboard', { error: true });
    return false;
  }
}
