#!/usr/bin/python3
"""Every control a person presses or reads in one application, as a screen
reader reads it from the desktop's accessibility bus (AT-SPI):

    a11y_controls.py PID

prints one JSON object: the showing window's rectangle and the showing
buttons, sliders and texts with their names, roles and screen rectangles. A
button's or a slider's own parts belong to it and are not listed apart.
"""
import json
import sys
import warnings

warnings.filterwarnings("ignore")
import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# libatspi gives up on a call after 0.8 s by default, and every failed call here reads as
# "no children" or "no name": a sanitized application on a busy machine answers slower
# than that, and the read came back empty. Wait as long as it takes; the test bounds the
# whole read.
Atspi.set_timeout(120000, 120000)

CONTROLS = {"push button", "toggle button", "slider", "label", "static", "check box"}


def safe(f, default):
    try:
        return f()
    except Exception:
        return default


def children(a):
    return [c for c in (safe(lambda i=i: a.get_child_at_index(i), None)
                        for i in range(safe(a.get_child_count, 0))) if c is not None]


def states(a):
    return safe(lambda: {s.value_nick for s in a.get_state_set().get_states()}, set())


def showing(a):
    return "showing" in states(a)


def rect(a):
    e = safe(lambda: a.get_extents(Atspi.CoordType.SCREEN), None)
    return [e.x, e.y, e.width, e.height] if e else None


def main():
    pid = int(sys.argv[1])
    app = next((a for a in children(Atspi.get_desktop(0))
                if safe(a.get_process_id, -1) == pid), None)
    out = {"app": app is not None, "window": None, "controls": []}
    if app is not None:
        frames = [c for c in children(app) if safe(c.get_role_name, "") in ("frame", "window")
                  and showing(c)]
        out["window"] = rect(frames[0]) if frames else None

        def walk(a, depth):
            if depth > 60:
                return
            # What a hidden object holds is hidden too: the tabs and pages behind the one in
            # front are not walked, which keeps a read short on a busy machine.
            if depth > 0 and "visible" not in states(a):
                return
            role = safe(a.get_role_name, "")
            if role in CONTROLS and showing(a):
                out["controls"].append({"name": safe(a.get_name, "") or "", "role": role,
                                        "rect": rect(a)})
                if role != "label":
                    return
            for c in children(a):
                walk(c, depth + 1)
        walk(app, 0)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
