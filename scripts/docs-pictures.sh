#!/usr/bin/env bash
# Makes the README's pictures (docs/<tab>.png): builds the program the run command builds, starts
# it once under a virtual screen of 1280 x 800 with a fresh home, as the test command's live run
# does, and keeps its picture of each tab.
#   scripts/docs-pictures.sh [jobs, default nproc]
set -euo pipefail
cd "$(dirname "$0")/.."
peer=engine/agent-surface/tests/mcp_peer
if [ ! -d "$peer/node_modules" ]; then
  (cd "$peer" && npm ci --no-audit --no-fund)
fi
app=$(bash scripts/build-app.sh "${1:-$(nproc)}")
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
/usr/bin/python3 app/shell/app/tests/fit/app_smoke.py --app "$app" --peer "$peer" \
  --log build/app/docs-pictures.log --size 1280x800 --shots "$shots"
mkdir -p docs
for f in "$shots"/*-1280x800.png; do
  cp "$f" "docs/$(basename "$f" -1280x800.png).png"
done
ls docs/*.png
