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
  # The publishing site's sign-in returns through "velkorstudio:" URLs: the
  # desktop hands them to this build, whose running instance takes them.
  apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$apps"
  sed "s|^Exec=velkor-studio |Exec=$(realpath "$app") |" app/shell/app/velkor-studio.desktop \
    > "$apps/velkor-studio.desktop"
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default velkor-studio.desktop x-scheme-handler/velkorstudio || true
  fi
  exec "$app" "$@"
fi
echo "[run] velkor-studio was not found under $build/app: the build above did not make it." >&2
exit 1
