// Measuring a model folder: GenerationModelStore::directorySize over a tree of
// 20,000 files (200 folders, hidden files and links among them) against
// `du -sb` of the same tree, each timed in the same run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/generation/models/generation_model_store.hpp"

namespace fs = std::filesystem;

namespace {

// The constructor writes the tree and the destructor removes it. `n` runs on across the folders,
// so file sizes vary below 4096 bytes: entry 200 gets 200 * 37 % 4096 = 3304.
struct Tree {
    fs::path root;
    Tree() {
        root =
            fs::temp_directory_path() / ("velkor-bench-model-files-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, which would add to the
        // measured bytes.
        fs::remove_all(root);
        int n = 0;
        for (int a = 0; a < 20; ++a)
            for (int b = 0; b < 10; ++b) {
                const fs::path dir =
                    root / ("part" + std::to_string(a)) / ("shard" + std::to_string(b));
                fs::create_directories(dir);
                for (int f = 0; f < 100; ++f, ++n) {
                    const std::string name =
                        (f % 10 == 0 ? "." : "") + std::string("w") + std::to_string(f);
                    // The last name in a folder becomes a link to "w1", written earlier in the
                    // same loop, so its target exists.
                    if (f == 99) {
                        fs::create_symlink(dir / "w1", dir / name);
                        continue;
                    }
                    std::ofstream(dir / name, std::ios::binary)
                        << std::string(size_t(n * 37 % 4096), 'x');
                }
            }
    }
    ~Tree() { fs::remove_all(root); }
};

// Built on first use and shared by both benchmarks. Each calls this before its loop, which keeps
// the building out of the timing.
const Tree& tree() {
    static Tree t;
    return t;
}

void BM_DirectorySize(benchmark::State& state) {
    const fs::path& root = tree().root;
    int64_t bytes = 0;
    for (auto _ : state) {
        bytes = velkor::generation::models::GenerationModelStore::directorySize(root);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DirectorySize)->Unit(benchmark::kMillisecond);

// Each iteration starts a shell and `du` through `popen`, so their start-up is part of the
// measured time.
void BM_DuApparentSize(benchmark::State& state) {
    const std::string command = "du -sb '" + tree().root.string() + "'";
    long long bytes = 0;
    for (auto _ : state) {
        FILE* p = popen(command.c_str(), "r");
        if (!p || std::fscanf(p, "%lld", &bytes) != 1) state.SkipWithError("du failed");
        if (p) pclose(p);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DuApparentSize)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
