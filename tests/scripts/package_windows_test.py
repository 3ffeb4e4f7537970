#!/usr/bin/python3
"""scripts/package-windows on small application folders: what the release
zip holds, and the folders it refuses."""

import os
import subprocess
import tempfile
import unittest
import zipfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "package-windows")


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class PackageWindowsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.app = os.path.join(self.tmp.name, "app")
        write(os.path.join(self.app, "zentavo.exe"), b"MZ exe")
        write(os.path.join(self.app, "web", "index.html"), b"<!doctype html>")
        write(os.path.join(self.app, "web", "js", "clock.js"), b"//")
        os.makedirs(os.path.join(self.app, "assets"))  # may well be empty
        self.zip = os.path.join(self.tmp.name, "dist", "zentavo-win64.zip")

    def package(self):
        return subprocess.run([SCRIPT, self.app, self.zip], capture_output=True)

    def test_holds_the_executable_and_both_folders_only(self):
        # Leftovers of a run in the folder, and an older zip with a file
        # since removed: neither may reach the new archive.
        write(os.path.join(self.app, "settings.json"), b"{}")
        write(os.path.join(self.app, "stderr.txt"))
        os.makedirs(os.path.dirname(self.zip))
        with zipfile.ZipFile(self.zip, "w") as old:
            old.writestr("web/removed.js", "//")
        result = self.package()
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(self.zip) as z:
            self.assertEqual(sorted(z.namelist()), [
                "assets/", "web/", "web/index.html", "web/js/", "web/js/clock.js", "zentavo.exe"])
            self.assertEqual(z.read("zentavo.exe"), b"MZ exe")
            self.assertIsNone(z.testzip())
        self.assertEqual(os.listdir(os.path.dirname(self.zip)), ["zentavo-win64.zip"])

    def test_refuses_an_incomplete_folder(self):
        for missing in ("zentavo.exe", os.path.join("web", "index.html"), "assets"):
            with self.subTest(missing=missing):
                path = os.path.join(self.app, missing)
                moved = path + ".away"
                os.rename(path, moved)
                try:
                    result = self.package()
                finally:
                    os.rename(moved, path)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"has no", result.stderr)
                self.assertFalse(os.path.exists(self.zip))


if __name__ == "__main__":
    unittest.main(verbosity=2)
