#!/usr/bin/env bash
# Builds the application the way the run command runs it: Release, with the compiler
# CMakeLists.txt chooses for the interface (clang 19, the one the tests use), the velkor-studio
# target only, in build/app. Prints the program's path as its last line. scripts/run.sh and
# scripts/test.sh both build through here, so the program people run is the one the test
# command starts.
#   scripts/build-app.sh [jobs, default nproc]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
build=build/app
# The compiler cache's settings of the test build (see scripts/test.sh).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
{
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF
  cmake --build "$build" -j "$jobs" --target velkor-studio
} >&2
app=$(find "$build/app" -maxdepth 3 -type f -name velkor-studio -perm -u+x 2>/dev/null | head -n 1 || true)
if [ -z "$app" ]; then
  echo "[build-app] velkor-studio was not found under $build/app: the build above did not make it." >&2
  exit 1
fi
echo "$PWD/$app"
