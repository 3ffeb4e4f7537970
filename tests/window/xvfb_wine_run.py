#!/usr/bin/python3
"""Runs one Windows test program under Wine on a private Xvfb.

Wine keeps a session (wineserver and its desktop process) per prefix, tied
to the X display it started on; a session left from another test's X server
would give this program that server's screen. So the prefix's session is
ended before the program starts and after it stops.

With --log-pixels, the prefix's screen DPI (the LogPixels value that Wine
reads at a program's start) is set for the run and removed afterwards.

Usage: xvfb_wine_run.py [--log-pixels DPI] WINE_RUN PROGRAM [ARGS...]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_session import end_session  # noqa: E402
from xdisplay import Xvfb  # noqa: E402

DESKTOP = "HKCU\\Control Panel\\Desktop"


def set_log_pixels(wine_run, env, dpi):
    args = ["add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", dpi, "/f"] if dpi \
        else ["delete", DESKTOP, "/v", "LogPixels", "/f"]
    subprocess.run([wine_run, "reg"] + args, env=env, check=bool(dpi),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    args = sys.argv[1:]
    dpi = None
    if args[0] == "--log-pixels":
        dpi, args = args[1], args[2:]
    wine_run, program = args[0], args[1]
    xvfb = Xvfb("2560x1600x24")
    env = dict(os.environ, DISPLAY=xvfb.name, WINEDEBUG="-all")
    try:
        end_session(env)
        if dpi:
            set_log_pixels(wine_run, env, dpi)
        status = subprocess.run([wine_run, program] + args[2:], env=env).returncode
    finally:
        if dpi:
            set_log_pixels(wine_run, env, None)
        end_session(env)
        xvfb.stop()
    sys.exit(status)


if __name__ == "__main__":
    main()
