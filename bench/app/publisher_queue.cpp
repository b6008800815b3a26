// The publish queue and the published catalogue over the real bridge and a
// back-end double that answers at once: a publish-all run of 50 candidates
// (per candidate; beside it the four bare round trips through the pipe each
// candidate's pipeline makes, so the application's own part is the
// difference), and one catalogue fetch matched against a library of N tracks
// with M catalogue tracks naming the last library tracks (linear in both).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
namespace foundation = velkor::foundation;
namespace library = velkor::library;
namespace backend = velkor::backend;

namespace {

// Returns true without processing any event if the condition already holds, and false once 120
// seconds have passed, a limit that has to cover a whole run of fifty candidates.
bool spin(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 120000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Script for the double: one line per command, each ended by a newline. Besides the four pipeline
// commands it answers `fetch_catalogue` with an empty catalogue.
const char* const kPipeline =
    R"(on convert_audio_for_publish result {"flac_path":"/c/a.flac","m4a_path":"/c/a.m4a","m4a_low_path":"/c/l.m4a","source_size_mb":12.5,"flac_size_mb":8,"m4a_size_mb":3.2,"m4a_low_size_mb":1.6})"
    "\n"
    R"(on compute_fingerprint result {"fingerprint":"AQADtMmybfGO8NCNEESLnzHyXNOHeHnG","available":true})"
    "\n"
    "on fingerprint_lookup result {\"matches\":[]}\n"
    R"(on publish_track result {"track_id":"t-9","track_slug":"s","url":"https://site/t/s"})"
    "\n"
    "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n";

// The publishing set-up with a script chosen by the benchmark. Declaration order matters, as later
// members are constructed from references or pointers to earlier ones.
struct QueueBench {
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

    // `scenario` must consist of complete lines ending in a newline. It is written before the back
    // end starts, so whatever it depends on has to be ready before the rig is built.
    explicit QueueBench(const std::string& scenario) {
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        std::ofstream(python + ".scenario") << "no-record\n" << scenario;
        // The defaults, key store and log sink are global, so only one rig may be alive at a time:
        // a second would replace them, and its destructor would clear them for both.
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        foundation::install_log_sink([](const std::string&) {});
        downloads = std::make_unique<backend::DownloadManager>(dir.path().toStdString(), &clock);
        backend::BackendHost host = backend::BackendHost::system();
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
        // A failed start is not reported from here; callers test `hasClient()`.
        spin([&] { return vm->hasClient(); });
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<PublisherStore>(PublisherConfig{base, base, {}}, &clock);
        store->signInForTesting({"kc-bench", "acc"});
        QDir().mkpath(files.artworkDirectory());
    }
    ~QueueBench() {
        // Users before the things they use: the store and view model go while the scheduler and
        // download manager are alive, and the global pointers are cleared before the members
        // behind them vanish.
        store.reset();
        vm.reset();
        foundation::install_log_sink({});
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // Fills the library through its file and `load()` instead of handing tracks over directly. If
    // the file cannot be opened, the library stays as it was, which the caller detects by
    // comparing track counts.
    void setLibrary(const std::vector<library::Track>& tracks) {
        QDir().mkpath(QFileInfo(files.libraryURL()).path());
        QFile json(files.libraryURL());
        if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        json.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        // Closing flushes Qt's write buffer; loading earlier could read a truncated file.
        json.close();
        lib.load();
    }
};

// Ids are random, so two calls never describe the same library. A catalogue that should match must
// be built from the same vector that is loaded. Zero gives an empty list.
std::vector<library::Track> someTracks(std::int64_t n) {
    std::vector<library::Track> out;
    for (std::int64_t i = 0; i < n; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.audioFileName = "song-" + std::to_string(i) + ".wav";
        t.artist = "Ada";
        t.bpm = 120;
        out.push_back(std::move(t));
    }
    return out;
}

void BM_PublishAllFiftyCandidates(benchmark::State& state) {
    QueueBench rig(kPipeline);
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    std::vector<PublishCandidate> queue;
    // The temporary vector lives until the loop ends, so the reference to its elements is valid;
    // each candidate is built from its track and moved into the queue.
    for (const library::Track& t : someTracks(50)) {
        PublishCandidate c = PublishCandidate::from(t);
        // Art of its own on disk: the figure is the queue's, not the cover's.
        c.sourceTrack.customArtworkFileName = "own.jpg";
        queue.push_back(std::move(c));
    }
    // One file serves all fifty candidates, and it is written after the rig has created the
    // artwork directory.
    std::ofstream((rig.files.artworkDirectory() + "/own.jpg").toStdString()) << "jpeg";
    for (auto _ : state) {
        // Restores fifty unpublished candidates, since the previous run left published ones
        // behind. This refill is inside the timed loop.
        rig.store->setCandidatesForTesting(queue);
        QFuture<void> run = rig.store->publishAll(rig.vm.get(), &rig.lib);
        if (!spin([&] { return run.isFinished(); })) state.SkipWithError("the run did not end");
    }
    // Checks what the last run left in the store; one candidate in any other status marks the
    // benchmark as failed.
    for (const PublishCandidate& c : rig.store->candidates())
        if (!std::holds_alternative<PublishStatus::Published>(c.status.value))
            state.SkipWithError("a candidate was not published");
    state.SetItemsProcessed(state.iterations() * 50);
    state.counters["ms_per_candidate"] = benchmark::Counter(
        double(state.iterations()) * 50, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time, because the run mostly waits for replies from the back-end process.
BENCHMARK(BM_PublishAllFiftyCandidates)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pipe's share of one candidate: four requests answered at once.
void BM_FourRoundTrips(benchmark::State& state) {
    QueueBench rig(kPipeline);
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    for (auto _ : state) {
        // Each reply is awaited before the next request is sent, so this is the sum of four
        // latencies with no overlap. One command stands in for all four, which keeps the differing
        // payloads of the real pipeline out of the figure.
        for (int i = 0; i < 4; ++i) {
            auto reply = rig.vm->call("fingerprint_lookup", std::nullopt, 30);
            if (!spin([&] { return reply.isFinished(); })) state.SkipWithError("no answer");
        }
    }
}
BENCHMARK(BM_FourRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

// One fetch of M tracks matched against N library tracks; the catalogue names
// the last M library tracks, so every search runs to the end.
void BM_FetchMatchedToLibrary(benchmark::State& state) {
    // `m` must not exceed `n`, or the index `n - m` below would be negative.
    const std::int64_t n = state.range(0), m = state.range(1);
    const std::vector<library::Track> tracks = someTracks(n);
    nlohmann::json page = nlohmann::json::array();
    // For n = 10000 and m = 50 this takes tracks 9950 to 9999. `studio_track_id` carries the
    // library track's id as text, which ties the two together; `bpm` is a string here, though it
    // is a number in the library.
    for (std::int64_t i = n - m; i < n; ++i)
        page.push_back({{"track_id", "site-" + std::to_string(i)},
                        {"studio_track_id", studioTrackIdText(tracks[std::size_t(i)].id)},
                        {"title", tracks[std::size_t(i)].title},
                        {"artist", "Ada"},
                        {"bpm", "120"}});
    // The page is finished before the rig exists because the constructor writes the script.
    // `dump()` without an indent puts the JSON on a single line, as the line-based script needs.
    QueueBench rig("on fetch_catalogue result " +
                   nlohmann::json{{"data", {{"tracks", page}, {"total", m}}}}.dump() + "\n");
    if (!rig.vm->hasClient()) {
        state.SkipWithError("the double did not start");
        return;
    }
    // Loads the very tracks the page was built from; a second `someTracks(n)` would have other
    // ids.
    rig.setLibrary(tracks);
    if (rig.lib.tracks().size() != std::size_t(n)) state.SkipWithError("the library did not load");
    for (auto _ : state) {
        QFuture<void> f = rig.store->fetchCatalogue(rig.vm.get(), &rig.lib);
        if (!spin([&] { return f.isFinished(); })) state.SkipWithError("the fetch did not end");
    }
    // Expects one state per catalogue track, however many fetches the loop made, so repeated
    // fetches must not add entries.
    if (rig.store->importStates().size() != std::size_t(m))
        state.SkipWithError("not every catalogue track was matched");
}
// The second and third cases each cut one factor by ten from the first: 10000 x 50 is 500,000
// comparisons, 1000 x 50 and 10000 x 5 are 50,000 each. Comparing them shows the growth in N and
// in M separately.
BENCHMARK(BM_FetchMatchedToLibrary)
    ->Args({10000, 50})
    ->Args({1000, 50})
    ->Args({10000, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Read once, when QGuiApplication is constructed, so it is set first; no display is needed
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
