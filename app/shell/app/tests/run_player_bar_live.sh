#!/bin/sh
# The player bar (or the suite $2 names, such as the setup wizard) in the real
# main window under Xvfb, once on a 1280 x 800 and once on a 1920 x 1080
# screen; each run keeps its picture for review.
set -u
exe="$1"
filter="${2:-LivePlayerBar.*}"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: $filter was not shown"
    exit 1
fi
# A session bus of its own per run, on which the accessibility bus starts when
# asked, so the test can read the bar as a screen reader does. The accessibility
# bus's socket lies in a runtime folder of the run's own: in the shared one
# another run's bus (the walk's, another engineer's) could answer in its place.
bus=""
if command -v dbus-run-session >/dev/null 2>&1; then
    bus="dbus-run-session --"
fi
for screen in 1280x800 1920x1080; do
    # The X and GL libraries leak at exit and the X keyboard library trips the
    # strict string checks: both off for this run. The GL rasterizer draws on the render
    # thread alone (LP_NUM_THREADS=0): a helper thread a core cost more than it gained, and
    # the tests run side by side; what it draws is unchanged.
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR="$runtime" $bus xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=0 \
        ${bus:+VELKOR_READ_AT_SPI=1} "$exe" --gtest_filter="$filter"
    status=$?
    rm -rf "$runtime"
    [ "$status" -eq 0 ] || exit 1
done
