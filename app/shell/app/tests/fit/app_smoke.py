#!/usr/bin/python3
"""A short live run of the application the run command builds, as a new user starts it:

    app_smoke.py --app velkor-studio --peer engine/agent-surface/tests/mcp_peer [--log FILE]

A fresh home and a real X server (see studio_fit.py's desktop_session), the studio's MCP
control on from the launch flags with a token from the environment (VELKOR_STUDIO_MCP_PAT,
one of its own unless given), the official MCP client lists the tools over loopback, every
tab of the main window is clicked (by xdotool, where the accessibility tree places it) and
comes to the front, Ctrl+Q (by xdotool) ends the program with status 0, and its output holds no
sanitizer or allocator report. Every wait is on a state with a generous deadline: the
machine may be busy. Prints one line per step and a last "[PASS]" or "[FAIL]" line.
"""
import argparse
import json
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

# The fit test's desktop session and accessibility reader, without a cache left in the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import studio_fit as fit  # noqa: E402

# What a crash, a sanitizer or the C library's allocator writes.
BAD_OUTPUT = ["double free", "corruption", "AddressSanitizer", "LeakSanitizer", "runtime error",
              "free(): ", "malloc(): ", "realloc(): ", "munmap_chunk", "Segmentation fault",
              "terminate called"]


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def list_tools(peer, port, token):
    """The official client's report on the server's tools, or None while it cannot connect."""
    env = dict(os.environ, VELKOR_MCP_URL=f"http://127.0.0.1:{port}/mcp", VELKOR_MCP_TOKEN=token)
    try:
        r = subprocess.run(["node", "list_tools.mjs"], cwd=peer, env=env, capture_output=True,
                           text=True, timeout=120)
        lines = [l for l in r.stdout.splitlines() if l.startswith("{")]
        report = json.loads(lines[-1]) if lines else None
    except (subprocess.TimeoutExpired, json.JSONDecodeError):
        return None
    return report if report and report.get("listed") else None


def windows(env, pid, title):
    """The showing X windows of the process with exactly this title, by xdotool. Its
    conditions must all hold (--all): by default a window meeting any one is listed, and
    every window of the process then answers for one title."""
    r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                        "--name", f"^{title}$"], env=env, capture_output=True, text=True,
                       timeout=60)
    return r.stdout.split()


def main_window(env, pid):
    """The X window of the main window, by xdotool, or None."""
    ids = windows(env, pid, "Velkor's Music Studio")
    return ids[0] if ids else None


def smoke(app_binary, peer, log_path, token, size=(1280, 800), shots=None):
    work = tempfile.mkdtemp(prefix="app-smoke-")
    procs = []
    app = None
    log = None
    try:
        env = fit.desktop_session(work, size[0], size[1], f"smoke{os.getpid()}", procs)
        # The accessibility bus up before the application starts, so its tree is there at once.
        bus = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=env,
                             capture_output=True, text=True, timeout=120)
        if bus.returncode != 0:
            raise fit.Failure("the accessibility bus did not start: " + bus.stderr.strip())
        port = free_port()
        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                       QT_ACCESSIBILITY="1", VELKOR_STUDIO_MCP_PAT=token)
        log = open(log_path, "w")
        app = subprocess.Popen([app_binary, "--studio-mcp-port", str(port)], env=app_env,
                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        procs.append(app)
        pid = str(app.pid)

        tabs = fit.wait_for("the main window's tabs",
                            lambda: (fit.read(env, "tabs", pid) or {}).get("tabs"), app)
        print(f"[ OK ] the main window is up with {len(tabs)} tabs", flush=True)
        # The window list and the task switcher show the studio's own icon, not the desktop's default.
        window = fit.wait_for("the main window", lambda: main_window(env, pid), app)
        icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=env,
                              capture_output=True, text=True, timeout=60)
        if "CARDINAL" not in icon.stdout:
            raise fit.Failure("the main window carries no icon: " + (icon.stdout + icon.stderr).strip())
        print("[ OK ] the main window carries the studio's icon", flush=True)

        report = fit.wait_for("the MCP tool list", lambda: list_tools(peer, port, token), app)
        if not report.get("toolCount"):
            raise fit.Failure(f"the MCP server listed no tools: {report}")
        print(f"[ OK ] the MCP client listed {report['toolCount']} tools on 127.0.0.1:{port}",
              flush=True)

        # A tab offers its reader no press action (only focus): each is clicked where the reader
        # places it, again if a click was lost, until it is the one in front.
        for tab in [t["name"] for t in tabs]:
            def in_front(tab=tab):
                now = {t["name"]: t for t in (fit.read(env, "tabs", pid) or {}).get("tabs", [])}
                t = now.get(tab)
                if t and t["selected"]:
                    return True
                if t and t["rect"] and t["rect"][2] > 0:
                    x, y, w, h = t["rect"]
                    subprocess.run(["xdotool", "mousemove", "--sync", str(x + w // 2),
                                    str(y + h // 2), "click", "1"], env=env, timeout=60,
                                   capture_output=True)
                return False
            fit.wait_for(f"the {tab!r} tab in front", in_front, app)
            print(f"[ OK ] opened the {tab!r} tab", flush=True)
            if shots:
                # For the pictures only (nothing is asserted on them): the tab's first frames
                # and any fade are done well within this.
                time.sleep(1.5)
                slug = "".join(c if c.isalnum() else "-" for c in tab.lower()).strip("-")
                fit.screenshot(env, os.path.join(shots, f"{slug}-{size[0]}x{size[1]}.png"))
        # The server still answers after every tab was shown.
        if not fit.wait_for("the MCP tool list again", lambda: list_tools(peer, port, token), app):
            raise fit.Failure("the MCP server stopped answering")

        # Ctrl+Q to the main window; pressed again only if the first did not reach it.
        end = time.monotonic() + fit.DEADLINE
        pressed_at = None
        while app.poll() is None and time.monotonic() < end:
            if pressed_at is None or time.monotonic() - pressed_at > 60:
                window = main_window(env, app.pid)
                if window:
                    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env,
                                   timeout=60, capture_output=True)
                    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], env=env,
                                   timeout=60, capture_output=True)
                    pressed_at = time.monotonic()
            time.sleep(0.5)
        if app.poll() is None:
            raise fit.Failure("Ctrl+Q did not end the application")
        if app.returncode != 0:
            raise fit.Failure(f"the application ended with status {app.returncode} after Ctrl+Q")
        print("[ OK ] Ctrl+Q ended the application with status 0", flush=True)
    finally:
        if log is not None:
            log.close()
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


def bad_lines(log_path):
    with open(log_path, errors="replace") as f:
        return [l.rstrip() for l in f if any(b in l for b in BAD_OUTPUT)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--app", required=True)
    ap.add_argument("--peer", required=True)
    ap.add_argument("--log", default=None)
    ap.add_argument("--size", default="1280x800", help="the screen, WIDTHxHEIGHT")
    ap.add_argument("--shots", default=None, help="a folder for one picture of each tab")
    a = ap.parse_args()
    size = tuple(int(v) for v in a.size.lower().split("x"))
    if a.shots:
        os.makedirs(a.shots, exist_ok=True)
    log_path = a.log or os.path.join(tempfile.gettempdir(), f"app-smoke-{os.getpid()}.log")
    try:
        import gi  # noqa: F401  (the accessibility reader's, in this same interpreter)
    except ImportError:
        print(f"[FAIL] app smoke: {sys.executable} has no python3-gi for the accessibility reader")
        return 1
    token = os.environ.get("VELKOR_STUDIO_MCP_PAT") or "vks_" + secrets.token_hex(16)
    problem = None
    try:
        smoke(os.path.abspath(a.app), os.path.abspath(a.peer), log_path, token, size,
              os.path.abspath(a.shots) if a.shots else None)
    except fit.Failure as e:
        problem = str(e)
    bad = bad_lines(log_path) if os.path.exists(log_path) else []
    if bad:
        problem = (problem + "; " if problem else "") + "its output reports: " + " | ".join(bad[:5])
    if problem:
        print(f"[FAIL] app smoke: {problem} (the application's output: {log_path})")
        return 1
    print(f"[PASS] app smoke (the application's output: {log_path})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
