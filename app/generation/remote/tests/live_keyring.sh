#!/bin/sh
# Runs the pool's live keyring test against a keyring of its own on a private session bus: the
# foundation's keyring runner (its own home, a bus that never starts a second keyring on demand).
exec sh "$(dirname "$0")/../../../foundation/tests/live_keychain.sh" "$@"
