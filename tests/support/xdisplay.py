"""What the test drivers that watch a host's window from outside share: a
private Xvfb, an X client's view of the windows on it, and a polling wait.

The drivers import it by putting this folder on sys.path relative to their
own file, so they run from anywhere (CTest runs them from the build folder).
"""

import os
import subprocess
import time

from Xlib import X, display as xdisplay
from Xlib.protocol import event as xevent


def wait_for(what, probe, timeout, interval=0.1):
    """Polls `probe` until it returns something truthy, and returns that;
    fails after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def connect(name):
    """A connection to display `name`. An X server resets when its last
    client leaves, as at the end of a case, and refuses the connections that
    come meanwhile; a connection is tried again for a while."""
    end = time.monotonic() + 10
    while True:
        try:
            return xdisplay.Display(name)
        except Exception:  # Xlib raises its own errors and OSError alike
            if time.monotonic() > end:
                raise
            time.sleep(0.1)


class Xvfb:
    """An X server on a display number that it picks itself (-displayfd), so
    parallel tests never fight over one. `name` is the DISPLAY value."""

    def __init__(self, screen="1920x1080x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen,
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
        self.name = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class WindowManager:
    """Openbox on display `name`, for the cases that need what only a window
    manager does: frames, and window states such as _NET_WM_STATE_ABOVE.
    Ready once it has announced itself on the root window."""

    def __init__(self, name, home):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": name, "HOME": home,
               "XDG_CONFIG_HOME": os.path.join(home, "openbox-config")}
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = connect(name)
        try:
            check = d.intern_atom("_NET_SUPPORTING_WM_CHECK")
            wait_for("the window manager", lambda: self.process.poll() is None and
                     d.screen().root.get_full_property(check, X.AnyPropertyType), 30)
        finally:
            d.close()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


class Screen:
    """What an X client sees of the host's windows. Every query tolerates
    windows that go away while it looks."""

    def __init__(self, name):
        self.d = connect(name)
        self.root = self.d.screen().root
        self.net_wm_name = self.d.intern_atom("_NET_WM_NAME")
        self.net_wm_pid = self.d.intern_atom("_NET_WM_PID")
        self.utf8 = self.d.intern_atom("UTF8_STRING")
        self.protocols = self.d.intern_atom("WM_PROTOCOLS")
        self.delete = self.d.intern_atom("WM_DELETE_WINDOW")

    def title(self, window):
        """_NET_WM_NAME, else WM_NAME; None for an untitled or gone window."""
        try:
            prop = window.get_full_property(self.net_wm_name, self.utf8)
            if prop is not None:
                return prop.value.decode("utf-8", "replace")
            name = window.get_wm_name()
            return name if isinstance(name, str) else None
        except Exception:  # the window went away meanwhile
            return None

    def mapped_with_title(self, title):
        """The viewable windows, at any depth, titled `title`."""
        found = []
        stack = [self.root]
        while stack:
            w = stack.pop()
            try:
                children = w.query_tree().children
            except Exception:
                continue
            stack.extend(children)
            if w == self.root or self.title(w) != title:
                continue
            try:
                if w.get_attributes().map_state == X.IsViewable:
                    found.append(w)
            except Exception:
                pass
        return found

    def window_of(self, pid):
        """The viewable top-level window of process `pid` (by _NET_WM_PID),
        titled or not yet, or None."""
        for w in self.root.query_tree().children:
            try:
                owner = w.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if owner and owner.value[0] == pid and \
                        w.get_attributes().map_state == X.IsViewable:
                    return w
            except Exception:  # windows come and go while we look
                continue
        return None

    def titled_window_of(self, pid):
        """The viewable top-level window of process `pid` (by _NET_WM_PID)
        that has a _NET_WM_NAME, or None."""
        for w in self.root.query_tree().children:
            try:
                owner = w.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if not owner or owner.value[0] != pid:
                    continue
                if w.get_attributes().map_state != X.IsViewable:
                    continue
                name = w.get_full_property(self.net_wm_name, self.utf8)
                if name and name.value:
                    return w
            except Exception:  # windows come and go while we look
                continue
        return None

    def client_window_of(self, pid):
        """The viewable window of process `pid` that has a _NET_WM_NAME, at
        the top level or inside a window manager's frame, or None."""
        stack = list(self.root.query_tree().children)
        while stack:
            w = stack.pop()
            try:
                owner = w.get_full_property(self.net_wm_pid, X.AnyPropertyType)
                if not owner:
                    stack.extend(w.query_tree().children)
                    continue
                name = w.get_full_property(self.net_wm_name, self.utf8)
                if owner.value[0] == pid and name and name.value and self.viewable(w):
                    return w
            except Exception:  # windows come and go while we look
                continue
        return None

    def states(self, window):
        """The names of the window's _NET_WM_STATE atoms, as its window
        manager keeps them."""
        try:
            prop = window.get_full_property(self.d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
        except Exception:  # the window went away meanwhile
            return set()
        return {self.d.get_atom_name(atom) for atom in (prop.value if prop else [])}

    def iconify(self, window):
        """What a window manager does when the user minimizes a window: its
        WM_STATE says IconicState (3), and it is unmapped."""
        wm_state = self.d.intern_atom("WM_STATE")
        window.change_property(wm_state, wm_state, 32, [3, X.NONE])
        window.unmap()
        self.d.sync()

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except Exception:  # the window went away meanwhile
            return False

    def has_focus(self, window):
        """Whether the input focus is on `window` or inside it."""
        focus = self.d.get_input_focus().focus
        while isinstance(focus, type(window)) and focus.id not in (0, self.root.id):
            if focus.id == window.id:
                return True
            try:
                focus = focus.query_tree().parent
            except Exception:
                return False
        return False

    def above(self, window, other):
        """Whether `window` is stacked above `other`, both top-level."""
        ids = [w.id for w in self.root.query_tree().children]  # bottom to top
        return window.id in ids and other.id in ids and ids.index(window.id) > ids.index(other.id)

    def close(self, window):
        """What a window manager sends when the user clicks the close box."""
        message = xevent.ClientMessage(
            window=window, client_type=self.protocols,
            data=(32, [self.delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.d.flush()

    def stop(self):
        self.d.close()
