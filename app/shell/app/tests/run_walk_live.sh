#!/bin/sh
# The walk through every tab (fit/app_walk.py) with the test build's walk program: the
# application with the publishing site on loopback, at the walk's own site double.
# run_walk_live.sh <source folder> <velkor-studio-walk> <backend double> <out folder>
#                  <the site double's certificate and key, without ".pem" and ".key">
set -u
src="$1"
for tool in Xvfb xdotool import ffmpeg dbus-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the walk was not made"
        exit 1
    fi
done
echo "the walk runs $2"
exec /usr/bin/python3 "$src/app/shell/app/tests/fit/app_walk.py" --app "$2" \
    --backend-double "$3" --fixtures "$src/app/backend/tests/fixtures/python" --out "$4" \
    --site-tls "$5"
