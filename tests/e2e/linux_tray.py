#!/usr/bin/python3
"""The Linux host's notification-area clock, end to end: the real zentavo
under a private Xvfb and a private D-Bus session, beside a minimal
org.kde.StatusNotifierWatcher (the part of a desktop's tray that items
register with), written here with python3-gi.

The host's page is a small one of the test's own that tells the host what
the tray shows, as the real page does, and saves a last change in its
farewell. The item is read over D-Bus as a desktop's tray reads it: its
label (XAyatanaLabel) and its menu (com.canonical.dbusmenu), whose Quit is
clicked. Without the library (hidden in a mount namespace of the test's
own) or without a watcher, the host runs all the same and does not offer
close to the tray.

Usage: linux_tray.py --exe build/app/zentavo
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
import xdisplay  # noqa: E402
from xdisplay import Xvfb  # noqa: E402

import gi  # noqa: E402
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ARGS = None
DEADLINE = 90  # seconds; the machine is shared
LIBRARY = "/usr/lib/x86_64-linux-gnu/libayatana-appindicator3.so.1"

# The watcher: registers items and tells who registered, one line each.
WATCHER = r'''
import sys
from gi.repository import Gio, GLib
XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
</interface></node>"""
items = []
def call(connection, sender, path, interface, method, args, invocation):
    if method == "RegisterStatusNotifierItem":
        service = args.unpack()[0]
        if service.startswith("/"):
            service = sender + service
        items.append(service)
        print("registered " + service + " by " + sender, flush=True)
    invocation.return_value(None)
def get(connection, sender, path, interface, name):
    return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
            "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
            "ProtocolVersion": GLib.Variant("i", 0)}[name]
def acquired(connection, name):
    print("watching", flush=True)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
info = Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0]
bus.register_object("/StatusNotifierWatcher", info, call, get, None)
Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", 0, acquired, None)
GLib.MainLoop().run()
'''

# The test's page: what the tray shows, and a last change saved in its
# farewell; it asks whether close to the tray is offered and how the
# shortcut fared, and keeps the answers where the test reads them.
PAGE = b'''<!doctype html><title>tray test</title><script>
const post = (m) => window.chrome.webview.postMessage(JSON.stringify(m));
const answers = {};
const save = () => fetch("/api/settings", {method: "POST", body: JSON.stringify(answers)});
window.chrome.webview.addEventListener("message", (e) => {
  const answer = JSON.parse(e.data);
  if (typeof answer.setting !== "string") return;
  answers[answer.setting] = answer;
  save();
});
post({tray: {cities: [{name: "Tokyo", offset: 540}, {name: "London", offset: 0}], city: 0}});
post({setting: "closeToTray"});
post({setting: "hotkey"});
window.zentavoBeforeClose = () => { answers.lastChange = "saved"; return save(); };
</script>
'''


def wait_for(what, probe, timeout=DEADLINE):
    return xdisplay.wait_for(what, probe, timeout, interval=0.1)


def tokyo_label(now):
    tokyo = now.astimezone(datetime.timezone(datetime.timedelta(hours=9)))
    return "Tokyo %02d:%02d" % (tokyo.hour, tokyo.minute)


class LinuxTray(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="zentavo-tray-")
        self.xvfb = Xvfb()
        self.addCleanup(self.xvfb.stop)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, self.bus)
        self.address = self.bus.stdout.readline().decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "DISPLAY": self.xvfb.name,
            "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": self.address,
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_RUNTIME_DIR": self.tmp,
            "LANG": "C.UTF-8",
            "TZ": "UTC",
        }
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        self.addCleanup(shutil.rmtree, self.tmp, True)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if process.stdout is not None:
            process.stdout.close()

    def start_watcher(self):
        watcher = subprocess.Popen(["/usr/bin/python3", "-c", WATCHER], env=self.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, watcher)
        self.assertEqual(watcher.stdout.readline().decode().strip(), "watching")
        return watcher

    def app_folder(self):
        folder = os.path.join(self.tmp, "app")
        os.makedirs(os.path.join(folder, "web"))
        os.makedirs(os.path.join(folder, "assets"))
        shutil.copy(ARGS.exe, os.path.join(folder, "zentavo"))
        with open(os.path.join(folder, "web", "index.html"), "wb") as f:
            f.write(PAGE)
        return folder

    def start(self, folder, prefix=()):
        host = subprocess.Popen(list(prefix) + [os.path.join(folder, "zentavo")], cwd=folder,
                                env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, host)
        return host

    def settings(self, folder):
        try:
            with open(os.path.join(folder, "settings.json")) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def call(self, name, path, interface, method, args, reply):
        return self.connection.call_sync(name, path, interface, method, args,
                                         GLib.VariantType(reply) if reply else None,
                                         Gio.DBusCallFlags.NONE, 5000, None).unpack()

    def item_property(self, name, path, prop):
        return self.call(name, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", prop)), "(v)")[0]

    def test_the_item_registers_follows_the_minute_and_quits(self):
        watcher = self.start_watcher()
        folder = self.app_folder()
        host = self.start(folder)
        line = wait_for("the item's registration", lambda: watcher.stdout.readline().decode())
        service = line.split()[1]
        name, path = service.split("/", 1)
        path = "/" + path

        # The label follows the page's first city, minute by minute.
        def label_now():
            label = self.item_property(name, path, "XAyatanaLabel")
            return label if label == tokyo_label(datetime.datetime.now(datetime.timezone.utc)) \
                else None
        first = wait_for("the label of the first city", label_now)
        wait_for("the next minute's label", lambda: (label_now() or first) != first, 75)
        answers = wait_for("the page's questions answered", lambda: self.answered(folder))
        self.assertEqual(answers["closeToTray"], {"setting": "closeToTray", "on": False,
                                                  "available": True})
        self.assertEqual(answers["hotkey"], {"setting": "hotkey", "keys": "Ctrl+Alt+Z",
                                             "state": "on"})
        # The host holds the keys on the root window: another client's grab fails.
        self.assertTrue(self.grab_refused())

        # The menu as the tray reads it, and its Quit clicked.
        menu_path = self.item_property(name, path, "Menu")
        _, layout = self.call(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                              GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        items = {child[1].get("label", ""): child[0] for child in layout[2]
                 if child[1].get("type") != "separator"}
        self.assertEqual(list(items), ["Show Zentavo", "Keep on top", "Start when I sign in",
                                       "Quit"])
        self.call(name, menu_path, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (items["Quit"], "clicked", GLib.Variant("s", ""),
                                          int(time.time()))), None)
        self.assertEqual(host.wait(DEADLINE), 0)
        self.assertEqual(self.settings(folder).get("lastChange"), "saved")

    def answered(self, folder):
        settings = self.settings(folder)
        return settings if "closeToTray" in settings and "hotkey" in settings else None

    def grab_refused(self, hold=None):
        """Whether the X server refuses this client Ctrl+Alt+Z on the root
        window; with `hold`, the grab is kept while hold() runs."""
        from Xlib import X, XK, error
        d = xdisplay.connect(self.xvfb.name)
        try:
            code = d.keysym_to_keycode(XK.string_to_keysym("z"))
            caught = error.CatchError(error.BadAccess)
            d.screen().root.grab_key(code, X.ControlMask | X.Mod1Mask, False, X.GrabModeAsync,
                                     X.GrabModeAsync, onerror=caught)
            d.sync()
            refused = caught.get_error() is not None
            if hold is not None:
                hold()
            return refused
        finally:
            d.close()

    def offered_without(self, prefix=()):
        folder = self.app_folder()
        host = self.start(folder, prefix)
        try:
            answers = wait_for("the page's questions answered", lambda: self.answered(folder))
        except AssertionError:
            print("settings.json then:", self.settings(folder), "host:", host.poll())
            raise
        self.assertEqual(answers["closeToTray"], {"setting": "closeToTray", "on": False,
                                                  "available": False})
        self.assertIsNone(host.poll())

    def test_keys_that_another_client_holds_are_reported(self):
        def start_and_ask():
            folder = self.app_folder()
            self.start(folder)
            answers = wait_for("the page's questions answered", lambda: self.answered(folder))
            self.assertEqual(answers["hotkey"]["state"], "taken")
        self.assertFalse(self.grab_refused(hold=start_and_ask))

    def test_without_a_watcher_close_to_the_tray_is_not_offered(self):
        self.offered_without()

    def test_without_the_library_the_host_runs_and_offers_no_tray(self):
        self.start_watcher()
        hide = "mount --bind /dev/null %s && exec \"$0\"" % os.path.realpath(LIBRARY)
        self.offered_without(["unshare", "-m", "sh", "-c", hide])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = os.path.abspath(ARGS.exe)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
