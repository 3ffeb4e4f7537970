#!/usr/bin/python3
"""The real zentavo.exe's notification-area clock under Wine and Xvfb.

Wine keeps no notification area that a test can read, so the clock is
driven from outside as Explorer and the user would drive it: tray_poke.exe
sends the icon's events to the tray's window, broadcasts TaskbarCreated,
closes the window, opens the menu and chooses Quit, and holds the global
shortcut's keys. The host is watched through the fake runtime's call log
(the page's farewell, the host's answers to the page), its server, its
settings.json and its exit status. What reaches Shell_NotifyIconW itself is
tested in tray_win32_tests through a recording procedure table.

Usage: wine_tray_test.py --exe zentavo.exe --fake WebView2Loader.dll
                         --poke tray_poke.exe --wine-run scripts/wine-run
"""

import argparse
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdisplay  # noqa: E402
from wine_session import end_session, read_log, start_exe, wine_env  # noqa: E402
from xdisplay import Xvfb  # noqa: E402

ARGS = None
DEADLINE = 90  # seconds; Wine is slow on a shared machine
FAREWELL = "WebView.ExecuteScript window.__zentavoFarewell = false"


def wait_for(what, probe, timeout=DEADLINE):
    return xdisplay.wait_for(what, probe, timeout)


class TrayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb("1920x1080x24")
        cls.tmp = tempfile.mkdtemp(prefix="zentavo-tray-")
        cls.env = wine_env(cls.xvfb.name, cls.tmp)
        end_session(cls.env)

    @classmethod
    def tearDownClass(cls):
        end_session(cls.env)
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def app_folder(self, settings):
        folder = tempfile.mkdtemp(prefix="app-", dir=self.tmp)
        shutil.copy(ARGS.exe, os.path.join(folder, "zentavo.exe"))
        shutil.copy(ARGS.fake, os.path.join(folder, "WebView2Loader.dll"))
        os.mkdir(os.path.join(folder, "web"))
        with open(os.path.join(folder, "web", "index.html"), "wb") as f:
            f.write(b"<!doctype html><title>t</title><p>tray test page</p>\n")
        os.mkdir(os.path.join(folder, "assets"))
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump(settings, f)
        return folder

    def start(self, folder, **fake_env):
        env = dict(self.env)
        env.update(fake_env)
        return start_exe(self, ARGS.wine_run, os.path.join(folder, "zentavo.exe"), folder, env)

    def poke(self, *args, wait=True):
        command = [ARGS.wine_run, ARGS.poke] + list(args)
        if not wait:
            process = subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
            def stop():
                if process.poll() is None:
                    process.kill()
                process.wait()
                process.stdout.close()
            self.addCleanup(stop)
            return process
        result = subprocess.run(command, env=self.env, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, timeout=DEADLINE)
        return result.stdout.decode().strip()

    def wait_exit(self, process):
        try:
            return process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the host did not exit")

    @staticmethod
    def settings_of(folder):
        with open(os.path.join(folder, "settings.json")) as f:
            return json.load(f)

    @staticmethod
    def port_of(calls):
        return int(re.search(r"WebView\.Navigate http://127\.0\.0\.1:(\d+)/", calls).group(1))

    @staticmethod
    def get(port, path):
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            connection.request("GET", path)
            return connection.getresponse().status
        finally:
            connection.close()

    def test_a_close_hides_the_window_in_the_tray_until_quit(self):
        """With close to the tray on: a close hides the window after the
        page's farewell and keeps the process and its port, the first time
        noted in settings.json; the icon's click shows the window and hides
        it again; TaskbarCreated is taken in stride; the menu's Quit ends
        the process after another farewell, with the settings kept."""
        folder = self.app_folder({"cities": [], "tray": {"closeToTray": True}})
        log_path = os.path.join(folder, "webview2_calls.log")
        process = self.start(folder)
        calls = wait_for("the page to be played",
                         lambda: "Page played" in read_log(log_path) and read_log(log_path))
        port = self.port_of(calls)
        self.assertEqual(self.poke("visible"), "1")
        # The host holds the default shortcut, so no one else gets it.
        self.assertEqual(self.poke("hotkey"), "taken")

        self.assertEqual(self.poke("close"), "ok")
        wait_for("the window to hide", lambda: self.poke("visible") == "0")
        wait_for("the page's farewell", lambda: FAREWELL in read_log(log_path))
        wait_for("the notice to be noted",
                 lambda: self.settings_of(folder).get("tray", {}).get("noticeShown"))
        self.assertIsNone(process.poll(), "the process goes on")
        self.assertEqual(self.get(port, "/api/settings"), 200)

        self.assertEqual(self.poke("select"), "ok")
        wait_for("the window to show", lambda: self.poke("visible") == "1")
        self.assertEqual(self.poke("select"), "ok")
        wait_for("the window to hide again", lambda: self.poke("visible") == "0")

        self.assertEqual(self.poke("taskbar-created"), "ok")
        self.assertIsNone(process.poll())
        self.assertEqual(self.get(port, "/api/settings"), 200)

        farewells = read_log(log_path).count(FAREWELL)
        self.assertEqual(self.poke("menu-quit"), "ok")
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual(read_log(log_path).count(FAREWELL), farewells + 1)
        saved = self.settings_of(folder)
        self.assertEqual(saved["tray"], {"closeToTray": True, "hotkey": "Ctrl+Alt+Z",
                                         "noticeShown": True})
        self.assertIn("windowPlacement", saved)
        self.assertEqual(saved["cities"], [])

    def test_a_close_without_close_to_the_tray_ends_the_program(self):
        folder = self.app_folder({"cities": []})
        process = self.start(folder, ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page")
        self.assertEqual(self.wait_exit(process), 0)
        self.assertNotIn("noticeShown", json.dumps(self.settings_of(folder)))

    def test_keys_that_another_program_holds_are_reported(self):
        """A second registration of the same keys, by another process: the
        host tells the page that they are taken, and takes others."""
        holder = self.poke("hold-hotkey", "120000", wait=False)
        self.assertEqual(holder.stdout.readline().decode().strip(), "held")
        folder = self.app_folder({"cities": []})
        log_path = os.path.join(folder, "webview2_calls.log")
        process = self.start(folder, ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page",
                             ZENTAVO_FAKE_WEBVIEW2_MESSAGES="\n".join([
                                 'page {"setting":"hotkey"}',
                                 'page {"setting":"hotkey","keys":"Ctrl+Alt+Shift+F9"}',
                                 'page {"setting":"closeToTray"}',
                             ]))
        self.assertEqual(self.wait_exit(process), 0)
        calls = read_log(log_path)
        self.assertIn('WebView.PostWebMessageAsString '
                      '{"setting":"hotkey","keys":"Ctrl+Alt+Z","state":"taken"}\n', calls)
        self.assertIn('WebView.PostWebMessageAsString '
                      '{"setting":"hotkey","keys":"Ctrl+Alt+Shift+F9","state":"on"}\n', calls)
        self.assertIn('WebView.PostWebMessageAsString '
                      '{"setting":"closeToTray","on":false,"available":true}\n', calls)
        self.assertEqual(self.settings_of(folder)["tray"]["hotkey"], "Ctrl+Alt+Shift+F9")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--poke", required=True)
    parser.add_argument("--wine-run", required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("exe", "fake", "poke", "wine_run"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
