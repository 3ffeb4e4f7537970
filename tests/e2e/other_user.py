#!/usr/bin/python3
"""Another account of the same computer gets nothing from the host.

Runs zentavo-serve as this user, creates a second account (useradd), and
runs a client as that account which asks for the settings, posts new ones
and posts a place page to the opener, each on a connection of its own. The
server must close each such connection without a byte of reply, leave
settings.json as it was and start nothing; a client of this user, on the
same server, is answered throughout, and the server's log tells the
refusal once, with its reason. The account is removed at the end.

As root, as in CI, it always runs: an account that cannot be created is a
failure. Only a caller who is not root, and so may create no account,
skips it (exit 77).

Usage: other_user.py --serve build/linux/tests/support/zentavo-serve
"""

import argparse
import http.client
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

SKIP = 77

# What the other account's client does: one request per connection, and
# what came back (the bytes, or the error that ended the read).
CLIENT = r"""
import json, socket, sys
port = int(sys.argv[1])
host = "127.0.0.1:%d" % port
requests = [
    "GET /api/settings HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % host,
    "POST /api/settings HTTP/1.1\r\nHost: %s\r\nConnection: close\r\nContent-Length: 13\r\n\r\n{\"cities\":[]}" % host,
    "POST /api/open-url HTTP/1.1\r\nHost: %s\r\nConnection: close\r\nContent-Length: 49\r\n\r\n"
    "{\"url\":\"https://www.google.com/maps/place/Oslo\"}" % host,
    "GET /index.html HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % host,
]
got = []
for request in requests:
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    try:
        s.sendall(request.encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        got.append(data.decode("latin-1"))
    except OSError as error:
        got.append("error: %s" % type(error).__name__)
    finally:
        s.close()
print(json.dumps(got))
"""

SETTINGS = {"cities": [{"name": "Berlin", "timeZone": "Europe/Berlin"}]}


def skip(why):
    print("SKIP: " + why)
    sys.exit(SKIP)


def own_request(port, method, path, body=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        conn.request(method, path, body=body)
        response = conn.getresponse()
        return response.status, response.read()
    finally:
        conn.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        skip("creating a second account needs root")
    if not shutil.which("useradd") or not shutil.which("userdel"):
        raise SystemExit("FAIL: no useradd or userdel to create a second account (passwd)")

    account = "zentavo-peer-%d" % os.getpid()
    created = subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                              "/usr/sbin/nologin", account], capture_output=True, text=True)
    if created.returncode != 0:
        raise SystemExit("FAIL: useradd failed: " + created.stderr.strip())
    failures = []
    tmp = tempfile.TemporaryDirectory(prefix="zentavo-other-user-")
    server = None
    try:
        root = tmp.name
        for folder in ("web", "assets"):
            os.makedirs(os.path.join(root, folder))
        with open(os.path.join(root, "web", "index.html"), "w") as f:
            f.write("<!doctype html><title>own</title>\n")
        settings = os.path.join(root, "settings.json")
        with open(settings, "w") as f:
            json.dump(SETTINGS, f)
        with open(settings, "rb") as f:
            before = f.read()
        # The other account must be able to run its client, nothing more.
        script = os.path.join(root, "client.py")
        with open(script, "w") as f:
            f.write(CLIENT)
        os.chmod(root, 0o755)
        os.chmod(script, 0o644)

        server = subprocess.Popen(
            [args.serve, "--web", os.path.join(root, "web"), "--assets",
             os.path.join(root, "assets"), "--settings", settings],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        address = server.stdout.readline().decode().strip()
        if not address.startswith("127.0.0.1:"):
            raise SystemExit("zentavo-serve did not start: %r" % address)
        port = int(address.split(":")[1])

        status, body = own_request(port, "GET", "/api/settings")
        if status != 200 or json.loads(body) != SETTINGS:
            failures.append("this user's read before: %d %r" % (status, body[:80]))

        entry = pwd.getpwnam(account)
        other = subprocess.run(["/usr/bin/python3", script, str(port)], capture_output=True,
                               text=True, user=entry.pw_uid, group=entry.pw_gid,
                               extra_groups=[], cwd="/", timeout=120)
        if other.returncode != 0:
            failures.append("the other account's client failed: " + other.stderr[-400:])
        else:
            for answer in json.loads(other.stdout):
                if answer not in ("", "error: ConnectionResetError"):
                    failures.append("the other account got an answer: %r" % answer[:120])
        with open(settings, "rb") as f:
            if f.read() != before:
                failures.append("the other account changed settings.json")

        # This user is still served, and may save.
        status, body = own_request(port, "POST", "/api/settings", json.dumps({"cities": []}))
        if status != 200 or body != b'{"ok":true}':
            failures.append("this user's save: %d %r" % (status, body[:80]))
        status, body = own_request(port, "GET", "/")
        if status != 200 or b"own" not in body:
            failures.append("this user's page: %d" % status)
    finally:
        log = ""
        if server is not None:
            try:
                _, err = server.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
                _, err = server.communicate()
            log = err.decode("utf-8", "replace")
        removed = subprocess.run(["userdel", account], capture_output=True, text=True)
        if removed.returncode != 0:
            failures.append("userdel failed: " + removed.stderr.strip())
        tmp.cleanup()

    # Four refused connections, one line: each reason is told once.
    refusals = [line for line in log.splitlines() if "a connection was refused" in line]
    if len(refusals) != 1 or "another user's" not in refusals[0]:
        failures.append("the log's refusals: %r" % refusals)

    for failure in failures:
        print("FAIL: " + failure)
    print("other user: %s" % ("refused" if not failures else "%d failures" % len(failures)))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
