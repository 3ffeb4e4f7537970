#!/usr/bin/python3
"""Runs one Windows test program under Wine on a private Xvfb.

Wine keeps a session (wineserver and its desktop process) per prefix, tied
to the X display it started on; a session left from another test's X server
would give this program that server's screen. So the prefix's session is
ended before the program starts and after it stops.

Usage: xvfb_wine_run.py WINE_RUN PROGRAM [ARGS...]
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from wine_session import end_session  # noqa: E402
from xdisplay import Xvfb  # noqa: E402


def main():
    wine_run, program = sys.argv[1], sys.argv[2]
    xvfb = Xvfb("2560x1600x24")
    env = dict(os.environ, DISPLAY=xvfb.name, WINEDEBUG="-all")
    try:
        end_session(env)
        status = subprocess.run([wine_run, program] + sys.argv[3:], env=env).returncode
    finally:
        end_session(env)
        xvfb.stop()
    sys.exit(status)


if __name__ == "__main__":
    main()
