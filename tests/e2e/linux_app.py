#!/usr/bin/python3
"""The assembled Linux host, end to end, under a private Xvfb.

Each case builds an application folder in a temporary directory (a copy of
the built executable beside `web` and `assets`), starts the host the way a
user would, and watches it only from outside: its listening socket, its X
window, its standard error and its exit status.

Usage: linux_app.py --exe build/app/zentavo --web web --assets assets
"""

import argparse
import http.client
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import xdisplay  # noqa: E402
from xdisplay import Screen, WindowManager, Xvfb  # noqa: E402
from Xlib import X, XK  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

ARGS = None
BUILD_FRONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "build-front")
LOG_STAMP = r"\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} "
DEADLINE = 60  # seconds; generous, the machine is shared


def wait_for(what, probe, timeout=DEADLINE):
    return xdisplay.wait_for(what, probe, timeout, interval=0.05)


class Host:
    """One run of the host from an application folder."""

    def __init__(self, exe, cwd, env, prefix=()):
        self.stderr_path = os.path.join(env["HOME"], "stderr-%d.txt" % time.monotonic_ns())
        # Standard error goes to a file, as a user's redirection would.
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(list(prefix) + [exe], cwd=cwd, env=env,
                                            stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=err)
        self.pid = self.process.pid

    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait(self, timeout=DEADLINE):
        return self.process.wait(timeout)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def listening_port(self):
        """The TCP port on which this process listens, from /proc."""
        try:
            inodes = socket_inodes(self.pid)
            with open("/proc/%d/net/tcp" % self.pid) as f:
                lines = f.readlines()[1:]
        except OSError:
            return None
        for line in lines:
            fields = line.split()
            local, state, inode = fields[1], fields[3], fields[9]
            if state == "0A" and inode in inodes:  # 0A: LISTEN
                address, port = local.split(":")
                if address == "0100007F":  # 127.0.0.1, little-endian
                    return int(port, 16)
        return None


def socket_inodes(pid):
    """The inodes of the sockets that process `pid` holds, from /proc."""
    inodes = set()
    fd_dir = "/proc/%d/fd" % pid
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue
        m = re.fullmatch(r"socket:\[(\d+)\]", target)
        if m:
            inodes.add(m.group(1))
    return inodes


def server_socket_inodes(pid, port):
    """The inodes of `pid`'s TCP sockets on local port `port`: the listener
    and the connections it accepted."""
    with open("/proc/%d/net/tcp" % pid) as f:
        lines = f.readlines()[1:]
    on_port = {line.split()[9] for line in lines
               if int(line.split()[1].split(":")[1], 16) == port}
    return on_port & socket_inodes(pid)


def processes_holding(inodes, but):
    """Processes other than `but` that hold one of the socket `inodes`,
    such as a child that inherited it: {pid: inodes held}."""
    held = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == but:
            continue
        try:
            common = inodes & socket_inodes(int(name))
        except OSError:
            continue  # gone, or not ours to read
        if common:
            held[int(name)] = common
    return held


def http_get(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    try:
        conn.request("GET", path)
        response = conn.getresponse()
        return response.status, dict(response.getheaders()), response.read()
    finally:
        conn.close()


def make_app_folder(root, web=True, assets=True, marker="app"):
    """A folder holding a copy of the host and, if asked, web and assets."""
    os.makedirs(root, exist_ok=True)
    exe = os.path.join(root, "zentavo")
    shutil.copy2(ARGS.exe, exe)
    if web:
        shutil.copytree(ARGS.web, os.path.join(root, "web"))
        # A marker that tells whose web folder is served.
        with open(os.path.join(root, "web", "marker.txt"), "w") as f:
            f.write(marker)
    if assets:
        shutil.copytree(ARGS.assets, os.path.join(root, "assets"))
    return exe


def make_data_folder(root, web=True, assets=True, marker="cwd"):
    """A working directory with web and assets but no executable."""
    os.makedirs(root, exist_ok=True)
    if web:
        shutil.copytree(ARGS.web, os.path.join(root, "web"))
        with open(os.path.join(root, "web", "marker.txt"), "w") as f:
            f.write(marker)
    if assets:
        shutil.copytree(ARGS.assets, os.path.join(root, "assets"))


class HostCase(unittest.TestCase):
    xvfb = None

    @classmethod
    def setUpClass(cls):
        cls.xvfb = Xvfb()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.stop()

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="zentavo-e2e-"))
        self.hosts = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.tmp,
            "DISPLAY": self.xvfb.name,
            "GDK_BACKEND": "x11",
            "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_RUNTIME_DIR": self.tmp,
            "LANG": "C.UTF-8",
        }
        # A sanitizer build needs its options (leak suppressions) passed on.
        for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
            if name in os.environ:
                self.env[name] = os.environ[name]
        self.empty = os.path.join(self.tmp, "empty")
        os.makedirs(self.empty)

    def tearDown(self):
        for host in self.hosts:
            host.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start(self, exe, cwd, prefix=(), env=None):
        """Starts `exe` from `cwd`; `prefix` is a command that runs it."""
        host = Host(exe, cwd, env or self.env, prefix)
        self.hosts.append(host)
        return host

    def port_of(self, host):
        def probe():
            if host.process.poll() is not None:
                raise AssertionError("host exited early with %s: %s"
                                     % (host.process.returncode, host.stderr()))
            return host.listening_port()
        return wait_for("the host's listening socket", probe)

    def assert_fatal(self, host, message):
        status = host.wait()
        err = host.stderr()
        self.assertEqual(status, 1, err)
        self.assertRegex(err, "^" + LOG_STAMP + re.escape(message) + "\n$")

    def find_window(self, screen, pid):
        """The mapped top-level window of `pid` that has a title."""
        return wait_for("the host's titled window", lambda: screen.titled_window_of(pid))

    # -- cases ------------------------------------------------------------

    def test_window_serves_the_page_and_closes_with_status_zero(self):
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        # Started from elsewhere, as from a shortcut: the executable's folder
        # is the application folder.
        host = self.start(exe, self.empty)
        port = self.port_of(host)

        status, headers, body = http_get(port, "/index.html")
        self.assertEqual(status, 301)
        self.assertEqual(headers.get("Location"), "./")
        status, _, body = http_get(port, "/")
        self.assertEqual(status, 200)
        with open(os.path.join(ARGS.web, "index.html"), "rb") as f:
            self.assertEqual(body, f.read())
        self.assertEqual(http_get(port, "/marker.txt")[2], b"app")

        screen = Screen(self.xvfb.name)
        try:
            window = self.find_window(screen, host.pid)
            self.assertEqual(screen.title(window), "Zentavo")
            # The client area; without a window manager there is no frame.
            wait_for("a 1400x900 client area", lambda: (
                lambda g: (g.width, g.height) == (1400, 900))(window.get_geometry()))
            # The web view keeps its data under the user's data folder, named
            # after the executable.
            wait_for("the web view's profile folder", lambda: os.path.isdir(
                os.path.join(self.env["XDG_DATA_HOME"], "zentavo")))
            screen.close(window)
            self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_page_in_the_window_reaches_the_host(self):
        """The window's page loads, its message echo works, and it can save
        settings through the loopback server (origin guard included)."""
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        with open(os.path.join(self.tmp, "app", "web", "index.html"), "w") as f:
            f.write("""<!doctype html><meta charset="utf-8"><script>
window.chrome.webview.addEventListener('message', (e) => {
  fetch('/api/settings', {method: 'POST', headers: {'Content-Type': 'application/json'},
                          body: JSON.stringify({echo: e.data, title: document.title})});
});
document.title = 'set by the page';
window.external.invoke('hello from the page');
</script>""")
        host = self.start(exe, self.empty)
        settings = os.path.join(self.tmp, "app", "settings.json")
        wait_for("settings.json written by the page", lambda: os.path.exists(settings))
        with open(settings) as f:
            saved = json.load(f)
        self.assertEqual(saved, {"echo": "hello from the page", "title": "set by the page"})
        # The web engine's processes are running now; none of them holds the
        # listener or a connection of the host.
        server = server_socket_inodes(host.pid, self.port_of(host))
        self.assertTrue(server)
        self.assertEqual(processes_holding(server, but=host.pid), {})

        screen = Screen(self.xvfb.name)
        try:
            # Whatever title the page sets, the caption stays "Zentavo".
            window = self.find_window(screen, host.pid)
            self.assertEqual(screen.title(window), "Zentavo")
            screen.close(window)
            self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_a_closed_window_waits_for_the_pages_farewell_for_a_while(self):
        """Closing hides the window at once; the page's farewell then runs
        before the window goes, however it ends, and a hung one does not
        keep the host."""
        save = ("await new Promise((r) => setTimeout(r, 500));"
                "await fetch('/api/settings', {method: 'POST', keepalive: true,"
                " headers: {'Content-Type': 'application/json'}, body: '{\"said\":\"goodbye\"}'});")
        cases = [
            # (name, the farewell's body, what settings.json holds after)
            ("a late save", save, "goodbye"),
            ("one that never ends", "await new Promise(() => {});", "hello"),
            ("one that throws", "throw new Error('no');", "hello"),
        ]
        for name, body, saved in cases:
            with self.subTest(name):
                root = os.path.join(self.tmp, name.replace(" ", "-"))
                exe = make_app_folder(root)
                with open(os.path.join(root, "web", "index.html"), "w") as f:
                    f.write("<!doctype html><meta charset=\"utf-8\"><script>"
                            "window.zentavoBeforeClose = async () => { %s };"
                            "fetch('/api/settings', {method: 'POST', headers: {'Content-Type':"
                            " 'application/json'}, body: '{\"said\":\"hello\"}'});"
                            "</script>" % body)
                host = self.start(exe, self.empty)
                screen = Screen(self.xvfb.name)
                try:
                    window = self.find_window(screen, host.pid)
                    settings = os.path.join(root, "settings.json")
                    wait_for("the page's first save", lambda: os.path.exists(settings))
                    screen.close(window)
                    wait_for("the window gone from the screen", lambda: not screen.viewable(window))
                    self.assertEqual(host.wait(), 0, host.stderr())
                finally:
                    screen.stop()
                with open(settings) as f:
                    self.assertEqual(json.load(f)["said"], saved)

    def test_a_city_added_just_before_closing_is_saved(self):
        """The real page, typed into through the X server: a city is picked
        from search and the window closed (WM_DELETE_WINDOW) at once."""
        root = os.path.join(self.tmp, "app")
        # The shipped page needs the built vendor files (city list, map, sun).
        subprocess.run([BUILD_FRONT, root], check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(root, "zentavo")
        shutil.copy2(ARGS.exe, exe)
        settings = os.path.join(root, "settings.json")
        berlin = {"name": "Berlin", "timeZone": "Europe/Berlin", "country": "Germany", "countryCode": "DE",
                  "lat": 52.52, "lng": 13.4}
        with open(settings, "w") as f:
            json.dump({"cities": [berlin], "timeFormat": "24h", "theme": "light", "showMap": True}, f)
        host = self.start(exe, self.empty)
        screen = Screen(self.xvfb.name)
        try:
            window = self.find_window(screen, host.pid)
            d = screen.d
            # Drawn: the map's land has arrived, and with it (soon after) the city list.
            wait_for("the page drawn", lambda: colours(d, window) > 200)
            time.sleep(3)
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            d.sync()
            type_keys(d, ["slash"])
            # Each key as a user types, seeing each take effect: a key the
            # page has not shown yet may still wait in the engine's queue.
            # Each letter narrows the suggestions under the search box, and
            # Enter closes them, as it adds the city; the close comes at once.
            for key in ["z", "u", "r", "i", "Return"]:
                before = region(window)
                type_keys(d, [key])
                wait_for("the page's answer to " + key, lambda: settled(window, before))
            screen.close(window)
            self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()
        with open(settings) as f:
            saved = json.load(f)
        self.assertEqual([c["name"] for c in saved["cities"]], ["Berlin", "Zürich"])
        self.assertEqual(saved["cities"][1]["timeZone"], "Europe/Zurich")

    def test_add_to_calendar_saves_the_meeting_as_a_file(self):
        """The planner's "Add to calendar", pressed from the keyboard in the
        real window: the web view saves the page's .ics download."""
        root = os.path.join(self.tmp, "app")
        subprocess.run([BUILD_FRONT, root], check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(root, "zentavo")
        shutil.copy2(ARGS.exe, exe)
        cities = [{"name": "Berlin", "timeZone": "Europe/Berlin", "country": "Germany", "countryCode": "DE"},
                  {"name": "New York", "timeZone": "America/New_York", "country": "United States of America",
                   "countryCode": "US"}]
        with open(os.path.join(root, "settings.json"), "w") as f:
            json.dump({"cities": cities, "timeFormat": "24h", "theme": "light", "showMap": False,
                       "meetingMinutes": 90}, f)
        host = self.start(exe, self.empty, env=dict(self.env, TZ="Europe/Berlin"))
        screen = Screen(self.xvfb.name)
        try:
            window = self.find_window(screen, host.pid)
            d = screen.d
            wait_for("the page drawn", lambda: colours(d, window) > 100)
            time.sleep(2)
            window.set_input_focus(X.RevertToParent, X.CurrentTime)
            d.sync()
            # P goes to the planner's hours; before them come "Copy proposal", then "Add to calendar".
            type_keys(d, ["p", "Shift+Tab", "Shift+Tab", "Return"])

            def saved():
                for folder, _, names in os.walk(self.tmp):
                    found = [n for n in names if re.fullmatch(r"meeting-\d{4}-\d{2}-\d{2}-\d{4}\.ics", n)]
                    if found:
                        return os.path.join(folder, found[0])
                return None
            path = wait_for("the calendar file", saved)

            def whole():
                with open(path, encoding="utf-8", newline="") as f:
                    text = f.read()
                return text if text.endswith("END:VCALENDAR\r\n") else None
            text = wait_for("the whole file", whole)
            self.assertTrue(text.startswith("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"), text)
            self.assertIn("\r\nSUMMARY:Meeting: Berlin\\, New York\r\n", text)
            start = re.search(r"\r\nDTSTART:(\d{8}T\d{6}Z)\r\n", text)
            end = re.search(r"\r\nDTEND:(\d{8}T\d{6}Z)\r\n", text)
            self.assertTrue(start and end, text)
            stamp = lambda m: time.mktime(time.strptime(m.group(1), "%Y%m%dT%H%M%SZ"))  # noqa: E731
            self.assertEqual(stamp(end) - stamp(start), 90 * 60)
            screen.close(window)
            self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_fatal_start_up_failures(self):
        cases = [
            # (name, exe folder has web, has assets, cwd has web, has assets, missing)
            ("web missing", False, True, False, False, "web"),
            ("assets missing", True, False, False, False, "assets"),
            ("both missing", False, False, False, False, "web"),
            # Neither folder qualifies: the executable's folder is named, even
            # though the working directory holds the missing entry.
            ("neither qualifies", True, False, False, True, "assets"),
        ]
        for name, exe_web, exe_assets, cwd_web, cwd_assets, missing in cases:
            with self.subTest(name):
                root = os.path.join(self.tmp, name.replace(" ", "-"))
                exe = make_app_folder(os.path.join(root, "app"), exe_web, exe_assets)
                cwd = os.path.join(root, "cwd")
                make_data_folder(cwd, cwd_web, cwd_assets)
                host = self.start(exe, cwd)
                label = "web folder" if missing == "web" else "assets folder"
                self.assert_fatal(host, "missing %s: %s" % (
                    label, os.path.join(root, "app", missing)))

    def test_two_folders_run_side_by_side(self):
        """Copies of different application folders do not meet: each has its
        own port and window, and both share the profile folder of their
        file name."""
        copies = [make_app_folder(os.path.join(self.tmp, name), marker=name)
                  for name in ("one", "two")]
        first, second = (self.start(exe, self.empty) for exe in copies)
        ports = [self.port_of(first), self.port_of(second)]
        self.assertEqual(len(set(ports)), 2)
        self.assertEqual([http_get(port, "/marker.txt")[2] for port in ports], [b"one", b"two"])
        screen = Screen(self.xvfb.name)
        try:
            windows = [self.find_window(screen, host.pid) for host in (first, second)]
            for host, window in zip((first, second), windows):
                screen.close(window)
                self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_a_second_start_of_one_folder_brings_the_first_window_to_the_front(self):
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        other_exe = make_app_folder(os.path.join(self.tmp, "other"), marker="other")
        first, other = self.start(exe, self.empty), self.start(other_exe, self.empty)
        screen = Screen(self.xvfb.name)
        try:
            window = self.find_window(screen, first.pid)
            other_window = self.find_window(screen, other.pid)
            # The user works in the other copy's window, with the first one
            # minimized, and starts the first folder's copy again.
            other_window.raise_window()
            other_window.set_input_focus(X.RevertToParent, X.CurrentTime)
            screen.iconify(window)
            wait_for("the window minimized", lambda: not screen.viewable(window))
            trace = os.path.join(self.tmp, "second.trace")
            # LeakSanitizer cannot run under ptrace; the starts at once, not
            # traced, check the same path for leaks.
            traced = dict(self.env)
            traced["ASAN_OPTIONS"] = ":".join(
                filter(None, [traced.get("ASAN_OPTIONS"), "detect_leaks=0"]))
            again = self.start(exe, self.empty, env=traced,
                               prefix=["strace", "-f", "-qq", "-o", trace,
                                       "-e", "trace=socket,listen"])
            self.assertEqual(again.wait(), 0, again.stderr())
            self.assertEqual(again.stderr(), "")
            wait_for("the first window restored, on top and focused", lambda: (
                screen.viewable(window) and screen.has_focus(window)
                and screen.above(window, other_window)))
            # It opened no server: no TCP socket, and no listening socket but
            # the claim's, which is the first copy's.
            with open(trace) as f:
                calls = f.read()
            self.assertNotIn("AF_INET", calls)
            self.assertNotRegex(calls, r"listen\(\d+, \d+\) += 0")
            self.assertEqual(len(screen.mapped_with_title("Zentavo")), 2)
            for host, w in ((first, window), (other, other_window)):
                screen.close(w)
                self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_starts_at_once_make_one_window(self):
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        hosts = [self.start(exe, self.empty) for _ in range(3)]
        wait_for("all starts but one to end",
                 lambda: sum(h.process.poll() is None for h in hosts) <= 1)
        running = [h for h in hosts if h.process.poll() is None]
        self.assertEqual(len(running), 1, [h.stderr() for h in hosts])
        for host in hosts:
            if host is not running[0]:
                self.assertEqual(host.wait(), 0, host.stderr())
        screen = Screen(self.xvfb.name)
        try:
            window = self.find_window(screen, running[0].pid)
            self.assertEqual([w.id for w in screen.mapped_with_title("Zentavo")], [window.id])
            screen.close(window)
            self.assertEqual(running[0].wait(), 0, running[0].stderr())
        finally:
            screen.stop()

    def test_a_killed_copy_does_not_stop_the_next_start(self):
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        crashed = self.start(exe, self.empty)
        self.port_of(crashed)
        crashed.kill()
        host = self.start(exe, self.empty)
        self.port_of(host)
        screen = Screen(self.xvfb.name)
        try:
            screen.close(self.find_window(screen, host.pid))
            self.assertEqual(host.wait(), 0, host.stderr())
        finally:
            screen.stop()

    def test_no_display_is_fatal(self):
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        del self.env["DISPLAY"]
        host = self.start(exe, self.empty)
        self.assert_fatal(host, "cannot create window: cannot open display")

    def test_application_folder_choice(self):
        cases = [
            # (name, exe folder has web, has assets, expected marker)
            ("exe folder qualifies and wins over cwd", True, True, "app"),
            ("exe folder lacks assets: cwd is used", True, False, "cwd"),
            ("exe folder is empty: cwd is used", False, False, "cwd"),
        ]
        for name, exe_web, exe_assets, expected in cases:
            with self.subTest(name):
                root = os.path.join(self.tmp, name.split(":")[0].replace(" ", "-"))
                exe = make_app_folder(os.path.join(root, "app"), exe_web, exe_assets)
                cwd = os.path.join(root, "cwd")
                make_data_folder(cwd)
                host = self.start(exe, cwd)
                port = self.port_of(host)
                self.assertEqual(http_get(port, "/marker.txt")[2], expected.encode())
                host.process.send_signal(signal.SIGTERM)
                host.wait()

    # -- the window's place and first frames ----------------------------------

    def write_settings(self, root, document):
        with open(os.path.join(root, "settings.json"), "w") as f:
            json.dump(document, f)

    def read_settings(self, root):
        with open(os.path.join(root, "settings.json")) as f:
            return json.load(f)

    def screen_of(self, xvfb):
        """A connection to `xvfb` for the rest of the test. Held across the
        host's runs: an X server whose last client leaves resets itself, and
        refuses whoever connects meanwhile."""
        screen = Screen(xvfb.name)
        self.addCleanup(screen.stop)
        return screen

    def run_until_closed(self, exe, screen, expected=None, act=None):
        """Starts the host, waits for its window (and, given `expected`, for
        the window's geometry to be that), lets `act` do something to it,
        closes it as a user would and returns the geometry (x, y, width,
        height) as the X server saw it last."""
        host = self.start(exe, self.empty)
        window = self.find_window(screen, host.pid)

        def geometry():
            g = window.get_geometry()
            return (g.x, g.y, g.width, g.height)
        if expected:
            try:
                wait_for("the window at %s" % (expected,), lambda: geometry() == expected)
            except AssertionError:
                pass  # the caller's comparison says what was shown instead
        if act:
            act(screen, window)
        shown = geometry()
        screen.close(window)
        self.assertEqual(host.wait(), 0, host.stderr())
        return shown

    def test_a_restart_gives_back_the_place_and_size(self):
        """Moved and resized, then closed: the next start shows the window
        there again, and every setting of the page is still there."""
        root = os.path.join(self.tmp, "app")
        exe = make_app_folder(root)
        self.write_settings(root, {"theme": "light", "cities": []})

        def move(screen, window):
            window.configure(x=200, y=150, width=1000, height=700)
            screen.d.sync()
            wait_for("the window moved", lambda: (
                lambda g: (g.x, g.y, g.width, g.height) == (200, 150, 1000, 700))(
                    window.get_geometry()))
        screen = self.screen_of(self.xvfb)
        self.run_until_closed(exe, screen, act=move)
        saved = self.read_settings(root)
        self.assertEqual(saved["windowPlacement"],
                         {"x": 200, "y": 150, "width": 1000, "height": 700, "maximized": False})
        self.assertEqual({k: v for k, v in saved.items() if k != "windowPlacement"},
                         {"theme": "light", "cities": []})
        self.assertEqual(self.run_until_closed(exe, screen, (200, 150, 1000, 700)),
                         (200, 150, 1000, 700))

    def test_a_place_off_every_monitor_comes_back_on_the_screen(self):
        root = os.path.join(self.tmp, "app")
        exe = make_app_folder(root)
        self.write_settings(root, {"windowPlacement": {
            "x": 5000, "y": 3000, "width": 1000, "height": 700, "maximized": False}})
        # The 1920x1080 screen, without a window manager's panels.
        self.assertEqual(self.run_until_closed(exe, self.screen_of(self.xvfb), (920, 380, 1000, 700)),
                         (920, 380, 1000, 700))

    def test_the_first_window_fits_a_small_screen(self):
        xvfb = Xvfb("1366x768x24")
        self.addCleanup(xvfb.stop)
        exe = make_app_folder(os.path.join(self.tmp, "app"))
        self.env["DISPLAY"] = xvfb.name
        self.addCleanup(self.env.__setitem__, "DISPLAY", self.xvfb.name)
        shown = self.run_until_closed(exe, self.screen_of(xvfb), (0, 0, 1366, 768))
        self.assertEqual(shown, (0, 0, 1366, 768))

    def test_the_first_frames_are_the_pages_background(self):
        """From the moment the window maps, its pixels are the page's
        background for the stored theme: never white, in light or dark."""
        cases = [("light", (0xf3, 0xf5, 0xf8)), ("dark", (0x0d, 0x11, 0x17))]
        screen = self.screen_of(self.xvfb)
        for theme, background in cases:
            with self.subTest(theme=theme):
                root = os.path.join(self.tmp, theme)
                exe = make_app_folder(root)
                self.write_settings(root, {"theme": theme})
                host = self.start(exe, self.empty)
                frames = first_frames(screen, host.pid, 10)
                for number, pixels in enumerate(frames):
                    self.assertEqual(pixels, [background] * len(pixels), "frame %d" % number)
                screen.close(self.find_window(screen, host.pid))
                self.assertEqual(host.wait(), 0, host.stderr())

    def test_the_mini_window_stays_on_top_and_comes_back_after_a_restart(self):
        """The real page under a window manager: T makes the window the small
        clock on top (_NET_WM_STATE_ABOVE, the mini size), it is still so
        after a restart, and a click on the control gives the normal window
        back; the page's settings stay as they were throughout."""
        xvfb = Xvfb()
        self.addCleanup(xvfb.stop)
        wm = WindowManager(xvfb.name, self.tmp)
        self.addCleanup(wm.stop)
        self.env["DISPLAY"] = xvfb.name
        self.addCleanup(self.env.__setitem__, "DISPLAY", self.xvfb.name)
        root = os.path.join(self.tmp, "app")
        subprocess.run([BUILD_FRONT, root], check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(root, "zentavo")
        shutil.copy2(ARGS.exe, exe)
        page_settings = {"cities": [{"name": "Berlin", "timeZone": "Europe/Berlin", "country": "Germany",
                                     "countryCode": "DE", "lat": 52.52, "lng": 13.4}],
                         "theme": "light", "showMap": True}
        self.write_settings(root, {**page_settings, "windowPlacement": {
            "x": 100, "y": 80, "width": 1200, "height": 800, "maximized": False}})
        screen = self.screen_of(xvfb)

        def size(window):
            g = window.get_geometry()
            return (g.width, g.height)

        def start():
            host = self.start(exe, self.empty)
            window = wait_for("the host's window", lambda: screen.client_window_of(host.pid))
            wait_for("the page drawn", lambda: colours(screen.d, window) > 20)
            return host, window

        def close(host, window):
            screen.close(window)
            self.assertEqual(host.wait(), 0, host.stderr())

        host, window = start()
        self.assertEqual(size(window), (1200, 800))
        self.assertNotIn("_NET_WM_STATE_ABOVE", screen.states(window))
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        screen.d.sync()
        type_keys(screen.d, ["t"])
        wait_for("the window on top", lambda: "_NET_WM_STATE_ABOVE" in screen.states(window))
        wait_for("the mini size", lambda: size(window) == (320, 440))
        close(host, window)
        saved = self.read_settings(root)
        self.assertEqual(saved["windowPlacement"]["mini"]["on"], True)
        self.assertEqual((saved["windowPlacement"]["mini"]["width"], saved["windowPlacement"]["mini"]["height"]),
                         (320, 440))
        self.assertEqual({k: saved["windowPlacement"][k] for k in ("width", "height", "maximized")},
                         {"width": 1200, "height": 800, "maximized": False})
        self.assertEqual({k: v for k, v in saved.items() if k != "windowPlacement"}, page_settings)

        host, window = start()
        wait_for("the window on top again", lambda: "_NET_WM_STATE_ABOVE" in screen.states(window))
        self.assertEqual(size(window), (320, 440))
        # The control sits at the right of the mini window's bar, before the
        # settings button, pressed: filled with the light theme's accent
        # (web/styles/app.css), once the page has drawn the mini layout.
        def control_pressed():
            raw = window.get_image(259, 25, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
            return pixel(raw, 1, 0, 0) == (0x2f, 0x62, 0xe0)
        wait_for("the pressed control", control_pressed)
        click(screen.d, window, 267, 17)
        wait_for("the window among the others", lambda: "_NET_WM_STATE_ABOVE" not in screen.states(window))
        wait_for("the normal size", lambda: size(window) == (1200, 800))
        close(host, window)
        saved = self.read_settings(root)
        self.assertEqual(saved["windowPlacement"]["mini"]["on"], False)
        self.assertEqual({k: v for k, v in saved.items() if k != "windowPlacement"}, page_settings)

        host, window = start()
        self.assertEqual(size(window), (1200, 800))
        self.assertNotIn("_NET_WM_STATE_ABOVE", screen.states(window))
        close(host, window)


def first_frames(screen, pid, count):
    """The colours of the corners and the middle of `pid`'s window in each
    of the first `count` images taken from the moment it is viewable, as
    fast as the X server gives them."""
    window = wait_for("the host's window", lambda: screen.window_of(pid), timeout=DEADLINE)
    frames = []
    while len(frames) < count:
        try:
            geo = window.get_geometry()
            raw = window.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF).data
        except Exception:  # resized between the two requests
            continue
        points = [(2, 2), (geo.width - 3, 2), (geo.width // 2, geo.height // 2),
                  (2, geo.height - 3), (geo.width - 3, geo.height - 3)]
        frames.append([pixel(raw, geo.width, x, y) for x, y in points])
    return frames


def pixel(raw, width, x, y):
    """The (red, green, blue) of a 32-bit ZPixmap image at x, y."""
    i = (y * width + x) * 4
    return (raw[i + 2], raw[i + 1], raw[i])

def colours(d, window):
    """How many distinct colours a sample of the window's pixels holds; a blank page has one or two."""
    geo = window.get_geometry()
    raw = window.get_image(0, 0, geo.width, geo.height, X.ZPixmap, 0xFFFFFFFF).data
    return len({raw[i:i + 3] for i in range(0, len(raw) - 3, 4 * 97)})


def region(window):
    """The pixels under the search box, where the suggestions drop down."""
    geo = window.get_geometry()
    return window.get_image(geo.width // 2 - 150, 80, 300, 160, X.ZPixmap, 0xFFFFFFFF).data


def settled(window, before):
    """Whether the region differs from `before` and stays so for a moment:
    a busy page may take more than one frame to show a key's effect."""
    first = region(window)
    if first == before:
        return False
    time.sleep(0.5)
    return region(window) == first


def type_keys(d, names):
    """Presses and releases each key, as a keyboard would, through XTEST;
    "Shift+Tab" holds Shift down around the key."""
    shift = d.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
    for name in names:
        held = name.startswith("Shift+")
        code = d.keysym_to_keycode(XK.string_to_keysym(name[len("Shift+"):] if held else name))
        if held:
            xtest.fake_input(d, X.KeyPress, shift)
        xtest.fake_input(d, X.KeyPress, code)
        xtest.fake_input(d, X.KeyRelease, code)
        if held:
            xtest.fake_input(d, X.KeyRelease, shift)
        d.sync()
        time.sleep(0.05)


def click(d, window, x, y):
    """A click of the first button at `x`, `y` of `window`, through XTEST."""
    at = window.translate_coords(d.screen().root, 0, 0)
    xtest.fake_input(d, X.MotionNotify, x=-at.x + x, y=-at.y + y)
    d.sync()
    time.sleep(0.1)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--web", required=True)
    parser.add_argument("--assets", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.exe = os.path.realpath(ARGS.exe)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
