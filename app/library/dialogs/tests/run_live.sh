#!/bin/sh
# The export dialog, the move sheets, a rename sheet, the batch toolbar and the track rows in a
# real window under Xvfb, once on a 1280 x 800 screen and once on a 1920 x 1080
# one; each run keeps its pictures for review.
set -u
exe="$1"
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: the window pictures were not taken"
    exit 0
fi
# A private session bus, so that the rows' Show in Files meets only the
# tests' own file browser double.
bus=""
if command -v dbus-run-session >/dev/null 2>&1; then
    bus="dbus-run-session --"
fi
for screen in 1280x800 1920x1080; do
    # The X keyboard library trips the strict string checks: off for this run. The GL
    # rasterizer draws on the render thread alone (LP_NUM_THREADS=0): a helper thread a
    # core cost more than it gained, and the tests run side by side; what it draws is unchanged.
    $bus xvfb-run -a -s "-screen 0 ${screen}x24" env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=0 \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 VELKOR_EXPORT_SCREEN="$screen" \
        VELKOR_DIALOGS_SCREEN="$screen" "$exe" --gtest_filter='Live*' || exit 1
done
