#!/bin/sh
# The desktop entry the run command installs: the desktop's own validator accepts it without a
# word, and the icon it names is the one the theme bundles.
set -eu
entry=$1
icons=$2
out=$(desktop-file-validate "$entry" 2>&1) || { echo "$out"; exit 1; }
[ -z "$out" ] || { echo "$out"; exit 1; }
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$icon" ] || { echo "the entry names no icon"; exit 1; }
[ -f "$icons/$icon.svg" ] || { echo "the entry's icon $icon is not $icons/$icon.svg"; exit 1; }
echo "desktop entry valid, icon $icon"
