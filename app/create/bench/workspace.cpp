// The Create tab's hot paths over a large workspace: one back-end progress
// report while a run works (the queue's update of its running job, then the
// sync of every job's state onto its card) over 1,000 jobs and 1,000 cards,
// against the 16.7 ms of one frame at 60 Hz; and a five-version run built and
// appended after 1,000 cards. The running job is the last, so each scan runs
// the whole list. Also the clear after Discard All Tracks over 1,000 cards,
// 1,000 finished jobs and a staging folder of 1,000 files: the time the user
// waits. No outside peer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/create/workspace_rules.hpp"
#include "velkor/generation/generation_queue.hpp"

namespace {

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;

constexpr int kCount = 1000;
constexpr double kFrameMs = 1000.0 / 60.0;

std::vector<Variant> cardsFor(const std::vector<GenerationJob>& jobs) {
    std::vector<Variant> cards;
    for (const auto& j : jobs)
        cards.push_back(Variant{j.variantId, j.displayLabel, create::versionTitle(j.displayLabel),
                                "Queued", 3, 88, "C major", 60,
                                VariantStatus{VariantStatus::queued{}}, std::nullopt, "local"});
    return cards;
}

struct Workspace {
    GenerationQueue queue;
    create::EnhancedStudioPresenter presenter;
    int rowsSeen = 0;
    Workspace() : presenter(create::WorkspaceStores{.queue = &queue}, {}) {
        std::vector<GenerationJob> jobs;
        const QUuid session = QUuid::createUuid();
        MusicParameters p;
        for (int i = 0; i < kCount; ++i) {
            auto j = GenerationJob::make("v" + std::to_string(i), create::versionLabel(i), p,
                                         session, GenerationTarget::local);
            j.status = i < kCount - 1 ? (i % 3 ? GenerationJobStatus::completed()
                                               : GenerationJobStatus::failed("Backend error"))
                                      : GenerationJobStatus::generating(0);
            jobs.push_back(std::move(j));
        }
        presenter.variantModel()->append(cardsFor(jobs));
        queue.jobs().append(std::move(jobs));
        // What a grid does with a changed card: read its row.
        QObject::connect(presenter.variantModel(), &QAbstractItemModel::dataChanged,
                         presenter.variantModel(), [this](const QModelIndex& at, const QModelIndex&) {
                             rowsSeen += presenter.variantModel()
                                             ->data(at, create::VariantListModel::ProgressRole)
                                             .toDouble() >= 0;
                         });
    }
};

void BM_ProgressReport1000(benchmark::State& state) {
    Workspace w;
    int step = 0;
    double worst = 0;
    for (auto _ : state) {
        step = step % 99 + 1;
        const auto t0 = std::chrono::steady_clock::now();
        w.queue.updateActiveJobProgress(step, "diffusion", "step " + std::to_string(step));
        w.presenter.syncVariantStatusFromQueue();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
    state.counters["frame_ms"] = kFrameMs;
    state.counters["rows_seen"] = w.rowsSeen;
}
BENCHMARK(BM_ProgressReport1000)->Unit(benchmark::kMicrosecond);

// `proceedWithGeneration` of a five-version run after 1,000 cards, over a
// real session store (its session already made) and a queue already
// processing, so the run's jobs and cards are built and appended and nothing
// starts. The workspace is made afresh, untimed, for each run.
struct RunWorkspace {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    SessionStore sessions{SessionStore::Seams{&files, nullptr, [](const std::string&) {}, {}}};
    backend::BackendViewModel bridge;
    ai_settings::LLMProviderSettings settings;
    GenerationQueue queue;
    std::unique_ptr<create::EnhancedStudioPresenter> presenter;
    RunWorkspace() {
        settings.setGenerationMode(ai_settings::GenerationMode::both);
        sessions.createNewSession(MusicParameters{});
        queue.jobs().append(GenerationJob::make("held", "H", MusicParameters{}, QUuid::createUuid(),
                                                GenerationTarget::remote));
        queue.startProcessing(bridge, sessions, nullptr, nullptr, nullptr, {});
        presenter = std::make_unique<create::EnhancedStudioPresenter>(
            create::WorkspaceStores{.backend = &bridge,
                                    .sessions = &sessions,
                                    .queue = &queue,
                                    .settings = &settings},
            create::WorkspaceSeams{});
        std::vector<GenerationJob> old;
        for (int i = 0; i < kCount; ++i)
            old.push_back(GenerationJob::make("v" + std::to_string(i), create::versionLabel(i),
                                              MusicParameters{}, QUuid::createUuid(),
                                              GenerationTarget::local));
        presenter->variantModel()->append(cardsFor(old));
        presenter->parametersModel()->setVariantCount(5);
    }
    ~RunWorkspace() { queue.stopProcessing(); }
};

void BM_FiveVersionRunAfter1000(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<RunWorkspace>();
        state.ResumeTiming();
        w->presenter->proceedWithGeneration();
        benchmark::DoNotOptimize(w->presenter->variantModel()->count());
        state.PauseTiming();
        if (w->presenter->variantModel()->count() != kCount + 5) state.SkipWithError("no run");
        w.reset();
        state.ResumeTiming();
    }
}
// Each iteration makes a workspace untimed: a fixed count keeps the run short.
BENCHMARK(BM_FiveVersionRunAfter1000)->Unit(benchmark::kMicrosecond)->Iterations(1000);

// A workspace after 1,000 finished versions: a ready card each with its file
// in the current session's staging folder, its staging track, and its
// finished job in the queue.
struct FullWorkspace {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    SessionStore sessions{SessionStore::Seams{&files, nullptr, [](const std::string&) {}, {}}};
    GenerationQueue queue;
    std::unique_ptr<create::EnhancedStudioPresenter> presenter;
    QString sessionFolder;
    FullWorkspace() {
        sessions.createNewSession(MusicParameters{});
        StudioSession session = *sessions.currentSession();
        sessionFolder = files.stagingDirectory() + "/" +
                        session.id.toString(QUuid::WithoutBraces).toUpper();
        std::vector<GenerationJob> jobs;
        std::vector<Variant> cards;
        for (int i = 0; i < kCount; ++i) {
            const std::string id = "v" + std::to_string(i);
            const QString file = sessionFolder + "/" + QString::fromStdString(id) + "/out.wav";
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(4096, '\0'));
            auto j = GenerationJob::make(id, create::versionLabel(i), MusicParameters{}, session.id,
                                         GenerationTarget::local);
            j.status = GenerationJobStatus::completed();
            jobs.push_back(std::move(j));
            cards.push_back(Variant{id, create::versionLabel(i), "Version", "Original parameters", 3,
                                    88, "C major", 60, VariantStatus{VariantStatus::ready{}},
                                    file.toStdString(), "local"});
            StagingTrack t{};
            t.id = QUuid::createUuid();
            t.variantId = id;
            t.audioFileName = QFileInfo(sessionFolder).fileName().toStdString() + "/" + id + "/out.wav";
            t.isMarkedForKeep = true;
            session.stagingTracks.push_back(t);
        }
        sessions.setCurrentSession(session);
        queue.jobs().append(std::move(jobs));
        presenter = std::make_unique<create::EnhancedStudioPresenter>(
            create::WorkspaceStores{.sessions = &sessions, .queue = &queue}, create::WorkspaceSeams{});
        presenter->variantModel()->append(std::move(cards));
    }
};

void BM_ClearWorkspace1000(benchmark::State& state) {
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<FullWorkspace>();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        w->presenter->clearWorkspace();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - t0)
                                    .count());
        state.PauseTiming();
        if (w->presenter->variantModel()->count() != 0 || w->queue.jobs().count() != 0 ||
            QFileInfo::exists(w->sessionFolder))
            state.SkipWithError("not cleared");
        w.reset();
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst;
}
// Each iteration makes 1,000 files untimed: a fixed count keeps the run short.
BENCHMARK(BM_ClearWorkspace1000)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
