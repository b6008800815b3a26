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
status=0
for t in "$build"/fuzz/fuzz_*; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  corpus="fuzz/corpus-$name"; mkdir -p "$corpus"
  seeds=(); [ -d "fuzz/seeds/${name#fuzz_}" ] && seeds=("fuzz/seeds/${name#fuzz_}")
  echo "[fuzz] $name"
  flags=("$@"); [ "$secs" != 0 ] && flags+=("-max_total_time=$secs")
  if ! "$t" "${flags[@]}" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>"$build/$name.log"; then
    tail -n 40 "$build/$name.log"; status=1
  else
    grep -E "stat::number_of_executed_units|Done" "$build/$name.log" | tail -n 2
  fi
done
exit $status
