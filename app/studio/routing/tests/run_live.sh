#!/bin/sh
# Runs the routing controller's live tests under a JACK server with its dummy
# driver, named for this run so parallel runs do not meet.
set -u
exe="$1"
# One JACK server at a time on the machine, as the engine's live tests take it: a client's
# socket is named by the client alone (not its server), so two runs' "velkor" clients meet.
exec 9>/tmp/velkor-live-jack.lock
flock 9
export VELKOR_LIVE_JACK_HELD=1
name="velkor-routing-$$"
jackd --no-realtime -n "$name" -d dummy -r 48000 -p 256 >/dev/null 2>&1 &
jack_pid=$!
trap 'kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null' EXIT
if ! jack_wait -s "$name" -w -t 30 >/dev/null 2>&1; then
    echo "jackd did not come up"
    exit 1
fi
JACK_DEFAULT_SERVER="$name" VELKOR_LIVE_JACK=1 "$exe" --gtest_filter='LiveRouting*'
