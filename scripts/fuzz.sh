#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   scripts/fuzz.sh [seconds-per-target] [extra libFuzzer flags...]
# Default: 10 s each (the CI pass). Locally, e.g.: scripts/fuzz.sh 0 -runs=300000
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}; shift || true
build=build/fuzz
shopt -s nullglob
srcs=(fuzz/*.cpp)
if [ ${#srcs[@]} -eq 0 ]; then echo "[fuzz] no fuzz targets"; exit 0; fi
targets=(); for s in "${srcs[@]}"; do n=$(basename "$s" .cpp); targets+=("fuzz_$n"); done
# VELKOR_FUZZ_BUILD names a sanitized clang build that already holds the targets (the test
# build: scripts/test.sh); without it they get a build of their own.
if [ -n "${VELKOR_FUZZ_BUILD:-}" ] && grep -q "^build fuzz/fuzz_" "$VELKOR_FUZZ_BUILD/build.ninja" 2>/dev/null; then
  build=$VELKOR_FUZZ_BUILD
else
  # clang 19: clang 14's concepts level hides std::expected in libstdc++ 12.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19 \
    -DVELKOR_FUZZ=ON -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF -DVELKOR_APP=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
# Seeds too big to keep in the tree are written here at fuzz time: bodies and
# stream lines nested 100,000 levels deep (arrays, objects, and inside a
# batch, params, arguments, a stream delta). A transport seed's first byte
# picks its headers (1: the session).
gen="$build/seeds"; rm -rf "$gen"; mkdir -p "$gen/mcp_transport" "$gen/copilot_stream"
n=100000
rep() { { yes "$1" || true; } | head -n "$2" | tr -d '\n'; }
arrays="$(rep '[' $n)$(rep ']' $n)"
objects="$(rep '{"a":' $n)1$(rep '}' $n)"
ping='{"jsonrpc":"2.0","id":1,"method":"ping"}'
m="$gen/mcp_transport"
printf '\001%s' "$arrays" >"$m/deep_arrays"
printf '\001%s' "$objects" >"$m/deep_objects"
printf '\001[%s,%s]' "$ping" "$arrays" >"$m/deep_batch"
printf '\001{"jsonrpc":"2.0","id":2,"method":"tools/list","params":%s}' "$objects" >"$m/deep_params"
printf '\001{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"studio_snapshot","arguments":%s}}' \
  "$objects" >"$m/deep_arguments"
c="$gen/copilot_stream"
printf 'data: {"choices":[{"delta":{"content":"x","tool_calls":%s}}]}\n' "$arrays" >"$c/deep_delta"
printf 'data: %s\n\001data: [DONE]\n' "$objects" >"$c/deep_line"
# The targets run side by side, one a core (each is one process on one thread), so every target
# still gets its seconds of a whole core; their reports are printed in order afterwards.
status=0
names=(); pids=()
slots=$(nproc)
finish_one() {  # waits for the oldest running target and prints its result
  local name=${names[0]} pid=${pids[0]}
  names=("${names[@]:1}"); pids=("${pids[@]:1}")
  echo "[fuzz] $name"
  if ! wait "$pid"; then
    tail -n 40 "$build/$name.log"; status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$name.log" | tail -n 2
  fi
}
for t in "$build"/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="fuzz/corpus-$name"; mkdir -p "$corpus"
  seeds=(); [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  [ -d "$gen/${name#fuzz_}" ] && seeds+=("$gen/${name#fuzz_}")
  flags=("$@"); [ "$secs" != 0 ] && flags+=("-max_total_time=$secs")
  "$t" "${flags[@]}" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>"$build/$name.log" &
  names+=("$name"); pids+=("$!")
  if [ ${#pids[@]} -ge "$slots" ]; then finish_one; fi
done
while [ ${#pids[@]} -gt 0 ]; do finish_one; done
exit $status
