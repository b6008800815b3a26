#!/usr/bin/python3
"""Launch to rows: the Release application started on a 50,000-track library, timed
from the start until the Library tab's first rows can be read, the way a person with a
large collection meets it.

    launch_to_rows.py --app build/app/.../velkor-studio [--launches 5] [--size 1920x1080] [--cpus 2-14]

Each launch gets a desktop session of its own (an X server, a session bus, an unlocked
keyring, a fresh home; not a first launch) and a fresh data folder holding library.json
with 50,000 records (2,000 artists, one of them holding 2,000 tracks) and every record's
file under Audio/. The files are empty: the start-up only asks whether each record's file
exists (the missing-file cleanup) and measures only files no record names (the import).

Two helper processes watch the application through the accessibility bus (AT-SPI):
  - a prober makes one small call (the window's extents; the application's child count
    before the window exists) every PROBE_PERIOD and notes how long the answer took: the
    accessibility bridge answers on the GUI thread, so the longest wait is the longest
    the GUI thread was held while a call was waiting on it;
  - a reader notes when the main window shows, presses the Library tab as soon as it can
    be read (a person clicking it), and notes when the tab's loading state and then a row
    whose name is one of the library's titles can be read.
Both print monotonic timestamps (one clock across processes). Resident memory is read
from /proc/PID/status when the rows are read. Watching goes on for SETTLE seconds after
the rows, so a hold just after the landing counts too.

Every launch starts with an empty cache folder, so the GL driver compiles the first
frame's shaders on the render thread while the GUI thread waits for that frame (under
the X server's software GL, most of a second on a loaded machine). With --warm-caches
one unmeasured launch fills a cache folder first and every measured launch keeps it,
as a person's next launch finds the caches of the last one.

Prints each launch, then median and p95 (nearest rank) of the launches beside the
budget. Run by hand on an idle core set; report `uptime` beside the figures.
"""
import argparse
import importlib.util
import json
import math
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
FIT = os.path.join(ROOT, "app", "shell", "app", "tests", "fit", "studio_fit.py")

TRACKS = 50_000
ARTISTS = 2_000
BIG_ARTIST = "Unknown Artist"
BIG_ARTIST_TRACKS = 2_000
ALBUM_SIZE = 12

PROBE_PERIOD = 0.15  # seconds between the end of one probe and the start of the next
SETTLE = 3.0  # seconds watched after the rows are read
DEADLINE = 180.0  # seconds a launch may take to show rows before it counts as failed

ROWS_BUDGET = 2.0  # seconds from the start to readable rows
# The longest a probe may wait and the window still counts as answering: a turn a person
# sees as a stall (several frames), and above what a busy machine adds to one round trip.
ANSWER_BOUND = 0.2


def load_fit():
    # No compiled copy left in the source tree.
    sys.dont_write_bytecode = True
    spec = importlib.util.spec_from_file_location("studio_fit", FIT)
    mod = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(mod)
    return mod


# ---------------------------------------------------------------- the library

WORDS = ("night", "drive", "amber", "river", "glass", "echo", "velvet", "north", "paper",
         "signal", "harbor", "ember", "quiet", "static", "lantern", "orbit", "hollow",
         "copper", "meadow", "neon", "tide", "winter", "ghost", "silver", "dust", "halo")
GENRES = ("Synthwave", "Ambient", "Rock", "Jazz", "Folk", "House", "Hip Hop", "Classical")


def library_records(seed=139):
    """The 50,000 records: titles are unique (the reader knows a row by its title)."""
    rnd = random.Random(seed)
    counts = [BIG_ARTIST_TRACKS]
    rest, others = TRACKS - BIG_ARTIST_TRACKS, ARTISTS - 1
    counts += [rest // others + (1 if i < rest % others else 0) for i in range(others)]
    names = [BIG_ARTIST] + [f"Artist {i:04d}" for i in range(1, ARTISTS)]
    records, n = [], 0
    for artist, count in zip(names, counts):
        for k in range(count):
            n += 1
            title = f"{rnd.choice(WORDS).title()} {rnd.choice(WORDS)} {n:05d}"
            r = {"id": str(uuid.UUID(int=rnd.getrandbits(128), version=4)).upper(),
                 "title": title, "caption": "", "createdAt": 700_000_000.0 + n * 37.0,
                 "duration": round(rnd.uniform(90.0, 420.0), 2), "rating": rnd.randint(0, 5),
                 "artist": artist, "genre": rnd.choice(GENRES)}
            if artist == BIG_ARTIST:
                # Loose files, as a collection's unknown artist has them.
                r["audioFileName"] = f"{artist}/{title}.wav"
            else:
                album = f"{artist} Album {k // ALBUM_SIZE + 1}"
                r["album"] = album
                r["trackNumber"] = k % ALBUM_SIZE + 1
                r["audioFileName"] = f"{artist}/{album}/{title}.wav"
            records.append(r)
    return records


def write_library(data_home, records):
    """library.json in the data folder and an empty file for every record under Audio/."""
    folder = os.path.join(data_home, "VelkorMusicStudio")
    audio = os.path.join(folder, "Audio")
    made = set()
    for r in records:
        path = os.path.join(audio, r["audioFileName"])
        parent = os.path.dirname(path)
        if parent not in made:
            os.makedirs(parent, exist_ok=True)
            made.add(parent)
        open(path, "wb").close()
    text = json.dumps(records, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
    with open(os.path.join(folder, "library.json"), "w", encoding="utf-8") as f:
        f.write(text.replace("/", "\\/"))
    return os.path.join(folder, "library.json")


# ---------------------------------------------------------------- the watchers

def atspi():
    import warnings
    warnings.filterwarnings("ignore")
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    # Wait for every answer however long: how long it takes is what is measured.
    Atspi.set_timeout(600000, 600000)
    return Atspi


def find_application(Atspi, pid):
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    try:
        n = desktop.get_child_count()
    except Exception:
        return None
    for i in range(n):
        try:
            a = desktop.get_child_at_index(i)
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def emit(event, **fields):
    print(json.dumps(dict(fields, event=event, t=time.monotonic())), flush=True)


def prober_main(pid):
    Atspi = atspi()
    app = None
    while app is None:
        app = find_application(Atspi, pid)
        if app is None:
            time.sleep(0.05)
    app.set_cache_mask(Atspi.Cache.NONE)
    emit("registered")
    frame = None
    while True:
        start = time.monotonic()
        try:
            if frame is None:
                n = app.get_child_count()
                if n > 0:
                    c = app.get_child_at_index(0)
                    if c is not None and c.get_role_name() in ("frame", "window"):
                        frame = c
            else:
                frame.get_extents(Atspi.CoordType.SCREEN)
            ok = True
        except Exception:
            ok = False
        end = time.monotonic()
        print(json.dumps({"event": "probe", "t": start, "wait": end - start, "ok": ok}),
              flush=True)
        time.sleep(PROBE_PERIOD)


def reader_main(pid, library_path):
    with open(library_path, encoding="utf-8") as f:
        titles = {r["title"] for r in json.load(f)}
    Atspi = atspi()
    fit = load_fit()
    role, name, children = fit.role, fit.name, fit.children

    def showing(a):
        try:
            return a.get_state_set().contains(Atspi.StateType.SHOWING)
        except Exception:
            return False

    def walk(a, depth=0):
        # Only what is on screen (the other tabs' controls are not read), and not into a
        # row or the menu bar: every call is a round trip, and the reading's delay adds
        # to the figure.
        r = role(a)
        yield a, r
        if depth < 40 and r not in ("list item", "menu bar"):
            for c in children(a):
                if showing(c):
                    yield from walk(c, depth + 1)

    app = None
    while app is None:
        app = find_application(Atspi, pid)
        if app is None:
            time.sleep(0.05)
    seen = set()
    while True:
        # Read afresh each time: a cached control keeps the state it was first seen in.
        app.clear_cache()
        frames = [c for c in children(app) if role(c) in ("frame", "window") and showing(c)]
        if frames and "window" not in seen:
            seen.add("window")
            emit("window")
        for frame in frames:
            for a, r in walk(frame):
                n = name(a)
                if r == "page tab" and n == "Library" and "pressed" not in seen:
                    try:
                        selected = a.get_state_set().contains(Atspi.StateType.SELECTED)
                        if selected or (a.get_n_actions() > 0 and a.do_action(0)):
                            seen.add("pressed")
                            emit("pressed")
                    except Exception:
                        pass
                    if "pressed" in seen:
                        break  # what the walk would read next is the tab that was in front
                elif n == "Loading library" and "loading" not in seen:
                    seen.add("loading")
                    emit("loading")
                elif r == "list item" and n in titles and "pressed" in seen:
                    emit("rows", title=n)
                    return
        time.sleep(0.05)


# ---------------------------------------------------------------- the driver

class Watcher:
    """A helper process whose JSON lines are gathered by a thread."""

    def __init__(self, args, env):
        self.events = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), *args],
                                     env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        self.thread = threading.Thread(target=self._gather, daemon=True)
        self.thread.start()

    def _gather(self):
        for line in self.proc.stdout:
            try:
                e = json.loads(line)
            except json.JSONDecodeError:
                continue
            with self.lock:
                self.events.append(e)

    def first(self, event):
        with self.lock:
            return next((e for e in self.events if e["event"] == event), None)

    def all(self, event):
        with self.lock:
            return [e for e in self.events if e["event"] == event]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return None


def end_process(p, group=False):
    if p.poll() is not None:
        return
    try:
        if group:
            os.killpg(p.pid, signal.SIGTERM)
        else:
            p.terminate()
        p.wait(timeout=60)
    except (subprocess.TimeoutExpired, ProcessLookupError):
        if group:
            os.killpg(p.pid, signal.SIGKILL)
        else:
            p.kill()
        p.wait()


def launch(fit, app_binary, size, records, n, out_dir, cache=None, cpus="2-14"):
    w, h = (int(v) for v in size.split("x"))
    work = tempfile.mkdtemp(prefix="launch-to-rows-")
    procs, watchers = [], []
    app = None
    try:
        env = fit.desktop_session(work, w, h, f"rows{os.getpid()}n{n}", procs)
        if cache:
            env["XDG_CACHE_HOME"] = cache
        library = write_library(env["XDG_DATA_HOME"], records)
        # The reader knows rows by these titles; the application may rewrite its file.
        titles = os.path.join(work, "titles.json")
        shutil.copyfile(library, titles)
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1")
        log = open(os.path.join(out_dir, f"app-{n}.log"), "w")
        t0 = time.monotonic()
        # Niced once: under a niced driver the application keeps the driver's level.
        nice = ["nice"] if os.nice(0) == 0 else []
        app = subprocess.Popen([*nice, "taskset", "-c", cpus, app_binary], env=app_env,
                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        procs.append(app)
        watchers.append(Watcher(["prober", str(app.pid)], env))
        reader = Watcher(["reader", str(app.pid), titles], env)
        watchers.append(reader)

        result = {"launch": n}
        end = t0 + DEADLINE
        rows = None
        while time.monotonic() < end and app.poll() is None:
            rows = reader.first("rows")
            if rows:
                result["rss_mb"] = resident_mb(app.pid)
                break
            time.sleep(0.02)
        if rows:
            settle_end = rows["t"] + SETTLE
            while time.monotonic() < settle_end and app.poll() is None:
                time.sleep(0.05)
        prober = watchers[0]
        probes = [p for p in prober.all("probe") if p["ok"]]
        for key in ("window", "pressed", "loading", "rows"):
            e = reader.first(key)
            result[key] = e["t"] - t0 if e else None
        reg = prober.first("registered")
        result["registered"] = reg["t"] - t0 if reg else None
        result["probes"] = len(probes)
        if probes:
            worst = max(probes, key=lambda p: p["wait"])
            result["longest_wait"] = worst["wait"]
            result["longest_wait_at"] = worst["t"] - t0
        if app.poll() is not None:
            result["ended"] = app.returncode
        # Every reading beside the application's log, from the start, to see where time went.
        with open(os.path.join(out_dir, f"events-{n}.jsonl"), "w") as f:
            for e in sorted(prober.all("probe") + reader.events + prober.all("registered"),
                            key=lambda e: e["t"]):
                f.write(json.dumps(dict(e, t=round(e["t"] - t0, 4))) + "\n")
        return result
    finally:
        for wt in watchers:
            wt.stop()
        for p in reversed(procs):
            end_process(p, group=p is app)
        shutil.rmtree(work, ignore_errors=True)


def nearest_rank(values, q):
    s = sorted(values)
    return s[max(0, math.ceil(q * len(s)) - 1)]


def fmt(v, unit="s"):
    return "  —  " if v is None else f"{v:6.2f}{unit}"


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "prober":
        prober_main(int(sys.argv[2]))
        return 0
    if len(sys.argv) > 1 and sys.argv[1] == "reader":
        reader_main(int(sys.argv[2]), sys.argv[3])
        return 0
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--app", required=True, help="the Release velkor-studio")
    ap.add_argument("--launches", type=int, default=5)
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("--cpus", default="2-14",
                    help="the cores the application may run on (taskset's list)")
    ap.add_argument("--out", default=None, help="folder for the application's logs")
    ap.add_argument("--warm-caches", action="store_true",
                    help="keep the cache folder (Qt's shader and QML caches, the GL driver's "
                         "shader cache) of one unmeasured launch for every measured one, as a "
                         "person's next launch finds it")
    a = ap.parse_args()
    out_dir = a.out or tempfile.mkdtemp(prefix="launch-to-rows-logs-")
    os.makedirs(out_dir, exist_ok=True)
    fit = load_fit()
    records = library_records()
    print(f"library: {len(records)} tracks, {ARTISTS} artists, {BIG_ARTIST!r} holding "
          f"{BIG_ARTIST_TRACKS}; screen {a.size}; application logs in {out_dir}")
    print(f"load: {open('/proc/loadavg').read().split()[:3]}")
    print("launch  registered  window  tab pressed  loading   rows   longest wait (at)  "
          "probes  resident")
    cache = None
    if a.warm_caches:
        cache = tempfile.mkdtemp(prefix="launch-to-rows-cache-")
        launch(fit, a.app, a.size, records, 0, out_dir, cache, a.cpus)
        print(f"caches of an unmeasured launch kept in {cache}")
    results = []
    for n in range(1, a.launches + 1):
        r = launch(fit, a.app, a.size, records, n, out_dir, cache, a.cpus)
        results.append(r)
        at = f"({r['longest_wait_at']:.2f}s)" if "longest_wait" in r else ""
        print(f"{n:>6}  {fmt(r['registered']):>10}  {fmt(r['window'])}  {fmt(r['pressed']):>11}"
              f"  {fmt(r['loading'])}  {fmt(r['rows'])}  "
              f"{fmt(r.get('longest_wait'))} {at:<9}  {r['probes']:>6}  "
              f"{fmt(r.get('rss_mb'), ' MB')}"
              + (f"  ended with {r['ended']}" if "ended" in r else ""), flush=True)

    if cache:
        shutil.rmtree(cache, ignore_errors=True)
    done = [r for r in results if r["rows"] is not None]
    print(f"\n{len(done)} of {len(results)} launches showed rows within {DEADLINE:.0f} s")
    if not done:
        return 1
    print("figure                 median      p95   budget")
    verdicts = []
    for key, label, budget in (("window", "window shows", None),
                               ("rows", "rows readable", ROWS_BUDGET),
                               ("longest_wait", "longest wait", ANSWER_BOUND),
                               ("rss_mb", "resident, rows shown", None)):
        values = [r[key] for r in done if r.get(key) is not None]
        if not values:
            continue
        unit = " MB" if key == "rss_mb" else "s"
        med, p95 = statistics.median(values), nearest_rank(values, 0.95)
        b = f"<= {budget:.2f}{unit}" if budget is not None else "(reported)"
        if budget is not None:
            met = p95 <= budget and len(done) == len(results)
            verdicts.append(met)
            b += "  met" if met else "  MISSED"
        print(f"{label:<21} {fmt(med, unit)}  {fmt(p95, unit)}   {b}")
    print("longest wait: the longest a small accessibility call (every "
          f"{PROBE_PERIOD * 1000:.0f} ms plus its answer) waited on the GUI thread, from the "
          f"application's registration until {SETTLE:.0f} s after the rows; p95 is the "
          "nearest rank")
    return 0 if all(verdicts) else 1


if __name__ == "__main__":
    sys.exit(main())
