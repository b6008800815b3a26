#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite (then a live run of the
# release program the run command builds, and a short fuzzing pass over the readers
# that take outside input).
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
# The program the run command builds (scripts/build-app.sh) is built beside the test build and
# the tests, at the lowest priority: it takes the cores they leave idle (a link waiting on its
# libraries, tests waiting on an X server or a socket) and the rest once they are done, so on a
# two-core machine it costs its CPU time only, not its wall time after the tests. Its own
# process group, so that a failing run stops it too; the same session (not setsid), since the
# scheduler weighs nice only between processes of one session's group.
app_build=
if [ $# -eq 0 ]; then
  mkdir -p build
  set -m
  nice -n 19 bash scripts/build-app.sh "$jobs" </dev/null >build/app-build.out 2>build/app-build.log &
  app_build=$!
  set +m
  trap '[ -z "$app_build" ] || kill -- "-$app_build" 2>/dev/null || true' EXIT
fi
build=build/test
# The picture tools are for review by eye, not tests: CI does not build them. The benchmarks
# are built (not run) so that one which no longer compiles fails here; a new build folder
# compiles with clang and holds the fuzz targets too (see CMakeLists.txt).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELKOR_SANITIZE=ON -DVELKOR_BENCH=ON \
  -DVELKOR_SHOTS=OFF
cmake --build "$build" -j "$jobs"
# The QML is checked at build time too: any qmllint warning in any module fails the run. The
# lint targets are not part of the default build, so they are built on their own.
cmake --build "$build" -j "$jobs" --target all_qmllint

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# clang's sanitizer runtime reads its reports' lines with its own version's symbolizer.
[ -x /usr/lib/llvm-19/bin/llvm-symbolizer ] && export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 900 "$@"

if [ $# -eq 0 ]; then
  # The program the run command builds and runs (scripts/build-app.sh), started once as a new
  # user starts it: the MCP control on, every tab opened, Ctrl+Q (see the script).
  if ! wait "$app_build"; then
    app_build=
    tail -n 60 build/app-build.log
    echo "[test] the Release build of the run command's program failed (build/app-build.log)" >&2
    exit 1
  fi
  app_build=
  app=$(tail -n 1 build/app-build.out)
  /usr/bin/python3 app/shell/app/tests/fit/app_smoke.py --app "$app" --peer "$peer" --log build/app/smoke.log
fi

if [ -d fuzz ] && [ $# -eq 0 ]; then
  VELKOR_FUZZ_BUILD="$build" bash scripts/fuzz.sh "${VELKOR_FUZZ_SECONDS:-10}"
fi
