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
echo "[run] velkor-studio was not found under $build/app: the build above did not make it." >&2
exit 1
