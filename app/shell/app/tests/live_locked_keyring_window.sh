#!/bin/sh
# The studio started on a private session bus whose keyring is locked and whose unlock
# prompt is never answered (the foundation's live_keychain_locked.sh makes it): the main
# window must come on screen, its keys arriving only when the keyring answers (here
# never). A window held by the keyring never shows at all; the limits are generous because
# a sanitized start on a busy two-core machine is slow, and the seconds it took are only
# printed. Then every tab is asked for in turn and the Settings window after them: it
# shows only if no tab held the GUI thread. Last, the keyring is asked again: still
# locked, so the windows came before it answered.
# Arguments: the studio, the silent prompter, the foundation's locked-keyring script.
set -u
for tool in xvfb-run xdotool gnome-keyring-daemon secret-tool dbus-run-session timeout; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the locked keyring's window was not checked"
        exit 0
    fi
done
# The studio starts as a new user would (its first-run sheet shows), with its keys in the
# locked keyring: the assistant's, the language model providers', the servers', the
# publishing site's session.
VELKOR_LOCKED_ITEMS="com.velkor.musicstudio.vantorel:api_key com.velkor.musicstudio.tarvix:api_key
  com.velkor.musicstudio.llm:openrouter_key com.velkor.musicstudio.llm:openai_v1_key
  com.velkor.musicstudio.llm:ace_step_server_api_key com.velkor.musicstudio:studio_mcp_pat
  com.velkor.musicstudio:keycloak_id com.velkor.musicstudio:publisher_access_token
  com.velkor.musicstudio:publisher_refresh_token"
export VELKOR_LOCKED_ITEMS
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime"
# The studio's one-instance socket lies in the temporary folder: a folder of its own, so that a
# studio another run starts meanwhile (a second clone's tests) is not handed this launch.
export TMPDIR="$runtime"
sh "$3" "$2" xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 "$1" >"$HOME/studio.out" 2>&1 &
    studio=$!
    rc=0
    # The first visible window of the studio named so, within that many seconds. xdotool
    # ends with an X error when a window it looks at goes meanwhile (a popup closing, the
    # first-run sheet), so it is asked again rather than waited on once.
    find_window() {
      end=$(( $(date +%s) + $2 ))
      while [ "$(date +%s)" -lt "$end" ]; do
        found=$(xdotool search --onlyvisible --pid $studio --name "$1" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.2
      done
      return 1
    }
    started=$(date +%s%N)
    window=$(find_window "^Velkor.s Music Studio\$" 90)
    if [ -n "$window" ]; then
      echo "[ OK ] the main window is up with the keyring locked after" \
        "$(( ($(date +%s%N) - started) / 1000000 )) ms"
      # The keys go to the window in order: Go to Chat ... Go to Publisher, then Settings.
      xdotool windowfocus --sync "$window"
      for tab in 1 2 3 4 5 6; do xdotool key --clearmodifiers "ctrl+$tab"; done
      xdotool key --clearmodifiers ctrl+comma
      if find_window "^Settings\$" 90 >/dev/null; then
        echo "[ OK ] every tab and the Settings window showed with the keyring locked"
      else
        echo "[FAIL] no Settings window within 90 s after the tabs with the keyring locked"; rc=1
      fi
    else
      echo "[FAIL] no main window within 90 s with the keyring locked"; rc=1
    fi
    if timeout 3 secret-tool lookup server velkor-locked-test user api_key >/dev/null; then
      echo "[FAIL] the keyring answered meanwhile: the check proved nothing"; rc=1
    fi
    [ $rc -eq 0 ] || tail -20 "$HOME/studio.out"
    kill $studio; wait $studio
    exit $rc' sh "$1"
status=$?
rm -rf "$runtime"
exit $status
