// One back-end progress report into the running local job of a 1,000-job
// queue, with a view's row handler on the model reading the changed row,
// against the 16.7 ms of one frame at 60 Hz. The running job is the last
// row, so every scan of the list runs its whole length. No outside peer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "velkor/generation/generation_queue.hpp"

namespace {

using namespace velkor::generation;
using namespace velkor::generation::params;

constexpr int kJobs = 1000;
constexpr double kFrameMs = 1000.0 / 60.0;

struct Bench {
    GenerationQueue queue;
    int rowsSeen = 0;
    Bench() {
        std::vector<GenerationJob> jobs;
        const QUuid session = QUuid::createUuid();
        MusicParameters p;
        p.lyrics = std::string(2000, 'l');
        for (int i = 0; i < kJobs; ++i) {
            auto j = GenerationJob::make("v" + std::to_string(i), "Version " + std::to_string(i), p,
                                         session, GenerationTarget::local);
            if (i < kJobs - 1)
                j.status = i % 3 ? GenerationJobStatus::completed()
                                 : GenerationJobStatus::failed("Backend request timed out.");
            else
                j.status = GenerationJobStatus::generating(0);
            jobs.push_back(std::move(j));
        }
        queue.jobs().append(std::move(jobs));
        // What a list view does with the row signal: read the row's texts.
        QObject::connect(&queue.jobs(), &QAbstractItemModel::dataChanged, &queue.jobs(),
                         [this](const QModelIndex& from, const QModelIndex&) {
                             const auto& m = queue.jobs();
                             rowsSeen +=
                                 m.data(from, GenerationJobListModel::ProgressRole).toDouble() >= 0;
                             (void)m.data(from, GenerationJobListModel::ProgressMessageRole);
                             (void)m.data(from, GenerationJobListModel::StatusRole);
                         });
    }
};

Bench* bench = nullptr;

void BM_UpdateActiveJobProgress1000(benchmark::State& state) {
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 100;
        bench->queue.updateActiveJobProgress(step, "generating",
                                             "Step " + std::to_string(step) + " of 100");
    }
    state.counters["frame_ms"] = kFrameMs;
}
BENCHMARK(BM_UpdateActiveJobProgress1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Bench b;
    bench = &b;
    // One report on its own, timed, beside the frame it has to fit in.
    constexpr int kRounds = 2000;
    double worst = 0, total = 0;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        b.queue.updateActiveJobProgress(i % 100, "generating", "Step of 100");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf(
        "updateActiveJobProgress, %d jobs: mean %.4f ms, worst %.4f ms; frame %.1f ms; "
        "mean/frame %.5f\n",
        kJobs, total / kRounds, worst, kFrameMs, total / kRounds / kFrameMs);
    if (b.rowsSeen != kRounds) std::printf("row signal seen %d times\n", b.rowsSeen);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
