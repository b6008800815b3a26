#!/bin/sh
# The main window and the "Vantorel" window side by side under Xvfb, the main
# window once at 1280 x 800 and once at 1920 x 1080, on a screen wide enough
# for both; each run keeps its pictures for review.
# $1: the shell's test program; $2: the test (a gtest filter).
set -u
exe="$1"
filter="$2"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: $filter was not shown"
    exit 1
fi
for main in 1280x800 1920x1080; do
    xvfb-run -a -s "-screen 0 2600x1100x24" env QT_QPA_PLATFORM=xcb \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ASAN_OPTIONS=detect_leaks=0 \
        VELKOR_LIVE_MAIN_SIZE="$main" "$exe" --gtest_filter="$filter" || exit 1
done
