#!/usr/bin/python3
"""A bounded soak of the server with faults, from outside the process.

Runs zentavo-serve on a web and an assets folder of its own and, for
ZENTAVO_SOAK_SECONDS (default 45), drives it from many connections at once:
static reads (small, large and ranged, on keep-alive connections), settings
saves and reads, connectivity probes, and clients that vanish mid-request
(half a header, half a body, a large file left unread, a reset). All the
while, waves of 100 slow clients each send their request's header a few
bytes at a time, within the server's header time-out (with the workers'
connections, well below the server's cap, which would otherwise turn
them away). Halfway
through, settings.json turns read-only (its write bits removed: as root,
permissions on the folder would bind nobody, and the settings code refuses
a file without write bits).

Then comes the hostile phase, for ZENTAVO_HOSTILE_SECONDS (default 15, past
the header time-out): 2,000 connections that send nothing and 200 slowloris
clients that never finish their header (tests/support/hostile_clients.py),
against a server that may open only 1,024 descriptors, while one client
makes plain requests on fresh connections.

Checks:
- every slow client is served, each with the right reply (the time the
  other static reads took, their p99 among it, is printed; bench/static
  holds the latency target);
- every request that got an answer got the right one (saves: 200 before
  the file turned read-only, or superseded by a newer one, 409 after;
  reads: a posted document);
- settings.json, read directly throughout, always decodes to one of the
  posted documents (or is absent before the first save), and stays the
  same once it is read-only;
- under the hostile load, every plain request is answered, the server cuts
  off every slowloris client (which then connects again) and never runs
  out of descriptors;
- the server keeps answering, and once the clients are gone its open file
  descriptors, threads and memory come back to what they were before.

Usage: soak.py --serve build/linux/tests/support/zentavo-serve
"""

import argparse
import http.client
import json
import os
import random
import resource
import socket
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from hostile_clients import HostileClients  # noqa: E402

# The descriptors the server may open, as on a system with default limits.
DESCRIPTOR_LIMIT = 1024
# A slowloris client is cut off once this has passed (the server's header
# time-out), and then at every further one.
HEADER_TIMEOUT = 10
# What the server's memory may grow by across the soak: the heap that a
# burst of connections leaves for reuse, not a leak per request.
MEMORY_SLACK_KIB = 8 * 1024

SMALL = bytes(random.Random(1).randrange(256) for _ in range(1024))
LARGE = bytes(random.Random(2).randrange(256) for _ in range(512 * 1024))
PAGE = b"<!doctype html><title>soak</title>\n"


class Soak:
    def __init__(self, serve, seconds, workers, hostile_seconds):
        self.seconds = seconds
        self.hostile_seconds = hostile_seconds
        self.workers = workers
        self.tmp = tempfile.TemporaryDirectory(prefix="zentavo-soak-")
        root = self.tmp.name
        for name, data in [("web/index.html", PAGE), ("web/small.bin", SMALL),
                           ("assets/large.bin", LARGE), ("assets/img/a.css", b"a{}\n")]:
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as out:
                out.write(data)
        self.settings = os.path.join(root, "settings.json")
        self.process = subprocess.Popen(
            [serve, "--web", os.path.join(root, "web"), "--assets", os.path.join(root, "assets"),
             "--settings", self.settings],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            preexec_fn=lambda: resource.setrlimit(
                resource.RLIMIT_NOFILE, (DESCRIPTOR_LIMIT, DESCRIPTOR_LIMIT)))
        address = self.process.stdout.readline().decode().strip()
        if not address.startswith("127.0.0.1:"):
            raise SystemExit("zentavo-serve did not start: %r" % address)
        self.port = int(address.split(":")[1])
        self.host = address

        self.lock = threading.Lock()
        self.posted = set()      # canonical texts of every document sent
        self.counts = {}
        self.failures = []
        # Set just before the chmod: a save refused from then on may have
        # seen the file read-only before read_only is set after it.
        self.turning_read_only = threading.Event()
        self.read_only = threading.Event()
        self.frozen = None       # settings.json's bytes once read-only and settled
        self.stop = threading.Event()
        self.static_seconds = []  # how long each static read waited for its reply
        self.slow_done = threading.Event()

    # --- bookkeeping -------------------------------------------------------

    def count(self, what):
        with self.lock:
            self.counts[what] = self.counts.get(what, 0) + 1

    def fail(self, what):
        with self.lock:
            if len(self.failures) < 50:
                self.failures.append(what)

    def is_posted(self, text):
        try:
            value = json.loads(text)
        except ValueError:
            return False
        key = json.dumps(value, sort_keys=True)
        with self.lock:
            return key in self.posted

    # --- the process from outside ------------------------------------------

    def fds(self):
        return len(os.listdir("/proc/%d/fd" % self.process.pid))

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def memory_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def sanitized(self):
        with open("/proc/%d/maps" % self.process.pid) as f:
            return "libasan" in f.read()

    def accept_queue(self):
        """Connections waiting in the listener's queue (the kernel's
        receive queue of a listening socket), or None if not found."""
        port = "%04X" % self.port
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[1].endswith(":" + port) and fields[3] == "0A":
                    return int(fields[4].split(":")[1], 16)
        return None

    def connect(self):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)

    # --- the clients -------------------------------------------------------

    def static_reads(self, rng):
        conn = self.connect()
        try:
            for _ in range(rng.randrange(1, 20)):
                choice = rng.randrange(4)
                if choice == 0:
                    conn.request("GET", "/small.bin")
                    want = SMALL
                elif choice == 1:
                    conn.request("GET", "/assets/large.bin")
                    want = LARGE
                elif choice == 2:
                    first = rng.randrange(len(LARGE) - 100)
                    conn.request("GET", "/assets/large.bin",
                                 headers={"Range": "bytes=%d-%d" % (first, first + 99)})
                    want = LARGE[first:first + 100]
                else:
                    conn.request("GET", "/")
                    want = PAGE
                started = time.monotonic()
                response = conn.getresponse()
                body = response.read()
                with self.lock:
                    self.static_seconds.append(time.monotonic() - started)
                if response.status not in (200, 206) or body != want:
                    self.fail("static read: %d, %d bytes" % (response.status, len(body)))
                self.count("static")
        finally:
            conn.close()

    def settings_save(self, rng, worker):
        document = {"worker": worker, "n": rng.randrange(1 << 30),
                    "pad": "x" * rng.randrange(0, 4000), "nested": {"list": [1, 2.5, None, True]}}
        key = json.dumps(document, sort_keys=True)
        with self.lock:
            self.posted.add(key)
        was_read_only = self.read_only.is_set()
        conn = self.connect()
        try:
            conn.request("POST", "/api/settings", body=json.dumps(document),
                         headers={"Content-Type": "application/json"})
            response = conn.getresponse()
            body = response.read()
        finally:
            conn.close()
        if response.status == 200 and body == b'{"ok":true}':
            if was_read_only:
                self.fail("a save succeeded on a read-only settings.json")
            self.count("save ok")
        elif response.status == 200 and body == b'{"ok":true,"superseded":true}':
            # A newer save (by its header) was stored first; this one stands
            # just before it.
            self.count("save superseded")
        elif response.status == 409 and b"settings file is read-only" in body:
            if not self.turning_read_only.is_set():
                self.fail("a save failed before settings.json was read-only")
            self.count("save refused")
        else:
            self.fail("settings save: %d %r" % (response.status, body[:80]))

    def settings_read(self):
        conn = self.connect()
        try:
            conn.request("GET", "/api/settings")
            response = conn.getresponse()
            body = response.read()
        finally:
            conn.close()
        if response.status != 200 or (body != b"{}" and not self.is_posted(body)):
            self.fail("settings read: %d %r" % (response.status, body[:80]))
        self.count("settings read")

    def probe(self):
        conn = self.connect()
        try:
            conn.request("GET", "/api/check-online")
            response = conn.getresponse()
            body = response.read()
        finally:
            conn.close()
        if response.status != 200 or body not in (b'{"online":false}', b'{"online":true}'):
            self.fail("probe: %d %r" % (response.status, body))
        self.count("probe")

    def vanish(self, rng):
        """A client that goes away before its request is answered."""
        sock = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        head = "POST /api/settings HTTP/1.1\r\nHost: %s\r\nContent-Length: 5000\r\n\r\n" % self.host
        kind = rng.randrange(4)
        try:
            if kind == 0:  # half a header section
                sock.sendall(head[:rng.randrange(1, len(head) - 4)].encode())
            elif kind == 1:  # the head and part of a body
                sock.sendall(head.encode() + b'{"half": "' + b"y" * rng.randrange(0, 3000))
            elif kind == 2:  # asks for a large file, reads a little of it
                sock.sendall(("GET /assets/large.bin HTTP/1.1\r\nHost: %s\r\n\r\n"
                              % self.host).encode())
                sock.recv(rng.randrange(1, 4096))
            else:  # a reset instead of a close
                sock.sendall(("GET /small.bin HTTP/1.1\r\nHost: %s\r\n" % self.host).encode())
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass
        finally:
            sock.close()
        self.count("vanished")

    def worker(self, index):
        rng = random.Random(1000 + index)
        deadline = time.monotonic() + self.seconds
        while time.monotonic() < deadline and not self.stop.is_set():
            choice = rng.randrange(100)
            try:
                if choice < 40:
                    self.static_reads(rng)
                elif choice < 60:
                    self.settings_save(rng, index)
                elif choice < 75:
                    self.settings_read()
                elif choice < 80:
                    self.probe()
                else:
                    self.vanish(rng)
            except (OSError, http.client.HTTPException) as error:
                self.fail("client %d: %s: %s" % (index, type(error).__name__, error))

    def slow_clients(self, count=100):
        """Waves of connections that trickle their header, a few bytes every
        300 ms each, until the soak ends: each takes well under the
        server's header time-out, and must get its reply."""
        while not self.slow_done.is_set():
            self.slow_wave(count)

    def slow_wave(self, count):
        request = ("GET /small.bin HTTP/1.1\r\nHost: %s\r\n\r\n" % self.host).encode()
        sockets = []
        started = time.monotonic()
        try:
            for _ in range(count):
                sockets.append(socket.create_connection(("127.0.0.1", self.port), timeout=30))
            for sent in range(0, len(request), 6):
                for s in sockets:
                    s.sendall(request[sent:sent + 6])
                time.sleep(0.3)
            for s in sockets:
                response = http.client.HTTPResponse(s)
                response.begin()
                body = response.read()
                if response.status != 200 or body != SMALL:
                    self.fail("slow client: %d, %d bytes" % (response.status, len(body)))
                self.count("slow client")
        except (OSError, http.client.HTTPException) as error:
            self.fail("slow client: %s: %s, %.1f s into its wave"
                      % (type(error).__name__, error, time.monotonic() - started))
        finally:
            for s in sockets:
                s.close()

    def watch_file(self):
        """Reads settings.json directly, as another program would."""
        while not self.stop.is_set():
            try:
                with open(self.settings, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                data = None
            if data is not None:
                if not self.is_posted(data):
                    self.fail("settings.json holds no posted document: %r" % data[:80])
                if self.frozen is not None and data != self.frozen:
                    self.fail("settings.json changed after it turned read-only")
                self.count("file checked")
            time.sleep(0.01)

    def make_read_only(self):
        time.sleep(self.seconds / 2)
        mode = os.stat(self.settings).st_mode if os.path.exists(self.settings) else None
        if mode is None:
            self.fail("no save had succeeded by halfway")
            return
        self.turning_read_only.set()
        # A save that passed its check just before the chmod replaces the
        # file with a writable one, as it would for a user; the user would
        # then make it read-only again, and so does this.
        read_only = stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH
        for _ in range(50):
            os.chmod(self.settings, read_only)
            time.sleep(0.1)
            if stat.S_IMODE(os.stat(self.settings).st_mode) == read_only:
                break
        self.read_only.set()
        # Saves that were already past the check may still land; after that
        # the file must not change again.
        time.sleep(1.0)
        with open(self.settings, "rb") as f:
            self.frozen = f.read()

    def hostile_phase(self):
        """Plain requests on fresh connections, each of which must be
        answered, while idle and slowloris clients try to make the server
        deaf."""
        with HostileClients(self.port, idle=2000, slow=200) as hostile:
            # Once the server has taken every waiting connection, a plain
            # request is the newest and never the one that makes way.
            settle_end = time.monotonic() + 30
            while self.accept_queue() and time.monotonic() < settle_end:
                time.sleep(0.05)
            end = time.monotonic() + self.hostile_seconds
            while time.monotonic() < end:
                try:
                    conn = self.connect()
                    conn.request("GET", "/small.bin", headers={"Connection": "close"})
                    response = conn.getresponse()
                    if response.status != 200 or response.read() != SMALL:
                        self.fail("plain request under hostile load: %d" % response.status)
                    conn.close()
                    self.count("hostile plain")
                except (OSError, http.client.HTTPException) as error:
                    self.fail("plain request under hostile load: %s: %s"
                              % (type(error).__name__, error))
                time.sleep(0.02)
            cut = hostile.cut
        with self.lock:
            self.counts["slowloris cut"] = cut
        if self.hostile_seconds > HEADER_TIMEOUT + 2 and cut < 200:
            self.fail("only %d slowloris clients were cut off" % cut)

    # --- the run -----------------------------------------------------------

    def run(self):
        # Warm up every path once, so that lazily made state (the content
        # type table, thread-local date caches) is in the baseline.
        self.static_reads(random.Random(0))
        self.settings_read()
        self.probe()
        time.sleep(1.0)
        fds_before, threads_before = self.fds(), self.threads()
        memory_before = self.memory_kib()

        threads = [threading.Thread(target=self.worker, args=(i,)) for i in range(self.workers)]
        threads.append(threading.Thread(target=self.watch_file))
        slow = threading.Thread(target=self.slow_clients)
        flip = threading.Thread(target=self.make_read_only)
        slow.start()
        for t in threads:
            t.start()
        flip.start()
        peak_fds = fds_before
        peak_threads = threads_before
        end = time.monotonic() + self.seconds
        while time.monotonic() < end and self.process.poll() is None:
            peak_fds = max(peak_fds, self.fds())
            peak_threads = max(peak_threads, self.threads())
            time.sleep(0.2)
        for t in threads[:-1]:
            t.join()
        self.slow_done.set()
        slow.join()
        self.stop.set()
        threads[-1].join()
        flip.join()

        if self.process.poll() is None:
            self.hostile_phase()
        if self.process.poll() is not None:
            self.fail("zentavo-serve exited with %s" % self.process.returncode)
            return self.report(fds_before, threads_before, None, None, peak_fds, peak_threads)

        # The clients are gone; the server closes each connection as it sees the end.
        settle_end = time.monotonic() + 10
        while time.monotonic() < settle_end:
            if self.fds() <= fds_before and self.threads() <= threads_before:
                break
            time.sleep(0.1)
        fds_after, threads_after = self.fds(), self.threads()
        if fds_after > fds_before:
            self.fail("file descriptors: %d before, %d after" % (fds_before, fds_after))
        if threads_after > threads_before:
            self.fail("threads: %d before, %d after" % (threads_before, threads_after))
        memory_after = self.memory_kib()
        print("  memory  before %d KiB, after %d KiB" % (memory_before, memory_after))
        # AddressSanitizer keeps freed memory in quarantine, so there the
        # figure says nothing of leaks (which it reports itself).
        if not self.sanitized() and memory_after > memory_before + MEMORY_SLACK_KIB:
            self.fail("memory: %d KiB before, %d KiB after" % (memory_before, memory_after))

        conn = self.connect()
        conn.request("GET", "/small.bin")
        response = conn.getresponse()
        if response.status != 200 or response.read() != SMALL:
            self.fail("the server stopped answering")
        conn.close()
        return self.report(fds_before, threads_before, fds_after, threads_after,
                           peak_fds, peak_threads)

    def report(self, fds_before, threads_before, fds_after, threads_after, peak_fds,
               peak_threads):
        print("soak: %d s, %d clients, port %d" % (self.seconds, self.workers, self.port))
        for what in sorted(self.counts):
            print("  %-14s %d" % (what, self.counts[what]))
        if self.static_seconds:
            waits = sorted(self.static_seconds)
            print("  static reply  median %.1f ms, p99 %.1f ms (not a target here)"
                  % (waits[len(waits) // 2] * 1000, waits[int(len(waits) * 0.99)] * 1000))
        print("  fds     before %s, peak %s, after %s" % (fds_before, peak_fds, fds_after))
        print("  threads before %s, peak %s, after %s" % (threads_before, peak_threads,
                                                          threads_after))
        for failure in self.failures:
            print("FAIL: " + failure)
        return not self.failures

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        stderr = self.process.stderr.read().decode(errors="replace")
        if stderr.strip():
            print("zentavo-serve said:\n" + stderr)
        if "Too many open files" in stderr:
            print("FAIL: the server ran out of descriptors")
            self.failures.append("out of descriptors")
        if os.path.exists(self.settings):
            os.chmod(self.settings, 0o644)
        self.tmp.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", required=True)
    parser.add_argument("--clients", type=int, default=24)
    args = parser.parse_args()
    seconds = int(os.environ.get("ZENTAVO_SOAK_SECONDS", "45"))
    hostile_seconds = int(os.environ.get("ZENTAVO_HOSTILE_SECONDS", "15"))
    soak = Soak(args.serve, seconds, args.clients, hostile_seconds)
    try:
        ok = soak.run()
    finally:
        soak.close()
    sys.exit(0 if ok and not soak.failures else 1)


if __name__ == "__main__":
    main()
