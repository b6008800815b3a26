#!/bin/sh
# The record bar's live suites: the bar over the real engine offscreen, then
# the same in a real window under Xvfb, whose picture is kept for review.
# Each test starts its own JACK server with the dummy driver.
set -u
exe="$1"
QT_QPA_PLATFORM=offscreen "$exe" --gtest_filter='LiveRecordBar.*' || exit 1
if command -v xvfb-run >/dev/null 2>&1; then
    # The X keyboard library trips the strict string checks: off for this run.
    xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        "$exe" --gtest_filter='LiveRecordBarWindow.*' || exit 1
else
    echo "xvfb-run is missing: the window picture was not taken"
fi
