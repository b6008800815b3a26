// The Create tab's arrangement strip and artist field, offscreen, against the
// 16.7 ms of one frame at 60 Hz (median and 99th percentile; no outside peer):
// - one keystroke in the artist field over a 50,000-track library, from the
//   key event to the frame that shows it, the artist and album suggestion
//   lists rebuilt on the way;
// - the strip redrawn for a playhead move at the 20 Hz of the workspace's
//   position copy, from the time's change to the frame.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include "create_frame_timing.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"
#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

namespace {

using namespace velkor;

using namespace create_frame_timing;

// Writes a library of 50,000 tracks to a temporary folder, loads it through the real store and
// binds that store to the parameter controls. Each iteration then sends one key to the artist
// field and takes the time `toFrame` returns. A failed setup step marks the run as skipped and
// returns before the timed loop.
void BM_ArtistKeystrokeOver50kTracks(benchmark::State& state) {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    std::vector<library::Track> tracks;
    tracks.reserve(50000);
    for (int i = 0; i < 50000; ++i) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        t.audioFileName = t.title + ".wav";
        // The remainders set how much the names repeat: 2,000 artists with 25 tracks each, and
        // 6,000 albums with 8 or 9 tracks each. Since 6000 is a multiple of 2000, each artist has
        // exactly three albums; "Artist 5" has "Album 5", "Album 2005" and "Album 4005".
        t.artist = "Artist " + std::to_string(i % 2000);
        t.album = "Album " + std::to_string(i % 6000);
        t.duration = 180;
        tracks.push_back(std::move(t));
    }
    QDir().mkpath(files.baseDirectory());
    const std::string encoded = library::encodeLibrary(tracks);
    // A result that tests true means the write failed. The folder is made first, since the library
    // file goes into it.
    if (foundation::writeFileAtomically(files.libraryURL(), QByteArray::fromStdString(encoded))) {
        state.SkipWithError("library not written");
        return;
    }
    store.load();
    // The count is checked straight after `load()`, with no turn of the event loop between, so a
    // short or empty library can't pass for the full one in the timings.
    if (store.tracks().size() != tracks.size()) {
        state.SkipWithError("library not loaded");
        return;
    }

    QQmlEngine engine;
    create::MusicParametersModel parameters;
    ai_settings::LLMProviderSettings settings;
    QQmlComponent c(&engine);
    c.setData(
        "import QtQuick\nimport Velkor.Create\n"
        "Window {\n width: 1280; height: 2400; visible: true\n"
        " required property QtObject params\n required property QtObject settings\n"
        " required property QtObject library\n"
        " ParameterControlsView { anchors.fill: parent; parameters: params\n"
        "  isEnhancingCaption: false; availableWidth: width\n"
        "  llmSettings: settings; modelAvailability: null; library: library }\n}\n",
        QUrl("qrc:/bench/artist.qml"));
    // Declared after the engine, the models and the store, so the window is destroyed before the
    // objects its properties point to.
    std::unique_ptr<QObject> made(
        c.createWithInitialProperties({{"params", QVariant::fromValue<QObject*>(&parameters)},
                                       {"settings", QVariant::fromValue<QObject*>(&settings)},
                                       {"library", QVariant::fromValue<QObject*>(&store)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    QQuickItem* card = window ? findItem(window->contentItem(), "artistCard") : nullptr;
    // The field is looked up inside the artist card, so a field with the same object name in
    // another card can't be taken for it. A null window or card carries through to the one check
    // below.
    QQuickItem* field = card ? findItem(card, "autocompleteField") : nullptr;
    if (!field) {
        state.SkipWithError(window ? "no artist field" : c.errorString().toUtf8().constData());
        return;
    }
    window->requestActivate();
    field->forceActiveFocus();
    settle(300);

    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        // "Artist 1", then back to "Artist " and on, so the lists keep changing.
        const QString typed = (n++ % 2 == 0) ? QStringLiteral("1") : QString();
        // Odd iterations type "1" and even ones delete it, so the text changes with each key. The
        // first iteration sets the starting text "Artist " outside the timed call. All 2,000
        // artist names begin with "Artist " and 1,111 of them with "Artist 1" (1, 10 to 19, 100 to
        // 199, 1000 to 1999).
        const int key = typed.isEmpty() ? Qt::Key_Backspace : Qt::Key_1;
        if (n == 1) parameters.setArtist("Artist ");
        const double took = toFrame(window, [&] { sendKey(window, key, typed); });
        // `toFrame` gives milliseconds and `SetIterationTime` takes seconds.
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    report(state, std::move(ms));
    if (!parameters.artist().startsWith("Artist"))
        state.SkipWithError("the keys did not reach the field");
}
BENCHMARK(BM_ArtistKeystrokeOver50kTracks)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Moves the window's `t`, to which the strip's `currentTime` is bound, and times each move up to
// its frame. The playhead is driven from here alone, with no player behind it.
void BM_StripPlayheadMoveToFrame(benchmark::State& state) {
    QQmlEngine engine;
    QQmlComponent c(&engine);
    c.setData(
        "import QtQuick\nimport Velkor.Create\n"
        "Window {\n id: win; width: 1920; height: 400; visible: true\n property real t: 0\n"
        " InteractiveWaveformView { x: 24; width: 1872; currentTime: win.t; duration: 170\n"
        "  isPlaying: true\n"
        "  sections: [{id: \"intro\", label: \"Intro\", start: 0, end: 20, mood: \"intro\"},\n"
        "   {id: \"verse1\", label: \"Verse 1\", start: 20, end: 60, mood: \"verse\"},\n"
        "   {id: \"hook1\", label: \"Hook\", start: 60, end: 90, mood: \"hook\"},\n"
        "   {id: \"verse2\", label: \"Verse 2\", start: 90, end: 130, mood: \"verse\"},\n"
        "   {id: \"hook2\", label: \"Hook\", start: 130, end: 160, mood: \"hook\"},\n"
        "   {id: \"outro\", label: \"Outro\", start: 160, end: 170, mood: \"outro\"}] }\n}\n",
        QUrl("qrc:/bench/strip.qml"));
    std::unique_ptr<QObject> made(c.create());
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(c.errorString().toUtf8().constData());
        return;
    }
    settle(300);
    std::vector<double> ms;
    double t = 0;
    for (auto _ : state) {
        // One step is 1/20 s. The 400 iterations add up to about 20 s, so the playhead crosses the
        // intro section and stays far from the 170 s end; many more iterations would run past it.
        t += 0.05;
        const double took = toFrame(window, [&] { window->setProperty("t", t); });
        state.SetIterationTime(took / 1000.0);
        ms.push_back(took);
    }
    // `ms` is passed without a move because the check below still reads it.
    report(state, ms);
    // A move that brought no frame waited out the second: the playhead did not move.
    if (std::any_of(ms.begin(), ms.end(), [](double m) { return m >= 1000; }))
        state.SkipWithError("a playhead move drew no frame");
}
BENCHMARK(BM_StripPlayheadMoveToFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(400);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
