"""Clients that try to make a local server deaf, for the soak and the
benchmarks: many connections that never send a byte, and slowloris clients
that send a request's header one byte a second and never finish it.

A slowloris client that the server cuts off connects again at once, as an
attacker would, so the load lasts as long as the block runs. The idle
connections are opened once and held until the server closes them.

    with HostileClients(port, idle=2000, slow=200) as hostile:
        ...                      # the server is under that load here
    hostile.cut                  # how often the server cut a slow client

The drivers import it by putting this folder on sys.path relative to their
own file.
"""

import resource
import socket
import threading


def raise_descriptor_limit(wanted):
    """Lets this process hold `wanted` descriptors, if the hard limit allows."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        target = wanted if hard == resource.RLIM_INFINITY else min(wanted, hard)
        resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))


class HostileClients:
    def __init__(self, port, idle=2000, slow=200):
        self.port, self.idle_count, self.slow_count = port, idle, slow
        self.done = threading.Event()
        self.cut = 0
        self.idle = []
        self.slow = []
        self.request = ("GET /1k.html HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Pad: %s\r\n"
                        % (port, "a" * 4000)).encode()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        s.setblocking(False)
        return s

    def __enter__(self):
        raise_descriptor_limit(self.idle_count + self.slow_count + 512)
        for _ in range(self.idle_count):
            self.idle.append(self.connect())
        self.slow = [[self.connect(), 0] for _ in range(self.slow_count)]
        self.thread = threading.Thread(target=self.trickle)
        self.thread.start()
        return self

    def trickle(self):
        """One byte a second on every slow connection; one cut off starts over
        on a new connection."""
        while True:
            for entry in self.slow:
                if self.send_next(entry):
                    continue
                entry[0].close()
                self.cut += 1
                try:
                    entry[0], entry[1] = self.connect(), 0
                except OSError:
                    entry[0], entry[1] = socket.socket(), 0
            if self.done.wait(1.0):
                return

    def send_next(self, entry):
        """Sends a slow connection's next byte; False once the server has
        closed it."""
        s, sent = entry
        try:
            if s.recv(1) == b"":
                return False
        except BlockingIOError:
            pass
        except OSError:
            return False
        try:
            entry[1] += s.send(self.request[sent:sent + 1])
        except BlockingIOError:
            pass
        except OSError:
            return False
        return True

    def __exit__(self, *exc):
        self.done.set()
        self.thread.join()
        for s in self.idle:
            s.close()
        for s, _ in self.slow:
            s.close()
        self.idle, self.slow = [], []
