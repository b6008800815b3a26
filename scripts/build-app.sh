#!/usr/bin/env bash
# Builds the application the way the run command runs it: Release, with the compiler
# CMakeLists.txt chooses for the interface (clang 19), in build/app. Prints the program's path as
# its last line. scripts/run.sh builds the velkor-studio target only; scripts/test.sh builds the
# same folder whole (--all: the interface's tests, which then test these very libraries and this
# program; the benchmarks, compiled only to check that they build, are the target all_benchmarks),
# so the program people run is the one the test command tests. The engine's own tests are not built here: the test command
# builds and runs them under the sanitizers (build/test).
#   scripts/build-app.sh [jobs, default nproc] [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
target=velkor-studio
if [ "${2:-}" = "--all" ]; then
  target=all
fi
build=build/app
# The compiler cache's settings of the test command (see scripts/test.sh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
{
  # One configuration for both commands: configuring the folder otherwise would rebuild it.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=OFF \
    -DVELKOR_TESTS=ON -DVELKOR_ENGINE_TESTS=OFF -DVELKOR_BENCH=ON -DVELKOR_BENCH_BUILD_ONLY=ON \
    -DVELKOR_SHOTS=OFF
  cmake --build "$build" -j "$jobs" --target "$target"
} >&2
app=$(find "$build/app" -maxdepth 3 -type f -name velkor-studio -perm -u+x 2>/dev/null | head -n 1 || true)
if [ -z "$app" ]; then
  echo "[build-app] velkor-studio was not found under $build/app: the build above did not make it." >&2
  exit 1
fi
echo "$PWD/$app"
