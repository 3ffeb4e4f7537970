#!/usr/bin/python3
"""The real zentavo.exe under Wine and a private Xvfb, end to end.

Each case builds an application folder in a temporary directory (zentavo.exe
beside `web` and `assets`) and starts the host as a user would. The WebView2
runtime is the test double fake_webview2_loader: beside the executable as
WebView2Loader.dll, or installed per user as EmbeddedBrowserWebView.dll with
its registry record, or absent. The host is watched from outside: its X
windows, the fake's call log, its server, its standard error and its exit
status. A second build of the fake, without the loader's version query,
stands for an old loader.

Usage: wine_window_test.py --exe zentavo.exe --fake WebView2Loader.dll
                           --fake-noquery noquery/WebView2Loader.dll
                           --minimize minimize_window.exe
                           --wine-run scripts/wine-run
"""

import argparse
import glob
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
import wine_session  # noqa: E402
from wine_session import end_session, read_log, wine_env  # noqa: E402
from xdisplay import Screen, Xvfb  # noqa: E402

ARGS = None
LOG_STAMP = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "
DEADLINE = 90  # seconds; generous, Wine is slow on a shared machine
RUNTIME_GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MACHINE_CLIENTS = "HKLM\\Software\\Wow6432Node\\Microsoft\\EdgeUpdate\\Clients\\" + RUNTIME_GUID
USER_CLIENTS = "HKCU\\Software\\Microsoft\\EdgeUpdate\\Clients\\" + RUNTIME_GUID
DESKTOP = "HKCU\\Control Panel\\Desktop"
RUN = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
SCRIPT = "window.external={invoke:s=>window.chrome.webview.postMessage(s)}"
INDEX_HTML = b"<!doctype html><title>page title</title><p>zentavo test page</p>\n"


def wait_for(what, probe, timeout=DEADLINE):
    return xdisplay.wait_for(what, probe, timeout)


class WineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb("2560x1600x24")
        cls.tmp = tempfile.mkdtemp(prefix="zentavo-wine-")
        cls.env = wine_env(cls.xvfb.name, cls.tmp)
        cls.prefix = cls.env["WINEPREFIX"]
        cls.screen = Screen(cls.xvfb.name)
        end_session(cls.env)
        # Start from a registry without any runtime record, at 96 DPI.
        for key in (MACHINE_CLIENTS, USER_CLIENTS):
            cls.reg("delete", key, "/f", check=False)
        cls.reg("delete", DESKTOP, "/v", "LogPixels", "/f", check=False)

    @classmethod
    def tearDownClass(cls):
        for key in (MACHINE_CLIENTS, USER_CLIENTS):
            cls.reg("delete", key, "/f", check=False)
        shutil.rmtree(cls.user_runtime_root(), ignore_errors=True)
        cls.screen.stop()
        end_session(cls.env)
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def reg(cls, *args, check=True):
        wine_session.reg(ARGS.wine_run, cls.env, *args, check=check)

    @classmethod
    def user_runtime_root(cls):
        users = [u for u in glob.glob(os.path.join(cls.prefix, "drive_c", "users", "*"))
                 if os.path.basename(u) not in ("Public", "public")]
        assert users, "no Wine user folder in " + cls.prefix
        return os.path.join(users[0], "AppData", "Local", "Microsoft", "EdgeWebView")

    def app_folder(self, with_loader, loader=None):
        """An application folder; with_loader puts `loader` (the fake by
        default) beside the executable as WebView2Loader.dll."""
        folder = tempfile.mkdtemp(prefix="app-", dir=self.tmp)
        shutil.copy(ARGS.exe, os.path.join(folder, "zentavo.exe"))
        os.mkdir(os.path.join(folder, "web"))
        with open(os.path.join(folder, "web", "index.html"), "wb") as f:
            f.write(INDEX_HTML)
        os.mkdir(os.path.join(folder, "assets"))
        with open(os.path.join(folder, "assets", "note.txt"), "wb") as f:
            f.write(b"asset\n")
        if with_loader:
            shutil.copy(loader or ARGS.fake, os.path.join(folder, "WebView2Loader.dll"))
        return folder

    def loader_folder(self, prefix):
        """A folder that holds nothing but the fake as WebView2Loader.dll."""
        folder = tempfile.mkdtemp(prefix=prefix, dir=self.tmp)
        shutil.copy(ARGS.fake, os.path.join(folder, "WebView2Loader.dll"))
        return folder

    def start(self, folder, cwd=None, desktop=None, **fake_env):
        """Starts the host in `folder`, from the working directory `cwd`
        (the application folder itself by default); given `desktop`
        (WIDTHxHEIGHT), in a Wine virtual desktop of that size."""
        env = dict(self.env)
        env.update(fake_env)
        stderr = open(os.path.join(folder, "stderr.txt"), "wb")
        self.addCleanup(stderr.close)
        in_desktop = ["explorer", "/desktop=zentavo-e2e," + desktop] if desktop else []
        process = subprocess.Popen([ARGS.wine_run] + in_desktop + [os.path.join(folder, "zentavo.exe")],
                                   cwd=cwd or folder, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=stderr)

        def stop():
            if process.poll() is None:
                process.kill()
                process.wait()
        self.addCleanup(stop)
        return process

    def wait_exit(self, process):
        try:
            return process.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            self.fail("the host did not exit")

    def find_window(self, title="Zentavo"):
        return wait_for("a window titled %r" % title,
                        lambda: self.screen.mapped_with_title(title))[0]

    def assert_window_size(self, window, calls, width, height):
        """The client area, as the host, the web view and the X server see it."""
        bounds = re.findall(r"Controller\.put_Bounds (\d+ \d+ \d+ \d+) client (\d+ \d+ \d+ \d+)",
                            calls)
        self.assertTrue(bounds)
        size = "0 0 %d %d" % (width, height)
        self.assertEqual(bounds[-1], (size, size))
        geometry = window.get_geometry()
        self.assertEqual((geometry.width, geometry.height), (width, height))

    def assert_started_with_fake(self, calls, entry):
        self.assertRegex(
            calls,
            re.escape(entry) + r".* userDataFolder C:\\users\\[^\\]+\\AppData\\Roaming\\"
            r"zentavo\.exe target 99\.0\.1150\.38 apartment STA dpiAwareness 2\n")
        self.assertNotIn("broken", calls)  # COM identity of the host's handlers
        self.assertRegex(calls, r"CreateCoreWebView2Controller visible 1 caption '' "
                                r"window 640x480 focus 1\n")
        self.assertIn("Settings.put_AreDevToolsEnabled 1\n", calls)
        self.assertIn("Settings.put_IsStatusBarEnabled 0\n", calls)
        # The script, and the locale of the user's regional format after it.
        self.assertRegex(calls, "WebView\\.AddScriptToExecuteOnDocumentCreated " + re.escape(SCRIPT)
                         + r";window\.zentavoFormats = '[A-Za-z]{2,3}(-[A-Za-z0-9]+)*'; handler=set\n")
        # The web view is shown only once the script's registration is done.
        self.assertIn("AddScriptCompleted 1\n", calls)
        self.assertLess(calls.index("AddScriptCompleted 1\n"),
                        calls.index("Controller.put_IsVisible 1\n"))
        self.assertNotIn("add_DocumentTitleChanged", calls)

    # ---------------------------------------------------------------- cases

    def test_window_with_loader_beside_the_executable(self):
        folder = self.app_folder(with_loader=True)
        log_path = os.path.join(folder, "webview2_calls.log")
        process = self.start(folder)
        window = self.find_window()

        calls = wait_for("the page to be played",
                         lambda: "Page played" in read_log(log_path) and read_log(log_path))
        self.assert_started_with_fake(calls, "CreateCoreWebView2EnvironmentWithOptions "
                                             "browserFolder <null>")
        # The web view covers the client area, which is 1400 x 900 at 96 DPI.
        self.assert_window_size(window, calls, 1400, 900)

        # Navigation to the entry URL, which the host's server answers.
        urls = re.findall(r"WebView\.Navigate (\S+)\n", calls)
        self.assertEqual(len(urls), 1)
        m = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/index\.html", urls[0])
        self.assertIsNotNone(m, urls[0])
        self.assertIn("Fetch /index.html status 301 location ./", calls)
        self.assertRegex(calls, r"Fetch / status 200 location|Fetch / status 200 bytes")
        self.assertIn("Fetched ok", calls)
        conn = http.client.HTTPConnection("127.0.0.1", int(m.group(1)), timeout=10)
        conn.request("GET", "/")
        response = conn.getresponse()
        self.assertEqual((response.status, response.read()), (200, INDEX_HTML))
        # Two ranges take a multipart boundary from the system's generator.
        conn.request("GET", "/", headers={"Range": "bytes=0-1,3-4"})
        response = conn.getresponse()
        response.read()
        self.assertEqual(response.status, 206)
        self.assertRegex(response.getheader("Content-Type"),
                         r"^multipart/byteranges; boundary=[0-9a-f]{32}$")
        conn.close()

        # The page's side: the echo, and the clipboard granted (only it).
        self.assertIn("WebView.PostWebMessageAsString ping from page\n", calls)
        self.assertNotIn("PostWebMessageAsJson", calls)
        origin = "http://127.0.0.1:%s/" % m.group(1)
        self.assertIn("Permission 6 from %s answered 1\n" % origin, calls)
        self.assertIn("Permission 3 from %s answered 0\n" % origin, calls)
        self.assertIn("Permission 6 from https://example.com/ answered 0\n", calls)

        # The caption stays the host's, and the window closes as a user closes it.
        self.assertEqual(self.screen.title(window), "Zentavo")
        self.screen.close(window)
        self.assertEqual(self.wait_exit(process), 0)
        self.assertIn("Controller.Close\n", read_log(log_path))
        self.assertNotRegex(read_log(os.path.join(folder, "stderr.txt")),
                            "cannot create window")

    def test_a_second_start_of_one_folder_brings_its_window_to_the_front(self):
        """One folder gives one window: a later start ends with status 0 and
        the first copy's window comes back, restored and active. Another
        folder gets a window of its own."""
        folder, other = self.app_folder(with_loader=True), self.app_folder(with_loader=True)
        log_path = os.path.join(folder, "webview2_calls.log")
        other_log = os.path.join(other, "webview2_calls.log")
        first = self.start(folder)
        window = self.find_window()
        wait_for("the page to be played", lambda: "Page played" in read_log(log_path))
        # Minimized while it is the only window titled so (a minimized web
        # view is hidden, which the fake notes).
        subprocess.run([ARGS.wine_run, ARGS.minimize, "Zentavo"], env=self.env, check=True)
        wait_for("the first window minimized",
                 lambda: "Controller.put_IsVisible 0\n" in read_log(log_path))
        beside = self.start(other)
        other_window = wait_for("the other folder's window", lambda: [
            w for w in self.screen.mapped_with_title("Zentavo") if w.id != window.id])[0]
        wait_for("the other page to be played", lambda: "Page played" in read_log(other_log))

        # Activation moves the focus into the web view, which the fake notes.
        before = len(read_log(log_path))
        again = self.start(folder)
        self.assertEqual(self.wait_exit(again), 0)
        wait_for("the first window restored and active", lambda: (
            "Controller.put_IsVisible 1\n" in read_log(log_path)[before:] and
            "Controller.MoveFocus " in read_log(log_path)[before:]))
        # The later start made no web view of its own, and no window.
        self.assertEqual(read_log(log_path).count("CreateCoreWebView2Environment"), 1)
        self.assertEqual(len(self.screen.mapped_with_title("Zentavo")), 2)

        for process, w in ((first, window), (beside, other_window)):
            self.screen.close(w)
            self.assertEqual(self.wait_exit(process), 0)

    def test_window_scales_with_the_dpi(self):
        self.reg("add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "120", "/f")
        self.addCleanup(self.reg, "delete", DESKTOP, "/v", "LogPixels", "/f", check=False)
        folder = self.app_folder(with_loader=True)
        log_path = os.path.join(folder, "webview2_calls.log")
        process = self.start(folder)
        window = self.find_window()
        calls = wait_for("the page to be played",
                         lambda: "Page played" in read_log(log_path) and read_log(log_path))
        # 125 %: the empty window is 800 x 600, the page's client area 1750 x 1125.
        self.assertIn(" window 800x600 ", calls)
        self.assert_window_size(window, calls, 1750, 1125)
        self.screen.close(window)
        self.assertEqual(self.wait_exit(process), 0)

    def test_installed_runtime_per_user_when_the_machine_one_is_too_old(self):
        self.reg("add", MACHINE_CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", "1.0.1100", "/f")
        self.reg("add", USER_CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", "120.0.2210.91", "/f")
        self.addCleanup(self.reg, "delete", MACHINE_CLIENTS, "/f", check=False)
        self.addCleanup(self.reg, "delete", USER_CLIENTS, "/f", check=False)
        dll_folder = os.path.join(self.user_runtime_root(), "Application", "120.0.2210.91",
                                  "EBWebView", "x64")
        os.makedirs(dll_folder, exist_ok=True)
        shutil.copy(ARGS.fake, os.path.join(dll_folder, "EmbeddedBrowserWebView.dll"))
        log_path = os.path.join(dll_folder, "webview2_calls.log")
        if os.path.exists(log_path):
            os.remove(log_path)

        folder = self.app_folder(with_loader=False)
        process = self.start(folder, ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page")
        self.assertEqual(self.wait_exit(process), 0)
        calls = read_log(log_path)
        self.assert_started_with_fake(calls, "CreateWebViewEnvironmentWithOptionsInternal "
                                             "useCustomLoader 1 runtimeType 0")
        # The entry point's object is asked for the environment, never used as one.
        self.assertIn("BuiltInEnvironment.QueryInterface ICoreWebView2Environment\n", calls)
        self.assertNotIn("without QueryInterface", calls)
        self.assertIn("Fetched ok", calls)
        self.assertIn("Controller.Close\n", calls)

    def test_missing_runtime(self):
        # (case, loader beside the executable, the fake's switches, machine pv)
        cases = [
            ("no loader, no install", None, {}, None),
            ("a loader that reports no runtime", ARGS.fake,
             {"ZENTAVO_FAKE_WEBVIEW2_VERSION": "none"}, None),
            ("a loader that cannot say (no version query)", ARGS.fake_noquery, {}, None),
            ("only a runtime too old", None, {}, "1.0.1100"),
        ]
        for name, loader, fake_env, machine_pv in cases:
            with self.subTest(name):
                if machine_pv:
                    self.reg("add", MACHINE_CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d",
                             machine_pv, "/f")
                try:
                    folder = self.check_runtime_box(
                        with_loader=bool(loader), loader=loader, fake_env=fake_env,
                        message="WebView2 runtime %s is older than 1150" % machine_pv
                        if machine_pv else "WebView2 runtime not found")
                    # A refused loader is never asked to create anything.
                    self.assertNotIn("CreateCoreWebView2Environment",
                                     read_log(os.path.join(folder, "webview2_calls.log")))
                finally:
                    if machine_pv:
                        self.reg("delete", MACHINE_CLIENTS, "/f", check=False)

    def test_loader_search_path(self):
        """WebView2Loader.dll comes from the ordinary search path, the
        executable's folder first, but never from the working directory."""
        # (case, loader beside the executable, in the working directory, on PATH)
        cases = [
            ("only in the working directory", False, True, False),
            ("beside the executable and in the working directory", True, True, False),
            ("only on PATH", False, False, True),
        ]
        for name, beside, in_cwd, on_path in cases:
            with self.subTest(name):
                folder = self.app_folder(with_loader=beside)
                cwd = self.loader_folder("cwd-") if in_cwd else \
                    tempfile.mkdtemp(prefix="cwd-", dir=self.tmp)
                path_folder = self.loader_folder("path-") if on_path else None
                fake_env = {"ZENTAVO_FAKE_WEBVIEW2_CLOSE": "after-page"}
                if path_folder:
                    # Wine adds WINEPATH's folders, named as Windows names them, to PATH.
                    fake_env["WINEPATH"] = "Z:" + path_folder.replace("/", "\\")
                if beside or on_path:
                    process = self.start(folder, cwd=cwd, **fake_env)
                    self.assertEqual(self.wait_exit(process), 0)
                    used = folder if beside else path_folder
                    self.assertIn("Page played", read_log(os.path.join(used, "webview2_calls.log")))
                else:
                    self.check_runtime_box(with_loader=False, fake_env=fake_env, cwd=cwd,
                                           message="WebView2 runtime not found", folder=folder)
                self.assertEqual(read_log(os.path.join(cwd, "webview2_calls.log")), "",
                                 "the loader in the working directory was loaded")

    # ------------------------------------------------- the window's place

    def settings_of(self, folder):
        with open(os.path.join(folder, "settings.json")) as f:
            return json.load(f)

    def run_once(self, folder, desktop=None, **fake_env):
        """One run of the host in `folder` that the fake closes once the
        page is played; the fake's log of that run."""
        log_path = os.path.join(folder, "webview2_calls.log")
        if os.path.exists(log_path):
            os.remove(log_path)
        process = self.start(folder, desktop=desktop, ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page",
                             **fake_env)
        self.assertEqual(self.wait_exit(process), 0,
                         read_log(os.path.join(folder, "stderr.txt")))
        return read_log(log_path)

    def parent_frame(self, calls, line):
        """The top-level window's normal frame (left, top, right, bottom) and
        maximized state that the fake logged on the first `line` of a kind."""
        m = re.search(line + r".*?frame (-?\d+) (-?\d+) (-?\d+) (-?\d+) maximized (\d)", calls)
        self.assertIsNotNone(m, calls)
        return tuple(int(v) for v in m.groups()[:4]), m.group(5) == "1"

    def test_a_restart_gives_back_the_place_size_and_maximized_state(self):
        cases = [("moved and resized", "240,130,1016,739", False),
                 ("maximized", "240,130,1016,739", True)]
        for what, place, maximized in cases:
            with self.subTest(what):
                folder = self.app_folder(with_loader=True)
                with open(os.path.join(folder, "settings.json"), "w") as f:
                    json.dump({"theme": "dark", "cities": []}, f)
                self.run_once(folder, ZENTAVO_FAKE_WEBVIEW2_PLACE=place + (",max" if maximized else ""))
                saved = self.settings_of(folder)
                record = saved.pop("windowPlacement")
                self.assertEqual(saved, {"theme": "dark", "cities": []})
                self.assertEqual((record["x"], record["y"], record["maximized"]),
                                 (240, 130, maximized))
                self.assertLess(record["width"], 1016)
                self.assertLess(record["height"], 739)
                calls = self.run_once(folder)
                self.assertEqual(self.parent_frame(calls, "Parent placement"),
                                 ((240, 130, 240 + 1016, 130 + 739), maximized))
                # The size is the restored one: the host sets none of its own.
                self.assertEqual(self.settings_of(folder)["windowPlacement"], record)
                # The page's colour under the page, for the stored dark theme.
                self.assertIn("Environment WEBVIEW2_DEFAULT_BACKGROUND_COLOR FF0D1117\n", calls)
                self.assertIn("Controller.put_DefaultBackgroundColor FF0D1117\n", calls)

    def test_a_place_off_every_monitor_comes_back_on_the_screen(self):
        folder = self.app_folder(with_loader=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump({"windowPlacement": {"x": 9000, "y": 7000, "width": 1000, "height": 700,
                                           "maximized": False}}, f)
        calls = self.run_once(folder)
        (left, top, right, bottom), _ = self.parent_frame(calls, "Parent placement")
        # At the bottom right of the 2560x1600 screen, whole.
        self.assertEqual((right, bottom), (2560, 1600))
        self.assertGreater(left, 0)
        self.assertGreater(top, 0)

    def test_the_first_window_fits_a_small_desktop(self):
        # The desktop outlives its program in the prefix's session, and would
        # be the screen of every later test's host.
        self.addCleanup(end_session, self.env)
        folder = self.app_folder(with_loader=True)
        calls = self.run_once(folder, desktop="1366x768")
        bounds = re.findall(r"Controller\.put_Bounds 0 0 (\d+) (\d+) client .*?"
                            r"frame (-?\d+) (-?\d+) (-?\d+) (-?\d+)", calls)
        self.assertTrue(bounds, calls)
        width, height, left, top, right, bottom = (int(v) for v in bounds[-1])
        # Shrunk to the desktop's work area, the whole frame on it.
        self.assertLess(width, 1366)
        self.assertLess(height, 768)
        self.assertGreaterEqual(left, 0)
        self.assertGreaterEqual(top, 0)
        self.assertLessEqual(right, 1366)
        self.assertLessEqual(bottom, 768)

    def window_after(self, calls, message):
        """The top-level window's state that the fake logged after the page
        posted `message`: (client width, height, topmost)."""
        m = re.search(re.escape("Page posts from ") + r"\S+ " + re.escape(message) +
                      r"\n(?:.*\n)*?Window after it .*? client (\d+)x(\d+) topmost (\d)", calls)
        self.assertIsNotNone(m, calls)
        return int(m.group(1)), int(m.group(2)), m.group(3) == "1"

    def run_value(self):
        """The line of the Run value the folder's copy names its own,
        "Zentavo (HASH)", or None."""
        result = wine_session.reg(ARGS.wine_run, self.env, "query", RUN, check=False)
        if result.returncode != 0:
            return None
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            if re.match(r"\s+Zentavo \([0-9a-f]{16}\)\s+REG_", line):
                return line
        return None

    def remove_run_values(self):
        line = self.run_value()
        while line is not None:
            name = re.match(r"\s+(Zentavo \([0-9a-f]{16}\))", line).group(1)
            self.reg("delete", RUN, "/v", name, "/f", check=False)
            line = self.run_value()

    def test_the_page_keeps_the_window_on_top_and_starts_it_at_sign_in(self):
        """The page's own messages, as the fake plays them from the page's
        origin: the mini window (WS_EX_TOPMOST and its small size), still so
        after a restart, and the folder's own Run value; the same from
        another origin is only echoed."""
        self.remove_run_values()
        self.addCleanup(self.remove_run_values)
        folder = self.app_folder(with_loader=True)
        with open(os.path.join(folder, "settings.json"), "w") as f:
            json.dump({"theme": "light", "cities": [], "windowPlacement": {
                "x": 200, "y": 100, "width": 1000, "height": 700, "maximized": False}}, f)
        foreign = '{"on":true,"window":"mini"}'
        on = '{"window":"mini","on":true}'
        calls = self.run_once(folder, ZENTAVO_FAKE_WEBVIEW2_MESSAGES="\n".join([
            "foreign " + foreign,
            "page " + on,
            'page {"setting":"startAtSignIn","on":true}',
            # The start at sign-in turned close to the tray on too; off
            # again, the close below ends the program.
            'page {"setting":"closeToTray"}',
            'page {"setting":"closeToTray","on":false}',
            'page {"window":"topmost","on":true}',
        ]))
        self.assertEqual(self.window_after(calls, foreign), (1000, 700, False))
        self.assertIn("WebView.PostWebMessageAsString " + foreign + "\n", calls)
        self.assertEqual(self.window_after(calls, on), (320, 440, True))
        self.assertIn("WebView.PostWebMessageAsString " + on + "\n", calls)
        self.assertIn('WebView.PostWebMessageAsString {"setting":"startAtSignIn","on":true}\n', calls)
        self.assertIn('WebView.PostWebMessageAsString {"window":"topmost","on":true}\n', calls)
        self.assertIn('WebView.PostWebMessageAsString '
                      '{"setting":"closeToTray","on":true,"available":true}\n', calls)
        self.assertLess(calls.index('{"setting":"closeToTray","on":true,"available":true}'),
                        calls.index('{"setting":"closeToTray","on":false,"available":true}'))
        value = self.run_value()
        self.assertIsNotNone(value, "no Run value")
        self.assertRegex(value, r'REG_SZ\s+"[A-Z]:\\.*\\zentavo\.exe"')
        saved = self.settings_of(folder)
        self.assertEqual(saved["windowPlacement"]["mini"]["on"], True)
        self.assertEqual({k: saved["windowPlacement"][k] for k in ("x", "y", "width", "height")},
                         {"x": 200, "y": 100, "width": 1000, "height": 700})
        self.assertEqual(saved["tray"]["closeToTray"], False)
        self.assertEqual({k: v for k, v in saved.items() if k not in ("windowPlacement", "tray")},
                         {"theme": "light", "cities": []})

        # Closed as the mini window, it comes back as one, and goes back to
        # the normal window at the page's word.
        off = '{"window":"mini","on":false}'
        calls = self.run_once(folder, ZENTAVO_FAKE_WEBVIEW2_MESSAGES="\n".join([
            "page " + off, 'page {"setting":"startAtSignIn","on":false}']))
        m = re.search(r"Window when played .*? client (\d+)x(\d+) topmost (\d)", calls)
        self.assertEqual((m.group(1), m.group(2), m.group(3)), ("320", "440", "1"), calls)
        self.assertEqual(self.window_after(calls, off), (1000, 700, False))
        self.assertIsNone(self.run_value())
        self.assertEqual(self.settings_of(folder)["windowPlacement"]["mini"]["on"], False)

    def check_runtime_box(self, with_loader, fake_env, message, loader=None, cwd=None,
                          folder=None):
        folder = folder or self.app_folder(with_loader=with_loader, loader=loader)
        stderr_path = os.path.join(folder, "stderr.txt")
        process = self.start(folder, cwd=cwd, **fake_env)
        box = self.find_window()
        # The box comes first: nothing is logged until the user has seen it.
        self.assertIsNone(process.poll())
        self.assertEqual(read_log(stderr_path), "")
        self.screen.close(box)
        self.assertEqual(self.wait_exit(process), 1)
        self.assertRegex(read_log(stderr_path),
                         r"\A" + LOG_STAMP + re.escape("cannot create window: " + message) +
                         r"\n\Z")
        wait_for("the box to go", lambda: not self.screen.mapped_with_title("Zentavo"), 10)
        return folder


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--fake", required=True)
    parser.add_argument("--fake-noquery", required=True)
    parser.add_argument("--minimize", required=True)
    parser.add_argument("--wine-run", required=True)
    ARGS, rest = parser.parse_known_args()
    # The host runs from its own folder, so every path must stand on its own.
    for name in ("exe", "fake", "fake_noquery", "minimize", "wine_run"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
