#!/usr/bin/python3
"""Runs one Windows test program under Wine on a private Xvfb.

Wine keeps a session (wineserver and its desktop process) per prefix, tied
to the X display it started on; a session left from another test's X server
would give this program that server's screen. So the prefix's session is
ended before the program starts and after it stops.

With --log-pixels, the prefix's screen DPI (the LogPixels value that Wine
reads at a program's start) is set for the run and removed afterwards. With
--desktop, the program runs in a Wine virtual desktop of that size
(WIDTHxHEIGHT), whose work area leaves room for its task bar; as Wine's
explorer does not pass the program's exit status on, the status then comes
from the GoogleTest report that the program writes.

Usage: xvfb_wine_run.py [--log-pixels DPI] [--desktop WxH] WINE_RUN PROGRAM [ARGS...]
"""

import os
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_session import end_session  # noqa: E402
from xdisplay import Xvfb  # noqa: E402

DESKTOP = "HKCU\\Control Panel\\Desktop"


def set_log_pixels(wine_run, env, dpi):
    args = ["add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"] if dpi \
        else ["delete", DESKTOP, "/v", "LogPixels", "/f"]
    subprocess.run([wine_run, "reg"] + args, env=env, check=bool(dpi),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def run_in_desktop(wine_run, desktop, program, args, env):
    """Runs the GoogleTest `program` in a virtual desktop; 0 only when its
    report is there and tells of tests run and none failed."""
    with tempfile.TemporaryDirectory(prefix="zentavo-desktop-") as folder:
        report = os.path.join(folder, "report.xml")
        # Wine's drive Z: is the root of the Unix file system.
        windows_report = "Z:" + report.replace("/", "\\")
        subprocess.run([wine_run] + desktop + [program, "--gtest_output=xml:" + windows_report] + args,
                       env=env, check=False)
        try:
            suites = ElementTree.parse(report).getroot()
        except (OSError, ElementTree.ParseError):
            print("no test report from " + program)
            return 1
        ran = int(suites.get("tests", "0")) - int(suites.get("disabled", "0"))
        failed = int(suites.get("failures", "0")) + int(suites.get("errors", "0"))
        return 0 if ran > 0 and failed == 0 else 1


def main():
    args = sys.argv[1:]
    dpi = None
    desktop = []
    while args[0] in ("--log-pixels", "--desktop"):
        if args[0] == "--log-pixels":
            dpi = args[1]
        else:
            desktop = ["explorer", "/desktop=zentavo-test," + args[1]]
        args = args[2:]
    wine_run, program = args[0], args[1]
    xvfb = Xvfb("2560x1600x24")
    env = dict(os.environ, DISPLAY=xvfb.name, WINEDEBUG="-all")
    try:
        end_session(env)
        if dpi:
            set_log_pixels(wine_run, env, dpi)
        if desktop:
            status = run_in_desktop(wine_run, desktop, program, args[2:], env)
        else:
            status = subprocess.run([wine_run, program] + args[2:], env=env).returncode
    finally:
        if dpi:
            set_log_pixels(wine_run, env, None)
        end_session(env)
        xvfb.stop()
    sys.exit(status)


if __name__ == "__main__":
    main()
