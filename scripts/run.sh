#!/usr/bin/env bash
# Installs what is needed, builds everything in release mode and runs the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

app=$(find "$build/app" -maxdepth 3 -type f -name velkor-studio -perm -u+x 2>/dev/null | head -n 1 || true)
if [ -n "$app" ]; then
  exec "$app" "$@"
fi
echo "[run] The desktop application is not built yet: only the engine libraries and the interface's libraries (engine client, foundation, theme, studio view model) exist so far."
echo "[run] Runnable now: the benchmarks in $build/bench/ (for example: ls $build/bench/bench_*)."
