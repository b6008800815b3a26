#!/bin/sh
# The lanes and the editor in a real window under Xvfb; the pictures are kept
# for review.
set -u
exe="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: the window pictures were not taken"
    exit 0
fi
# The X keyboard library trips the strict string checks: off for this run.
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$exe" --gtest_filter='Live*' || exit 1
