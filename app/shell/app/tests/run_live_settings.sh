#!/bin/sh
# A Settings window tab in a real window under Xvfb, once on a 1280 x 800
# screen and once on a 1920 x 1080 one; each run keeps its pictures.
# run_live_settings.sh <test program> <gtest filter> <variable naming the screen>
set -u
exe="$1"
filter="$2"
screen_variable="$3"
for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the window pictures were not taken"
        exit 0
    fi
done
# A private session bus with the accessibility bus started on it, so the
# window's controls are in the accessibility tree as a screen reader reads them.
# The accessibility bus's socket lies in a runtime folder of this run's own:
# in the shared one another run's bus would answer in its place.
# The GL rasterizer draws on the render thread alone (LP_NUM_THREADS=0): a helper
# thread a core cost more than it gained, and the tests run side by side; what it draws is unchanged.
for screen in 1280x800 1920x1080; do
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR="$runtime" dbus-run-session -- sh -c '
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
            org.a11y.Bus.GetAddress >/dev/null || exit 1
        exec xvfb-run -a -s "-screen 0 $1x24" env QT_QPA_PLATFORM=xcb \
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 ASAN_OPTIONS=detect_leaks=0 LP_NUM_THREADS=0 \
            "$4=$1" "$2" --gtest_filter="$3"' \
        sh "$screen" "$exe" "$filter" "$screen_variable"
    status=$?
    rm -rf "$runtime"
    [ "$status" -eq 0 ] || exit 1
done
