#!/usr/bin/python3
"""The whole accessibility tree of one application as a screen reader reads it
from the desktop's accessibility bus (AT-SPI):

    a11y_tree.py PID

prints one JSON object: {"app": found, "window": the showing window's
rectangle, "nodes": [...]}, a node for every object that is showing or whose
parent is, in depth-first order, each with its parent's index ("parent", -1 for
the application's own children), "role", "name", "description", its text as
the text interface gives it ("text", the first 2,000 characters), "rect" on the
screen, "states" and the number of actions ("actions").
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


def safe(f, default):
    try:
        return f()
    except Exception:
        return default


def children(a):
    return [c for c in (safe(lambda i=i: a.get_child_at_index(i), None)
                        for i in range(safe(a.get_child_count, 0))) if c is not None]


def states(a):
    return sorted(safe(lambda: {s.value_nick for s in a.get_state_set().get_states()}, set()))


def rect(a):
    e = safe(lambda: a.get_extents(Atspi.CoordType.SCREEN), None)
    return [e.x, e.y, e.width, e.height] if e else None


def text(a):
    if safe(a.get_text_iface, None) is None:
        return ""
    count = safe(lambda: Atspi.Text.get_character_count(a), 0)
    return safe(lambda: Atspi.Text.get_text(a, 0, min(count, 2000)), "") or "" if count else ""


def main():
    pid = int(sys.argv[1])
    app = next((a for a in children(Atspi.get_desktop(0))
                if safe(a.get_process_id, -1) == pid), None)
    out = {"app": app is not None, "window": None, "nodes": []}
    if app is not None:
        frames = [c for c in children(app) if safe(c.get_role_name, "") in ("frame", "window")
                  and "showing" in states(c)]
        out["window"] = rect(frames[0]) if frames else None
        nodes = out["nodes"]

        def walk(a, parent, depth):
            st = states(a)
            node = {"parent": parent, "role": safe(a.get_role_name, "") or "",
                    "name": safe(a.get_name, "") or "",
                    "description": safe(a.get_description, "") or "",
                    "text": text(a), "rect": rect(a), "states": st,
                    "actions": safe(a.get_n_actions, 0)}
            nodes.append(node)
            here = len(nodes) - 1
            # A hidden subtree is not read further: nothing under it is showing.
            if depth < 80 and ("showing" in st or parent < 0):
                for c in children(a):
                    walk(c, here, depth + 1)
        for top in children(app):
            walk(top, -1, 0)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
