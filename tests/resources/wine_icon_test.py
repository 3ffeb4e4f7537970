#!/usr/bin/python3
"""The window's icon as the X server sees it, for the real zentavo.exe and
for the same host built without icon group 1, under Wine and a private Xvfb
with the fake WebView2 runtime beside the executable.

Wine turns WM_SETICON into the _NET_WM_ICON property of the X window, so
the property shows what the icon step did once run has started (the fake
has played the page).

Usage: wine_icon_test.py --exe zentavo.exe --noicon-exe zentavo-noicon.exe
                         --fake WebView2Loader.dll --wine-run scripts/wine-run
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import wine_session  # noqa: E402
from wine_session import end_session, read_log, wine_env  # noqa: E402
from xdisplay import Screen, Xvfb, wait_for  # noqa: E402

ARGS = None
DEADLINE = 90  # seconds; generous, Wine is slow on a shared machine
DISC = 0xFF88C9F9  # opaque ARGB, as _NET_WM_ICON holds pixels
LAND = 0xFF5C913B


def icon_images(values):
    """Splits _NET_WM_ICON (width, height, then width*height ARGB pixels,
    repeated) into (width, height, pixels)."""
    images, pos = [], 0
    while pos + 2 <= len(values):
        width, height = values[pos], values[pos + 1]
        pixels = values[pos + 2:pos + 2 + width * height]
        if width == 0 or height == 0 or len(pixels) != width * height:
            raise AssertionError("malformed _NET_WM_ICON at %d" % pos)
        images.append((width, height, pixels))
        pos += 2 + width * height
    return images


class WineIconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb("2560x1600x24")
        cls.tmp = tempfile.mkdtemp(prefix="zentavo-icon-")
        cls.env = wine_env(cls.xvfb.name, cls.tmp)
        cls.screen = Screen(cls.xvfb.name)
        cls.net_wm_icon = cls.screen.d.intern_atom("_NET_WM_ICON")

    @classmethod
    def tearDownClass(cls):
        cls.screen.stop()
        end_session(cls.env)
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def start(self, exe):
        folder = tempfile.mkdtemp(prefix="app-", dir=self.tmp)
        shutil.copy(exe, os.path.join(folder, "zentavo.exe"))
        shutil.copy(ARGS.fake, os.path.join(folder, "WebView2Loader.dll"))
        os.mkdir(os.path.join(folder, "web"))
        with open(os.path.join(folder, "web", "index.html"), "wb") as f:
            f.write(b"<!doctype html><title>icon</title>\n")
        os.mkdir(os.path.join(folder, "assets"))
        process = wine_session.start_exe(self, ARGS.wine_run, "zentavo.exe", folder, self.env)

        window = wait_for("the Zentavo window",
                          lambda: self.screen.mapped_with_title("Zentavo"), DEADLINE)[0]
        log = os.path.join(folder, "webview2_calls.log")
        wait_for("the page to be played", lambda: "Page played" in read_log(log), DEADLINE)
        return process, window

    def icon_of(self, window):
        try:
            prop = window.get_full_property(self.net_wm_icon, 0)
        except Exception:  # the window went away meanwhile
            return []
        return icon_images(list(prop.value)) if prop is not None else []

    def close(self, process, window):
        self.screen.close(window)
        try:
            self.assertEqual(process.wait(DEADLINE), 0)
        except subprocess.TimeoutExpired:
            self.fail("the host did not exit")

    def test_window_carries_the_globe(self):
        process, window = self.start(ARGS.exe)
        images = wait_for("_NET_WM_ICON", lambda: self.icon_of(window), timeout=30)
        sizes = sorted({(w, h) for w, h, _ in images})
        for width, height, pixels in images:
            # The corners of every size are transparent, and each shows the
            # disc and the land in their own colours.
            self.assertEqual(width, height, sizes)
            for corner in (0, width - 1, width * (height - 1), width * height - 1):
                self.assertEqual(pixels[corner] >> 24, 0, "opaque corner at %dx%d" % (width, height))
            colours = set(pixels)
            self.assertIn(DISC, colours, "no disc colour at %dx%d" % (width, height))
            self.assertIn(LAND, colours, "no land colour at %dx%d" % (width, height))
        # Wine publishes the large and the small icon, both our one handle.
        self.assertTrue(any(w >= 32 for w, _ in sizes), sizes)
        self.close(process, window)

    def test_without_icon_group_the_window_stays_without_an_icon(self):
        process, window = self.start(ARGS.noicon_exe)
        # Run has started; give the X side a moment to catch up with anything
        # the step might have set.
        time.sleep(2)
        self.screen.d.sync()
        for width, height, pixels in self.icon_of(window):
            self.assertFalse({DISC, LAND} <= set(pixels),
                             "the globe at %dx%d without an icon group" % (width, height))
        self.close(process, window)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--noicon-exe", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--wine-run", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
