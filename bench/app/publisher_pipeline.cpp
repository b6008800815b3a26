// One candidate through the publish pipeline over the real bridge and a
// back-end double that answers at once (convert, fingerprint, lookup,
// publish: four round trips through the pipe), and the generated cover alone:
// painted at 1024 x 1024, encoded as JPEG and written.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;
namespace library = velkor::library;
namespace backend = velkor::backend;

namespace {

// Runs the event loop until `done()` holds, since replies and futures make progress only while
// events are processed. Returns false after 60 seconds; the condition is tested before the clock.
bool spin(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// A whole publishing set-up in a temporary directory. Members are built in declaration order and
// lean on earlier ones: `python` and `defaults` need `dir`, `files` needs `defaults`, `lib` needs
// `files` and `clock`. Reordering them would use objects before they exist.
struct PipelineBench {
    QTemporaryDir dir;
    std::string python = dir.path().toStdString() + "/python3";
    foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    foundation::InMemorySecretStore keys;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{velkor::engine_client::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;
    library::FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    library::LibraryStore lib{files, clock, [](const std::string&) {}};
    std::unique_ptr<PublisherStore> store;

    PipelineBench() {
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
        // The double is reached through a link named python3, and its script lies beside that link
        // under the same name plus `.scenario`. Both must exist before `start()`.
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        // One line per command with its canned result. The raw literals keep the JSON quotes
        // unescaped but would also keep a backslash-n as two characters, hence the separate "\n"
        // literals.
        std::ofstream(python + ".scenario")
            << "no-record\n"
            << R"(on convert_audio_for_publish result {"flac_path":"/c/a.flac","m4a_path":"/c/a.m4a","m4a_low_path":"/c/l.m4a","source_size_mb":12.5,"flac_size_mb":8,"m4a_size_mb":3.2,"m4a_low_size_mb":1.6})"
            << "\n"
            << R"(on compute_fingerprint result {"fingerprint":"AQADtMmybfGO8NCNEESLnzHyXNOHeHnG","available":true})"
            << "\n"
            << "on fingerprint_lookup result {\"matches\":[]}\n"
            << R"(on publish_track result {"track_id":"t-9","track_slug":"s","url":"https://site/t/s"})"
            << "\n";
        // These installs are process-wide and point at members of this object, so the destructor
        // has to undo them.
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        foundation::install_log_sink([](const std::string&) {});
        downloads = std::make_unique<backend::DownloadManager>(dir.path().toStdString(), &clock);
        backend::BackendHost host = backend::BackendHost::system();
        // Answers just two variables and reports the rest as unset, so this lookup never passes on
        // the machine's own settings. It captures `this`, so the rig must not be moved.
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR")
                return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
            return std::nullopt;
        };
        host.home = dir.path().toStdString();
        vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        vm->start({});
        // The result is dropped here; each benchmark checks `hasClient()` before it measures.
        spin([&] { return vm->hasClient(); });
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<PublisherStore>(PublisherConfig{base, base, {}}, &clock);
        // The account name has to match the one passed to `publishTrackForTesting`.
        store->signInForTesting({"kc-bench", "acc"});
        // The benchmark writes its artwork with an ofstream, which does not create missing
        // directories.
        QDir().mkpath(files.artworkDirectory());
    }
    ~PipelineBench() {
        // The store and view model go first, while the scheduler, toasts and downloads they were
        // given still exist. The global hooks are cleared next, before the members they point at
        // are destroyed.
        store.reset();
        vm.reset();
        foundation::install_log_sink({});
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
};

void BM_PublishOneCandidate(benchmark::State& state) {
    // Built outside the timed loop, so starting the back end is not counted.
    PipelineBench rig;
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    library::Track track;
    track.id = QUuid::createUuid();
    track.title = "Night Drive";
    track.audioFileName = "night.wav";
    track.artist = "Ada";
    PublishCandidate c = PublishCandidate::from(track);
    // Its own artwork on disk, so the figure is the pipeline's, not the cover's.
    c.sourceTrack.customArtworkFileName = "own.jpg";
    std::ofstream((rig.files.artworkDirectory() + "/own.jpg").toStdString()) << "jpeg";
    for (auto _ : state) {
        // Puts an unpublished candidate back before each run, because the previous run left its
        // own one published.
        rig.store->setCandidatesForTesting({c});
        QFuture<void> run =
            rig.store->publishTrackForTesting(0, "kc-bench", rig.vm.get(), &rig.lib);
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the run did not end");
    }
    // Looks at the last run's candidate only; `get_if` gives null for any status other than
    // Published.
    const auto* done =
        std::get_if<PublishStatus::Published>(&rig.store->candidates().front().status.value);
    if (!done) state.SkipWithError("the candidate was not published");
}
// Much of the time is spent waiting on another process, which this process's CPU time would not
// show.
BENCHMARK(BM_PublishOneCandidate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderGeneratedCover(benchmark::State& state) {
    QTemporaryDir dir;
    // Points the user cache at the temporary directory, which is removed when the benchmark
    // returns.
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    foundation::install_log_sink([](const std::string&) {});
    const QUuid id = QUuid::createUuid();
    for (auto _ : state) {
        // The same id is used throughout, so every iteration renders for one track; an empty
        // result means no file was produced.
        auto path = PublisherStore::renderProceduralArtwork(id);
        if (!path) state.SkipWithError("no cover written");
        benchmark::DoNotOptimize(path);
    }
    foundation::install_log_sink({});
}
BENCHMARK(BM_RenderGeneratedCover)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application rather than a core one, as the cover benchmark paints. The platform name
    // has to be in the environment by now.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
