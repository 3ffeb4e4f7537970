#!/usr/bin/python3
"""A settings file that the host cannot replace, saved again and again as the
page's retry would: each save is refused with 409 "settings file is
read-only", and a broken file is copied once, however often it is tried.

The server and its client run as an unprivileged user (nobody, through
setpriv, when this runs as root, as CI does; root would write into a
read-only folder). Cases, each in a folder of its own:
- a broken, read-only settings.json;
- settings.json a link to a broken file in a folder the user may not write;
- a broken settings.json in a folder the user may not write (no copy can be
  made, so none is);
- a broken, writable settings.json, which is saved after one copy (so the
  user is one that can save at all).

Usage: readonly_settings.py --serve build/linux/tests/support/zentavo-serve
"""

import argparse
import http.client
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

NOBODY = 65534
BROKEN = b'{"cities": [ {"name": "Lima", "timeZone": "America/Lima"} '
TRIES = 6
REFUSED = (409, '{"error":"settings file is read-only"}\n')


def subject(serve, folders):
    """Runs as the unprivileged user: a server per folder, and its saves."""
    results = {}
    for folder in folders:
        server = subprocess.Popen(
            [serve, "--web", os.path.join(folder, "web"), "--assets", os.path.join(folder, "assets"),
             "--settings", os.path.join(folder, "settings.json")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            port = int(server.stdout.readline().strip().rsplit(":", 1)[1])
            answers = []
            for _ in range(TRIES):
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
                conn.request("POST", "/api/settings", body='{"theme":"light"}',
                             headers={"Content-Type": "application/json"})
                response = conn.getresponse()
                answers.append([response.status, response.read().decode()])
                conn.close()
                # Across more than one second, so that a copy's name would change.
                time.sleep(0.3)
            results[folder] = answers
        finally:
            server.stdin.close()
            server.wait(timeout=30)
    print(json.dumps(results))


def copies(folder):
    return sorted(f for f in os.listdir(folder) if f.startswith("settings.broken-"))


def write(path, data, mode):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--subject", nargs="*")
    args = parser.parse_args()
    serve = os.path.abspath(args.serve)
    if args.subject is not None:
        subject(serve, args.subject)
        return 0

    root = os.geteuid() == 0
    owner = NOBODY if root else os.geteuid()
    top = tempfile.mkdtemp(prefix="zentavo-readonly-")
    os.chmod(top, 0o755)
    failures = []
    try:
        def folder(name, writable):
            path = os.path.join(top, name)
            os.mkdir(path)
            for sub in ("web", "assets"):
                os.mkdir(os.path.join(path, sub))
            os.chmod(path, 0o755 if writable else 0o555)
            if root and writable:
                os.chown(path, owner, owner)
            return path

        def own(path):
            if root:
                os.chown(path, owner, owner, follow_symlinks=False)

        # name: (folder, expected answer, expected number of copies)
        cases = {}
        ro_file = folder("read-only file", True)
        write(os.path.join(ro_file, "settings.json"), BROKEN, 0o444)
        own(os.path.join(ro_file, "settings.json"))
        cases["read-only file"] = (ro_file, REFUSED, 1)

        linked = folder("link into a read-only folder", True)
        target_dir = os.path.join(top, "read-only target")
        os.mkdir(target_dir)
        write(os.path.join(target_dir, "settings.json"), BROKEN, 0o644)
        os.chmod(target_dir, 0o555)
        os.symlink(os.path.join(target_dir, "settings.json"), os.path.join(linked, "settings.json"))
        own(os.path.join(linked, "settings.json"))
        cases["link into a read-only folder"] = (linked, REFUSED, 1)

        ro_folder = os.path.join(top, "read-only folder")
        os.mkdir(ro_folder)
        for sub in ("web", "assets"):
            os.mkdir(os.path.join(ro_folder, sub))
        write(os.path.join(ro_folder, "settings.json"), BROKEN, 0o644)
        os.chmod(ro_folder, 0o555)
        cases["read-only folder"] = (ro_folder, REFUSED, 0)

        writable = folder("writable file", True)
        write(os.path.join(writable, "settings.json"), BROKEN, 0o644)
        own(os.path.join(writable, "settings.json"))
        cases["writable file"] = (writable, (200, '{"ok":true}'), 1)

        # The user may not reach this checkout: the programs go beside the cases.
        own_serve = shutil.copy2(serve, os.path.join(top, "zentavo-serve"))
        own_script = shutil.copy2(os.path.abspath(__file__), os.path.join(top, "subject.py"))
        command = ["/usr/bin/python3", own_script, "--serve", own_serve,
                   "--subject"] + [c[0] for c in cases.values()]
        if root:
            command = ["setpriv", "--reuid=%d" % owner, "--regid=%d" % owner, "--clear-groups",
                       "--"] + command
        run = subprocess.run(command, capture_output=True, text=True, timeout=240,
                             env=dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC"))
        if run.returncode != 0:
            print(run.stdout, run.stderr)
            return 1
        results = json.loads(run.stdout.strip().splitlines()[-1])

        for name, (path, answer, copy_count) in cases.items():
            answers = results[path]
            if any(tuple(a) != answer for a in answers):
                failures.append("%s: answers %s, expected %s each time" % (name, answers, answer))
            kept = copies(path)
            if len(kept) != copy_count:
                failures.append("%s: %d copies %s, expected %d" % (name, len(kept), kept, copy_count))
            for copy in kept:
                with open(os.path.join(path, copy), "rb") as f:
                    if f.read() != BROKEN:
                        failures.append("%s: copy %s does not hold the broken file" % (name, copy))
            with open(os.path.join(path, "settings.json"), "rb") as f:
                stored = f.read()
            if answer == REFUSED and stored != BROKEN:
                failures.append("%s: the file was changed" % name)
            if answer != REFUSED and json.loads(stored) != {"theme": "light"}:
                failures.append("%s: the save was not stored: %r" % (name, stored))
            print("%s: %d saves answered %s, %d copies" % (name, len(answers), answers[0][0], len(kept)))
    finally:
        for dirpath, dirnames, _ in os.walk(top):
            for d in dirnames:
                os.chmod(os.path.join(dirpath, d), 0o755)
        shutil.rmtree(top, ignore_errors=True)

    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
