#!/bin/sh
# One tab in the real main window under Xvfb, once on a 1280 x 800 and once
# on a 1920 x 1080 screen; each run keeps its pictures for review.
# $1: the shell's test program; $2: the tab's test (a gtest filter).
# $3 "beside": the main window itself at those two sizes on a screen wide
# enough for a 640-wide window on its right (VELKOR_LIVE_MAIN_SIZE).
set -u
exe="$1"
filter="$2"
beside="${3:-}"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: $filter was not shown"
    exit 1
fi
for size in 1280x800 1920x1080; do
    screen="$size"
    [ "$beside" = beside ] && screen=2600x1100
    # The X and GL libraries leak at exit and the X keyboard library trips the
    # strict string checks: both off for this run. The GL rasterizer draws on the render
    # thread alone (LP_NUM_THREADS=0): a helper thread a core cost more than it gained, and
    # the tests run side by side; what it draws is unchanged.
    xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=0 \
        VELKOR_LIVE_MAIN_SIZE="$size" "$exe" --gtest_filter="$filter" || exit 1
done
