"""The Wine side that the drivers running zentavo.exe share.

Wine keeps a session (wineserver and its desktop process) per prefix, tied
to the X display it started on; a session left from another test's X server
would give the host that server's screen (and so limit the window's size).
Drivers end the prefix's session before the host starts and after it stops.
"""

import os
import subprocess


def wine_env(display, tmp):
    """The environment for the host under Wine on `display`: quiet Wine, the
    caller's WINEPREFIX or a private one in `tmp`, and none of the fake
    runtime's switches left over from the caller."""
    env = dict(os.environ)
    env["DISPLAY"] = display
    env["WINEDEBUG"] = "-all"
    env.setdefault("WINEPREFIX", os.path.join(tmp, "wineprefix"))
    for name in list(env):
        if name.startswith("ZENTAVO_FAKE_WEBVIEW2_"):
            del env[name]
    return env


def end_session(env):
    """Ends the Wine session of env's prefix, if there is one."""
    subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)


def read_log(path):
    """A file the host or the fake writes, as text; "" while it is not there."""
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def user_folder(prefix):
    """The Wine user's profile folder in `prefix` (drive_c/users/NAME)."""
    import glob
    users = [u for u in glob.glob(os.path.join(prefix, "drive_c", "users", "*"))
             if os.path.basename(u).lower() != "public"]
    assert users, "no Wine user folder in " + prefix
    return users[0]


def reg(wine_run, env, *args, check=True):
    """Wine's reg.exe with `args`; its output in .stdout. With `check`, a
    failure fails the caller's test."""
    result = subprocess.run([wine_run, "reg"] + list(args), env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if check:
        assert result.returncode == 0, "wine reg %s failed" % (args,)
    return result


def start_exe(test, wine_run, exe, cwd, env):
    """Starts `exe` under Wine from `cwd`, quietly, and has `test` kill it at
    its end if it still runs."""
    process = subprocess.Popen([wine_run, exe], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop():
        if process.poll() is None:
            process.kill()
            process.wait()
    test.addCleanup(stop)
    return process
