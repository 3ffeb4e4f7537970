#!/usr/bin/python3
"""scripts/package-installer on small application folders, without Wine:
the setup program it writes, and the folders and versions it refuses
without leaving a file behind. What the setup program does is tested under
Wine (tests/installer/)."""

import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "package-installer")


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class PackageInstallerTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.app = os.path.join(self.tmp.name, "app")
        write(os.path.join(self.app, "zentavo.exe"), b"MZ exe")
        write(os.path.join(self.app, "web", "index.html"), b"<!doctype html>")
        write(os.path.join(self.app, "assets", "note.txt"), b"asset")
        self.dist = os.path.join(self.tmp.name, "dist")
        self.setup = os.path.join(self.dist, "zentavo-setup.exe")

    def package(self, version="1.2.3"):
        return subprocess.run([SCRIPT, self.app, version, self.setup], capture_output=True)

    def test_writes_a_windows_program(self):
        result = self.package()
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(self.setup, "rb") as f:
            self.assertEqual(f.read(2), b"MZ")
        self.assertEqual(os.listdir(self.dist), ["zentavo-setup.exe"])

    def test_refuses_an_incomplete_folder_or_a_bad_version(self):
        for missing in ("zentavo.exe", os.path.join("web", "index.html"), "assets"):
            with self.subTest(missing=missing):
                path = os.path.join(self.app, missing)
                os.rename(path, path + ".away")
                try:
                    result = self.package()
                finally:
                    os.rename(path + ".away", path)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"has no", result.stderr)
                self.assertFalse(os.path.exists(self.dist))
        for version in ("", "1.2.3.4.5", "1.2-beta", "v1", "1..2"):
            with self.subTest(version=version):
                result = self.package(version)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"version must be", result.stderr)
                self.assertFalse(os.path.exists(self.dist))


if __name__ == "__main__":
    unittest.main(verbosity=2)
