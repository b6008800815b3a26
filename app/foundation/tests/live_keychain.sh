#!/bin/sh
# Runs the keychain's live tests against a keyring of their own on a private session bus.
set -e
exec dbus-run-session -- sh -c '
  export HOME=$(mktemp -d)
  echo test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$0" --gtest_filter="Live*"' "$1"
