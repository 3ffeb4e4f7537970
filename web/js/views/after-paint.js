// What can wait for the page to be seen: run after the next frame has been
// painted, in a task of its own, so that it delays no frame before it.

/**
 * Runs `fn` once the next frame is painted.
 * @param {() => void} fn
 */
export function afterPaint(fn) {
  // A frame's callbacks run before it is painted; a task queued from there
  // runs after.
  requestAnimationFrame(() => setTimeout(fn, 0));
}
