// The Library tab over 50,000 tracks (written below).
#include <benchmark/benchmark.h>
BENCHMARK_MAIN();
