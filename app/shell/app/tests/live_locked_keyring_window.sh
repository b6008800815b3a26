#!/bin/sh
# The studio started on a private session bus whose keyring is locked and whose unlock
# prompt is never answered (the foundation's live_keychain_locked.sh makes it): the main
# window must come on screen, its keys arriving only when the keyring answers (here
# never). A window held by the keyring never shows at all; the limit is generous because
# a sanitized start on a busy two-core machine is slow.
# Arguments: the studio, the silent prompter, the foundation's locked-keyring script.
set -u
for tool in xvfb-run xdotool gnome-keyring-daemon secret-tool dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the locked keyring's window was not checked"
        exit 0
    fi
done
# The studio starts as a new user would.
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime"
sh "$3" "$2" xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "$1" >"$HOME/studio.out" 2>&1 &
    studio=$!
    rc=0
    if timeout 90 xdotool search --sync --onlyvisible --pid $studio \
        --name "^Velkor.s Music Studio\$" >/dev/null; then
      echo "[ OK ] the main window is up with the keyring locked"
    else
      echo "[FAIL] no main window within 90 s with the keyring locked"; rc=1
      tail -20 "$HOME/studio.out"
    fi
    kill $studio; wait $studio
    exit $rc' sh "$1"
status=$?
rm -rf "$runtime"
exit $status
