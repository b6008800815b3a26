#!/usr/bin/env bash
# Where a build's time went, from Ninja's log: the compile and link seconds of every target
# (each step is one process on one core, so its seconds are that much CPU), heaviest first,
# then the ten heaviest translation units. Read it after a clean build (ccache off): a step
# that was a cache hit, or not rerun, shows its last time only. On a loaded machine a step's
# wall seconds overstate its CPU several times over: build with scripts/build-cpu.sh instead of
# ninja and the CPU seconds it kept (.step_cpu.json) replace the log's for every step it saw.
#   scripts/build-profile.sh [build folder, default build/test] [how many targets, default all]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/test}
limit=${2:-0}
[ -f "$dir/.ninja_log" ] && [ -f "$dir/build.ninja" ] || {
  echo "[profile] no .ninja_log and build.ninja in $dir: build it first" >&2
  exit 1
}
exec python3 - "$dir" "$limit" <<'PY'
import os, re, signal, sys

signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet under head
from collections import defaultdict

build, limit = sys.argv[1], int(sys.argv[2])

# Which target and kind of step made each output, from the rule CMake named after its target.
rule_re = re.compile(r"^(C|CXX|ASM)_(COMPILER|EXECUTABLE_LINKER|STATIC_LIBRARY_LINKER|"
                     r"SHARED_LIBRARY_LINKER|MODULE_LIBRARY_LINKER)__(.+?)(_unscanned)?_[A-Za-z]+$")
made_by = {}
with open(os.path.join(build, "build.ninja")) as f:
    for line in f:
        if not line.startswith("build "):
            continue
        head, _, rest = line[6:].partition(": ")
        rule = rest.split(" ", 1)[0].strip()
        outs = [o for o in head.replace("$:", ":").split(" ") if o and o != "|"]
        m = rule_re.match(rule)
        if m:
            kind = "compile" if m.group(2) == "COMPILER" else "link"
            target = m.group(3)
        else:
            kind, target = "generate", None
        for o in outs:
            made_by[o] = (kind, target)

# Steps of the last build of each output; a step with several outputs is counted once.
steps = {}
with open(os.path.join(build, ".ninja_log")) as f:
    for line in f:
        if line.startswith("#"):
            continue
        parts = line.rstrip("\n").split("\t")
        if len(parts) != 5:
            continue
        start, end, _, out, _ = parts
        steps[out] = (int(start), int(end))

# CPU seconds of the steps scripts/build-cpu.sh saw (the others keep their wall seconds).
cpu = {}
cpu_path = os.path.join(build, ".step_cpu.json")
if os.path.exists(cpu_path):
    import json
    with open(cpu_path) as f:
        cpu = json.load(f)
    print(f"[profile] CPU seconds from {cpu_path} for the steps it holds; wall seconds otherwise")
else:
    print("[profile] wall seconds from .ninja_log (CPU seconds only on an unloaded machine)")

def guess_target(out):
    # Generated files (moc, QML caches, type registration) live in the target's own folders.
    for pat in (r"CMakeFiles/([^/]+)\.dir/", r"/([^/]+)_autogen/", r"\.rcc/qmlcache/([^/]+?)_",
                r"\.qt/rcc/qrc_([^/]+?)(_raw_qml|_resources)?_?\d*\.cpp", r"/([^/]+)_qmltyperegistrations"):
        m = re.search(pat, out)
        if m:
            return m.group(1)
    return "(other)"

seen = set()
per = defaultdict(lambda: defaultdict(float))
units = []
total = defaultdict(float)
for out, (start, end) in steps.items():
    if out not in made_by:
        continue  # an output the build no longer makes (a unit since merged, say)
    key = (start, end, made_by.get(out, (None, None))[1])
    kind, target = made_by.get(out, ("generate", None))
    if key in seen and kind == "generate":
        continue
    seen.add(key)
    secs = cpu[out] if out in cpu else (end - start) / 1000.0
    target = target or guess_target(out)
    per[target][kind] += secs
    total[kind] += secs
    if kind == "compile":
        units.append((secs, target, out))

rows = sorted(per.items(), key=lambda kv: -sum(kv[1].values()))
if limit > 0:
    rows = rows[:limit]
print(f"{'seconds':>8} {'compile':>8} {'link':>7} {'generate':>8}  target")
for target, k in rows:
    print(f"{sum(k.values()):8.1f} {k['compile']:8.1f} {k['link']:7.1f} {k['generate']:8.1f}  {target}")
print(f"{sum(total.values()):8.1f} {total['compile']:8.1f} {total['link']:7.1f} {total['generate']:8.1f}"
      f"  all {len(per)} targets, {len(units)} translation units")

def unity_members(out):
    # A unity unit names the sources it includes; show the first two.
    src = os.path.join(build, out[:-2]) if out.endswith(".o") else None
    if not src or "/Unity/" not in src or not os.path.exists(src):
        return ""
    with open(src) as f:
        names = re.findall(r'#include "([^"]+)"', f.read())
    names = [os.path.basename(n) for n in names]
    more = f" +{len(names) - 2}" if len(names) > 2 else ""
    return " (" + ", ".join(names[:2]) + more + ")"

print()
print("ten heaviest translation units:")
for secs, target, out in sorted(units, reverse=True)[:10]:
    print(f"{secs:8.1f}  {target}: {os.path.basename(out)}{unity_members(out)}")
PY
