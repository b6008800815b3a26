// Save Selected to Library of 20 kept three-minute versions (44.1 kHz
// stereo WAVs of about 30 MB each, made by sox once) into a real library
// over a temporary data folder: the time the click holds the GUI thread and
// the longest turn of its loop until the save has ended (the copies run on
// the session store's worker), against the 50 ms budget. Each iteration
// stages the files again (not timed). No outside peer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/create/project_header_presenter.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/session_store.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

namespace {

using namespace velkor;

constexpr int kKept = 20;

void BM_SaveTwentyKeptVersions(benchmark::State& state) {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults(tmp.path() + "/settings.ini");
    library::FileStore files(defaults, tmp.path() + "/Data", [](const std::string&) {});
    foundation::VirtualScheduler clock;
    const QString tone = tmp.path() + "/tone.wav";
    const std::string cmd = "sox -q -n -r 44100 -c 2 -b 16 '" + tone.toStdString() +
                            "' synth 180 sine 440 vol 0.3 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        state.SkipWithError("sox could not make the tone");
        return;
    }
    double heldMs = 0, longestTurnMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto sessions = std::make_unique<generation::SessionStore>(generation::SessionStore::Seams{
            .files = &files, .scheduler = &clock, .print = [](const std::string&) {},
            .creationTime = {}});
        auto library = std::make_unique<library::LibraryStore>(files, clock, [](const std::string&) {});
        create::WorkspaceStores stores;
        stores.library = library.get();
        stores.sessions = sessions.get();
        create::WorkspaceSeams seams;
        seams.scheduler = &clock;
        create::EnhancedStudioPresenter workspace(stores, seams);
        create::ProjectHeaderPresenter header;
        header.setWorkspace(&workspace);
        sessions->createNewSession(workspace.parameters());
        for (int i = 0; i < kKept; ++i) {
            generation::params::StagingTrack t{};
            t.id = QUuid::createUuid();
            t.variantId = "v" + std::to_string(i);
            t.title = "Version " + std::to_string(i);
            t.audioFileName = t.variantId + ".wav";
            t.isMarkedForKeep = true;
            QFile::copy(tone, files.stagingDirectory() + "/" + QString::fromStdString(t.audioFileName));
            sessions->addStagingTrack(t);
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer held, whole;
        whole.start();
        held.start();
        header.saveSelectedToLibrary();
        heldMs = double(held.nsecsElapsed()) / 1e6;
        double longest = heldMs;
        // Turn by turn until the records are in the library and the session saved.
        for (;;) {
            if (library->tracks().size() == std::size_t(kKept) &&
                sessions->currentSession()->stagingTracks.empty())
                break;
            if (whole.elapsed() > 120000) break;
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        longestTurnMs = std::max(longestTurnMs, longest);
        state.SetIterationTime(double(whole.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        if (library->tracks().size() != std::size_t(kKept)) state.SkipWithError("not all saved");
        QDir(files.audioDirectory()).removeRecursively();
        QDir(files.stagingDirectory()).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["held_ms"] = heldMs;
    state.counters["longest_turn_ms"] = longestTurnMs;
    state.counters["budget_ms"] = 50;
    state.counters["bytes_each"] = double(QFileInfo(tone).size());
}
BENCHMARK(BM_SaveTwentyKeptVersions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
