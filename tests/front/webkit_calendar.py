#!/usr/bin/python3
"""The date field's calendar in WebKitGTK 4.1, the Linux window's engine,
under a private Xvfb.

The real server serves an application folder that scripts/build-front
assembles; a WebKitGTK view of this test's own shows the page, told the
formats locale before the page's scripts run, as the Linux window tells it
(window.zentavoFormats). The keys go through the X server (XTEST), as a
user's do; the test reads what the page shows through its script.

Usage: webkit_calendar.py --serve PATH/zentavo-serve [--app APP_DIR]
"""

import argparse
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xdisplay import Xvfb  # noqa: E402

ARGS = None
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEADLINE = 30  # seconds; generous, the machine is shared
ZONE = "Europe/Berlin"
CITIES = [{"name": "Berlin", "timeZone": ZONE, "country": "Germany", "countryCode": "DE"},
          {"name": "Tokyo", "timeZone": "Asia/Tokyo", "country": "Japan", "countryCode": "JP"}]

# The element with the focus, inside the calendar's shadow roots too.
FOCUSED = """(() => { let e = document.activeElement;
  while (e && e.shadowRoot && e.shadowRoot.activeElement) e = e.shadowRoot.activeElement;
  return e ? e.getAttribute('aria-label') || e.id : ''; })()"""
DAYS = "document.querySelector('#day-dialog calendar-month').shadowRoot"
# English months by hand: GTK sets the process's locale from the environment, which strftime would follow.
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]


class Page:
    """One web view on the page, in a window of its own on the Xvfb."""

    def __init__(self, url, formats):
        from gi.repository import Gtk, WebKit2
        self.window = Gtk.Window()
        self.window.set_default_size(1200, 900)
        self.view = WebKit2.WebView()
        self.view.get_user_content_manager().add_script(WebKit2.UserScript.new(
            "window.zentavoFormats = %s;" % json.dumps(formats), WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START, None, None))
        self.window.add(self.view)
        self.window.show_all()
        self.view.load_uri(url)

    def run(self, script):
        """The value of `script`, as JSON, once the view has run it."""
        from gi.repository import GLib
        done = []
        self.view.evaluate_javascript("JSON.stringify(%s) ?? 'null'" % script, -1, None, None, None,
                                      lambda view, result: done.append(view.evaluate_javascript_finish(result)))
        end = time.monotonic() + DEADLINE
        while not done:
            if time.monotonic() > end:
                raise AssertionError("the page did not run " + script)
            GLib.MainContext.default().iteration(True)
        return json.loads(done[0].to_string())

    def wait(self, what, script, expected=True):
        """Runs the main loop until `script` gives `expected`."""
        from gi.repository import GLib
        end = time.monotonic() + DEADLINE
        while True:
            value = self.run(script)
            if value == expected:
                return
            if time.monotonic() > end:
                raise AssertionError("timed out waiting for %s; last: %r" % (what, value))
            stop = time.monotonic() + 0.05
            while time.monotonic() < stop:
                GLib.MainContext.default().iteration(False)

    def press(self, *names):
        """Each key pressed and released on the window through XTEST; the
        main loop runs between them, as it would between a user's keys."""
        from gi.repository import GdkX11, GLib
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        d = display.Display()
        try:
            window = d.create_resource_object("window", GdkX11.X11Window.get_xid(self.window.get_window()))
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            for name in names:
                code = d.keysym_to_keycode(XK.string_to_keysym(name))
                xtest.fake_input(d, X.KeyPress, code)
                xtest.fake_input(d, X.KeyRelease, code)
                d.sync()
                stop = time.monotonic() + 0.1
                while time.monotonic() < stop:
                    GLib.MainContext.default().iteration(False)
        finally:
            d.close()

    def close(self):
        self.window.destroy()


class CalendarInWebKit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zentavo-webkit-")
        cls.app = ARGS.app
        if not cls.app:
            cls.app = os.path.join(cls.tmp, "app")
            subprocess.run([os.path.join(ROOT, "scripts", "build-front"), cls.app], check=True,
                           stdout=subprocess.DEVNULL)
        cls.xvfb = Xvfb()
        os.environ["DISPLAY"] = cls.xvfb.name
        # The web engine's processes read the zone from here, as the Linux window's do.
        os.environ["TZ"] = ZONE
        import gi
        gi.require_version("Gtk", "3.0")
        gi.require_version("GdkX11", "3.0")
        gi.require_version("WebKit2", "4.1")
        from gi.repository import Gtk
        Gtk.init([])

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def open(self, formats):
        settings = os.path.join(self.tmp, "settings-%s.json" % formats)
        with open(settings, "w") as f:
            json.dump({"cities": CITIES, "timeFormat": "24h", "theme": "light", "showMap": False}, f)
        server = subprocess.Popen([ARGS.serve, "--web", os.path.join(self.app, "web"),
                                   "--assets", os.path.join(self.app, "assets"), "--settings", settings],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # The server serves until its standard input closes.
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.stdin.close)
        self.addCleanup(server.stdout.close)
        address = server.stdout.readline().decode().strip()
        page = Page("http://%s/index.html" % address, formats)
        self.addCleanup(page.close)
        page.wait("the first clocks", "document.documentElement.classList.contains('ready')")
        return page

    def test_weeks_start_on_the_locales_first_day_and_the_keys_pick_a_day(self):
        cases = [
            # formats locale, the first column, how it names a day
            ("en-US", "Sunday", lambda d: "%s %d" % (MONTHS[d.month - 1], d.day)),
            ("en-GB", "Monday", lambda d: "%d %s" % (d.day, MONTHS[d.month - 1])),
            ("ar-EG", "السبت", None),
        ]
        for formats, first, day_name in cases:
            with self.subTest(formats):
                page = self.open(formats)
                # Today as the page has it, in the zone of the user's own clock.
                today = datetime.date.fromisoformat(page.run("document.getElementById('travel-date').value"))
                picked = today + datetime.timedelta(days=22)
                page.run("document.getElementById('travel-pick-day').focus()")
                page.press("Return")
                page.wait("the calendar open", "document.getElementById('day-dialog').open")
                page.wait("the first column", DAYS + ".querySelector('th .vh').textContent", first)
                if not day_name:
                    continue
                page.wait("the focus on today", FOCUSED, day_name(today))
                # Three weeks down and a day to the right: across a month's end, most days.
                page.press("Down", "Down", "Down", "Right")
                page.wait("the focus moved", FOCUSED, day_name(picked))
                page.press("Return")
                page.wait("the calendar closed", "document.getElementById('day-dialog').open", False)
                self.assertEqual(page.run(FOCUSED), "travel-pick-day")
                self.assertEqual(page.run("document.getElementById('travel-date').value"), picked.isoformat())
                page.wait("the planner on the day picked", "document.getElementById('planner-date').textContent",
                          page.run("new Intl.DateTimeFormat(%s, {weekday: 'short', day: 'numeric', month: 'short',"
                                   " year: 'numeric', timeZone: 'UTC'}).format(Date.UTC(%d, %d, %d))"
                                   % (json.dumps(formats), picked.year, picked.month - 1, picked.day)))
                # Escape closes it again, giving the focus back, and picks nothing.
                page.press("space")
                page.wait("the calendar open again", FOCUSED, day_name(picked))
                page.press("Escape")
                page.wait("the calendar closed again", "document.getElementById('day-dialog').open", False)
                self.assertEqual(page.run(FOCUSED), "travel-pick-day")
                self.assertEqual(page.run("document.getElementById('travel-date').value"), picked.isoformat())


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--app")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
