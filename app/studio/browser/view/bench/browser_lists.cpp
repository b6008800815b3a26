// The side browser's lists as the user changes what they show: the song
// search over a library of 10,000 songs per keystroke, and the sounds list
// over a folder of 60,000 sounds after a filter change, each against one
// frame (16.7 ms). The lines printed at the end give ours, the budget and
// the ratio from this run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/studio/browser/sound_audition.hpp"
#include "velkor/studio/browser/sounds_models.hpp"
#include "velkor/studio/browser/view/songs_browser.hpp"
#include "velkor/studio/browser/view/sounds_browser.hpp"

namespace fs = std::filesystem;
using namespace velkor;
using namespace velkor::studio::browser;

namespace {

constexpr double kFrameMs = 16.7;

fs::path bench_root() {
    // The initialiser runs on the first call only. Later calls just return the path, so the
    // clearing inside cannot wipe fixtures that are already written.
    static fs::path root = [] {
        fs::path p =
            fs::temp_directory_path() / ("velkor-lists-bench-" + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p);
        return p;
    }();
    return root;
}

const char* kWords[] = {"night", "drive", "summer", "rain",  "neon",   "echo",  "gold",
                        "river", "ghost", "city",   "heart", "signal", "vinyl", "tape"};

// Every word advances the caller's generator, so adding or reordering calls changes all the text
// drawn after them. With n = 3 the result is three words and two spaces; with n = 0 it is empty.
std::string words(std::mt19937& rng, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += kWords[rng() % std::size(kWords)];
    }
    return out;
}

// A library of 10,000 songs, each with its audio file there.
struct Library {
    // The members are built in the order they are declared, and each needs earlier ones: files
    // takes defaults, and store takes files and clock. Keep that order.
    foundation::SettingsDefaults defaults{
        QString::fromStdString((bench_root() / "library.ini").string())};
    library::FileStore files{defaults, QString::fromStdString((bench_root() / "Data").string()),
                             [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    StudioSongsBrowser songs;

    Library() {
        // A fixed seed gives the same titles, captions and lyrics in each run, so timings compare
        // like with like. Only the ids differ, as they are fresh UUIDs.
        std::mt19937 rng(11);
        std::vector<library::Track> tracks;
        const fs::path audio = files.audioDirectory().toStdString();
        fs::create_directories(audio);
        const char* genres[] = {"synth pop", "indie rock", "ambient", "house", "jazz"};
        for (int i = 0; i < 10000; ++i) {
            library::Track t;
            t.id = QUuid::createUuid();
            t.title = words(rng, 3) + " " + std::to_string(i);
            t.caption = words(rng, 8);
            t.audioFileName = "song-" + std::to_string(i) + ".wav";
            // Artist and genre are each set for about half the songs and album for about two
            // thirds, so the search also meets songs with empty fields.
            if (rng() % 2) t.artist = "The " + words(rng, 2);
            if (rng() % 3) t.album = words(rng, 2);
            if (rng() % 2) t.genre = genres[rng() % std::size(genres)];
            t.lyrics = words(rng, 40);
            // Opening the stream is enough to create the file; it stays empty, since only its
            // presence is wanted here.
            std::ofstream(audio / t.audioFileName);
            tracks.push_back(std::move(t));
        }
        QFile f(files.libraryURL());
        fs::create_directories(fs::path(files.libraryURL().toStdString()).parent_path());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        // Closing flushes the encoded library to disk, which has to happen before load() reads it
        // back.
        f.close();
        store.load();
        songs.setLibrary(&store);
    }
};

// The library is built once, before the timed loop, even though the benchmark function may be
// called several times while the iteration count is being settled.
void BM_SongSearch10000PerKeystroke(benchmark::State& state) {
    // Kept to the end of the process: the store outlives the benchmark loop.
    static Library& lib = *new Library;
    const QString typed = "night drive";
    qsizetype n = 1;
    for (auto _ : state) {
        lib.songs.setQuery(typed.left(n));
        // Steps the typed length from 1 to 11 and back to 1: after "n" comes "ni", and at n = 11
        // the remainder is 0, so the next text is "n" again.
        n = n % typed.size() + 1;
        benchmark::DoNotOptimize(lib.songs.rowCount());
    }
    state.counters["tracks"] = double(lib.store.tracks().size());
}
BENCHMARK(BM_SongSearch10000PerKeystroke)->Unit(benchmark::kMillisecond);

// A sounds folder of 60,000 empty files under 300 packs, scanned once.
struct Sounds {
    // The root comes before vault, which is constructed from it, and vault comes before panel,
    // which keeps a pointer to it.
    fs::path root = bench_root() / "Velkor Sounds";
    StudioSoundsVaultModel vault{root};
    std::unique_ptr<StudioSoundsBrowser> panel;

    Sounds() {
        std::mt19937 rng(7);
        const char* kinds[] = {"one shot", "loop 120bpm A min", "stem", "loop 90bpm"};
        for (int p = 0; p < 300; ++p) {
            const fs::path folder = root / ("Pack " + std::to_string(p));
            fs::create_directories(folder);
            for (int i = 0; i < 200; ++i)
                std::ofstream(folder / (words(rng, 2) + " " + std::to_string(i) + " " +
                                        kinds[rng() % std::size(kinds)] + ".wav"));
        }
        // The scan finishes through the event loop, so events are pumped until the phase leaves
        // scanning. Without the wait the benchmark could time a list that is still empty or
        // partial.
        vault.rescan();
        while (vault.phase() == StudioSoundsVaultModel::Phase::scanning)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        panel = std::make_unique<StudioSoundsBrowser>(
            &vault, nullptr, std::make_unique<StudioSoundAuditionPlayer>(false), nullptr);
    }
};

// Goes round the four kind chips, so that within one run each click differs from the one before
// and asks for a different list. Clicking the same chip repeatedly could measure a filter that
// never changes.
void BM_SoundList60000AfterFilterChange(benchmark::State& state) {
    static Sounds& s = *new Sounds;
    const char* chips[] = {"hits", "loops", "stems", "all"};
    std::size_t n = 0;
    for (auto _ : state) {
        s.panel->clickChip(chips[n++ % std::size(chips)]);
        benchmark::DoNotOptimize(s.panel->rowCount());
    }
    state.counters["sounds"] = double(s.vault.assets().size());
}
BENCHMARK(BM_SoundList60000AfterFilterChange)->Unit(benchmark::kMillisecond);

// The other filter changes over the same folder: words typed into the search
// (each a new list), and the tempo and key switches on a project at 120 BPM in
// A minor.
void BM_SoundList60000AfterWordsOrSwitches(benchmark::State& state) {
    // A second fixture over the same root. It starts from the same seed and so writes the same
    // file names again, which leaves the folder at 60,000 files instead of doubling it.
    static Sounds& s = *new Sounds;
    // These values correspond to the "loop 120bpm A min" file names, so the tempo and key switches
    // have sounds to keep as well as sounds to drop.
    s.vault.setProjectBPM(120);
    s.vault.setProjectKey(std::string("A min"));
    const char* typed[] = {"n", "night", "night dr", "night drive", "loop", "", "ghost 12"};
    std::size_t n = 0;
    for (auto _ : state) {
        // A round has nine steps: 0 to 6 set a search text, 7 clicks the tempo switch and 8 the
        // key switch. For example n = 16 gives 7, the tempo switch, while the text from step 6 is
        // still set.
        switch (n % 9) {
            case 7:
                s.panel->clickChip("inTempo");
                break;
            case 8:
                s.panel->clickChip("inKey");
                break;
            default:
                s.panel->setQuery(typed[n % 9]);
        }
        ++n;
        benchmark::DoNotOptimize(s.panel->rowCount());
    }
    state.counters["sounds"] = double(s.vault.assets().size());
}
BENCHMARK(BM_SoundList60000AfterWordsOrSwitches)->Unit(benchmark::kMillisecond);

// Prints the usual console table and also keeps each benchmark's time per iteration, which main
// needs for its summary.
class Collect : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Aggregate rows such as means are left out, and the iteration test prevents a division by
        // zero. The accumulated CPU time is in seconds: 0.5 s over 100 iterations is stored as 5
        // ms. With repetitions, the last one wins.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ms[r.benchmark_name()] = r.cpu_accumulated_time * 1e3 / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

// The application object comes first because the fixtures pump its event loop while they are being
// built.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Collect reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto line = [&](const char* what, const std::string& name) {
        // A benchmark left out by a command-line filter has no entry, so its line is skipped;
        // indexing the map directly would insert a zero and print it.
        if (!reporter.ms.contains(name)) return;
        const double ours = reporter.ms[name];
        // A ratio below 1 fits in one frame: 8.35 ms against 16.70 ms prints 0.50.
        std::printf("%s: ours %.2f ms, budget %.2f ms, ratio %.2f\n", what, ours, kFrameMs,
                    ours / kFrameMs);
    };
    line("song search over 10,000 songs per keystroke", "BM_SongSearch10000PerKeystroke");
    line("sounds list over 60,000 sounds after a filter change",
         "BM_SoundList60000AfterFilterChange");
    line("sounds list over 60,000 sounds after words or a switch",
         "BM_SoundList60000AfterWordsOrSwitches");
    benchmark::Shutdown();
    // The fixtures are never destroyed and still refer to this folder, so nothing may use them
    // after this point.
    fs::remove_all(bench_root());
    return 0;
}
