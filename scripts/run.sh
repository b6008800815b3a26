#!/usr/bin/env bash
# Installs what is needed, builds the application in release mode and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
app=$(bash scripts/build-app.sh "$(nproc)")
# The publishing site's sign-in returns through "velkorstudio:" URLs: the
# desktop hands them to this build, whose running instance takes them.
# Two files go outside the build folder, into the user's own desktop folders (said here).
share="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$share/applications"
icons="$share/icons/hicolor/scalable/apps"
mkdir -p "$apps" "$icons"
sed "s|^Exec=velkor-studio |Exec=$app |" app/shell/app/velkor-studio.desktop \
  > "$apps/velkor-studio.desktop"
cp app/theme/app-icon/velkor-studio.svg "$icons/velkor-studio.svg"
echo "[run] installed the desktop entry $apps/velkor-studio.desktop and its icon $icons/velkor-studio.svg" >&2
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime default velkor-studio.desktop x-scheme-handler/velkorstudio || true
fi
exec "$app" "$@"
