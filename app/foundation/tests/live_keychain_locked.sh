#!/bin/sh
# Runs a command on a private session bus whose keyring is locked and whose password
# prompt is never answered: a keyring that holds one item, then restarted without its
# password, beside a prompter that takes the unlock request and stays silent. The
# foundation's LiveLocked tests and the studio's locked-keyring window check run here.
# Arguments: the silent prompter, then the command and its arguments; its status is ours.
# VELKOR_LOCKED_ITEMS, when set, names more items to lock away as "service:account" words
# (the studio's own keys, so its reads meet the prompt and not a missing item).
set -u
# The bus starts with this home, so a daemon it starts on demand uses it too.
HOME=$(mktemp -d)
export HOME
dbus-run-session -- sh -c '
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:$1 | grep -q "boolean true"
  }
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  until owned org.freedesktop.secrets; do sleep 0.1; done
  echo stored-key | secret-tool store --label=velkor-locked-test xdg:schema org.qt.keychain \
    user api_key server velkor-locked-test type plaintext
  for item in ${VELKOR_LOCKED_ITEMS:-}; do
    echo stored-key | secret-tool store --label="$item" xdg:schema org.qt.keychain \
      user "${item#*:}" server "${item%%:*}" type plaintext
  done
  "$0" >"$HOME/prompter.out" &
  prompter=$!
  until grep -q ready "$HOME/prompter.out"; do
    kill -0 $prompter || exit 1
    sleep 0.1
  done
  gnome-keyring-daemon --replace --components=secrets >/dev/null
  until owned org.freedesktop.secrets; do sleep 0.1; done
  # The premise: a read of the item now waits on the prompt.
  if timeout 3 secret-tool lookup server velkor-locked-test user api_key; then
    echo "the keyring answered: not locked"; kill $prompter; exit 1
  fi
  rc=0
  "$@" || rc=$?
  kill $prompter
  exit $rc' "$@"
status=$?
rm -rf "$HOME"
exit $status
