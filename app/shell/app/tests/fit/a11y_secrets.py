#!/usr/bin/python3
"""Every password field of one application as a screen reader reads it from
the desktop's accessibility bus (AT-SPI):

    a11y_secrets.py PID

prints one JSON object: for each node with the role "password text", its
name, its description and its text as the text interface gives it (whole,
and a character, word and line at each offset).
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


def readings(a):
    out = [safe(a.get_name, "") or "", safe(a.get_description, "") or ""]
    text = safe(a.get_text_iface, None)
    if text is not None:
        count = safe(lambda: Atspi.Text.get_character_count(a), 0)
        out.append(safe(lambda: Atspi.Text.get_text(a, 0, -1), "") or "")
        for i in range(count):
            for g in (Atspi.TextGranularity.CHAR, Atspi.TextGranularity.WORD,
                      Atspi.TextGranularity.LINE):
                r = safe(lambda: Atspi.Text.get_string_at_offset(a, i, g), None)
                if r is not None:
                    out.append(r.content or "")
            for b in (Atspi.TextBoundaryType.CHAR, Atspi.TextBoundaryType.WORD_START,
                      Atspi.TextBoundaryType.LINE_START):
                r = safe(lambda: Atspi.Text.get_text_at_offset(a, i, b), None)
                if r is not None:
                    out.append(r.content or "")
    return out


def main():
    pid = int(sys.argv[1])
    app = next((a for a in children(Atspi.get_desktop(0))
                if safe(a.get_process_id, -1) == pid), None)
    out = {"app": app is not None, "fields": []}

    def walk(a, depth):
        if depth > 80:
            return
        if safe(a.get_role_name, "") == "password text":
            out["fields"].append({"name": safe(a.get_name, "") or "",
                                  "readings": readings(a)})
        for c in children(a):
            walk(c, depth + 1)
    if app is not None:
        walk(app, 0)
    print(json.dumps(out))


if __name__ == "__main__":
    main()
