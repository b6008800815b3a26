#!/bin/sh
# The walk through every tab (fit/app_walk.py) with the program the run command builds
# (build/app, Release: cheaper on the processor than the sanitized one) when it is there and
# newer than the test build's, else with the test build's own.
# run_walk_live.sh <source folder> <the test build's velkor-studio> <backend double> <out folder>
set -u
src="$1"
app="$2"
release="$src/build/app/app/shell/app/velkor-studio"
if [ -x "$release" ] && [ "$release" -nt "$app" ]; then
    app="$release"
fi
for tool in Xvfb xdotool import ffmpeg dbus-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the walk was not made"
        exit 1
    fi
done
echo "the walk runs $app"
exec /usr/bin/python3 "$src/app/shell/app/tests/fit/app_walk.py" --app "$app" \
    --backend-double "$3" --fixtures "$src/app/backend/tests/fixtures/python" --out "$4"
