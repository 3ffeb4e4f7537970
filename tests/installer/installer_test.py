#!/usr/bin/python3
"""The setup program under Wine, in a prefix of its own.

The class builds two setup programs with scripts/package-installer around
the real zentavo.exe: the current build, from an application folder that
also holds leftovers of a run (which must not be packed), and an older
build whose web folder has a file that the current one dropped. Silent runs
(/S) get no X display, as an IT department's tools would run them; what
shows a window (zentavo.exe, the setup's pages) runs on a private Xvfb. The
WebView2 runtime is the test double fake_webview2_loader, installed per user
with its registry record as the real runtime would be. The setup's pages are
read with window_texts, since Wine's controls are not X windows.

Usage: installer_test.py --exe zentavo.exe --fake WebView2Loader.dll
         --window-texts window_texts.exe --wine-run scripts/wine-run
         --packer scripts/package-installer --resources resources/
         --version X.Y.Z
"""

import argparse
import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
sys.path.insert(0, os.path.join(HERE, "..", "resources"))
import check_image  # noqa: E402
import xdisplay  # noqa: E402
import wine_session  # noqa: E402
from wine_session import end_session, read_log, user_folder, wine_env  # noqa: E402
from wine_window_test import INDEX_HTML, MACHINE_CLIENTS, USER_CLIENTS  # noqa: E402
from xdisplay import Xvfb  # noqa: E402

ARGS = None
DEADLINE = 120  # seconds; Wine is slow on a shared machine
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zentavo"
RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
RUNTIME_VERSION = "120.0.2210.91"
SETTINGS = b'{\n  "cities": [\n    "Berlin"\n  ]\n}'
SETUP_TITLE = "Zentavo Setup"


def wait_for(what, probe, timeout=DEADLINE):
    return xdisplay.wait_for(what, probe, timeout, interval=0.5)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree(folder):
    """The files under `folder`, as sorted relative paths with "/"."""
    found = []
    for base, _, files in os.walk(folder):
        for name in files:
            found.append(os.path.relpath(os.path.join(base, name), folder).replace(os.sep, "/"))
    return sorted(found)


def shell_link(path):
    """(target, working folder) of a .lnk file: the local base path of its
    link information and its WORKING_DIR string."""
    data = read(path)
    flags = struct.unpack_from("<I", data, 20)[0]
    pos = 0x4C
    if flags & 0x01:  # HasLinkTargetIDList
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = None
    if flags & 0x02:  # HasLinkInfo
        size, _, _, _, base_offset = struct.unpack_from("<5I", data, pos)
        end = data.index(b"\0", pos + base_offset)
        target = data[pos + base_offset:end].decode("mbcs" if os.name == "nt" else "latin-1")
        pos += size
    strings = {}
    unicode = flags & 0x80
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "workdir"), (0x20, "args"),
                      (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            width = 2 if unicode else 1
            raw = data[pos + 2:pos + 2 + count * width]
            # Wine counts the terminating NUL, Windows does not.
            strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
            pos += 2 + count * width
    return target, strings.get("workdir")


def app_folder(root, extra=None, index=INDEX_HTML):
    """An assembled application folder: the real zentavo.exe beside web and
    assets, with leftovers of a run that the packer must leave out."""
    os.makedirs(root, exist_ok=True)
    shutil.copy(ARGS.exe, os.path.join(root, "zentavo.exe"))
    write(os.path.join(root, "web", "index.html"), index)
    write(os.path.join(root, "assets", "note.txt"), b"asset\n")
    write(os.path.join(root, "settings.json"), b'{"left": "over"}')
    write(os.path.join(root, "stderr.txt"), b"")
    for name, data in (extra or {}).items():
        write(os.path.join(root, name), data)
    return root


class SetupTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="zentavo-setup-")
        cls.xvfb = Xvfb("1280x1024x24")
        cls.shown = wine_env(cls.xvfb.name, cls.tmp)
        cls.silent = dict(cls.shown)
        del cls.silent["DISPLAY"]
        cls.prefix = cls.shown["WINEPREFIX"]
        cls.setup = cls.package(app_folder(os.path.join(cls.tmp, "app")), ARGS.version,
                                "zentavo-setup.exe")
        cls.old_setup = cls.package(
            app_folder(os.path.join(cls.tmp, "app-old"), {"web/dropped.js": b"//\n"},
                       b"<!doctype html><title>old</title>\n"),
            "0.0.0", "old/zentavo-setup.exe")
        # A first Wine command makes the prefix; the user folder is known then.
        cls.reg("delete", UNINSTALL_KEY, "/f", check=False)
        cls.user = user_folder(cls.prefix)
        cls.user_name = os.path.basename(cls.user)
        # Wine links the profile's Desktop to the Unix home; the desktop
        # shortcut belongs in the prefix.
        desktop = os.path.join(cls.user, "Desktop")
        if os.path.islink(desktop):
            os.remove(desktop)
        os.makedirs(desktop, exist_ok=True)
        cls.install_dir = os.path.join(cls.user, "AppData", "Local", "Programs", "Zentavo")
        cls.install_dir_win = "C:\\users\\%s\\AppData\\Local\\Programs\\Zentavo" % cls.user_name
        cls.start_menu = os.path.join(cls.user, "AppData", "Roaming", "Microsoft", "Windows",
                                      "Start Menu", "Programs", "Zentavo.lnk")
        cls.browser_data = os.path.join(cls.user, "AppData", "Roaming", "zentavo.exe")
        cls.runtime_dll_folder = os.path.join(
            cls.user, "AppData", "Local", "Microsoft", "EdgeWebView", "Application",
            RUNTIME_VERSION, "EBWebView", "x64")

    @classmethod
    def tearDownClass(cls):
        end_session(cls.shown)
        cls.xvfb.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def package(cls, app, version, name):
        setup = os.path.join(cls.tmp, "dist", name)
        subprocess.run([ARGS.packer, app, version, setup], check=True, stdout=subprocess.DEVNULL)
        return setup

    @classmethod
    def reg(cls, *args, check=True):
        return wine_session.reg(ARGS.wine_run, cls.silent, *args, check=check)

    @classmethod
    def registry_values(cls, key):
        """{name: value} of a key, DWORDs as integers; None without the key."""
        result = cls.reg("query", key, check=False)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            m = re.fullmatch(r"\s+(\S.*?)\s+(REG_\w+)\s*(.*)", line.rstrip("\r"))
            if m:
                name, kind, value = m.groups()
                values[name] = int(value, 16) if kind == "REG_DWORD" else value
        return values

    def setUp(self):
        # Every case starts without Zentavo, its traces or a runtime.
        end_session(self.shown)
        for key in (UNINSTALL_KEY, MACHINE_CLIENTS, USER_CLIENTS):
            self.reg("delete", key, "/f", check=False)
        for name in ("Zentavo", "Zentavo (installed)", "Zentavo (0123456789abcdef)"):
            self.reg("delete", RUN_KEY, "/v", name, "/f", check=False)
        for path in (self.install_dir, self.browser_data,
                     os.path.join(self.user, "AppData", "Local", "Microsoft", "EdgeWebView")):
            shutil.rmtree(path, ignore_errors=True)
        for path in (self.start_menu, self.desktop_link()):
            if os.path.exists(path):
                os.remove(path)

    def run_value(self):
        """What Windows starts at sign-in under Zentavo's name, or None."""
        return (self.registry_values(RUN_KEY) or {}).get("Zentavo")

    def desktop_link(self):
        return os.path.join(self.user, "Desktop", "Zentavo.lnk")

    def desktop_link_exists(self):
        return os.path.exists(self.desktop_link())

    def install_runtime(self):
        """The fake as a per-user WebView2 runtime, as EdgeUpdate records one."""
        self.reg("add", USER_CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", RUNTIME_VERSION, "/f")
        os.makedirs(self.runtime_dll_folder, exist_ok=True)
        shutil.copy(ARGS.fake, os.path.join(self.runtime_dll_folder,
                                            "EmbeddedBrowserWebView.dll"))
        return os.path.join(self.runtime_dll_folder, "webview2_calls.log")

    def run_silently(self, program, *args, env=None):
        """Runs a Windows program and waits for every process it started
        (the uninstaller runs a copy of itself from the temporary folder)."""
        env = env or self.silent
        status = subprocess.run([ARGS.wine_run, program] + list(args), env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                timeout=DEADLINE).returncode
        subprocess.run(["wineserver", "-w"], env=env, timeout=DEADLINE)
        return status

    def start_zentavo(self, **fake_env):
        """The installed zentavo.exe, started from another folder as a
        shortcut or Explorer would."""
        return wine_session.start_exe(self, ARGS.wine_run,
                                      os.path.join(self.install_dir, "zentavo.exe"), self.tmp,
                                      dict(self.shown, **fake_env))

    def uninstall(self, *options):
        command = self.registry_values(UNINSTALL_KEY)["QuietUninstallString"]
        argv = shlex.split(command.replace("\\", "\\\\"))
        return self.run_silently(*(argv + list(options)))

    def assert_served_page(self, log_path):
        calls = read_log(log_path)
        self.assertRegex(calls, r"Fetch / status 200 bytes %d\n" % len(INDEX_HTML))
        self.assertIn("Fetched ok", calls)

    # ---------------------------------------------------------------- cases

    def test_silent_install_then_start(self):
        log_path = self.install_runtime()
        self.assertEqual(self.run_silently(self.setup, "/S"), 0)

        self.assertEqual(tree(self.install_dir), [
            "assets/note.txt", "uninstall.exe", "web/index.html", "zentavo.exe"])
        self.assertEqual(read(os.path.join(self.install_dir, "zentavo.exe")), read(ARGS.exe))
        exe = self.install_dir_win + "\\zentavo.exe"
        self.assertEqual(shell_link(self.start_menu), (exe, self.install_dir_win))
        self.assertFalse(self.desktop_link_exists())
        self.assertIsNone(self.run_value(), "starts at sign-in without being asked")

        values = self.registry_values(UNINSTALL_KEY)
        size = values.pop("EstimatedSize")
        total = sum(os.path.getsize(os.path.join(self.install_dir, f))
                    for f in tree(self.install_dir))
        self.assertLessEqual(abs(size - total // 1024), 4, "EstimatedSize in KiB")
        uninstaller = '"%s\\uninstall.exe"' % self.install_dir_win
        self.assertEqual(values, {
            "DisplayName": "Zentavo",
            "DisplayIcon": exe + ",0",
            "DisplayVersion": ARGS.version,
            "Publisher": "Zentavo Project",
            "InstallLocation": self.install_dir_win,
            "UninstallString": uninstaller,
            "QuietUninstallString": uninstaller + " /S",
            "NoModify": 1,
            "NoRepair": 1,
        })

        # The installed program finds its folder and serves its page.
        end_session(self.silent)
        process = self.start_zentavo(ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page")
        self.assertEqual(process.wait(DEADLINE), 0)
        self.assert_served_page(log_path)

    def test_upgrade_closes_zentavo_and_keeps_settings(self):
        log_path = self.install_runtime()
        self.assertEqual(self.run_silently(self.old_setup, "/S", "/DESKTOPSHORTCUT"), 0)
        self.assertIn("web/dropped.js", tree(self.install_dir))
        self.assertTrue(self.desktop_link_exists())
        write(os.path.join(self.install_dir, "settings.json"), SETTINGS)

        # The old build runs while the new one installs; a silent upgrade
        # closes it, as the user would.
        end_session(self.silent)
        running = self.start_zentavo()
        wait_for("the old page to be played", lambda: "Page played" in read_log(log_path))
        self.assertEqual(self.run_silently(self.setup, "/S", env=self.shown), 0)
        self.assertEqual(running.wait(DEADLINE), 0)

        # The user's settings as they were, beside the place that the closed
        # window left under the host's own member.
        kept = json.loads(read(os.path.join(self.install_dir, "settings.json")))
        self.assertIn("windowPlacement", kept)
        del kept["windowPlacement"]
        self.assertEqual(kept, json.loads(SETTINGS))
        self.assertEqual(tree(self.install_dir), [
            "assets/note.txt", "settings.json", "uninstall.exe", "web/index.html",
            "zentavo.exe"])
        self.assertEqual(read(os.path.join(self.install_dir, "web", "index.html")), INDEX_HTML)
        self.assertTrue(self.desktop_link_exists(), "the upgrade dropped the desktop shortcut")
        self.assertEqual(self.registry_values(UNINSTALL_KEY)["DisplayVersion"], ARGS.version)

    def test_silent_uninstall(self):
        cases = [
            ("keeps settings and browser data", [], True),
            ("removes them on request", ["/REMOVESETTINGS", "/REMOVEBROWSERDATA"], False),
        ]
        for name, options, kept in cases:
            with self.subTest(name):
                self.setUp()
                self.assertEqual(self.run_silently(self.setup, "/S", "/DESKTOPSHORTCUT"), 0)
                write(os.path.join(self.install_dir, "settings.json"), SETTINGS)
                write(os.path.join(self.browser_data, "EBWebView", "Local State"), b"{}")

                self.assertEqual(self.uninstall(*options), 0)
                if kept:
                    self.assertEqual(tree(self.install_dir), ["settings.json"])
                    self.assertEqual(read(os.path.join(self.install_dir, "settings.json")),
                                     SETTINGS)
                    self.assertEqual(tree(self.browser_data), ["EBWebView/Local State"])
                else:
                    self.assertFalse(os.path.exists(self.install_dir))
                    self.assertFalse(os.path.exists(self.browser_data))
                self.assertFalse(os.path.exists(self.start_menu))
                self.assertFalse(self.desktop_link_exists())
                self.assertIsNone(self.registry_values(UNINSTALL_KEY))

    def test_start_at_sign_in_silently(self):
        exe = '"%s\\zentavo.exe"' % self.install_dir_win
        self.assertEqual(self.run_silently(self.setup, "/S", "/STARTATSIGNIN"), 0)
        self.assertEqual(self.run_value(), exe)
        # An upgrade without the option keeps the user's choice.
        self.assertEqual(self.run_silently(self.setup, "/S"), 0)
        self.assertEqual(self.run_value(), exe)
        self.assertEqual(self.uninstall(), 0)
        self.assertIsNone(self.run_value())

        # The value zentavo.exe writes for its folder, "Zentavo (HASH)", is
        # this installation's while it runs its zentavo.exe: a setup asked to
        # start at sign-in adds no second one, and the uninstall removes it.
        own = "Zentavo (0123456789abcdef)"
        self.reg("add", RUN_KEY, "/v", own, "/t", "REG_SZ", "/d", exe, "/f")
        self.assertEqual(self.run_silently(self.setup, "/S", "/STARTATSIGNIN"), 0)
        self.assertIsNone(self.run_value())
        self.assertEqual((self.registry_values(RUN_KEY) or {}).get(own), exe)
        self.assertEqual(self.uninstall(), 0)
        self.assertNotIn(own, self.registry_values(RUN_KEY) or {})

        # A portable copy's own value is that copy's: neither a setup nor an
        # uninstall of the installed one touches it; a setup asked to start
        # at sign-in writes its own beside it.
        portable = '"C:\\Tools\\Zentavo\\zentavo.exe"'
        self.reg("add", RUN_KEY, "/v", "Zentavo", "/t", "REG_SZ", "/d", portable, "/f")
        self.assertEqual(self.run_silently(self.setup, "/S", "/STARTATSIGNIN"), 0)
        self.assertEqual(self.run_value(), portable)
        self.assertEqual((self.registry_values(RUN_KEY) or {}).get("Zentavo (installed)"), exe)
        self.assertEqual(self.uninstall(), 0)
        self.assertEqual(self.run_value(), portable)
        self.assertNotIn("Zentavo (installed)", self.registry_values(RUN_KEY) or {})

    def test_runtime_page(self):
        missing = "which was not found on this computer"
        old = "the runtime on this computer is older"
        cases = [
            ("no runtime", None, None, missing),
            ("what EdgeUpdate leaves after removing it", "0.0.0.0", None, missing),
            ("only one too old", "1.0.1100", None, old),
            ("too old per machine, recent per user", "1.0.1100", RUNTIME_VERSION, None),
            ("recent per machine", "99.0.1150.38", None, None),
        ]
        for name, machine_pv, user_pv, text in cases:
            with self.subTest(name):
                self.setUp()
                for key, pv in ((MACHINE_CLIENTS, machine_pv), (USER_CLIENTS, user_pv)):
                    if pv:
                        self.reg("add", key, "/v", "pv", "/t", "REG_SZ", "/d", pv, "/f")
                page = self.page_after_welcome()
                if text:
                    self.assertIn("Static\tMicrosoft Edge WebView2 Runtime", page)
                    self.assertIn(text, page)
                    # The link names Microsoft's page; nothing is downloaded.
                    self.assertIn("\thttps://go.microsoft.com/fwlink/p/?LinkId=2124703\n", page)
                else:
                    self.assertNotIn("WebView2", page)
                    self.assertIn("Choose Components", page)
                self.assertFalse(os.path.exists(self.install_dir))

    def test_install_through_the_pages_then_start(self):
        log_path = self.install_runtime()
        self.start_setup(ZENTAVO_FAKE_WEBVIEW2_CLOSE="after-page")
        self.wait_texts("Welcome to Zentavo Setup")
        self.click("&Next >")
        self.wait_texts("Choose Components")
        self.click("&Next >")
        self.assertIn("\t%s\n" % self.install_dir_win, self.wait_texts("Choose Install Location"))
        self.click("&Install")
        finish = self.wait_texts("Completing Zentavo Setup")
        self.assertIn("Button\tStart Zentavo\tticked\n", finish)
        self.assertIn("Button\tStart when I sign in\tunticked\n", finish)
        self.tick("Start when I sign in")
        self.click("&Finish")

        # Finish starts the installed program, which serves its page.
        wait_for("the page to be fetched", lambda: "Fetched" in read_log(log_path))
        subprocess.run(["wineserver", "-w"], env=self.shown, timeout=DEADLINE)
        self.assert_served_page(log_path)
        self.assertEqual(self.registry_values(UNINSTALL_KEY)["DisplayName"], "Zentavo")
        self.assertEqual(self.run_value(), '"%s\\zentavo.exe"' % self.install_dir_win)

    def page_after_welcome(self):
        """The texts of the page that follows the welcome page."""
        self.start_setup()
        welcome = self.wait_texts("Welcome to Zentavo Setup")
        self.assertIn("Button\t&Next >\n", welcome)
        self.click("&Next >")
        page = self.wait_texts("< &Back")
        end_session(self.shown)
        return page

    def start_setup(self, **env):
        # The registry commands' session has no display.
        end_session(self.silent)
        setup = subprocess.Popen([ARGS.wine_run, self.setup], env=dict(self.shown, **env),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(setup.wait)
        self.addCleanup(end_session, self.shown)

    def wait_texts(self, marker):
        return wait_for(repr(marker), lambda: self.texts_with(marker))

    def click(self, button):
        subprocess.run([ARGS.wine_run, ARGS.window_texts, SETUP_TITLE, "--click", button],
                       env=self.shown, check=True, stdout=subprocess.DEVNULL)

    def tick(self, box):
        subprocess.run([ARGS.wine_run, ARGS.window_texts, SETUP_TITLE, "--tick", box],
                       env=self.shown, check=True, stdout=subprocess.DEVNULL)

    def texts_with(self, marker):
        """The setup window's texts once they hold `marker`, else None."""
        result = subprocess.run([ARGS.wine_run, ARGS.window_texts, SETUP_TITLE],
                                env=self.shown, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        texts = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        return texts if marker in texts else None


class SetupImageTest(unittest.TestCase):
    """The setup program's own icon and version block, read with pefile."""

    def test_icon_and_version(self):
        import pefile
        with tempfile.TemporaryDirectory() as tmp:
            app = app_folder(tmp)
            setup = os.path.join(tmp, "zentavo-setup.exe")
            subprocess.run([ARGS.packer, app, ARGS.version, setup], check=True,
                           stdout=subprocess.DEVNULL)
            pe = pefile.PE(setup, fast_load=True)
            pe.parse_data_directories(directories=[
                pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
            table = check_image.resource_table(pe)
        self.assertEqual(pe.FILE_HEADER.Machine, 0x8664)

        groups = [data for (kind, _, _), data in table.items() if kind == check_image.RT_GROUP_ICON]
        self.assertEqual(len(groups), 1)
        group = groups[0]
        count = struct.unpack_from("<H", group, 4)[0]
        entries = [struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i) for i in range(count)]
        icons = {res_id: data for (kind, res_id, _), data in table.items()
                 if kind == check_image.RT_ICON}
        check_image.check_icon_entries(entries, [icons.get(e[7], b"") for e in entries],
                                       ARGS.resources, "setup icon group")
        self.assertEqual(check_image.failures, [])

        versions = [data for (kind, _, _), data in table.items() if kind == check_image.RT_VERSION]
        self.assertEqual(len(versions), 1)
        _, fixed, _, children, _ = check_image.version_node(versions[0], 0)
        ms, ls = check_image.fixed_version(ARGS.version)
        self.assertEqual(struct.unpack_from("<4I", fixed, 8), (ms, ls, ms, ls))
        strings = next(c for c in children if c[0] == "StringFileInfo")[3][0]
        self.assertEqual(strings[0], "040904b0")
        self.assertEqual({s[0]: s[1].decode("utf-16-le").rstrip("\0") for s in strings[3]}, {
            "ProductName": "Zentavo",
            "FileDescription": "Zentavo Setup",
            "LegalCopyright": "Zentavo Project, Zentavo contributors",
            "OriginalFilename": "zentavo-setup.exe",
            "ProductVersion": ARGS.version,
            "FileVersion": ARGS.version,
        })


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("exe", "fake", "window-texts", "wine-run", "packer", "resources", "version"):
        parser.add_argument("--" + name, required=True)
    ARGS, rest = parser.parse_known_args()
    for name in ("exe", "fake", "window_texts", "wine_run", "packer", "resources"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
