#!/usr/bin/python3
"""The desktop application driven by real X input, as a person at the keyboard and mouse drives it.

    realInputGui_test.py APP CASE [--limit SECONDS] [--pace FACTOR]

Starts its own X server (Xvfb) with a window manager without compositing (openbox), starts APP, and sends
key presses and clicks with xdotool to the file chooser of the toolbar's open item, three rounds of CASE:

    typed    Ctrl+L, the sample's folder typed, Return (the chooser opens the folder and stays), then Ctrl+L,
             the path of an encrypted sample typed, Return
    button   Ctrl+L, the path typed, a click on the chooser's 開啟 button
    escape   Escape in the chooser
    close    the window manager's close (Alt+F4) on the chooser
    double   Ctrl+L, a folder that holds the sample alone typed, Return, then a double click on the file's row
             (the chooser answers on the double click and its open button would answer again a moment later)

After typed, button and double the password prompt has to appear, only once the chooser has gone, and only
once: the open runs once. It is dismissed with Escape (the empty password is tried) and the alert that follows
is closed with Alt+F4; no further alert may come. After each answer the chooser has to leave the screen within
--limit seconds (0.2) in the fastest round and within 5 times that in every round, counted from the moment the
test's own X connection sends the key or the button's release (XTEST), by polling the chooser's map state on
that connection: no program is started in the measured span, which a loaded machine would stretch. The limit
lies below the open button's quarter second, which a chooser that waits for its button adds to every answer
whatever the machine's load.
Then the main window is closed with Alt+F4 and the application has to end with status 0 (under the
sanitizers: with no leak but the toolkit's own, scripts/toolkit_leaks.py). Any GLib or GTK warning or critical
on its standard error fails the test, and so does any sanitizer error. Prints one line per round and a closing
"N passed, N failed" line.

    close-chosen   one round: the encrypted sample's path typed in the chooser, and the main window closed right
                   after Return. Once the chooser has taken the typed path (the application answers pings sent
                   behind the keys and after the chooser's own delay), it is held (SIGSTOP) while Return is
                   pressed and the window manager's close message for the main window (WM_DELETE_WINDOW, as
                   openbox sends it on Alt+F4) is queued behind it several hundred times; it goes on, and the
                   test sends the close every 20 ms, and once more as soon as the chooser has gone. Closes that
                   come before the chooser's answer are dropped by GTK under the chooser's grab. The chooser has
                   to leave the screen, and the case passes whichever comes first after that, the close or the
                   open's first step (the password prompt): the application ends with no alert; or the prompt
                   comes up while the main window stays, the close is kept, and once the prompt is answered
                   with Escape the application ends with no further alert (no password is tried). Prints the
                   seconds each step took.
    close-busy     one round: an unencrypted sample is opened as in typed, with an empty certificate cache,
                   while a local HTTPS certificate service takes every query and hangs up 20 s later
                   without an answer; once the service holds the first query (the document is being
                   verified), the main window is closed with Alt+F4. No alert may come. Prints the seconds it
                   took.
    close-stalled  the same with the test kit's certificate service in its stall mode, which takes every
                   query, sends the start of an answer and never the rest.

In the close cases the application has to end within 2 s of the close (close-chosen: of the chooser's answer,
or of the password prompt's), times --pace, with status 0: the faults they catch outlive the close by far more
(the 20 s that the service holds a query, a stalled transfer, a lost close).

--pace stretches the drive's pauses and waits (not the chooser's limit) for an application that runs that many
times slower than usual, as under the sanitizers with whole allocation stacks recorded.

The application runs in a process group of its own (with the leak wrapper and the web view's processes),
which is ended at the end whatever happened.
"""

import argparse
import ctypes
import os
import random
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "kivo_samples.py")
CERT_SERVICE = os.path.join(HERE, "..", "..", "..", "testkit", "certservice", "certservice.py")
sys.path.insert(0, os.path.dirname(CERT_SERVICE))
import certservice  # noqa: E402  (the test CA and TLS certificate of the holding service)
# Under the sanitizers, leaks of the toolkit's own allocations are not the application's (see the script).
LEAKS = os.path.join(HERE, "..", "..", "..", "scripts", "toolkit_leaks.py")
CHOOSER = "^開啟 KIVO"
# A single round may take this many times the limit; the fastest round has to be within the limit.
ROUND_FACTOR = 5
ALERT = "^KIVO$"
MAIN = "^KIVO Quintar Reader$"
FAULTS = ("-CRITICAL **", "-WARNING **", "ERROR: AddressSanitizer", "runtime error:")
# Where the chooser lists the first file of a folder, in the chooser's window (the first row under the
# column titles).
FIRST_ROW = (400, 85)
# How long the holding certificate service keeps a query before it hangs up.
HOLD_SECONDS = 20
# A close asked for during an open ends the application within this many seconds, times --pace: under the
# sanitizers the end itself (the leak check over the whole heap) takes 1.5 to 4 s. The faults the close cases
# catch outlive the close by far more: the holding service's HOLD_SECONDS, a stalled transfer's hour, a close
# that is lost (the application never ends, or shows the password prompt).
CLOSE_LIMIT = 2.0
# The closes queued behind the chooser's answer in the close-chosen case.
CLOSE_BURST = 500
# The gap between the closes sent after the answer: often enough to come right after it, seldom enough that a
# slow (sanitizer) build on a loaded machine is not kept busy by them.
CLOSE_GAP = 0.02
# How long a close-busy case waits for the application's end, to tell how long it outlived the close.
OUTLIVE_SECONDS = 45
# How long the application may take, times --pace, to handle the keys typed into the chooser (it answers a
# ping sent behind them), and, held and resumed, to take the chooser's answer (the chooser leaves the screen).
# Neither is a measure of speed: a chooser that takes neither in that time has lost its input.
INPUT_SECONDS = 20
# Longer than the file chooser waits after the last change of a typed location before it takes it in (GTK's
# timer: 0.15 s). Not stretched by --pace: the timer runs on the clock, and a ping tells when the application
# has run it.
LOCATION_SETTLE = 0.3
# How long the closes go on while the password prompt is shown, times --pace, before the prompt is answered:
# they come while the question is on the screen, where they are kept for its answer.
PROMPT_CLOSES_SECONDS = 0.3


class cDesktop:
    """An X server with openbox, and xdotool on it."""

    def __init__(self, workdir):
        read, write = os.pipe()
        self.server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                        "-nolisten", "tcp"], pass_fds=[write],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()
        # A message bus of the desktop's own: without one, GIO starts a session bus (and the accessibility
        # bus behind it) for the X display, which would outlive the test. It runs in a process group of its
        # own, ended with everything it started. Its socket lies in the work folder, which goes at the end:
        # the bus is ended by a signal and leaves its socket behind.
        read, write = os.pipe()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork",
                                     "--address=unix:path=" + os.path.join(workdir, "bus"),
                                     "--print-address=%d" % write],
                                    pass_fds=[write], start_new_session=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as address:
            bus_address = address.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=bus_address)
        self.manager = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # openbox owns the screen once it has set its supporting-window property.
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run_out(["xprop", "-root"]), 10)
        self.workdir = workdir

    def run_out(self, args):
        return subprocess.run(args, env=self.env, capture_output=True, text=True).stdout

    def x(self, *args):
        return self.run_out(["xdotool"] + [str(a) for a in args])

    def visible(self, name):
        return self.x("search", "--onlyvisible", "--name", name).split()

    # The alerts on the screen. The search ignores letter case, so the tooltip window, named after the
    # program ("kivo"), is told apart by its exact name.
    def alerts(self):
        return [w for w in self.visible(ALERT) if self.x("getwindowname", w).strip() == "KIVO"]

    def close(self):
        for process in (self.manager, self.server):
            process.terminate()
            process.wait()
        try:
            os.killpg(self.bus.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.bus.wait()


# How much slower than usual the application runs (under the sanitizers): the drive's pauses and waits
# are stretched by it, never the chooser's measured limit, a mouse button's press or a double click's gap.
PACE = 1.0


def pause(seconds):
    time.sleep(seconds * PACE)


def wait_for(probe, seconds):
    end = time.monotonic() + seconds * PACE
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    return None


class cHoldingService:
    """An HTTPS certificate service that takes every query and hangs up HOLD_SECONDS later without an answer:
    the verification blocks the application in the transfer meanwhile. Its test CA and TLS files lie in
    folder."""

    def __init__(self, folder):
        os.mkdir(folder)
        self.ca, certificate, key = certservice.make_tls_files(folder)
        self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls.load_cert_chain(certificate, key)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = "https://127.0.0.1:%d%s" % (self.listener.getsockname()[1], certservice.QUERY_PATH)
        self.taken = threading.Event()
        self.stopping = threading.Event()
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.hold, args=(connection,), daemon=True).start()

    # Reads the request, headers and body, then keeps the connection until HOLD_SECONDS have passed.
    def hold(self, connection):
        try:
            connection.settimeout(10)
            with self.tls.wrap_socket(connection, server_side=True) as channel:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = channel.recv(4096)
                    if not piece:
                        return
                    request += piece
                head, _, body = request.partition(b"\r\n\r\n")
                length = [int(line.split(b":")[1]) for line in head.lower().split(b"\r\n")
                          if line.startswith(b"content-length:")]
                while length and len(body) < length[0]:
                    piece = channel.recv(4096)
                    if not piece:
                        return
                    body += piece
                self.taken.set()
                self.stopping.wait(HOLD_SECONDS)
        except OSError:  # the client gave up
            connection.close()

    def queried(self):
        return self.taken.is_set()

    def close(self):
        self.stopping.set()
        try:
            self.listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.listener.close()


class cStalledService:
    """The test kit's certificate service in its stall mode: it takes every query, sends the headers and the
    start of an answer, and never the rest. It runs over the certificates of certs, with its files in
    folder."""

    def __init__(self, folder, certs):
        os.mkdir(folder)
        self.log = os.path.join(folder, "log")
        ready = os.path.join(folder, "ready")
        self.process = subprocess.Popen([sys.executable, CERT_SERVICE, "--certs", certs, "--workdir", folder,
                                         "--ready-file", ready, "--log", self.log, "--mode", "stall",
                                         "--stall-seconds", "3600"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(ready), 30):
            raise RuntimeError("the certificate service did not start")
        with open(ready) as lines:
            values = dict(line.strip().split("=", 1) for line in lines)
        self.url = values["url"]
        self.ca = values["ca"]

    # The service logs a query once it has read it, before it starts to answer.
    def queried(self):
        return os.path.exists(self.log) and os.path.getsize(self.log) > 0

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class cXEvent(ctypes.Union):
    """An X event as libX11 takes it: a client message, padded to the size of every event."""

    class cClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    _fields_ = [("message", cClientMessage), ("pad", ctypes.c_long * 24)]


# An X error is ignored (a close sent to a window that has just gone): libX11's own handler would end the test.
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, error: 0)


class cXWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2  # a window's map state when it is mapped and so are its ancestors
CLIENT_MESSAGE = 33  # an X event's type
SUBSTRUCTURE_NOTIFY = 1 << 19  # an X event mask
MODIFIERS = {"alt": "Alt_L", "ctrl": "Control_L"}


class cXConnection:
    """A connection of the test's own to the X server (libX11 and the XTEST extension through ctypes), for the
    measured input and the polling of the chooser: one request each, without starting a program, so that a
    loaded machine delays the measurement as little as it can. It also sends the window manager's close of a
    window (what openbox sends on Alt+F4: WM_DELETE_WINDOW under WM_PROTOCOLS), which xdotool cannot."""

    def __init__(self, display):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = xtst = ctypes.CDLL("libXtst.so.6")
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        for name in ("XFlush", "XCloseDisplay"):
            getattr(x11, name).argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        x11.XSetErrorHandler(X_ERROR_HANDLER)
        self.connection = x11.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError("no connection to the X server")

    # Whether window is on the screen; False once it is unmapped or gone.
    def viewable(self, window):
        attributes = cXWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.connection, int(window), ctypes.byref(attributes)):
            return False
        return attributes.map_state == IS_VIEWABLE

    # Presses and releases keys as xdotool's key does ("Return", "alt+F4"), and returns once the X server has
    # taken them.
    def key(self, keys):
        codes = [self.x11.XKeysymToKeycode(self.connection, self.x11.XStringToKeysym(MODIFIERS.get(name, name).encode()))
                 for name in keys.split("+")]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.connection, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.connection, code, 0, 0)
        self.x11.XSync(self.connection, 0)

    def button(self, pressed):
        self.xtst.XTestFakeButtonEvent(self.connection, 1, 1 if pressed else 0, 0)
        self.x11.XSync(self.connection, 0)

    def click(self):
        self.button(True)
        self.button(False)

    def atom(self, name):
        return self.x11.XInternAtom(self.connection, name, 0)

    # Queues a window manager's message (WM_PROTOCOLS) for window's own client: the protocol's name, then its
    # further fields (the time first).
    def send_protocol(self, window, protocol, *fields):
        event = cXEvent()
        event.message.type = CLIENT_MESSAGE
        event.message.window = int(window)
        event.message.message_type = self.atom(b"WM_PROTOCOLS")
        event.message.format = 32
        event.message.data[0] = self.atom(protocol)
        for place, value in enumerate(fields, 1):
            event.message.data[place] = value
        self.x11.XSendEvent(self.connection, int(window), 0, 0, ctypes.byref(event))

    # Queues the window manager's close of window for the window's own client; flush: the request goes out now.
    def send_close(self, window, flush=True):
        self.send_protocol(window, b"WM_DELETE_WINDOW", 0)  # at CurrentTime
        if flush:
            self.x11.XFlush(self.connection)

    # Whether window's client answers a window manager's ping (_NET_WM_PING) within seconds. GDK answers a
    # ping when it reads it from its X connection, and it reads on only once it has handed out every event
    # read before: an answer means that the application has handled all the input that reached it before the
    # ping (keys whose sender has ended or synced, say). The answer goes to the root window, which this
    # connection watches meanwhile; the ping's time field tells it apart from the window manager's own pings.
    def answers_ping(self, window, seconds):
        root = self.x11.XDefaultRootWindow(self.connection)
        self.x11.XSelectInput(self.connection, root, SUBSTRUCTURE_NOTIFY)
        self.sync()  # the watch is in place before the ping goes out
        token = random.getrandbits(30) + 1
        self.send_protocol(window, b"_NET_WM_PING", token, int(window))
        self.x11.XFlush(self.connection)
        protocols, ping = self.atom(b"WM_PROTOCOLS"), self.atom(b"_NET_WM_PING")
        answer = cXEvent()
        end = time.monotonic() + seconds
        try:
            while time.monotonic() < end:
                while self.x11.XPending(self.connection):
                    self.x11.XNextEvent(self.connection, ctypes.byref(answer))
                    message = answer.message
                    if (message.type == CLIENT_MESSAGE and message.message_type == protocols
                            and message.data[0] == ping and message.data[1] == token):
                        return True
                time.sleep(0.01)
            return False
        finally:
            self.x11.XSelectInput(self.connection, root, 0)

    # Returns once the X server has handled every request sent so far.
    def sync(self):
        self.x11.XSync(self.connection, 0)

    def close(self):
        self.x11.XCloseDisplay(self.connection)


# The process that pid started (the application under the leak wrapper), or None.
def child_of(pid):
    for entry in os.listdir("/proc"):
        if entry.isdigit() and process_fields(int(entry))[1:2] == [str(pid)]:
            return int(entry)
    return None


# The fields of /proc/PID/stat after the program's name: state, parent, ...; [] when the process is gone.
def process_fields(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return []


# Whether the process has ended: it is gone, or a zombie that its parent has not yet waited for.
def ended(pid):
    fields = process_fields(pid)
    return not fields or fields[0] in ("Z", "X")


class cDrive:
    def __init__(self, desktop, app, limit, sample, extra_env=None):
        self.desk = desktop
        self.limit = limit
        self.sample = sample
        self.failures = []
        self.gone = []  # seconds until the chooser left the screen, one per round
        # The certificate cache starts empty: every certificate is queried from the service.
        cache = os.path.join(desktop.workdir, "cache")
        os.makedirs(cache, exist_ok=True)
        env = dict(desktop.env, GSETTINGS_BACKEND="memory", NO_AT_BRIDGE="1",
                   XDG_DATA_HOME=os.path.join(desktop.workdir, "data"), XDG_CACHE_HOME=cache,
                   **(extra_env or {}))
        self.stderr = open(os.path.join(desktop.workdir, "stderr"), "w+")
        self.xin = cXConnection(desktop.display)
        # A group of its own: the application under the leak wrapper and the web view's processes are
        # ended with it (end()).
        self.app = subprocess.Popen([sys.executable, LEAKS, app], env=env, stdout=subprocess.DEVNULL,
                                    stderr=self.stderr, start_new_session=True)
        windows = wait_for(lambda: desktop.visible(MAIN), 30)
        if not windows:
            raise RuntimeError("the main window did not appear")
        self.main = windows[0]
        self.program = child_of(self.app.pid)  # the application itself, under the leak wrapper
        if not self.program:
            raise RuntimeError("the application's process was not found")
        pause(1)

    def fail(self, text):
        self.failures.append(text)
        print("  FAIL: " + text)

    def open_chooser(self):
        self.desk.x("windowactivate", "--sync", self.main)
        self.desk.x("mousemove", "--window", self.main, 160, 30, "click", 1)  # the toolbar's open item
        found = wait_for(lambda: self.desk.visible(CHOOSER), 10)
        if not found:
            raise RuntimeError("the file chooser did not appear")
        pause(0.8)  # the chooser lists its folder
        return found[0]

    # The chooser's width and height once two readings a moment apart agree.
    def settled_size(self, chooser):
        last = None
        for _ in range(20):
            size = self.desk.x("getwindowgeometry", "--shell", chooser)
            geometry = dict(line.split("=") for line in size.split())
            current = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
            if current == last:
                break
            last = current
            pause(0.2)
        return last

    # Types a path into chooser's location and returns once the chooser has taken it in (see
    # await_typed_path); false when the application did not handle the keys.
    def type_path(self, chooser, path=None):
        self.desk.x("key", "ctrl+l")
        pause(0.4)
        self.desk.x("key", "ctrl+a")  # the location may hold what was typed before
        self.desk.x("type", "--delay", 10, path or self.sample)
        return self.await_typed_path(chooser)

    # Sends the answer (send: a call on the test's X connection) and returns the seconds from then until the
    # chooser has left the screen (None: it stayed).
    def answer(self, chooser, send):
        start = time.monotonic()
        send()
        while time.monotonic() - start < 5 * PACE:
            if not self.xin.viewable(chooser):
                return time.monotonic() - start
            time.sleep(0.002)
        return None

    def check_gone(self, seconds, what):
        shown = "never" if seconds is None else "%.3f s" % seconds
        print("  chooser gone after %s: %s" % (what, shown))
        self.gone.append(seconds if seconds is not None else 1e9)
        if seconds is None or seconds > ROUND_FACTOR * self.limit:
            self.fail("the chooser stayed on the screen %s after %s (limit %.2f s)"
                      % (shown, what, ROUND_FACTOR * self.limit))

    # The fastest round is within the limit, every round within ROUND_FACTOR times it. The limit stays below
    # the open button's quarter second, which a chooser that waits for the button adds to every answer: no
    # round of that fault is faster, however fast or loaded the machine is, as no load makes a timer fire
    # early. A single answer may be late on a busy machine, and under the sanitizers one round in three took
    # 0.20-0.26 s (the median of three then failed now and then); the fastest one was below 0.08 s in every
    # run. A chooser that answers twice shows as a second password prompt (dismiss_alerts).
    def check_fastest(self):
        if not self.gone:
            return
        fastest = min(self.gone)
        if fastest > self.limit:
            self.fail("the chooser left the screen after %.3f s in the fastest round (limit %.2f s)"
                      % (fastest, self.limit))

    # The password prompt comes once the chooser has gone, and once; Escape tries the empty password, and the
    # alert that says it is wrong is closed by the window manager. No further alert comes: a second prompt
    # would mean that the chooser's answer was taken twice.
    def dismiss_alerts(self):
        prompt = wait_for(lambda: self.desk.alerts(), 15)
        if not prompt:
            self.fail("no password prompt after the file was chosen")
            return
        if self.desk.visible(CHOOSER):
            self.fail("the password prompt came while the chooser was still on the screen")
        pause(0.3)
        if len(self.desk.alerts()) != 1:
            self.fail("%d alerts on the screen instead of one password prompt" % len(self.desk.alerts()))
        self.desk.x("windowactivate", "--sync", prompt[0])
        self.desk.x("key", "Escape")
        wrong = wait_for(lambda: [w for w in self.desk.alerts() if w != prompt[0]], 15)
        if not wrong:
            self.fail("no alert after the empty password")
            return
        pause(0.3)
        self.desk.x("windowactivate", "--sync", wrong[0])
        self.desk.x("key", "alt+F4")
        if not wait_for(lambda: not self.desk.alerts(), 10):
            self.fail("an alert stayed after the window manager closed it")
            return
        if wait_for(lambda: self.desk.alerts(), 1.5):
            self.fail("another alert came after the open had ended: the file was opened twice")
            self.desk.x("key", "Escape")

    def round(self, case):
        chooser = self.open_chooser()
        if case == "typed":
            # Return on a typed folder opens the folder and answers nothing, not even a moment later.
            if not self.type_path(chooser, os.path.dirname(self.sample)):
                return
            self.desk.x("key", "Return")
            pause(0.8)
            if not self.desk.visible(CHOOSER) or self.desk.alerts():
                self.fail("Return on a typed folder answered the chooser")
                return
            if not self.type_path(chooser):
                return
            self.check_gone(self.answer(chooser, lambda: self.xin.key("Return")), "Return")
            self.dismiss_alerts()
        elif case == "button":
            if not self.type_path(chooser):
                return
            # 開啟 is the last button of the row at the bottom right, once the chooser has its final size (a
            # slow build may still be laying out its first chooser).
            width, height = self.settled_size(chooser)
            self.desk.x("mousemove", "--window", chooser, width - 50, height - 23)
            pause(0.2)  # the button sees the pointer enter before it is pressed
            self.xin.button(True)
            time.sleep(0.1)  # a button acts when it is released
            self.check_gone(self.answer(chooser, lambda: self.xin.button(False)), "開啟")
            self.dismiss_alerts()
        elif case == "double":
            # The folder is opened first; its one file is the list's first row.
            if not self.type_path(chooser, os.path.dirname(self.sample)):
                return
            self.desk.x("key", "Return")
            pause(0.8)
            self.desk.x("mousemove", "--window", chooser, *FIRST_ROW)
            pause(0.3)
            self.xin.click()
            time.sleep(0.08)
            self.check_gone(self.answer(chooser, self.xin.click), "a double click on the file's row")
            self.dismiss_alerts()
        elif case == "escape":
            self.check_gone(self.answer(chooser, lambda: self.xin.key("Escape")), "Escape")
        else:
            self.desk.x("windowactivate", "--sync", chooser)
            self.check_gone(self.answer(chooser, lambda: self.xin.key("alt+F4")), "the window manager's close")
        pause(0.5)

    # The main window's close while the document is verified, the service holding the certificate query.
    def close_busy(self, service):
        chooser = self.open_chooser()
        if not self.type_path(chooser):
            return False
        self.check_gone(self.answer(chooser, lambda: self.xin.key("Return")), "Return")
        if not wait_for(service.queried, 30):
            self.fail("the certificate service got no query after the file was chosen")
            return False
        self.desk.x("windowactivate", self.main)
        time.sleep(0.1)
        return self.close_main("during the open")

    # The main window's close right after the chooser's answer. Between the answer and the open's first step
    # the chooser leaves the screen and the main window redraws without it, a few milliseconds, which a single
    # close sent from outside hits only by chance; GTK drops a close of the main window that comes while the
    # chooser still holds its grab. So the case closes as a person hammering Alt+F4 does: once the chooser has
    # taken the typed path, the application is held (SIGSTOP) while Return is pressed and CLOSE_BURST closes of
    # the main window are queued behind it; it goes on, and the test sends a close every CLOSE_GAP seconds. The
    # closes before the answer are dropped. GTK's main loop does not promise which comes first after the answer,
    # a close or the idle call that starts the open, so either passes (the redraw wait's warning, which the case
    # catches, comes from a close that lands first): the application ends within CLOSE_LIMIT seconds of the
    # chooser leaving the screen with no alert, or the password prompt, the open's first step, comes up and the
    # close is kept for its answer (close_at_prompt).
    def close_chosen(self):
        chooser = self.open_chooser()
        if not self.type_path(chooser):
            return False
        closer = cXConnection(self.desk.display)  # the hammering thread's own
        try:
            os.kill(self.program, signal.SIGSTOP)
            try:
                closer.key("Return")
                for _ in range(CLOSE_BURST):
                    closer.send_close(self.main, flush=False)
                closer.sync()
            finally:
                os.kill(self.program, signal.SIGCONT)
            return self.hammer_after_answer(chooser, closer, time.monotonic())
        finally:
            closer.close()

    # Returns once the chooser has taken the typed path, so that Return answers it. Under the sanitizers on a
    # loaded machine the application may still be handling the typed keys seconds after xdotool has sent them,
    # and the chooser takes a typed location in only 0.15 s after its last change (GTK's timer): until then its
    # open button keeps the state it had before, disabled with nothing chosen, and a Return answers nothing.
    # A first ping tells that the keys have been handled; one sent LOCATION_SETTLE later is answered in a round
    # of the main loop that runs the due timer too, before the Return that follows.
    def await_typed_path(self, chooser):
        for wait in (LOCATION_SETTLE, 0):
            if not self.xin.answers_ping(chooser, INPUT_SECONDS * PACE):
                self.fail("the application did not handle the typed path within %d s" % (INPUT_SECONDS * PACE))
                return False
            time.sleep(wait)
        return True

    # Sends a close of the main window every CLOSE_GAP seconds (on closer, from a thread) from resumed on, while
    # the chooser answers and then the application ends or asks for the password; one more goes out as soon as
    # the chooser is seen leaving the screen, while the main window redraws without it.
    def hammer_after_answer(self, chooser, closer, resumed):
        stop = threading.Event()
        wake = threading.Event()

        def hammer():
            while True:
                wake.wait(CLOSE_GAP)
                wake.clear()
                if stop.is_set():
                    return
                closer.send_close(self.main)
        hammering = threading.Thread(target=hammer, daemon=True)
        hammering.start()
        try:
            answered = self.await_chooser_gone(chooser, resumed)
            if answered is None:
                return False
            wake.set()
            kind, found = self.await_end_or_alert(answered)
            if kind == "ended":
                return self.check_end_time(found, "the chooser's answer")
            if kind is None:
                self.fail("the application still ran %d s after the chooser's answer, with no alert"
                          % OUTLIVE_SECONDS)
                return False
            print("  the password prompt came %.2f s after the chooser's answer (before the close)"
                  % (time.monotonic() - answered))
            pause(PROMPT_CLOSES_SECONDS)  # closes come while the prompt is on the screen
        finally:
            stop.set()
            wake.set()
            hammering.join()
        return self.close_at_prompt(found, closer)

    # The seconds from resumed until the chooser has left the screen (its answer to Return), or None (a
    # failure) when it stayed.
    def await_chooser_gone(self, chooser, resumed):
        while self.xin.viewable(chooser):
            if time.monotonic() - resumed > INPUT_SECONDS * PACE:
                self.fail("the chooser stayed on the screen %d s after Return: it did not answer"
                          % (INPUT_SECONDS * PACE))
                return None
            time.sleep(0.002)
        answered = time.monotonic()
        print("  chooser gone %.2f s after the application went on" % (answered - resumed))
        return answered

    # The closes sent while the password prompt was shown are kept: the main window stays, and once the prompt
    # is answered (Escape) the application ends within CLOSE_LIMIT seconds, with no further alert (no password
    # is tried, so none is refused). One more close goes out now, when the prompt is known to be on the screen
    # (the thread's may all have come before it), and the closes have been read once the prompt's window
    # answers a ping sent behind them on the same connection.
    def close_at_prompt(self, alerts, closer):
        closer.send_close(self.main)
        if len(alerts) != 1:
            self.fail("%d alerts on the screen instead of one password prompt" % len(alerts))
            return False
        prompt = alerts[0]
        if not closer.answers_ping(prompt, INPUT_SECONDS * PACE):
            self.fail("the password prompt did not take the closes sent while it was shown")
            return False
        if ended(self.program) or not self.xin.viewable(self.main):
            self.fail("the main window went while the password prompt was shown: the close did not wait for "
                      "its answer")
            return False
        if self.desk.alerts() != [prompt]:
            self.fail("the password prompt did not stay alone on the screen while the closes came")
            return False
        self.desk.x("windowactivate", "--sync", prompt)
        self.xin.key("Escape")
        kind, found = self.await_end_or_alert(time.monotonic(), ignore=prompt)
        if kind == "ended":
            return self.check_end_time(found, "the password prompt's answer")
        if kind == "alert":
            self.fail("an alert came after the password prompt was answered: the kept close was lost")
        else:
            self.fail("the application still ran %d s after the password prompt was answered" % OUTLIVE_SECONDS)
        return False

    def close_main(self, when):
        self.desk.x("key", "alt+F4")
        return self.await_end(time.monotonic(), when)

    # The application ends within CLOSE_LIMIT seconds (times the pace) of the close (the end of its own process,
    # before the leak wrapper reads the report), with no alert on the way. False when it has not ended.
    def await_end(self, closed, when):
        kind, found = self.await_end_or_alert(closed)
        if kind == "alert":
            self.fail("an alert came after the main window was closed %s" % when)
            return False
        if kind is None:
            self.fail("the application still ran %d s after the close (limit %.1f s)"
                      % (OUTLIVE_SECONDS, CLOSE_LIMIT * PACE))
            return False
        return self.check_end_time(found, "the close")

    # Waits from since until the application has ended (its own process, before the leak wrapper reads the
    # report) or an alert other than ignore is on the screen, for OUTLIVE_SECONDS at most. Returns ("ended",
    # seconds since since), ("alert", the alerts) or (None, None).
    def await_end_or_alert(self, since, ignore=None):
        while not ended(self.program):
            alerts = [window for window in self.desk.alerts() if window != ignore]
            if alerts:
                return "alert", alerts
            if time.monotonic() - since > OUTLIVE_SECONDS:
                return None, None
            time.sleep(0.02)
        return "ended", time.monotonic() - since

    # The application ended within CLOSE_LIMIT seconds (times the pace) of what; True either way (it has ended).
    def check_end_time(self, taken, what):
        limit = CLOSE_LIMIT * PACE
        print("  the application ended %.2f s after %s" % (taken, what))
        if taken > limit:
            self.fail("the application ended %.2f s after %s (limit %.1f s)" % (taken, what, limit))
        return True

    def finish(self, close=True):
        if close:
            self.desk.x("windowactivate", "--sync", self.main)
            self.desk.x("key", "alt+F4")
        try:
            status = self.app.wait(timeout=60 * PACE)
        except subprocess.TimeoutExpired:
            status = None
            self.fail("the application did not end after its window was closed")
        self.end()
        if status is not None and status != 0:
            self.fail("the application ended with status %d" % status)
        self.check_output()

    def check_output(self):
        self.stderr.seek(0)
        text = self.stderr.read()
        faults = [line for line in text.splitlines() if any(mark in line for mark in FAULTS)]
        if faults:
            self.fail("%d warnings, criticals or sanitizer reports on standard error" % len(faults))
            sys.stdout.write(text)

    # Ends the application's process group: the application under the leak wrapper and its helpers too.
    def end(self):
        if self.xin:
            self.xin.close()
            self.xin = None
        try:
            os.killpg(self.app.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        if self.app.returncode is None:
            self.app.wait()


# The sample (encrypted, or an unencrypted one for the close cases) alone in a folder: the chooser lists it as the
# folder's first row.
def make_sample(workdir, name="encrypted"):
    folder = os.path.join(workdir, "samples")
    subprocess.run([sys.executable, SAMPLES, folder, "--only", name], check=True, stdout=subprocess.DEVNULL)
    alone = os.path.join(workdir, "sample")
    os.mkdir(alone)
    shutil.copy(os.path.join(folder, name + ".pdf"), alone)
    return os.path.join(alone, name + ".pdf")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("case", choices=["typed", "button", "escape", "close", "double", "close-busy",
                                         "close-stalled", "close-chosen"])
    parser.add_argument("--limit", type=float, default=0.2)
    parser.add_argument("--pace", type=float, default=1.0)
    args = parser.parse_args()
    global PACE
    PACE = args.pace
    workdir = tempfile.mkdtemp(prefix="kivo-real-input-")
    desktop = None
    drive = None
    service = None
    try:
        busy = args.case in ("close-busy", "close-stalled")
        sample = make_sample(workdir, "verified" if busy else "encrypted")
        desktop = cDesktop(workdir)
        extra_env = None
        if busy:
            folder = os.path.join(workdir, "service")
            if args.case == "close-busy":
                service = cHoldingService(folder)
            else:
                service = cStalledService(folder, os.path.join(workdir, "samples", "certs"))
            extra_env = {"KIVO_CERT_SERVICE_URL": service.url, "KIVO_CA_BUNDLE": service.ca}
        drive = cDrive(desktop, os.path.abspath(args.app), args.limit, sample, extra_env)
        if busy or args.case == "close-chosen":
            print("%s round 1" % args.case)
            if drive.close_chosen() if args.case == "close-chosen" else drive.close_busy(service):
                drive.finish(close=False)
            else:
                drive.end()
                drive.check_output()
        else:
            for number in range(1, 4):
                print("%s round %d" % (args.case, number))
                drive.round(args.case)
            drive.check_fastest()
            drive.finish()
    except RuntimeError as error:
        if drive:
            drive.end()
        print("FAIL: %s" % error)
        print("0 passed, 1 failed")
        return 1
    finally:
        if drive:
            drive.end()
        if service:
            service.close()
        if desktop:
            desktop.close()
        shutil.rmtree(workdir, ignore_errors=True)
    failed = 1 if drive.failures else 0
    print("%d passed, %d failed" % (1 - failed, failed))
    return failed


if __name__ == "__main__":
    sys.exit(main())
