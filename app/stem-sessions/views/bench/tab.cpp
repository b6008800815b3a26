// The Stems tab switching between two sessions of eight 3-minute stereo
// stems until play can start: the selection changed on the tab, its engine
// loading the other session's stems and applying its mix, then play until the
// first frames are mixed (pulled through the silent output as fast as the
// decoders allow). Beside it the decode-only time of the same eight files:
// ffmpeg decoding them whole to 48 kHz floats (the ratio is the switch's
// time over ffmpeg's).
// And a 200 MB bounce added to the library from the Bounce Complete alert
// until its success toast (the copy on the thread pool, the track added on
// the GUI thread), beside `cp` of the same file into the same folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"
#include "velkor/stem_sessions/views/stem_sessions_presenter.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::views;

namespace {

// Both benchmarks assemble the stores, the engine on a silent output and the presenter by hand,
// then drive the presenter through its public calls with no window. Each keeps its own
// elapsed-time sum beside the framework's clock, and the counters come from those sums. The
// baselines stay out of the measured time: ffmpeg runs once before the loop, and cp runs in each
// round while timing is paused. The generated stems live in one folder shared for the whole
// process, whereas the bounce benchmark works in a folder of its own.
constexpr int tabStemSeconds = 180;

// Made on first use and removed at process exit, so the stems outlast a single call of the
// benchmark function.
QTemporaryDir& tab_folder() {
    static QTemporaryDir dir;
    return dir;
}

// A stereo stem of two tones and noise, made once.
QString tab_stem_file(const QString& name) {
    const QString path = tab_folder().filePath(name);
    // The framework may call the benchmark several times while it settles on an iteration count;
    // later calls find the files here and skip sox.
    if (QFile::exists(path)) return path;
    QProcess::execute("sox", {"-n", "-r", "48000", "-c", "2", "-b", "24", path, "synth",
                              QString::number(tabStemSeconds), "sine", "220", "sine", "331",
                              "pinknoise", "vol", "0.4"});
    return path;
}

void BM_SwitchBetweenTwoEightStemSessionsUntilPlayStarts(benchmark::State& state) {
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    store::StemSessionStore store(tab_folder().filePath("StemSessions"),
                           tab_folder().filePath("stem_sessions.json"), [](const std::string&) {});
    std::vector<QUuid> sessions;
    std::vector<QString> files;
    // Session A's files fill indexes 0 to 7 of `files` and B's fill 8 to 15, so the ffmpeg loop
    // below, which stops at 8, decodes exactly one session.
    for (const char* name : {"A", "B"}) {
        std::vector<store::StemSessionStem> stems;
        for (int i = 0; i < 8; ++i) {
            const QString file = tab_stem_file(QString("%1%2.flac").arg(name).arg(i));
            files.push_back(file);
            stems.emplace_back(QString("Part %1").arg(i + 1), QUrl::fromLocalFile(file));
        }
        sessions.push_back(store.createSession(name, stems, std::nullopt, std::nullopt,
                                               "created-from-files", name)
                               ->id);
    }
    double ffmpegSeconds = 0;
    {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 8; ++i) {
            QProcess ffmpeg;
            // The decoded floats go to the null device; otherwise QProcess would collect them all
            // in memory and that cost would enter the baseline.
            ffmpeg.setStandardOutputFile(QProcess::nullDevice());
            ffmpeg.start("ffmpeg", {"-v", "error", "-i", files[size_t(i)], "-f", "f32le", "-ar",
                                    "48000", "-"});
            // -1 waits without a limit, where the default gives up after 30 seconds. The files are
            // decoded one after another, so the baseline is the sum of eight runs, process starts
            // included.
            ffmpeg.waitForFinished(-1);
        }
        ffmpegSeconds = double(t.nsecsElapsed()) / 1e9;
    }

    auto output = std::make_unique<foundation::SilentAudioOutput>();
    // Taken before the move: the engine will own the output and the presenter the engine, so these
    // raw pointers are good only while `tab` lives.
    foundation::SilentAudioOutput* out = output.get();
    auto engine = std::make_unique<engine::StemEngine>(std::move(output), &scheduler, &toasts,
                                                       [](const std::string&) {});
    engine::StemEngine* e = engine.get();
    StemSessionsPresenter tab(std::move(engine), &toasts, [] { return tab_folder().path(); });
    tab.setStore(&store);
    tab.setShown(true);
    std::size_t next = 0;
    double switchSeconds = 0;
    for (auto _ : state) {
        // Advanced before use, so the rounds select index 1, 0, 1 and so on, and each one changes
        // the selection.
        next = (next + 1) % sessions.size();
        QElapsedTimer t;
        t.start();
        tab.setSelectedSessionID(sessions[next]);
        e->play();
        // The virtual clock is not advanced here; frames are pulled by hand. A render that returns
        // 0 ends the loop, so it cannot spin forever.
        while (e->renderedFrames() < 1)
            if (out->render(foundation::SilentAudioOutput::kMaxFrames) == 0) break;
        switchSeconds += double(t.nsecsElapsed()) / 1e9;
        // Pausing playback comes after the sum is taken and outside the framework's clock, so it
        // counts in neither.
        state.PauseTiming();
        e->pause();
        state.ResumeTiming();
    }
    const double perSwitch = switchSeconds / double(state.iterations());
    state.counters["ms_until_play"] = perSwitch * 1e3;
    state.counters["ffmpeg_decode_ms"] = ffmpegSeconds * 1e3;
    // Below 1 means a switch is quicker than decoding the session whole: 0.1 s against 2 s gives
    // 0.05.
    state.counters["ratio"] = perSwitch / ffmpegSeconds;
    state.SetLabel("eight 3-minute 48 kHz FLAC stems a session; ffmpeg decodes one session's whole");
}
// Wall time, because the thread's CPU time would leave out waiting and work done on other threads.
BENCHMARK(BM_SwitchBetweenTwoEightStemSessionsUntilPlayStarts)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A silent 16-bit stereo WAV of `bytes` bytes, every byte written (a sparse
// file would let `cp` skip the holes).
void tab_big_wav(const QString& path, qint64 bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    auto put32 = [&](quint32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&](quint16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    // RIFF sizes leave out what precedes them: for 209715200 bytes this is 209715192, and the data
    // size below is 209715156.
    put32(quint32(bytes - 8));
    f.write("WAVEfmt ");
    put32(16);
    put16(1);
    put16(2);
    put32(44100);
    put32(44100 * 4);
    put16(4);
    put16(16);
    f.write("data");
    put32(quint32(bytes - 44));
    const QByteArray block(1 << 20, '\0');
    // The last write is cut to what remains: 199 full blocks, then 1048532 bytes. `left` then
    // drops to -44 and ends the loop.
    for (qint64 left = bytes - 44; left > 0; left -= block.size())
        f.write(block.constData(), std::min<qint64>(left, block.size()));
}

void BM_AddTwoHundredMegabyteBounceToLibrary(benchmark::State& state) {
    QTemporaryDir dir;
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    library::FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    library::LibraryStore library{files, scheduler, [](const std::string&) {}};
    store::StemSessionStore store(dir.filePath("StemSessions"), dir.filePath("stem_sessions.json"),
                           [](const std::string&) {});
    const QString part = dir.filePath("part.wav");
    QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", part, "synth", "1",
                              "sine", "220"});
    const QUuid id = store.createSession("Mix", {{"Part", QUrl::fromLocalFile(part)}},
                                         std::nullopt, std::nullopt, "created-from-files", "Mix")
                         ->id;
    StemSessionsPresenter tab(
        std::make_unique<engine::StemEngine>(std::make_unique<foundation::SilentAudioOutput>(),
                                             &scheduler, &toasts, [](const std::string&) {}),
        &toasts, [&] { return dir.path(); });
    tab.setStore(&store);
    tab.setLibraryStore(&library);
    tab.setShown(true);
    tab.setSelectedSessionID(id);
    const qint64 bytes = 200ll * 1024 * 1024;
    const QString bounce = dir.filePath("take.wav");
    // cp does not create folders, and its first run comes before the first add to the library.
    QDir().mkpath(files.audioDirectory() + "/StemBounces");
    double addSeconds = 0;
    double cpSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tab.bounceSession(StemSessionDocumentValue(*store.session(id)));
        // Stands in for the user picking a file; it must follow bounceSession, which this choice
        // answers.
        tab.bounceChooser()->accept(QUrl::fromLocalFile(bounce));
        while (!tab.completedBounce().active())
            QCoreApplication::processEvents();
        // Replaces the short real bounce at the same path once the alert is up, so the add copies
        // 200 MB. Any earlier, and the bounce itself could overwrite it.
        tab_big_wav(bounce, bytes);
        {
            QElapsedTimer t;
            t.start();
            // Both flags force a full copy of the data, where cp might otherwise share blocks or
            // leave holes.
            QProcess::execute("cp", {"--reflink=never", "--sparse=never", bounce, files.audioDirectory() + "/StemBounces/cp-copy.wav"});
            cpSeconds += double(t.nsecsElapsed()) / 1e9;
        }
        bool ended = false;
        // Connected before the add starts, so the signal cannot be missed.
        auto link = QObject::connect(&tab, &StemSessionsPresenter::libraryCopyEnded,
                                     [&] { ended = true; });
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        tab.addBounceToLibrary();
        // The end of the copy reaches this thread through its event loop, so events must be
        // processed while waiting.
        while (!ended)
            QCoreApplication::processEvents();
        addSeconds += double(t.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        // The lambda refers to this round's `ended`; left connected, a later signal would write to
        // a variable that is gone.
        QObject::disconnect(link);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["ms_until_toast"] = addSeconds / n * 1e3;
    state.counters["cp_ms"] = cpSeconds / n * 1e3;
    state.counters["ratio"] = addSeconds / cpSeconds;
    // Shows the toast left at the end, so the report tells how the last add turned out.
    state.SetLabel(toasts.currentMessage().toStdString());
}
// A fixed count, since each round also bounces, writes and copies a large file outside the
// measured time.
BENCHMARK(BM_AddTwoHundredMegabyteBounceToLibrary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

// The application object must exist before the benchmarks run, as they process events; with no
// window, the core one is enough.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
