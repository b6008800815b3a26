#!/usr/bin/python3
"""The studio as a new user meets it, one walk through the tabs of the real application:

    app_walk.py --app velkor-studio-walk --backend-double velkor_backend_double --out DIR
                --site-tls <the site double's certificate and key, without .pem and .key>

A fresh home (a first launch: the setup wizard shows) on a real X server with the desktop's
accessibility bus (see studio_fit.py's desktop_session). The back end is the project's
recording double (velkor_backend_double, its scenario written here); the copilot's
OpenAI-compatible endpoint is a loopback double of this script's own, and so is the
publishing site with its identity service (over TLS, on the port the walk's program is
handed). Every control is found in the accessibility tree (a11y_tree.py, read in a fresh
process each time, as the other live checks do) and clicked or typed into with xdotool
where the tree places it, as a person would; every step then checks what landed on disk or
at a double, not only what the window shows. A click that was lost is made again until its
result is there; every wait is on a state with a generous deadline: the machine may be busy.

The walk, in order: the setup wizard finished (the copilot's connection tested against the
endpoint double; the settings file read); the Library tab imports two WAVs (its audio folder
and library.json); the Studio tab imports the first, gets a synth track and three notes (the
project package's record) and exports it with the Streaming target (ffmpeg reads the WAV's
loudness); the Stems tab splits the second at the back-end double, silences its drums and
bounces the mix (stem_sessions.json; the bounce's parts measured); the Create tab runs a
generation at the back-end double and saves the version to the library; the Chat tab sends a
message and gets a streamed reply (heard at the back-end double, stored in
conversations.json); the Publisher tab signs in at the site double (the browser's redirect
through a second launch) and publishes the first song (heard at the back-end double);
Settings imports a MIDI map (the maps folder) and moves the library (its files at the new
folder, the settings file); Help opens a topic and its window is closed by
its close button, as a window manager sends it. Then the window of every tab is
pictured at 1280 x 800 and, after a second start on the same home and keyring at 1920 x 1080
(the site's session back from the keyring), again (DIR/<tab>-<W>x<H>.png). Prints one line per step and a last "[PASS]" or "[FAIL]" line; the
application's output is kept in DIR.
"""
import argparse
import base64
import ctypes
import ctypes.util
import hashlib
import http.server
import json
import math
import os
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import wave

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import studio_fit as fit  # noqa: E402
from app_smoke import bad_lines, main_window, windows  # noqa: E402

TREE = os.path.join(HERE, "a11y_tree.py")
# How long one click is given to show its result before it is made again.
RETRY = 20
MENU_ITEMS = ("menu item", "check menu item", "radio menu item", "push button", "list item")
# What an act answers when it was a step on the way rather than the act whose result `done`
# waits for. STEP: it opens a menu or a dialog (an opener clicked, a dialog answered that a
# confirmation follows): act again once a menu entry or a dialog that was not there shows and
# the reading stands still, instead of waiting out RETRY.
# AGAIN: nothing was pressed (a control still moving, a column scrolled on): act again on the
# next reading. MOVED: it scrolled something into view: act again once what shows has moved and
# stands still. A final act answers none of them and is made again only after RETRY, so a click
# that starts work (an import, a move) is never repeated while that work runs.
STEP = "step"
AGAIN = "again"
MOVED = "moved"
# The roles whose coming and going shows that a menu or a dialog opened or closed.
SURFACES = {"dialog", "file chooser", "alert", "menu", "popup menu", "window", "frame",
            "menu item", "check menu item", "radio menu item"}


def surfaces(nodes):
    """The showing menus, dialogs and windows of a reading, and their menu entries."""
    return sorted((n["role"], n["name"]) for n in nodes
                  if n["role"] in SURFACES and "showing" in n["states"])


def placed(nodes):
    """Where each showing control of a reading stands."""
    return [(n["role"], n["name"], n["rect"]) for n in nodes if "showing" in n["states"]]


def sooner(how, before, now):
    """Whether a STEP or a MOVED act is made again on the reading `now` (one that stands
    still) rather than after RETRY; `before` is the reading it was made on."""
    if how == MOVED:
        return placed(now) != placed(before)
    # A menu's entries or a dialog that was not there; or a dialog answered that still
    # shows with something else in it (a folder dialog gone into the folder it was given).
    if set(surfaces(now)) - set(surfaces(before)):
        return True
    dialogs = {x for x in surfaces(before) if x[0] in ("dialog", "file chooser")}
    return bool(dialogs) and dialogs <= set(surfaces(now)) and placed(now) != placed(before)


class Step(Exception):
    pass


# ---------------------------------------------------------------- the endpoint double

class EndpointDouble:
    """An OpenAI-compatible chat endpoint on loopback: every request is recorded (path,
    authorization, body) and answered with one completion."""

    def __init__(self, reply):
        self.requests = []
        double = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                n = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(n).decode("utf-8", "replace")
                double.requests.append({"path": self.path,
                                        "authorization": self.headers.get("Authorization"),
                                        "body": body})
                out = json.dumps({"id": "walk", "object": "chat.completion",
                                  "choices": [{"index": 0, "finish_reason": "stop",
                                               "message": {"role": "assistant",
                                                           "content": reply}}]}).encode()
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(out)))
                self.end_headers()
                self.wfile.write(out)

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SiteDouble:
    """The publishing site and its identity service over TLS on loopback, with the
    certificate the walk's program was built to trust: the site's health answered, and one
    sign-in's code traded for tokens only with the verifier of the challenge the browser was
    shown (as the identity service checks it). Every token request is recorded."""

    TOKEN_PATH = "/realms/ochub/protocol/openid-connect/token"
    SUBJECT = "walk-user-7"
    NAME = "Walk Artist"
    CLAIMS = {"sub": SUBJECT, "name": NAME, "email": "walk@example.com"}

    def __init__(self, tls):
        self.token_requests = []
        self.expected = None  # (code, challenge) of the sign-in the browser was shown
        double = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def answer(self, status, body):
                out = json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(out)))
                self.end_headers()
                self.wfile.write(out)

            def do_GET(self):
                if self.path == "/api/health":
                    self.answer(200, {"status": "ok"})
                else:
                    self.answer(404, {"error": "not_found"})

            def do_POST(self):
                n = int(self.headers.get("Content-Length") or 0)
                form = dict(urllib.parse.parse_qsl(self.rfile.read(n).decode()))
                if self.path != SiteDouble.TOKEN_PATH:
                    self.answer(404, {"error": "not_found"})
                    return
                double.token_requests.append(form)
                if double.expected is None or form.get("grant_type") != "authorization_code" \
                        or form.get("code") != double.expected[0] \
                        or b64url(hashlib.sha256(form.get("code_verifier", "").encode())
                                  .digest()) != double.expected[1]:
                    self.answer(400, {"error": "invalid_grant"})
                    return
                self.answer(200, {"access_token": SiteDouble.access_token(),
                                  "refresh_token": "walk-refresh-token",
                                  "id_token": jwt(SiteDouble.CLAIMS), "token_type": "Bearer",
                                  "expires_in": 3600})

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls + ".pem", tls + ".key")
        # Each connection's handshake in its own handler thread, not in the accepting one.
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    @staticmethod
    def access_token():
        # The identity service's access tokens are signed claims too: the account's name
        # is read from them when a session comes back from the keyring.
        return jwt(dict(SiteDouble.CLAIMS, typ="Bearer"))

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def jwt(claims):
    """A token of the identity service's form (its signature is not checked by the studio)."""
    return ".".join([b64url(json.dumps({"alg": "none"}).encode()),
                     b64url(json.dumps(claims).encode()), "sig"])


# ---------------------------------------------------------------- the window, as read and driven

class Window:
    def __init__(self, env, app):
        self.env = env
        self.app = app

    def tree(self):
        """The application's accessibility tree now, or None when it could not be read."""
        try:
            r = subprocess.run([sys.executable, TREE, str(self.app.pid)], env=self.env,
                               capture_output=True, text=True, timeout=180)
            out = json.loads(r.stdout.strip().splitlines()[-1])
        except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError):
            return None
        return out if out.get("app") else None

    @staticmethod
    def showing(nodes, name=None, roles=None, starts=None):
        """The showing nodes with a rectangle of their own, by name (or its start) and role."""
        out = []
        for n in nodes:
            if "showing" not in n["states"] or not n["rect"] or n["rect"][2] <= 0:
                continue
            if name is not None and n["name"] != name:
                continue
            if starts is not None and not n["name"].startswith(starts):
                continue
            if roles is not None and n["role"] not in roles:
                continue
            out.append(n)
        return out

    def wait(self, what, check):
        """check(nodes) until it answers something, on fresh readings."""
        def once():
            t = self.tree()
            return check(t["nodes"]) if t else None
        return fit.wait_for(what, once, self.app)

    def click_at(self, rect, button=1):
        # One client's motion and press reach the server in order: no --sync, which waits
        # 15 s when the pointer is already there.
        x, y, w, h = rect
        subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2),
                        "click", str(button)], env=self.env, timeout=60, capture_output=True)

    def keys(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, timeout=60,
                       capture_output=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text],
                       env=self.env, timeout=120, capture_output=True)

    def act_until(self, what, act, done):
        """act(nodes) on a reading, then done(nodes) on the next ones for a while; again
        while done is not reached (a click can be lost on a busy machine). An act that
        answers STEP, AGAIN or MOVED is made again sooner (see STEP)."""
        end = time.monotonic() + fit.DEADLINE
        t = None
        while time.monotonic() < end:
            if self.app.poll() is not None:
                raise fit.Failure(f"the application ended ({self.app.returncode}) "
                                  f"while waiting for {what}")
            t = t or self.tree()
            how = before = None
            if t:
                got = done(t["nodes"])
                if got:
                    return got
                how = act(t["nodes"])
                before = t["nodes"]
            t = None
            tried = time.monotonic()
            last = None
            while time.monotonic() - tried < RETRY:
                r = self.tree()
                got = done(r["nodes"]) if r else None
                if got:
                    return got
                if r and how in (AGAIN, STEP, MOVED):
                    if how == AGAIN or (r["nodes"] == last and
                                        sooner(how, before, r["nodes"])):
                        t = r
                        break
                    last = r["nodes"]
                time.sleep(0.5)
        raise fit.Failure(f"timed out waiting for {what}")

    def click_named(self, name, done, roles=("push button",), what=None):
        """Clicks the control named `name` until done(nodes) holds."""
        def act(nodes):
            hits = self.showing(nodes, name=name, roles=roles)
            if hits:
                self.click_at(hits[-1]["rect"])
        return self.act_until(what or f"{name!r} pressed", act, done)

    def fill(self, name, text, roles=("text", "password text", "entry")):
        """Clicks the field named `name`, selects what it holds and types `text`, until the
        tree reads it back (a password field reads back nothing: its length then)."""
        def act(nodes):
            hits = self.showing(nodes, name=name, roles=roles)
            if hits:
                self.click_at(hits[-1]["rect"])
                self.keys("ctrl+a", "BackSpace")
                self.type(text)

        def done(nodes):
            hits = self.showing(nodes, name=name, roles=roles)
            if not hits:
                return False
            n = hits[-1]
            if n["role"] == "password text":
                return len(n["text"]) == len(text)
            return n["text"] == text
        self.act_until(f"{text!r} typed into {name!r}", act, done)

    def tab(self, name):
        """The main window's tab `name` brought to the front by a click."""
        def act(nodes):
            hits = self.showing(nodes, name=name, roles=("page tab",))
            if hits:
                self.click_at(hits[0]["rect"])

        def done(nodes):
            return any({"selected", "checked"} & set(n["states"])
                       for n in self.showing(nodes, name=name, roles=("page tab",)))
        self.act_until(f"the {name!r} tab in front", act, done)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def close_window(display, wid):
    """What a window manager sends when a person clicks a window's close button: the
    WM_DELETE_WINDOW message of the ICCCM (the screen here has no window manager)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x.XOpenDisplay(display.encode())
    if not dpy:
        raise fit.Failure(f"the X server {display} could not be opened")
    try:
        e = _XEvent()
        e.xclient.type = 33  # ClientMessage
        e.xclient.window = wid
        e.xclient.message_type = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        e.xclient.format = 32
        e.xclient.data[0] = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        x.XSendEvent(dpy, wid, 0, 0, ctypes.byref(e))
        x.XFlush(dpy)
    finally:
        x.XCloseDisplay(dpy)


def has(name, roles=None, starts=False):
    """A check: some showing node is named `name` (or starts with it)."""
    if starts:
        return lambda nodes: Window.showing(nodes, starts=name, roles=roles) or None
    return lambda nodes: Window.showing(nodes, name=name, roles=roles) or None


def gone(name, roles=None):
    return lambda nodes: not Window.showing(nodes, name=name, roles=roles)


def ok(text):
    print(f"[ OK ] {text}", flush=True)


# ---------------------------------------------------------------- fixtures

def write_wav(path, seconds, freq, rate=48000, level=0.25):
    """A stereo 16-bit sine."""
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            v = int(32767 * level * math.sin(2 * math.pi * freq * i / rate))
            frames += struct.pack("<hh", v, v)
        w.writeframes(bytes(frames))


def backend_requests(python, method):
    """The requests of `method` the back-end double read (its ".input" record)."""
    try:
        with open(python + ".input", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    out = []
    for l in lines:
        try:
            r = json.loads(l)
        except json.JSONDecodeError:
            continue
        if r.get("method") == method:
            out.append(r)
    return out


def integrated_loudness(path):
    """ffmpeg's integrated loudness of the file (EBU R128), LUFS."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128",
                        "-f", "null", "-"], capture_output=True, text=True, timeout=300)
    value = None
    for line in r.stderr.splitlines():
        line = line.strip()
        if line.startswith("I:") and "LUFS" in line:
            value = float(line.split()[1])
    return value


def tone_levels(path, freqs, rate=8000):
    """How strongly each frequency sounds in the file (Goertzel, its first channel mixed
    down by ffmpeg), relative to the file's strongest of them."""
    r = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-ac", "1", "-ar",
                        str(rate), "-f", "s16le", "-"], capture_output=True, timeout=300)
    samples = struct.unpack(f"<{len(r.stdout) // 2}h", r.stdout[:len(r.stdout) // 2 * 2])
    power = {}
    for f in freqs:
        k = 2 * math.cos(2 * math.pi * f / rate)
        a = b = 0.0
        for x in samples:
            a, b = x + k * a - b, a
        power[f] = a * a + b * b - k * a * b
    top = max(power.values()) or 1.0
    return {f: p / top for f, p in power.items()}


def note_objects(*paths):
    """Every note object (one with a pitch and a velocity) in the JSON files and JSON-lines
    files given, by its id where it has one."""
    found = {}

    def visit(v):
        if isinstance(v, dict):
            if "pitch" in v and "velocity" in v:
                found[v.get("id") or v.get("noteID") or len(found)] = v
            for x in v.values():
                visit(x)
        elif isinstance(v, list):
            for x in v:
                visit(x)
    for path in paths:
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            continue
        for line in ([text] if path.endswith(".json") else text.splitlines()):
            try:
                visit(json.loads(line))
            except json.JSONDecodeError:
                pass
    return found


def notes_in(description):
    return description if description.startswith("Note editor") else None


def settings_text(env):
    path = os.path.join(env["XDG_CONFIG_HOME"], "Velkor", "VelkorMusicStudio.conf")
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def library_tracks(data_dir):
    try:
        with open(os.path.join(data_dir, "library.json")) as f:
            doc = json.load(f)
    except (OSError, json.JSONDecodeError):
        return None
    tracks = doc.get("tracks") if isinstance(doc, dict) else doc
    return tracks if isinstance(tracks, list) else None


# ---------------------------------------------------------------- the walk

class Walk:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.out = args.out
        self.procs = []
        self.endpoint = EndpointDouble("Walk endpoint reply.")
        self.env = None
        self.app = None
        self.win = None
        self.log = None
        self.data = None
        self.python = os.path.join(work, "python3")
        self.music = os.path.join(work, "music")
        self.site = SiteDouble(args.site_tls)
        # The desktop's browser: what it was asked to open, one address a line.
        self.browser = os.path.join(work, "browser")
        os.makedirs(self.browser)
        with open(os.path.join(self.browser, "xdg-open"), "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.browser}/opened"\n')
        os.chmod(os.path.join(self.browser, "xdg-open"), 0o755)

    # The back end of every run: the recording double, answering by its scenario.
    def backend(self):
        os.symlink(os.path.abspath(self.args.backend_double), self.python)
        with open(self.python + ".scenario", "w") as f:
            # A chat reply in two streamed pieces and its end.
            f.write('on ask_velkor progress {"id":"c","stage":"chat_partial","percent":40,'
                    '"message":"Walk reply, the first"}\n'
                    'on ask_velkor progress {"id":"c","stage":"chat_partial","percent":80,'
                    '"message":"Walk reply, the first piece and"}\n'
                    'on ask_velkor result {"text":"Walk reply, the first piece and the last.",'
                    '"tool_calls":[]}\n'
                    # The split: four parts written into the folder asked for.
                    'on export_stems stems\n'
                    # Generation: the engine the wizard found is valid, the language model unloaded
                    # before it, each version a sine.
                    'on validate_ace_step result {"valid":true}\n'
                    'on unload_llm result {"message":"unloaded"}\n'
                    'on generate_music wav\n'
                    # A publish: the conversion's files, a fingerprint with no match at the
                    # site, the site's new track.
                    'on convert_audio_for_publish result {"flac_path":"/walk/publish/one.flac",'
                    '"m4a_path":"/walk/publish/one.m4a","m4a_low_path":"/walk/publish/one-low.m4a",'
                    '"source_size_mb":0.75,"flac_size_mb":0.5,"m4a_size_mb":0.25,'
                    '"m4a_low_size_mb":0.125}\n'
                    'on compute_fingerprint result {"fingerprint":"AQADwalkprint",'
                    '"available":true}\n'
                    'on fingerprint_lookup result {"matches":[]}\n'
                    'on publish_track result {"track_id":"walk-t1","track_slug":"walk-song-one",'
                    '"url":"https://127.0.0.1/track/walk-song-one"}\n')

    def engine_folder(self):
        """The generation engine where its installation instructions put it, with the
        checkpoint of its default model, as a user who followed them has it: the setup
        wizard and the start-up find it there."""
        os.makedirs(os.path.join(self.env["HOME"], "ACE-Step-1.5", "checkpoints",
                                 "acestep-v15-turbo"))

    def start(self, log_name):
        """The application on the desktop session in self.env."""
        bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=self.env,
                             capture_output=True, text=True, timeout=120)
        if bus.returncode != 0:
            raise fit.Failure("the accessibility bus did not start: " + bus.stderr.strip())
        # The GL rasterizer draws on the render thread alone, as in the window checks: its
        # helper threads (one a core) cost more than they gained; what it draws is unchanged.
        app_env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0", LP_NUM_THREADS="0",
                       VELKOR_PYTHON=self.python,
                       VELKOR_PYTHON_PROJECT_DIR=os.path.abspath(self.args.fixtures),
                       VELKOR_WALK_SITE_PORT=str(self.site.port),
                       PATH=self.browser + os.pathsep + self.env.get("PATH", ""))
        self.app_env = app_env
        self.log_path = os.path.join(self.out, log_name)
        self.log = open(self.log_path, "w")
        self.app = subprocess.Popen([os.path.abspath(self.args.app)], env=app_env,
                                    stdout=self.log, stderr=subprocess.STDOUT,
                                    start_new_session=True)
        self.procs.append(self.app)
        self.win = Window(self.env, self.app)
        self.data = os.path.join(self.env["XDG_DATA_HOME"], "VelkorMusicStudio")

    def stop_app(self, window=None):
        """Ctrl+Q to the main window (or the X window `window()` finds), pressed again only
        if the first did not reach it."""
        find = window or (lambda: main_window(self.env, self.app.pid))
        end = time.monotonic() + fit.DEADLINE
        pressed_at = None
        while self.app.poll() is None and time.monotonic() < end:
            if pressed_at is None or time.monotonic() - pressed_at > 60:
                wid = find()
                if wid:
                    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env,
                                   timeout=60, capture_output=True)
                    self.win.keys("ctrl+q")
                    pressed_at = time.monotonic()
            time.sleep(0.5)
        if self.app.poll() is None:
            raise fit.Failure("Ctrl+Q did not end the application")
        if self.app.returncode != 0:
            raise fit.Failure(f"the application ended with status {self.app.returncode}")
        self.log.close()
        self.log = None
        bad = bad_lines(self.log_path)
        if bad:
            raise fit.Failure("its output reports: " + " | ".join(bad[:5]))

    # ------------------------------------------------------------ the steps

    def wizard(self):
        w = self.win
        w.wait("the setup wizard's first step", has("Step 1 of 6"))
        ok("a first start shows the setup wizard")
        w.click_named("Next", has("Step 2 of 6"))
        # The publishing site's sign-in is optional.
        w.click_named("Skip for Now", has("Step 3 of 6"))
        w.click_named("Next", has("Step 4 of 6"))
        w.click_named("Next", has("Step 5 of 6"))
        endpoint = f"http://127.0.0.1:{self.endpoint.port}/v1"
        w.fill("Endpoint", endpoint)
        w.fill("Model", "walk-model")
        w.fill("API Key (Optional)", "walk-key-0123456789")
        w.click_named("Test connection", has("Reached", starts=True),
                      what="the connection test's answer")
        asked = [r for r in self.endpoint.requests if r["path"] == "/v1/chat/completions"]
        if not asked:
            raise Step(f"the endpoint double heard no completion request: {self.endpoint.requests}")
        if asked[-1]["authorization"] != "Bearer walk-key-0123456789":
            raise Step("the connection test did not carry the typed key as its authorization")
        if json.loads(asked[-1]["body"]).get("model") != "walk-model":
            raise Step(f"the connection test asked for another model: {asked[-1]['body']}")
        ok("the copilot's connection test reached the endpoint double with the typed key")
        w.click_named("Save and Continue", has("Step 6 of 6"))
        w.click_named("Start Creating Music!", gone("Step 6 of 6"))
        # On disk: the first start is over, the endpoint and model kept, the key not in the
        # settings file (it is the keyring's).
        conf = fit.wait_for("the settings written",
                            lambda: (lambda t: t if "HasLaunchedBefore=true" in t else None)(
                                settings_text(self.env)), self.app)
        if endpoint not in conf or "walk-model" not in conf:
            raise Step("the copilot's endpoint and model are not in the settings file")
        if "walk-key-0123456789" in conf:
            raise Step("the copilot's key was written into the settings file")
        ok("the wizard finished: the first start is recorded, the endpoint kept, the key not "
           "in the settings file")

    def library(self):
        w = self.win
        os.makedirs(self.music)
        songs = [os.path.join(self.music, "Walk Song One.wav"),
                 os.path.join(self.music, "Walk Song Two.wav")]
        write_wav(songs[0], 4.0, 220.0)
        write_wav(songs[1], 4.0, 330.0)
        w.tab("Library")
        for i, song in enumerate(songs):
            # The import dialog's path field (Ctrl+L) takes the file's whole path.
            def import_it(nodes, song=song):
                if self.file_dialog(nodes, "Choose audio files to import", song):
                    return
                # The empty library's own button, else the menu bar's Library menu.
                hits = (Window.showing(nodes, name="Import Audio", roles=("push button",)) or
                        Window.showing(nodes, name="Import Audio...", roles=MENU_ITEMS))
                if hits:
                    w.click_at(hits[0]["rect"])
                    return STEP
                menu = [n for n in Window.showing(nodes, name="&Library")
                        if n["rect"][1] < 40]
                if menu:
                    w.click_at(menu[0]["rect"])
                    return STEP

            def copied(nodes, n=i + 1):
                tracks = library_tracks(self.data) or []
                return len(tracks) >= n or None
            w.act_until(f"{os.path.basename(song)!r} imported", import_it, copied)
        tracks = library_tracks(self.data)
        audio = sorted(os.listdir(os.path.join(self.data, "Audio")))
        wavs = [a for a in audio if a.lower().endswith(".wav")]
        if len(tracks) != 2 or len(wavs) != 2:
            raise Step(f"the library holds {len(tracks)} tracks and {wavs} after two imports")
        ok(f"the Library tab imported two WAVs: {wavs} in its audio folder, two tracks in "
           "library.json")

    def studio(self):
        w = self.win
        w.tab("Library")
        package = os.path.join(self.data, "Studio.vstudio")
        w.tab("Studio")
        # The first visit's tour of the Studio, skipped as a person in a hurry does.
        w.act_until("the Studio's tour skipped", lambda nodes: [
            w.click_at(n["rect"]) for n in Window.showing(nodes, name="Skip",
                                                          roles=("push button",))[:1]],
            lambda nodes: Window.showing(nodes, name="Studio toolbar") and
            not Window.showing(nodes, name="Skip", roles=("push button",)))
        song = os.path.join(self.music, "Walk Song One.wav")

        def imported():
            folder = os.path.join(package, "audio")
            return os.path.isdir(folder) and os.listdir(folder)

        def act(nodes):
            # The toolbar's Import menu, its audio file entry, then the file's whole path.
            if self.file_dialog(nodes, "", song):
                return
            # Either click opens something: the menu, then the file dialog.
            self.menu_entry(nodes, "Import", "Audio File\u2026")
            return STEP
        w.act_until("the song imported into the Studio", act, lambda nodes: imported())
        ok(f"the first import opened in the Studio tab: {imported()} in the project package")
        # A synth track from the toolbar's instrument menu: it comes with an empty clip.
        w.act_until("a synth track added", lambda nodes: self.menu_entry(
            nodes, "Add instrument track", "Synth"), has("Instrument ", starts=True))
        ok("a synth track was added")
        roll = w.act_until("the piano roll shown", lambda nodes: self.press_switch(
            nodes, "Show piano roll"), has("Piano roll", roles=("canvas",)))[0]
        ok(f"the piano roll is shown at {roll['rect']}")
        # Three notes, a double click each in the roll's note area (right of its keys).
        x, y, width, height = roll["rect"]
        for i, fx in enumerate((0.35, 0.5, 0.65)):
            def draw(nodes, fx=fx, fy=0.35 + 0.1 * i):
                subprocess.run(["xdotool", "mousemove", str(int(x + width * fx)),
                                str(int(y + height * fy)), "click", "--repeat", "2",
                                "--delay", "90", "1"], env=w.env, timeout=60,
                               capture_output=True)

            def drawn(nodes, n=i + 1):
                rolls = Window.showing(nodes, name="Piano roll", roles=("canvas",))
                return rolls and notes_in(rolls[0]["description"]) is not None and \
                    self.notes_drawn() >= n
            w.act_until(f"note {i + 1} drawn", draw, drawn)
        ok("three notes were drawn in the piano roll")
        self.export()

    def export(self):
        w = self.win

        def sheet(nodes):
            d = Window.showing(nodes, name="Export", roles=("dialog",))
            return d[0] if d else None

        def open_sheet(nodes):
            bars = Window.showing(nodes, name="Studio toolbar")
            hits = [n for n in Window.showing(nodes, name="Export", roles=("push button",))
                    if bars and fit.inside(n["rect"], bars[0]["rect"])]
            if hits:
                w.click_at(hits[0]["rect"])
        box = w.act_until("the export sheet", open_sheet, sheet)["rect"]

        def inside(nodes, **k):
            return [n for n in Window.showing(nodes, **k) if fit.inside(n["rect"], box)]
        w.act_until("the Streaming loudness target", lambda nodes: [
            w.click_at(n["rect"]) for n in inside(nodes, name="Streaming")[:1]],
            lambda nodes: any("-14 LUFS" in n["name"] + n["text"] for n in inside(nodes)))
        out = w.wait("the export's destination", lambda nodes: next(
            (t for n in inside(nodes) for t in (n["name"], n["text"])
             if t.startswith("/") and t.endswith(".wav")), None))
        w.act_until("the export written", lambda nodes: [
            w.click_at(n["rect"]) for n in inside(nodes, name="Export", roles=("push button",))
            [-1:]], lambda nodes: os.path.exists(out) and any(
                (n["name"] + n["text"]).startswith("Loudness:") for n in inside(nodes)))
        lufs = integrated_loudness(out)
        if lufs is None or abs(lufs - (-14.0)) > 1.0:
            raise Step(f"ffmpeg reads the export {out} at {lufs} LUFS, not the target -14")
        ok(f"the Studio exported {os.path.basename(out)}: ffmpeg reads {lufs:.1f} LUFS "
           "(target -14)")
        # Its close button, where the sheet stands now (it grew with the result).
        w.act_until("the export sheet closed", lambda nodes: [
            w.click_at(n["rect"]) for n in Window.showing(nodes, name="Close",
                                                          roles=("push button",))
            if sheet(nodes) and fit.inside(n["rect"], sheet(nodes)["rect"])][:1],
            lambda nodes: not sheet(nodes))

    def dialog_or_button(self, title_start, path, *buttons, folder=False, opens=(),
                         answered=None):
        """An act: the file dialog `title_start` given `path` while it shows (answering
        `answered`: STEP where a confirmation follows), else the first of the push buttons
        named `buttons` that shows pressed (a STEP for those in `opens`, the buttons that
        open the dialog)."""
        def act(nodes):
            if self.file_dialog(nodes, title_start, path, folder):
                return answered
            for name in buttons:
                hits = Window.showing(nodes, name=name, roles=("push button",))
                if hits:
                    self.win.click_at(hits[0]["rect"])
                    return STEP if name in opens else None
            return None
        return act

    def file_dialog(self, nodes, title_start, path, folder=False):
        """When a file dialog whose title starts with `title_start` shows: `path` picked in
        its listing where it is listed, else its path field (Ctrl+L) given `path` (a folder
        to choose: the folder holding it, where it is listed) and Return. True when it was
        there."""
        w = self.win
        dialogs = Window.showing(nodes, starts=title_start, roles=("dialog",))
        if not dialogs:
            return False
        box = dialogs[0]["rect"]
        inside = [n for n in Window.showing(nodes) if fit.inside(n["rect"], box)]
        # The file listed in the folder the dialog shows: picked, then the dialog's button.
        listed = [n for n in inside if n["name"] == os.path.basename(path)]
        buttons = [n for n in inside if n["role"] == "push button" and n["name"]
                   and n["name"] != "Cancel"]
        lowest = max((n["rect"][1] for n in buttons), default=None)
        accept = [n for n in buttons if n["rect"][1] == lowest]
        if listed and accept:
            w.click_at(listed[0]["rect"])
            w.click_at(accept[0]["rect"])
            return True
        # Else its path field (Ctrl+L, focused as it opens) takes the whole path.
        w.keys("ctrl+l")
        w.keys("ctrl+a", "BackSpace")
        w.type(os.path.dirname(path) if folder else path)
        w.keys("Return")
        return True

    def stem_session(self, name):
        """The stem session `name` as stem_sessions.json holds it, or None."""
        try:
            with open(os.path.join(self.data, "stem_sessions.json")) as f:
                doc = json.load(f)
        except (OSError, json.JSONDecodeError):
            return None
        sessions = doc.get("sessions", doc) if isinstance(doc, dict) else doc
        return next((x for x in sessions if isinstance(x, dict) and x.get("name") == name),
                    None)

    def stems(self):
        w = self.win
        w.tab("Stems")
        song = os.path.join(self.music, "Walk Song Two.wav")
        name = "Walk Song Two \u2014 Stems"

        split = self.dialog_or_button("Choose a song to split", song, "Split into Stems",
                                      opens=("Split into Stems",))
        # The session on disk with the double's four parts, and its lanes in the tab.
        w.act_until("the split's session", split, lambda nodes: (
            len((self.stem_session(name) or {}).get("stems", [])) == 4 and
            has("Silence Drums")(nodes)))
        asked = [r for r in backend_requests(self.python, "export_stems")
                 if r.get("params", {}).get("file_path") == song]
        if not asked:
            raise Step("the back-end double heard no split of the second song")
        ok(f"the Stems tab split {os.path.basename(song)!r} at the back-end double: "
           "a session of four stems in stem_sessions.json")
        # The mix: the drums silenced, kept in the session's record.
        w.click_named("Silence Drums", lambda nodes: any(
            st.get("displayName") == "Drums" and st.get("muted")
            for st in (self.stem_session(name) or {}).get("stems", [])),
            what="the drums silenced in the session file")
        ok("the drums were silenced: the session file records the mute")
        out = os.path.join(self.work, "Walk Bounce.wav")

        bounce = self.dialog_or_button("Bounce ", out, "Bounce", opens=("Bounce",))
        w.act_until("the bounce written", bounce, lambda nodes: os.path.exists(out) and any(
            op.get("action") == "bounced" for op in
            (self.stem_session(name) or {}).get("originOps", [])) and has("Done")(nodes))
        # The double's parts are sines: vocals 440 Hz, drums 110, bass 55, other 660.
        levels = tone_levels(out, (440, 110, 55, 660))
        if levels[110] > 0.01 or min(levels[440], levels[55], levels[660]) < 0.1:
            raise Step(f"the bounce {out} is not the mix without the drums: {levels}")
        ok(f"the Stems tab bounced the mix to {os.path.basename(out)}: the three parts "
           "sound in it, the drums not; the session records the bounce")
        w.click_named("Done", gone("Done"))

    def create(self):
        w = self.win
        w.tab("Create")
        style = "walk ambient pads with a slow pulse"
        w.fill("Style / Caption", style)
        before = [t.get("audioFileName") for t in library_tracks(self.data) or []]
        # Its versions come back from the double; one is kept and saved to the library.
        def heard():
            return [r for r in backend_requests(self.python, "generate_music")
                    if style in json.dumps(r.get("params"))]
        # The button's word, left of the count of versions it holds.
        w.act_until("the generation heard at the back-end double", lambda nodes: [
            w.click_at([n["rect"][0], n["rect"][1], 40, n["rect"][3]])
            for n in Window.showing(nodes, starts="Generate ", roles=("push button",))[:1]],
            lambda nodes: heard())
        ok("the Create tab ran a generation at the back-end double")

        seen = []

        def press(nodes, wheel, **which):
            """The control shown pressed once it stands still (the column scrolls on for a
            moment), else the column scrolled on (wheel 5 down, 4 up)."""
            shown = Window.showing(nodes, **which)
            if shown:
                if seen and seen[-1] == shown[0]["rect"]:
                    w.click_at(shown[0]["rect"])
                    seen.append(shown[0]["rect"])
                    return None
                seen.append(shown[0]["rect"])
                return AGAIN
            tab = Window.showing(nodes, name="Create", roles=("page tab",))
            if tab and not {"selected", "checked"} & set(tab[0]["states"]):
                w.click_at(tab[0]["rect"])
                return AGAIN
            frames = [n for n in nodes if n["parent"] < 0 and n["role"] == "frame"
                      and n["name"] == "Velkor's Music Studio"]
            # The wheel over the column's left margin: over a field (the lyrics) the field
            # takes it.
            if frames:
                x, y, width, height = frames[0]["rect"]
                subprocess.run(["xdotool", "mousemove", str(x + 10),
                                str(y + height // 2), "click", "--repeat", "10", wheel],
                               env=w.env, timeout=60, capture_output=True)
            return AGAIN
        # The versions stand below the form, the header's save above it. A finished version
        # comes kept: its Keep switch reads on by its name, and the save files it.
        w.act_until("the finished version shown", lambda nodes: press(
            nodes, "5", name="Export Version A", roles=("push button",)),
            has("Export Version A", roles=("push button",)))
        # Its Keep switch, found by its name, pressed off and on again: the save files the
        # version only if it ends on. Pressed near its top edge: should the switch stand
        # across the tab's lower edge, its rectangle still counts the part below it, and
        # its top band is the part surely on screen.
        def kept(on):
            return lambda nodes: any(
                ("checked" in n["states"]) == on and n["description"] == ("On" if on else "Off")
                for n in Window.showing(nodes, name="Keep Version A", roles=("check box",)))

        def press_keep(nodes):
            """Pressed once it stands still, as `press` does."""
            shown = Window.showing(nodes, name="Keep Version A", roles=("check box",))
            if shown:
                x, y, width, _ = rect = shown[0]["rect"]
                if seen and seen[-1] == rect:
                    w.click_at([x, y, width, 8])
                    seen.append(rect)
                    return None
                seen.append(rect)
                return AGAIN
            return None
        for on in (False, True):
            seen.clear()
            w.act_until(f"the Keep switch {'on' if on else 'off'}", press_keep, kept(on))
        ok("the finished version's Keep switch, found by its name, turned off and on again")
        w.act_until("the kept version saved to the library", lambda nodes: press(
            nodes, "4", name="Save Selected to Library", roles=("push button",)),
            lambda nodes: len(library_tracks(self.data) or []) == len(before) + 1)
        added = [t for t in library_tracks(self.data) if t.get("audioFileName") not in before]
        path = os.path.join(self.data, "Audio", added[0].get("audioFileName") or "")
        if not os.path.isfile(path):
            raise Step(f"the kept version's file {path} is not in the library's audio folder")
        ok(f"one version kept: {os.path.basename(path)} saved to the library")

    def settings(self):
        w = self.win
        self.menu_bar("&Velkor's Music Studio", "Settings...", has("Library Location"),
                      "the settings window")
        # The MIDI map: a map of the user's own imported beside the built-in ones, made from
        # the generic one the studio installs in its maps folder.
        maps = os.path.join(self.data, "midi-maps")
        with open(os.path.join(maps, "generic-controller.json")) as f:
            doc = json.load(f)
        doc["name"] = "Walk Pads"
        mine = os.path.join(self.music, "walk-pads.json")
        with open(mine, "w") as f:
            json.dump(doc, f)
        self.settings_tab("MIDI")

        import_map = self.dialog_or_button("Import MIDI Map", mine, "Import Map\u2026",
                                           opens=("Import Map\u2026",))
        w.act_until("the MIDI map imported", import_map, lambda nodes: os.path.exists(
            os.path.join(maps, "walk-pads.json")) and has("Walk Pads")(nodes))
        with open(os.path.join(maps, "walk-pads.json")) as f:
            if json.load(f).get("name") != "Walk Pads":
                raise Step("the maps folder's walk-pads.json is not the imported map")
        ok("Settings imported a MIDI map: walk-pads.json in the maps folder, listed in the "
           "MIDI tab")
        # The library moved to another folder: its files there, the old folder emptied,
        # the settings file naming the new one.
        self.settings_tab("Library Location")
        elsewhere = os.path.join(self.work, "elsewhere")
        os.makedirs(elsewhere)
        moved = os.path.join(elsewhere, "VelkorMusicStudio")
        had = sorted(t.get("audioFileName") or "" for t in library_tracks(self.data) or [])

        # The confirmation's button first, once it shows.
        choose = self.dialog_or_button("Choose Library Location", elsewhere, "Move Library",
                                       "Choose New Location...", folder=True,
                                       opens=("Choose New Location...",), answered=STEP)
        w.act_until("the library moved", choose, lambda nodes: has(
            "Library moved successfully to " + moved)(nodes))
        files = sorted(t.get("audioFileName") or "" for t in library_tracks(moved) or [])
        if files != had or not all(os.path.isfile(os.path.join(moved, "Audio", f))
                                   for f in files):
            raise Step(f"the moved library holds {files}, not the {had} it had")
        left = [f for _, _, fs in os.walk(os.path.join(self.data, "Audio")) for f in fs]
        if os.path.exists(os.path.join(self.data, "library.json")) or left:
            raise Step(f"the library's files are still at {self.data}: {left}")
        if f"velkor_custom_library_path={moved}" not in settings_text(self.env):
            raise Step("the settings file does not name the library's new folder")
        ok(f"Settings moved the library: library.json and its {len(files)} audio files at the "
           "new folder, none left behind, the settings file names it")
        self.data = moved
        w.act_until("the settings window closed", lambda nodes: [
            close_window(self.env["DISPLAY"], int(wid))
            for wid in windows(self.env, self.app.pid, "Settings")],
            lambda nodes: not windows(self.env, self.app.pid, "Settings"))

    def settings_tab(self, name):
        """The settings window's tab `name` selected: its strip scrolled on to it first
        where it stands past the window's edge."""
        w = self.win

        def frame(nodes):
            f = Window.showing(nodes, name="Settings", roles=("frame",))
            return f[0]["rect"] if f else None

        def act(nodes):
            box = frame(nodes)
            if not box:
                return
            inside = [n for n in Window.showing(nodes, roles=("push button",))
                      if fit.inside(n["rect"], box)]
            later = [n for n in inside if n["name"] == "Show later settings tabs"]
            edge = later[0]["rect"][0] if later else box[0] + box[2]
            tabs = [n for n in inside if n["name"] == name and
                    n["rect"][0] + n["rect"][2] <= edge]
            if tabs:
                w.click_at(tabs[0]["rect"])
                return None
            if later:
                w.click_at(later[0]["rect"])
                return MOVED
            return None

        def done(nodes):
            box = frame(nodes)
            return box and any("selected" in n["states"] and fit.inside(n["rect"], box)
                               for n in Window.showing(nodes, name=name,
                                                       roles=("push button",)))
        w.act_until(f"the settings tab {name!r}", act, done)

    def menu_bar(self, menu, entry, done, what):
        """The menu bar's `menu` (its accessible name, mnemonic included) and its `entry`."""
        w = self.win

        def act(nodes):
            items = Window.showing(nodes, name=entry, roles=MENU_ITEMS)
            if items:
                w.click_at(items[0]["rect"])
                return
            hits = [n for n in Window.showing(nodes, name=menu) if n["rect"][1] < 40]
            if hits:
                w.click_at(hits[0]["rect"])
                return STEP
            return None
        return w.act_until(what, act, done)

    def help(self):
        w = self.win
        self.menu_bar("&Help", "Velkor's Music Studio Help", has("Help Topics", starts=True),
                      "the help window")
        w.click_named("Troubleshooting", has("Generation Issues", starts=True),
                      roles=None, what="the Troubleshooting topic")
        ok("Help opened the Troubleshooting topic")
        # Closed as a person closes it, by its close button; the main window's keys work
        # again (the walk ends on Ctrl+Q).
        w.act_until("the help window closed", lambda nodes: [
            close_window(self.env["DISPLAY"], int(wid)) for wid in self.help_windows()],
            lambda nodes: not self.help_windows())
        ok("the help window closed")

    def help_windows(self):
        return windows(self.env, self.app.pid, "Velkor's Music Studio Help")

    def chat(self):
        w = self.win
        w.tab("Chat")
        said = "Walk question about a bass line"
        w.fill("Message", said)
        reply = "Walk reply, the first piece and the last."
        w.click_named("Send", lambda nodes: any(reply in (n["name"] + n["text"])
                                                for n in Window.showing(nodes)),
                      what="the streamed reply in the chat")
        asked = [r for r in backend_requests(self.python, "ask_velkor")
                 if said in json.dumps(r.get("params"))]
        if not asked:
            raise Step("the back-end double heard no chat request with the typed message")
        stored = os.path.join(self.data, "conversations.json")
        fit.wait_for("the conversation stored", lambda: os.path.exists(stored) and
                     reply in open(stored, errors="replace").read() and
                     said in open(stored, errors="replace").read(), self.app)
        ok("the Chat tab sent the typed message to the back-end double and stored its "
           "streamed reply")

    def opened(self):
        """The addresses the desktop's browser was asked to open, in order."""
        try:
            with open(os.path.join(self.browser, "opened")) as f:
                return f.read().splitlines()
        except OSError:
            return []

    def publisher(self):
        w = self.win
        w.tab("Publisher")
        # The sign-in page in the browser; a second press (a lost click) starts a new sign-in,
        # so the last page opened is the one answered.
        pages = w.click_named("Sign in with Orbanth Commander",
                              lambda nodes: [u for u in self.opened() if "/auth?" in u],
                              what="the sign-in page opened in the browser")
        page = urllib.parse.urlsplit(pages[-1])
        asked = dict(urllib.parse.parse_qsl(page.query))
        if (page.scheme, page.netloc, page.path) != ("https", f"127.0.0.1:{self.site.port}",
                                                     "/realms/ochub/protocol/openid-connect/auth"):
            raise Step(f"the sign-in page is not the site double's: {pages[-1]}")
        if asked.get("code_challenge_method") != "S256" or not asked.get("code_challenge") \
                or not asked.get("state") or asked.get("response_type") != "code":
            raise Step(f"the sign-in page asks for no code with a challenge and a state: {asked}")
        # The person signs in there; the site sends the browser to the studio's address,
        # and the desktop hands it to a second launch, which passes it to the running one.
        self.site.expected = ("walk-code-1", asked["code_challenge"])
        redirect = asked["redirect_uri"] + "?" + urllib.parse.urlencode(
            {"code": "walk-code-1", "state": asked["state"]})
        with open(os.path.join(self.out, "walk-redirect.log"), "w") as log:
            second = subprocess.Popen([os.path.abspath(self.args.app), redirect],
                                      env=self.app_env, stdout=log, stderr=subprocess.STDOUT,
                                      start_new_session=True)
            self.procs.append(second)
            try:
                second.wait(timeout=fit.DEADLINE)
            except subprocess.TimeoutExpired:
                raise Step("the launch with the sign-in redirect did not hand it over and end")
        if second.returncode != 0:
            raise Step(f"the launch with the sign-in redirect ended with {second.returncode}")
        def signed_in(nodes):
            if Window.showing(nodes, name=SiteDouble.NAME):
                return True
            # The sign-in panel with its error row and Retry: the sign-in failed.
            if Window.showing(nodes, name="Retry") and \
                    Window.showing(nodes, name="Sign in with Orbanth Commander"):
                said = [n["name"] for n in Window.showing(nodes, roles=("label", "static"))]
                raise Step(f"the sign-in failed; the panel reads {said}")
            return None
        w.wait("the tab signed in as the site's user", signed_in)
        traded = self.site.token_requests
        if len(traded) != 1 or traded[0].get("client_id") != "velkor-studio" or \
                traded[0].get("redirect_uri") != asked["redirect_uri"]:
            raise Step(f"the site double heard no one code exchange of this sign-in: {traded}")
        # The session is the keyring's alone: no token, code or verifier in the settings
        # file or the application's output.
        secrets = [SiteDouble.access_token(), "walk-refresh-token", "walk-code-1",
                   traded[0]["code_verifier"]]
        self.log.flush()
        with open(self.log_path, errors="replace") as f:
            output = f.read()
        for where, text in (("the settings file", settings_text(self.env)),
                            ("the application's output", output)):
            if any(t in text for t in secrets):
                raise Step(f"a token, the code or the verifier of the sign-in is in {where}")
        ok("the Publisher tab signed in at the site double (the browser's redirect through a "
           "second launch, the code traded with the challenge's verifier)")

        title = "Walk Song One"
        w.click_named("Import from Library", has(f"Add {title}"))
        w.click_named(f"Add {title}", has(f"Publish {title}"))
        w.click_named(f"Publish {title}", has(f"Open {title} on", starts=True),
                      what="the track published")
        # At the double: the library's own file went to the conversion, and the site's
        # request carried the track's title, the converted file and this sign-in's token.
        converted = backend_requests(self.python, "convert_audio_for_publish")
        published = backend_requests(self.python, "publish_track")
        if len(converted) != 1 or len(published) != 1:
            raise Step(f"the back-end double heard {len(converted)} conversions and "
                       f"{len(published)} publishes, not one of each")
        source = converted[0]["params"]["source_path"]
        with open(os.path.join(self.music, title + ".wav"), "rb") as f:
            written = hashlib.sha256(f.read()).hexdigest()
        with open(source, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != written:
                raise Step(f"the conversion was given {source}, not the imported song's bytes")
        p = published[0]["params"]
        want = {"title": title, "audio_path": "/walk/publish/one.flac",
                "access_token": SiteDouble.access_token(), "keycloak_id": SiteDouble.SUBJECT,
                "fingerprint": "AQADwalkprint"}
        got = {k: p.get(k) for k in want}
        if got != want:
            raise Step(f"the publish request carried {got}, not {want}")
        looked = backend_requests(self.python, "fingerprint_lookup")
        if not looked or looked[-1]["params"].get("access_token") != SiteDouble.access_token():
            raise Step("the duplicate check did not carry this sign-in's token")
        ok(f"the Publisher tab published {title!r}: its file's bytes to the conversion, its "
           "title, file and the sign-in's token in the site's request")

    def keyring_again(self):
        """The first session's keyring in the second, as a person's login keyring outlives a
        restart (the second session's daemon began an empty one in its own folders)."""
        r = subprocess.run(["gnome-keyring-daemon", "--replace", "--unlock",
                            "--components=secrets"], input="fit-password", env=self.env,
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            raise fit.Failure("gnome-keyring-daemon did not take the first keyring: " +
                              r.stderr.strip())
        for line in r.stdout.splitlines():
            if line.startswith("GNOME_KEYRING_CONTROL="):
                self.env["GNOME_KEYRING_CONTROL"] = line.split("=", 1)[1]

    def publisher_again(self):
        self.win.tab("Publisher")
        self.win.wait("the Publisher tab signed in again after the restart", has(SiteDouble.NAME))
        ok("the second start restored the site's session from the keyring")

    def notes_drawn(self):
        """The notes the Studio's project holds on disk: its last saved state and the
        commands its journal acknowledged since."""
        package = os.path.join(self.data, "Studio.vstudio")
        return len(note_objects(os.path.join(package, "project.json"),
                                os.path.join(package, "journal.jsonl")))

    def menu_entry(self, nodes, button, entry):
        w = self.win
        items = Window.showing(nodes, name=entry, roles=MENU_ITEMS)
        if items:
            w.click_at(items[0]["rect"])
            return
        hits = Window.showing(nodes, name=button)
        # The Studio toolbar's own button first (the Create tab has an Import too).
        bars = Window.showing(nodes, name="Studio toolbar")
        hits = [n for n in hits if bars and fit.inside(n["rect"], bars[0]["rect"])] or hits
        if hits:
            w.click_at(hits[0]["rect"])
            return STEP
        return None

    def press_switch(self, nodes, name):
        hits = Window.showing(nodes, name=name)
        if hits:
            self.win.click_at(hits[0]["rect"])

    def pictures(self, size):
        # The main window over the whole screen, as a person makes it on a screen larger
        # than the one the window remembers.
        def filled(nodes):
            frames = [n for n in nodes if n["parent"] < 0 and n["role"] == "frame"
                      and n["name"] == "Velkor's Music Studio"]
            if frames and frames[0]["rect"][2] >= size[0] - 8 and \
                    frames[0]["rect"][3] >= size[1] - 40:
                return True
            wid = main_window(self.env, self.app.pid)
            if wid:
                subprocess.run(["xdotool", "windowmove", wid, "0", "0", "windowsize", wid,
                                str(size[0]), str(size[1])], env=self.env, timeout=60,
                               capture_output=True)
            return False
        self.win.wait("the main window over the screen", filled)
        tabs = self.win.wait("the main window's tabs",
                             lambda nodes: Window.showing(nodes, roles=("page tab",)) or None)
        for name in [t["name"] for t in tabs]:
            self.win.tab(name)
            # For the pictures only (nothing is asserted on them): the tab's first frames
            # and any fade are done well within this.
            time.sleep(1.5)
            slug = "".join(c if c.isalnum() else "-" for c in name.lower()).strip("-")
            fit.screenshot(self.env, os.path.join(self.out, f"{slug}-{size[0]}x{size[1]}.png"))
        ok(f"pictured {len(tabs)} tabs at {size[0]} x {size[1]}")

    def run(self):
        self.backend()
        self.env = fit.desktop_session(os.path.join(self.work, "first"), 1280, 800,
                                       f"walk{os.getpid()}", self.procs, first_launch=True)
        self.engine_folder()
        self.start("walk-1280x800.log")
        self.wizard()
        self.library()
        self.studio()
        self.stems()
        self.create()
        self.chat()
        self.publisher()
        self.settings()
        self.help()
        self.pictures((1280, 800))
        self.stop_app()
        ok("Ctrl+Q ended the application with status 0")
        # The same home at 1920 x 1080: what the walk made is still there.
        self.stop_desktop()
        self.env = fit.desktop_session(os.path.join(self.work, "again"), 1920, 1080,
                                       f"walk{os.getpid()}", self.procs, first_launch=True)
        self.reuse_home()
        self.keyring_again()
        self.start("walk-1920x1080.log")
        self.publisher_again()
        self.pictures((1920, 1080))
        # This time Ctrl+Q goes to the help window: quitting works from every window.
        self.menu_bar("&Help", "Velkor's Music Studio Help", has("Help Topics", starts=True),
                      "the help window")
        self.stop_app(lambda: next(iter(self.help_windows()), None))
        ok("Ctrl+Q in the help window ended the application with status 0")

    def stop_desktop(self):
        self.first_env = self.env
        for p in reversed(self.procs):
            end(p)
        self.procs.clear()

    def reuse_home(self):
        # The second desktop session's folders point at the first one's home and data.
        for k in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env[k] = self.first_env[k]

    def leave_evidence(self):
        """What the window showed when a step failed: its picture and its tree."""
        if self.env is None or self.app is None or self.app.poll() is not None:
            return
        fit.screenshot(self.env, os.path.join(self.out, "failed.png"))
        t = self.win.tree()
        if t:
            with open(os.path.join(self.out, "failed-tree.json"), "w") as f:
                json.dump(t, f, indent=0)

    def close(self):
        if self.log is not None:
            self.log.close()
        for p in reversed(self.procs):
            end(p)
        self.endpoint.close()
        self.site.close()


def end(p):
    if p.poll() is not None:
        return
    try:
        try:
            os.killpg(p.pid, signal.SIGTERM) if os.getpgid(p.pid) == p.pid else p.terminate()
        except ProcessLookupError:
            return
        p.wait(timeout=60)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL) if os.getpgid(p.pid) == p.pid else p.kill()
        except ProcessLookupError:
            pass
        p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--backend-double", required=True)
    ap.add_argument("--fixtures", required=True, help="the back end's Python project folder")
    ap.add_argument("--out", required=True)
    ap.add_argument("--site-tls", required=True,
                    help="the site double's certificate and key (<this>.pem, <this>.key)")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    try:
        import gi  # noqa: F401  (the accessibility reader's, in this same interpreter)
    except ImportError:
        print(f"[FAIL] walk: {sys.executable} has no python3-gi for the accessibility reader")
        return 1
    # Ended from outside (a time-out): the application, the servers and the folders go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    work = tempfile.mkdtemp(prefix="app-walk-")
    walk = Walk(a, work)
    problem = None
    try:
        walk.run()
    except (fit.Failure, Step) as e:
        problem = str(e)
        walk.leave_evidence()
    finally:
        walk.close()
        shutil.rmtree(work, ignore_errors=True)
    if problem:
        print(f"[FAIL] walk: {problem} (the application's output: {a.out})")
        return 1
    print(f"[PASS] walk (pictures and the application's output: {a.out})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
