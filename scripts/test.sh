#!/usr/bin/env bash
# Installs what is needed, builds the program the run command runs with the interface's tests
# (build/app, Release: the tests link the very libraries the program is made of), builds the engine
# again with AddressSanitizer and UndefinedBehaviorSanitizer with its own tests (build/test), runs
# both suites, then a live run of the program as a new user starts it, and a short fuzzing pass
# over the readers that take outside input.
#   scripts/test.sh [ctest arguments]   (with arguments: only the suites, with those arguments)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# The MCP server's test peer (the official MCP client), installed from its
# lockfile only when it is missing or the lockfile changed.
peer=engine/agent-surface/tests/mcp_peer
if [ ! -f "$peer/node_modules/.package-lock.json" ] ||
   [ "$peer/package-lock.json" -nt "$peer/node_modules/.package-lock.json" ]; then
  (cd "$peer" && npm ci --no-audit --no-fund)
fi

jobs=$(nproc)
# Share the compiler cache between clones in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Precompiled headers are only cached with these relaxations.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# clang's sanitizer runtime reads its reports' lines with its own version's symbolizer.
[ -x /usr/lib/llvm-19/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer

# From the start, below everything else in priority so that it takes only the cores the rest
# leaves idle (the release build's waits on a link or a generator, the interface's long checks
# that wait on a window, the walk above all): the engine under the sanitizers with its tests and
# the fuzz targets (a new build folder compiles with clang, see CMakeLists.txt). Its suite and the
# short fuzzing pass run once the release folder is built, beside the interface's suite. Its
# report is printed after the interface's. It runs as a job of its own, stopped with everything it
# started if this script ends early.
sanitized=build/test
mkdir -p build/app
released=build/app/.release-built
rm -f "$released"
set -m
(
  nice -n 19 cmake -S . -B "$sanitized" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_SANITIZE=ON \
    -DVELKOR_APP=OFF -DVELKOR_BENCH=OFF -DVELKOR_SHOTS=OFF
  nice -n 19 cmake --build "$sanitized" -j "$jobs"
  # The tests keep their time-outs: they do not start while the release build takes every core.
  while [ ! -e "$released" ]; do sleep 2; done
  ctest --test-dir "$sanitized" -j "$jobs" --output-on-failure --timeout 900 "$@"
  if [ -d fuzz ] && [ $# -eq 0 ]; then
    VELKOR_FUZZ_BUILD="$sanitized" bash scripts/fuzz.sh "${VELKOR_FUZZ_SECONDS:-10}"
  fi
) >build/app/engine-suite.log 2>&1 &
engine=$!
set +m
trap '[ -z "${engine:-}" ] || kill -- "-$engine" 2>/dev/null || true' EXIT

# The release build: the program and the interface's tests. The picture tools are for review by
# eye: not built.
app=$(bash scripts/build-app.sh "$jobs" --all | tail -n 1)
# The QML is checked at build time too: any qmllint warning in any module fails the run. The lint
# targets are not part of the default build, so they are built on their own.
cmake --build build/app -j "$jobs" --target all_qmllint
touch "$released"

# With VELKOR_TEST_BENCHMARKS=1, lowest of all (the scheduler's idle class), the benchmarks are
# compiled to check that they build (not run). They cost about 500 CPU seconds, four minutes of the
# two-core budget, so they are left out by default; `cmake --build build/app --target
# all_benchmarks` checks them too.
idle="nice -n 19"
command -v chrt >/dev/null && idle="chrt --idle 0"
benchmarks=
if [ "${VELKOR_TEST_BENCHMARKS:-0}" = 1 ]; then
  (
    $idle cmake --build build/app -j "$jobs" --target all_benchmarks
  ) >build/app/benchmarks.log 2>&1 &
  benchmarks=$!
fi
failed=0
ctest --test-dir build/app -j "$jobs" --output-on-failure --timeout 900 "$@" || failed=1
if [ $# -eq 0 ]; then
  # The program the run command builds and runs, started once as a new user starts it: the MCP
  # control on, every tab opened, Ctrl+Q (see the script).
  /usr/bin/python3 app/shell/app/tests/fit/app_smoke.py --app "$app" --peer "$peer" \
    --log build/app/smoke.log || failed=1
fi
if [ -n "$benchmarks" ]; then
  wait "$benchmarks" || { failed=1; echo "[test] a benchmark did not build:" >&2; tail -n 60 build/app/benchmarks.log >&2; }
fi
wait "$engine" || failed=1
engine=
echo "[test] the engine under the sanitizers: its build, suite and fuzzing pass (build/app/engine-suite.log):"
cat build/app/engine-suite.log
if [ "$failed" -ne 0 ]; then
  echo "[test] a check failed (above)" >&2
  exit 1
fi
