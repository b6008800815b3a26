// A keystroke in the move sheet's new-artist field over a library of 10,000
// tracks by 500 artists (20 albums each), to the frame: the key reaches the
// field and its binding, the two lists are read from the store again (what a
// rebuild of the sheet's content costs, although typing alone does not ask
// for it here), and the 1280 × 800 window is rendered whole and read back
// (software, offscreen). Beside it the keystroke without the lists, and the
// lists alone. Counters: milliseconds a keystroke and their share of one
// 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "keystroke_frames.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/text_binding.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/dialogs/move_track_sheet_presenter.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"

// Times a letter typed into the sheet's new-name field, with and without rereading the lists, and
// the rereading by itself. The benchmarks share one scene, built on first use: it writes a library
// file, loads it into the store, shows the sheet and leaves the focus in the field. The two
// keystroke benchmarks hand a step to the shared timing loop through the local measure, while the
// lists benchmark runs its own loop.
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;

// Members are destroyed in reverse order: the window before the engine, and both before the store
// and bindings the QML refers to. presenter and field are borrowed from the QML objects and must
// not be used once window is gone.
struct SheetScene {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    foundation::TextBinding artist{"Artist 17"};
    foundation::TextBinding album{"Album 3"};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    library::dialogs::MoveTrackSheetPresenter* presenter = nullptr;
    QQuickItem* field = nullptr;

    SheetScene() {
        std::vector<library::Track> tracks;
        for (int i = 0; i < 10000; ++i) {
            library::Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i);
            // Artist and album use different parts of i, so each of the 500 × 20 pairs gets
            // exactly one track. For i = 1517, 1517 % 500 is 17 and 1517 / 500 is 3: Artist 17,
            // Album 3, the pair preselected above.
            t.artist = "Artist " + std::to_string(i % 500);
            t.album = "Album " + std::to_string((i / 500) % 20);
            t.audioFileName = "song" + std::to_string(i) + ".wav";
            t.duration = 180;
            tracks.push_back(std::move(t));
        }
        QFile f(files.libraryURL());
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("no library file");
        f.write(QByteArray::fromStdString(library::encodeLibrary(tracks)));
        // Closed before the load, so that no bytes are left in QFile's buffer when the store reads
        // the file.
        f.close();
        store.load();
        if (store.tracks().size() != 10000) throw std::runtime_error("the library did not load");
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Foundation\n"
            "import Velkor.Library.Dialogs\n"
            "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
            " required property LibraryStore library\n"
            " required property TextBinding artist\n required property TextBinding album\n"
            " MoveTrackSheet { id: s; objectName: \"sheet\"; library: win.library;"
            " selectedArtist: win.artist; selectedAlbum: win.album;"
            " track: ({ title: \"Song 17\", artist: \"Artist 17\", album: \"Album 3\" }) }\n"
            " Component.onCompleted: s.open()\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/bench_move_sheet.qml"));
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"library", QVariant::fromValue(&store)},
                                           {"artist", QVariant::fromValue(&artist)},
                                           {"album", QVariant::fromValue(&album)}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        if (!QTest::qWaitForWindowExposed(window.get(), 30000))
            throw std::runtime_error("the window did not show");
        QObject* sheet = window->findChild<QObject*>("sheet");
        presenter =
            qobject_cast<library::dialogs::MoveTrackSheetPresenter*>(sheet->property("p").value<QObject*>());
        if (!QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000))
            throw std::runtime_error("the sheet did not open");
        // Each list has one entry more than the data: 501 for 500 artists, 21 for the 20 albums of
        // Artist 17. Another count stops the run before the wrong amount of work is timed.
        if (presenter->availableArtists().size() != 501 ||
            presenter->availableAlbumsForSelectedArtist().size() != 21)
            throw std::runtime_error("the lists are not the library's");
        presenter->openNewArtist();
        settle();
        // Searched only after openNewArtist and a round of events, and hidden items of the same
        // name are passed over. The null test below comes first, so the focus wait never touches a
        // missing field.
        for (QQuickItem* it : window->contentItem()->findChildren<QQuickItem*>())
            if (it->objectName() == "newNameField" && it->isVisible()) field = it;
        if (!field || !QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 30000))
            throw std::runtime_error("the new-artist field has no focus");
    }
    static void settle() { bench_keys::settle(); }
    void key(int64_t n) { bench_keys::key(window.get(), n); }
};

// Made at the first benchmark, gone before the application object.
std::unique_ptr<SheetScene> g_scene;
// The first call builds the library and the window. Callers make it before their timed loop, so no
// iteration carries that cost.
SheetScene& scene() {
    if (!g_scene) g_scene = std::make_unique<SheetScene>();
    return *g_scene;
}

// Call it after the loop, when iterations() holds the full count. 400 ms over 200 iterations gives
// 2 ms, or 2 / 16.67 = 0.12 of a frame.
void report(benchmark::State& state, double totalMs) {
    const double ms = totalMs / double(state.iterations());
    state.counters["ms_per_key"] = ms;
    state.counters["share_of_frame"] = ms / bench_keys::kFrameMs;
}

// Every step types a letter: the shared loop spends each n with n % 16 == 15 on Backspaces and
// passes on the next n. An iteration therefore ends with a letter typed, and an empty field
// afterwards means the keys did not arrive.
template <typename Step>
void measure(benchmark::State& state, Step step) {
    SheetScene& s = scene();
    bench_keys::measure(state, s.window.get(), [&](int64_t n) { step(s, n); });
    if (s.presenter->newArtistName()->text().isEmpty())
        throw std::runtime_error("the keys did not reach the field");
}

void BM_MoveSheetKeyListsAndFrame(benchmark::State& state) {
    measure(state, [](SheetScene& s, int64_t n) {
        s.key(n);
        s.presenter->refresh();
        // Before settle, so that bindings changed by the key and by the lists are both worked
        // through when the frame is grabbed.
        s.settle();
        benchmark::DoNotOptimize(s.window->grabWindow());
    });
}
BENCHMARK(BM_MoveSheetKeyListsAndFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_MoveSheetKeyAndFrame(benchmark::State& state) {
    measure(state, [](SheetScene& s, int64_t n) {
        s.key(n);
        s.settle();
        benchmark::DoNotOptimize(s.window->grabWindow());
    });
}
BENCHMARK(BM_MoveSheetKeyAndFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

// No events are processed in this loop, so the figure covers just what refresh does before it
// returns.
void BM_MoveSheetListsOnly(benchmark::State& state) {
    SheetScene& s = scene();
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.presenter->refresh();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_MoveSheetListsOnly)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Left to static destruction, the window and engine would outlive app, which ends with main.
    g_scene.reset();
    return 0;
}
