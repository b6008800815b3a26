// The drum kit folder walk (pickFolder's walk and sort, on the main thread)
// over 20,000 files in nested folders, beside `find <dir> -type f` on the
// same tree in the same run; prints both and their ratio.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"

namespace {

// Borrowed from the QTemporaryDir that main keeps on its stack. It must be set and the tree filled
// before the benchmarks run, because both of them read their path from it.
QTemporaryDir* kit_tree = nullptr;
double walk_seconds = 0;
double find_seconds = 0;

// 20 folders of 10 subfolders of 100 files: wav, aif, mp3 and text.
void make_tree(const std::filesystem::path& root) {
    static const char* kinds[] = {".wav", ".AIF", ".mp3", ".txt"};
    for (int a = 0; a < 20; ++a)
        for (int b = 0; b < 10; ++b) {
            const auto dir = root / ("kit" + std::to_string(a)) / ("part" + std::to_string(b));
            std::filesystem::create_directories(dir);
            // The remainder of f by 4 picks the ending, so each folder gets 25 files of each kind.
            // Over 200 folders that is 20,000 files, 15,000 of them with an audio ending; the
            // upper-case one makes the walk meet mixed case.
            for (int f = 0; f < 100; ++f)
                std::ofstream(dir / ("Hit " + std::to_string(f) + kinds[f % 4]));
        }
}

void BM_KitWalk(benchmark::State& state) {
    const std::filesystem::path root = kit_tree->path().toStdString();
    size_t found = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto files = velkor::studio::StudioSoundPicker::audioFilesUnder(root);
        found = files.size();
        benchmark::DoNotOptimize(files.data());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Mean seconds for one walk. The library may run this function several times while it settles
    // on an iteration count, and the last run's figure is the one that stays.
    walk_seconds = took.count() / static_cast<double>(state.iterations());
    state.counters["audio files"] = static_cast<double>(found);
}
BENCHMARK(BM_KitWalk)->Unit(benchmark::kMillisecond);

void BM_FindTypeF(benchmark::State& state) {
    // The single quotes keep a path with spaces as one shell word. Each pass also pays for
    // starting a shell and a process, which the walk does not.
    const std::string command = "find '" + kit_tree->path().toStdString() + "' -type f > /dev/null";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    find_seconds = took.count() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FindTypeF)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir tree;
    kit_tree = &tree;
    make_tree(tree.path().toStdString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave the find run out; its time then stays 0 and the ratio would
    // divide by it.
    if (find_seconds > 0)
        std::printf("kit walk %.1f ms, find -type f %.1f ms, ratio %.2f\n", walk_seconds * 1e3,
                    find_seconds * 1e3, walk_seconds / find_seconds);
    return 0;
}
