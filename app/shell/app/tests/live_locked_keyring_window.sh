#!/bin/sh
# The studio started on a private session bus whose keyring is locked and whose
# unlock prompt is never answered (as live_keychain_locked.sh in foundation makes
# it): the main window must come on screen, its keys arriving only when the
# keyring answers (here never). A window held by the keyring never shows at all;
# the limit is generous because a sanitized start on a busy two-core machine is slow. Arguments: the studio, the silent prompter.
set -u
for tool in xvfb-run xdotool gnome-keyring-daemon secret-tool dbus-run-session; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing: the locked keyring's window was not checked"
        exit 0
    fi
done
# The bus starts with this home, so a daemon it starts on demand uses it too,
# and the studio starts as a new user would.
HOME=$(mktemp -d)
export HOME
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime"
dbus-run-session -- sh -c '
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:$1 | grep -q "boolean true"
  }
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  until owned org.freedesktop.secrets; do sleep 0.1; done
  echo stored-key | secret-tool store --label=velkor-locked-window xdg:schema org.qt.keychain \
    user api_key server velkor-locked-window type plaintext
  "$2" >"$HOME/prompter.out" &
  prompter=$!
  until grep -q ready "$HOME/prompter.out"; do
    kill -0 $prompter || exit 1
    sleep 0.1
  done
  gnome-keyring-daemon --replace --components=secrets >/dev/null
  until owned org.freedesktop.secrets; do sleep 0.1; done
  # The premise: a read now waits on the prompt.
  if timeout 3 secret-tool lookup server velkor-locked-window user api_key; then
    echo "the keyring answered: not locked"; kill $prompter; exit 1
  fi
  xvfb-run -a -s "-screen 0 1280x800x24" sh -c "
    QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \"\$1\" >\"\$HOME/studio.out\" 2>&1 &
    studio=\$!
    rc=0
    if timeout 90 xdotool search --sync --onlyvisible --pid \$studio \
        --name \"^Velkor.s Music Studio\$\" >/dev/null; then
      echo \"[ OK ] the main window is up with the keyring locked\"
    else
      echo \"[FAIL] no main window within 90 s with the keyring locked\"; rc=1
      tail -20 \"\$HOME/studio.out\"
    fi
    kill \$studio; wait \$studio
    exit \$rc" sh "$1"
  rc=$?
  kill $prompter
  exit $rc' sh "$1" "$2"
status=$?
rm -rf "$HOME" "$runtime"
exit $status
