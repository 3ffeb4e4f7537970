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


def start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "2560x1600x24",
         "-nolisten", "tcp"],
        pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number.decode().strip()


def main():
    wine_run, program = sys.argv[1], sys.argv[2]
    xvfb, name = start_xvfb()
    env = dict(os.environ, DISPLAY=name, WINEDEBUG="-all")
    try:
        subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)
        status = subprocess.run([wine_run, program] + sys.argv[3:], env=env).returncode
    finally:
        subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)
        xvfb.terminate()
        xvfb.wait(10)
    sys.exit(status)


if __name__ == "__main__":
    main()
