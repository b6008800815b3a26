#!/bin/sh
# The interface's compiler guard (CMakeLists.txt): a configuration that would build the
# interface with g++ is refused with its reason, and the coroutine probe the guard runs tells
# clang 19 (sound) from g++ 12 (destroys a co_await operand's temporaries twice).
#   app_compiler_test.sh <source folder> <scratch folder>
set -u
src="$1"
scratch="$2"
failed=0
rm -rf "$scratch"
mkdir -p "$scratch"
if command -v g++ >/dev/null 2>&1 && command -v gcc >/dev/null 2>&1; then
    # Refused before anything else is looked for: only the compiler is identified.
    if env -u CXX -u CC cmake -S "$src" -B "$scratch/gcc" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc -DVELKOR_TESTS=OFF -DVELKOR_BENCH=OFF \
        >"$scratch/gcc.log" 2>&1; then
        echo "[FAIL] a g++ configuration of the interface was accepted"
        failed=1
    elif ! tr -s ' \n' ' ' <"$scratch/gcc.log" | grep -q "builds with clang 19, the compiler its tests use"; then
        echo "[FAIL] the g++ configuration failed without the compiler guard's reason:"
        cat "$scratch/gcc.log"
        failed=1
    else
        echo "[ OK ] a g++ configuration of the interface is refused"
    fi
    if [ "$(g++ -dumpversion | cut -d. -f1)" = 12 ]; then
        if g++ -std=c++23 -O2 "$src/cmake/coroutine_temporaries_probe.cpp" -o "$scratch/probe-gcc" &&
            ! "$scratch/probe-gcc"; then
            echo "[ OK ] the coroutine probe finds g++ 12's double destruction"
        else
            echo "[FAIL] the coroutine probe passed g++ 12"
            failed=1
        fi
    fi
fi
if command -v clang++-19 >/dev/null 2>&1; then
    if clang++-19 -std=c++23 -O2 "$src/cmake/coroutine_temporaries_probe.cpp" -o "$scratch/probe-clang" &&
        "$scratch/probe-clang"; then
        echo "[ OK ] the coroutine probe passes clang 19"
    else
        echo "[FAIL] the coroutine probe refused clang 19"
        failed=1
    fi
fi
rm -rf "$scratch"
exit $failed
