#!/usr/bin/python3
"""The studio's fit on real screens: the application in a real X server of each
size, read through the desktop's accessibility bus (AT-SPI) as a screen reader
reads it.

    studio_fit.py --app velkor-studio --out DIR [--sizes 1280x800,...]

For each size: Xvfb and a session bus of its own, the application on a fresh
project with every pane shown (the pane switches are pressed through their
accessibility actions), then a reader started only now (a reader caches what
it first saw of a control that was hidden) takes every control of the toolbar
and the transport bar with its on-screen rectangle and fails on a control
outside the window or two controls that overlap. Folded groups must be in the
overflow menu. Export is pressed through its action and the export sheet must
open. A screenshot of each size is left in DIR.

Each reading runs in a process of its own (`reader` subcommands) so that no
reading sees a cache of an earlier one. Every wait is on a state, bounded by a
generous deadline: the machine may be busy.
"""
import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SIZES = ["1280x800", "1366x768", "1440x900", "1920x1080"]
DEADLINE = 300  # seconds for any one state to be reached
TOOLBAR = "Studio toolbar"
# Roles of the things a person presses or reads; containers are left out.
CONTAINERS = {"tool bar", "panel", "filler", "grouping", "frame", "window", "scroll pane",
              "page tab list", "page tab", "unknown", "redundant object", "layered pane",
              "application", "section", "list", "menu", "popup menu", "dialog"}
# A foldable group's controls (their spoken labels, either state), by group, and
# the overflow menu entry that stands for each while folded (its start).
FOLDABLE = {
    "generate": (["Generate"], ["Generate"]),
    "engine": (["Engine status"], ["Engine status"]),
    "snapFollow": (["Snap", "Follow playhead"], ["Snap", "Follow playhead"]),
    "masterLevel": (["Master volume", "Master output level"], ["Master volume"]),
    "panes": (["Show piano roll", "Hide piano roll", "Show routing and effects",
               "Hide routing and effects", "Show the on-screen keyboard",
               "Hide the on-screen keyboard"],
              ["Show piano roll", "Hide piano roll"]),
    "trackMenus": (["Import", "Add instrument track"], ["Import", "Add instrument track"]),
}
ALWAYS = ["Return to start", "Rewind one bar", "Play", "Forward one bar", "Stop", "Record",
          "Metronome off", "Click level", "Loop", "Export", "Tooltip detail"]


# ---------------------------------------------------------------- the reader

# An accessible's parts; a control that went away meanwhile reads as nothing.

def role(a):
    try:
        return a.get_role_name()
    except Exception:
        return ""


def name(a):
    try:
        return a.get_name() or ""
    except Exception:
        return ""


def states(a):
    try:
        return {st.value_nick for st in a.get_state_set().get_states()}
    except Exception:
        return set()


def children(a):
    try:
        n = a.get_child_count()
    except Exception:
        return []
    out = []
    for i in range(n):
        try:
            c = a.get_child_at_index(i)
        except Exception:
            c = None
        if c is not None:
            out.append(c)
    return out


def reader_main(argv):
    import warnings
    warnings.filterwarnings("ignore")
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    # libatspi's 0.8 s limit a call, which a sanitized application on a busy machine misses
    # (the call then reads as nothing): wait as long as it takes, the caller bounds the read.
    Atspi.set_timeout(120000, 120000)

    def walk(a, depth=0, limit=40, shown_only=False):
        # What a hidden object holds is hidden too: a search for something showing walks
        # neither the tabs behind the one in front nor closed popups.
        if shown_only and depth > 0 and "visible" not in states(a):
            return
        yield a, depth
        if depth < limit:
            for c in children(a):
                yield from walk(c, depth + 1, limit, shown_only)

    def rect(a):
        try:
            e = a.get_extents(Atspi.CoordType.SCREEN)
            return [e.x, e.y, e.width, e.height]
        except Exception:
            return None

    def application(pid):
        desktop = Atspi.get_desktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        return None

    # Every call here is a round trip to the application: a walk goes no deeper than asked.
    def find(root, pred, depth=40, shown_only=False):
        return [a for a, d in walk(root, limit=depth, shown_only=shown_only) if pred(a)]

    def find_first(root, pred, shown_only=False):
        return next((a for a, _ in walk(root, shown_only=shown_only) if pred(a)), None)

    def press(a):
        try:
            if a.get_n_actions() < 1:
                return False
            return bool(a.do_action(0))
        except Exception:
            return False

    MENU_ROLES = ("menu", "popup menu")
    ITEM_ROLES = ("menu item", "check menu item", "radio menu item", "slider", "level bar",
                  "progress bar", "label", "combo box", "unknown")

    def open_menus(app):
        # Popups sit in the window's overlay, near the top of the tree.
        return [m for m in find(app, lambda a: role(a) in MENU_ROLES, depth=8, shown_only=True)
                if "showing" in states(m)]

    def menu_items(app):
        return [a for m in open_menus(app) for a, _ in walk(m)
                if role(a) in ITEM_ROLES and "showing" in states(a)]

    cmd, pid = argv[0], int(argv[1])
    app = application(pid)
    out = {"app": app is not None}
    if app is None:
        print(json.dumps(out))
        return
    frames = [c for c in children(app) if role(c) in ("frame", "window")
              and "showing" in states(c)]
    out["window"] = rect(frames[0]) if frames else None
    # Only the readings of the row look for it: the search walks the whole window.
    bar = None
    if cmd in ("probe", "read", "press"):
        bar = find_first(app, lambda a: role(a) == "tool bar" and name(a) == TOOLBAR,
                         shown_only=True)
        out["toolbar"] = bar is not None and "showing" in states(bar)
    if cmd == "probe":
        pass
    elif cmd == "read":
        # The outermost controls under the toolbar: a combo box's own text
        # field is part of the combo box, not a control beside it.
        controls = []

        def take(a):
            for c in children(a):
                r = role(c)
                if r in CONTAINERS and not (r == "unknown" and name(c)):
                    take(c)
                    continue
                st = states(c)
                if "showing" not in st and "visible" not in st:
                    continue
                try:
                    actions = [c.get_action_name(i) for i in range(c.get_n_actions())]
                except Exception:
                    actions = []
                controls.append({"name": name(c), "role": r, "rect": rect(c),
                                 "actions": actions, "showing": "showing" in st})
        if bar is not None:
            take(bar)
        out["controls"] = controls
    elif cmd == "press":
        # Press by spoken label: in the toolbar, else in an open menu.
        wanted = argv[2]
        hits = [a for a in (find(bar, lambda a: name(a) == wanted) if bar is not None else [])
                if "showing" in states(a) and role(a) not in CONTAINERS]
        if not hits:
            hits = [a for a in menu_items(app) if name(a) == wanted]
        out["pressed"] = bool(hits) and press(hits[0])
    elif cmd == "menu":
        # The entries of the menus open now, with their rectangles.
        # Nameless parts (a box's own text field) belong to the entry around them.
        out["items"] = [{"name": name(a), "role": role(a), "rect": rect(a)}
                        for a in menu_items(app) if name(a)]
    elif cmd == "tabs":
        # The main window's tabs with their rectangles, and whether each is the one in front.
        out["tabs"] = [{"name": name(a), "rect": rect(a),
                        "selected": bool({"selected", "checked"} & states(a))}
                       for a in find(app, lambda a: role(a) == "page tab")
                       if "showing" in states(a)]
    elif cmd == "dialog":
        dialog = find_first(app, lambda a: role(a) == "dialog" and name(a) == argv[2]
                            and "showing" in states(a), shown_only=True)
        out["dialog"] = rect(dialog) if dialog is not None else None
    print(json.dumps(out))


# ---------------------------------------------------------------- the driver

class Failure(Exception):
    pass


def read(env, *args):
    """One reading in a fresh process; its JSON answer, or None."""
    try:
        r = subprocess.run([sys.executable, os.path.abspath(__file__), "reader", *args],
                           env=env, capture_output=True, text=True, timeout=120)
        return json.loads(r.stdout.strip().splitlines()[-1]) if r.stdout.strip() else None
    except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError):
        return None


def wait_for(what, check, alive=None):
    end = time.monotonic() + DEADLINE
    last = None
    while time.monotonic() < end:
        if alive is not None and alive.poll() is not None:
            raise Failure(f"the application ended ({alive.returncode}) while waiting for {what}")
        last = check()
        if last:
            return last
        time.sleep(0.5)
    raise Failure(f"timed out waiting for {what}")


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    w = min(ax + aw, bx + bw) - max(ax, bx)
    h = min(ay + ah, by + bh) - max(ay, by)
    return w > 0 and h > 0


def inside(r, win):
    x, y, w, h = r
    wx, wy, ww, wh = win
    return x >= wx and y >= wy and x + w <= wx + ww and y + h <= wy + wh


def check_layout(size, reading, menu_names):
    """The problems of one reading: list of texts."""
    problems = []
    win = reading.get("window")
    controls = [c for c in reading.get("controls", []) if c["showing"]]
    if not win:
        return ["no window rectangle"]
    names = {c["name"] for c in controls}
    for n in ALWAYS:
        if n not in names and not (n.startswith("Metronome") and "Metronome on" in names):
            problems.append(f"{n!r} is not in the row")
    for c in controls:
        r = c["rect"]
        if not r or r[2] <= 0 or r[3] <= 0:
            problems.append(f"{c['name']!r} ({c['role']}) has no rectangle: {r}")
        elif not inside(r, win):
            problems.append(f"{c['name']!r} ({c['role']}) at {r} lies outside the window {win}")
        if c["role"] in ("push button", "toggle button", "menu button", "combo box",
                         "check box", "slider") and not c["actions"] and c["role"] != "slider":
            problems.append(f"{c['name']!r} ({c['role']}) offers no action")
        if not c["name"]:
            problems.append(f"a {c['role']} at {r} has no name")
        if c["role"] == "unknown":
            problems.append(f"{c['name']!r} at {r} tells no role")
    for i, a in enumerate(controls):
        for b in controls[i + 1:]:
            if a["rect"] and b["rect"] and overlap(a["rect"], b["rect"]):
                problems.append(f"{a['name']!r} {a['rect']} overlaps {b['name']!r} {b['rect']}")
    # A group missing from the row is in the overflow menu.
    for group, (labels, entries) in FOLDABLE.items():
        if any(l in names for l in labels):
            continue
        if menu_names is None:
            problems.append(f"{group} folded but the overflow menu could not be read")
        elif not any(m.startswith(e) for m in menu_names for e in entries):
            problems.append(f"{group} is neither in the row nor in the overflow menu "
                            f"{sorted(menu_names)}")
    return problems


def accepts(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as c:
        try:
            c.connect(path)
            return True
        except OSError:
            return False


def start_x_server(w, h):
    base = 200 + os.getpid() % 400
    for n in range(base, base + 200):
        # -noreset: a server resets when its last client leaves, and drops the connections
        # arriving meanwhile; a reading (the accessibility library reads the bus address
        # from the root window) can leave before the application has connected.
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{w}x{h}x24", "-nolisten",
                                 "tcp", "-noreset"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        sock = f"/tmp/.X11-unix/X{n}"
        end = time.monotonic() + DEADLINE
        while time.monotonic() < end and xvfb.poll() is None:
            if os.path.exists(sock) and os.path.exists(f"/tmp/.X{n}-lock"):
                with open(f"/tmp/.X{n}-lock") as f:
                    ours = f.read().strip() == str(xvfb.pid)
                # The lock is written before the socket is bound, and a socket file a dead
                # server left behind can stand there meanwhile: the server is ours and ready
                # only once it accepts a connection.
                if ours and accepts(sock):
                    return xvfb, str(n)
            time.sleep(0.2)
        if xvfb.poll() is None:
            xvfb.kill()
            xvfb.wait()
    raise Failure("no X server could be started")


def screenshot(env, path):
    subprocess.run(["import", "-window", "root", path], env=env, timeout=120,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def desktop_session(work, w, h, user, procs, first_launch=False):
    """A desktop session in `work` for one run of the application: a fresh home and XDG
    folders (not a first launch unless asked: no wizard or coach marks), an X server of w x h
    on a free display, a session bus of its own and an unlocked keyring. Returns the
    environment; the processes it started are appended to `procs`, for the caller to end."""
    env = dict(os.environ)
    for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        env.pop(k, None)
    home = os.path.join(work, "home")
    for d in ("home", "config", "run", "tmp", "data", "cache"):
        os.makedirs(os.path.join(work, d), mode=0o700)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"), TMPDIR=os.path.join(work, "tmp"),
               XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CACHE_HOME=os.path.join(work, "cache"),
               USER=user, LOGNAME=user)
    if not first_launch:
        # Not a first launch: no wizard or coach marks over the studio.
        conf = os.path.join(work, "config", "Velkor")
        os.makedirs(conf)
        with open(os.path.join(conf, "VelkorMusicStudio.conf"), "w") as f:
            f.write("[General]\nHasLaunchedBefore=true\nstudio.coachMarksSeen.v2=true\n")

    # The X server, on a free display number: a number another server holds
    # makes ours exit at once, and the next is tried.
    xvfb, display = start_x_server(w, h)
    procs.append(xvfb)
    env["DISPLAY"] = ":" + display

    # A session bus of its own; the accessibility bus starts on it when asked.
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True)
    procs.append(bus)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    if not env["DBUS_SESSION_BUS_ADDRESS"]:
        raise Failure("dbus-daemon gave no address")
    # An unlocked keyring, as a desktop session has one: the provider settings read their
    # keys at start-up, and a keyring the bus starts on demand asks for a new password in a
    # window of its own, holding the studio back until someone answers.
    keyring = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"],
                             input="fit-password", env=env, capture_output=True, text=True,
                             timeout=60)
    if keyring.returncode != 0:
        raise Failure("gnome-keyring-daemon did not start: " + keyring.stderr.strip())
    for line in keyring.stdout.splitlines():
        if line.startswith("GNOME_KEYRING_CONTROL="):
            env["GNOME_KEYRING_CONTROL"] = line.split("=", 1)[1]
    return env


def run_size(app_binary, size, out_dir, log):
    w, h = (int(v) for v in size.split("x"))
    work = tempfile.mkdtemp(prefix=f"studio-fit-{size}-")
    procs = []
    app = None
    try:
        env = desktop_session(work, w, h, f"fit{os.getpid()}x{w}", procs)

        # The GL rasterizer draws on the render thread alone: a helper thread a core cost
        # more than it gained, and the tests run side by side; what it draws is unchanged.
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", ASAN_OPTIONS="detect_leaks=0", LP_NUM_THREADS="0")
        project = os.path.join(work, "Fit.vstudio")
        app_log = open(os.path.join(out_dir, f"app-{size}.log"), "w")
        app = subprocess.Popen([app_binary, "--studio-project", project, "--studio-open-mixer",
                                "--open-studio-tab"],
                               env=app_env, stdout=app_log, stderr=subprocess.STDOUT,
                               start_new_session=True)
        procs.append(app)

        wait_for("the studio toolbar on screen",
                 lambda: (lambda r: r and r.get("toolbar") and r.get("window"))(
                     read(env, "probe", str(app.pid))), app)

        # Every pane shown: the three bottom-pane switches, in the row or folded.
        for show, hide in (("Show piano roll", "Hide piano roll"),
                           ("Show routing and effects", "Hide routing and effects"),
                           ("Show the on-screen keyboard", "Hide the on-screen keyboard")):
            def shown():
                r = read(env, "read", str(app.pid))
                names = {c["name"] for c in (r or {}).get("controls", [])}
                if hide in names:
                    return True
                m = read(env, "menu", str(app.pid))
                return any(i["name"] == hide for i in (m or {}).get("items", []))
            if shown():
                continue
            pressed = read(env, "press", str(app.pid), show) or {}
            if not pressed.get("pressed"):
                read(env, "press", str(app.pid), "More controls")
                wait_for("the overflow menu",
                         lambda: any(i["name"] == show for i in
                                     (read(env, "menu", str(app.pid)) or {}).get("items", [])),
                         app)
                if not (read(env, "press", str(app.pid), show) or {}).get("pressed"):
                    raise Failure(f"could not press {show!r}")
            wait_for(f"{hide!r}", shown, app)
        # A menu entry closes its menu; none may stay open over the row.
        wait_for("no menu open",
                 lambda: (read(env, "menu", str(app.pid)) or {"items": [1]}).get("items") == [],
                 app)

        # The layout settles once the panes are in; two equal readings in a row.
        state = {"last": None}

        def settled():
            r = read(env, "read", str(app.pid))
            if not r or not r.get("controls"):
                return None
            key = json.dumps([(c["name"], c["rect"]) for c in r["controls"]])
            same = key == state["last"]
            state["last"] = key
            return r if same else None
        reading = wait_for("a settled layout", settled, app)

        menu_names = []
        folded = not any(c["name"] == "Generate" for c in reading["controls"]) or any(
            c["name"] == "More controls" for c in reading["controls"])
        if folded:
            read(env, "press", str(app.pid), "More controls")
            items = wait_for("the overflow menu's entries",
                             lambda: (read(env, "menu", str(app.pid)) or {}).get("items"), app)
            menu_names = [i["name"] for i in items]
            for i in items:
                if i["rect"] and not inside(i["rect"], reading["window"]):
                    raise Failure(f"overflow entry {i['name']!r} {i['rect']} lies outside the "
                                  f"window {reading['window']}")
            # Its button's action closes it again.
            read(env, "press", str(app.pid), "More controls")
            wait_for("the overflow menu closed",
                     lambda: (read(env, "menu", str(app.pid)) or {"items": [1]}).get("items")
                     == [], app)
        shot = os.path.join(out_dir, f"studio-{size}.png")
        screenshot(env, shot)
        problems = check_layout(size, reading, menu_names)
        log.write(f"{size}: window {reading['window']}, {len(reading['controls'])} controls, "
                  f"folded into the overflow menu: {menu_names}\n")
        for c in reading["controls"]:
            log.write(f"  {c['role']:<14} {c['name']!r:<40} {c['rect']}\n")
        if problems:
            raise Failure("\n  ".join([f"{size}:"] + problems))

        # Export through its action opens the export sheet.
        if not (read(env, "press", str(app.pid), "Export") or {}).get("pressed"):
            raise Failure(f"{size}: Export offers no action to press")
        sheet = wait_for("the export sheet",
                         lambda: (read(env, "dialog", str(app.pid), "Export") or {}).get("dialog"),
                         app)
        screenshot(env, os.path.join(out_dir, f"studio-{size}-export.png"))
        log.write(f"{size}: export sheet at {sheet}\n")
    finally:
        # The application first (its own process group), then the bus and the X server.
        for p in reversed(procs):
            if p.poll() is None:
                try:
                    if p is app:
                        os.killpg(p.pid, signal.SIGTERM)
                    else:
                        p.terminate()
                    p.wait(timeout=60)
                except (subprocess.TimeoutExpired, ProcessLookupError):
                    if p is app:
                        os.killpg(p.pid, signal.SIGKILL)
                    else:
                        p.kill()
                    p.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "reader":
        reader_main(sys.argv[2:])
        return 0
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--sizes", default=",".join(SIZES))
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    failed = 0
    with open(os.path.join(a.out, "fit.log"), "w") as log:
        for size in a.sizes.split(","):
            try:
                run_size(a.app, size, a.out, log)
                print(f"[ OK ] studio fit at {size}")
            except Failure as e:
                failed += 1
                print(f"[FAIL] studio fit at {e}")
            log.flush()
    n = len(a.sizes.split(","))
    print(f"{n - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
