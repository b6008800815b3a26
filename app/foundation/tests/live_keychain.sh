#!/bin/sh
# Runs the live tests (the keychain against a keyring of its own, the file reveal) on a
# private session bus. Arguments after the program go to it after the filter.
set -e
exec dbus-run-session -- sh -c '
  export HOME=$(mktemp -d)
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" --gtest_filter="Live*:-LiveLocked*" "$@"' "$@"
