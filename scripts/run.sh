#!/usr/bin/env bash
# Installs what is needed, builds the application in release mode and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
app=$(bash scripts/build-app.sh "$(nproc)")
exec "$app" "$@"
