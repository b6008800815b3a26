#!/usr/bin/env bash
# Runs a build while keeping the CPU seconds (user + system) of every step it starts, so that
# scripts/build-profile.sh can show CPU rather than wall seconds. On a loaded machine a step's wall
# time (what .ninja_log holds) is several times its CPU time; its CPU time is what a quiet two-core
# machine will spend on it. Each process working in the build folder is read from /proc every
# 0.3 s and counted under the file it writes (its -o, or the archive it makes); a process that
# lives less than that is missed, so the sum is a little under the build's true CPU time.
#   scripts/build-cpu.sh <build folder> [ninja arguments...]
# writes <build folder>/.step_cpu.json; the build's own exit status is returned.
set -euo pipefail
dir=${1:?build folder}
shift
rm -f "$dir/.step_cpu.stop"
python3 - "$dir" "$dir/.step_cpu.json" "$dir/.step_cpu.stop" <<'PY' &
import os, sys, time, json
build, out, stop = os.path.realpath(sys.argv[1]), sys.argv[2], sys.argv[3]
tick = os.sysconf("SC_CLK_TCK")
seen, done, last_write = {}, {}, 0.0
try:
    earlier = json.load(open(out))  # a later run (a relink after a build) replaces its steps only
except (OSError, ValueError):
    earlier = {}
def key_of(args):
    for i, a in enumerate(args):
        if a == "-o" and i + 1 < len(args):
            return args[i + 1]
    for a in args[1:]:
        if a.endswith(".a"):
            return a
    return os.path.basename(args[0]) if args else "?"
def write():
    snap = dict(done)
    for k, cpu, _ in seen.values():
        snap[k] = snap.get(k, 0.0) + cpu
    snap = {**earlier, **snap}
    with open(out + ".tmp", "w") as f:
        json.dump(snap, f)
    os.replace(out + ".tmp", out)
while True:
    live = {}
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        try:
            if not os.readlink(f"/proc/{p}/cwd").startswith(build):
                continue
            args = [a.decode(errors="replace") for a in open(f"/proc/{p}/cmdline", "rb").read().split(b"\0") if a]
            if not args or os.path.basename(args[0]) in ("ninja", "sh", "bash", "cmake", "taskset"):
                continue
            st = open(f"/proc/{p}/stat").read().rsplit(")", 1)[1].split()
            live[p] = (key_of(args), (int(st[11]) + int(st[12])) / tick, st[19])
        except (OSError, IndexError, ValueError):
            continue
    for p, v in list(seen.items()):
        if p not in live or live[p][2] != v[2]:
            done[v[0]] = done.get(v[0], 0.0) + v[1]
            del seen[p]
    seen.update(live)
    if os.path.exists(stop):
        for k, cpu, _ in seen.values():
            done[k] = done.get(k, 0.0) + cpu
        seen = {}
        write()
        break
    if time.time() - last_write > 5:
        write()
        last_write = time.time()
    time.sleep(0.3)
PY
sampler=$!
status=0
ninja -C "$dir" "$@" || status=$?
touch "$dir/.step_cpu.stop"
wait "$sampler" || true
rm -f "$dir/.step_cpu.stop"
exit $status
