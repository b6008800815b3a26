#!/bin/sh
# Runs the live tests (the keychain against a keyring of its own, the file reveal) on a
# private session bus. Arguments after the program go to it after the filter.
# The bus starts with the new home, and the tests wait until the keyring owns its name: a test
# that asked first would have the bus start another keyring daemon on demand, which on a loaded
# machine raced the first and found the user's own keyring (locked, behind a prompt).
set -e
HOME=$(mktemp -d)
export HOME
status=0
dbus-run-session -- sh -c '
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets | grep -q "boolean true"; do
    sleep 0.1
  done
  exec "$0" --gtest_filter="Live*:-LiveLocked*" "$@"' "$@" || status=$?
rm -rf "$HOME"
exit $status
