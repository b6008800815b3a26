// One keystroke in the track detail sheet's Lyrics editor holding 200 KB of
// text, to the frame: the key reaches the editor, the edit goes into the
// working copy (the emptied-value rule on the whole text), the sheet's
// bindings follow, and the 1280 × 800 window is rendered whole and read back
// (software, offscreen). Beside it the keystroke without the frame. Counters:
// milliseconds a keystroke and their share of one 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "keystroke_frames.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)

namespace {

using namespace velkor;

// 200 KB of verse lines.
std::string lyrics() {
    std::string out;
    for (int i = 0; out.size() < 200 * 1024; ++i)
        out += "Line " + std::to_string(i) + ": the night drive hums along the coast\n";
    return out;
}

struct LyricsScene {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    library::dialogs::TrackDetailPresenter presenter;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* editor = nullptr;
    std::size_t startSize = 0;

    LyricsScene() {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Night Drive";
        t.audioFileName = "Night Drive.wav";
        t.duration = 185;
        t.lyrics = lyrics();
        startSize = t.lyrics->size();
        store.addTrack(t);
        presenter.setStores(&store, nullptr, nullptr);
        presenter.present(t);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
                  "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
                  " required property TrackDetailPresenter presenter\n"
                  " TrackDetailView { id: s; objectName: \"sheet\"; presenter: win.presenter }\n"
                  " Component.onCompleted: s.open() }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/bench_detail_lyrics.qml"));
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"presenter", QVariant::fromValue(&presenter)}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        if (!QTest::qWaitForWindowExposed(window.get(), 30000))
            throw std::runtime_error("the window did not show");
        QObject* sheet = window->findChild<QObject*>("sheet");
        if (!QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 30000))
            throw std::runtime_error("the sheet did not open");
        // The shown editor, scrolled into view, the cursor at the text's end.
        QQuickItem* scroll = nullptr;
        std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
            if (!at->isVisible()) return;
            if (at->objectName() == "lyricsEditor") editor = at;
            if (at->objectName() == "detailScroll") scroll = at;
            for (QQuickItem* c : at->childItems())
                find(c);
        };
        find(window->contentItem());
        if (!editor || !scroll) throw std::runtime_error("no lyrics editor");
        for (QQuickItem* c : scroll->childItems())
            if (c->inherits("QQuickFlickable")) {
                auto* content = c->property("contentItem").value<QQuickItem*>();
                c->setProperty("contentY", editor->mapToItem(content, QPointF(0, 0)).y() - 200);
            }
        editor->forceActiveFocus();
        editor->setProperty("cursorPosition", editor->property("length"));
        settle();
        if (!editor->hasActiveFocus()) throw std::runtime_error("the editor has no focus");
    }
    static void settle() { bench_keys::settle(); }
    void key(int64_t n) { bench_keys::key(window.get(), n); }
};

// Made at the first benchmark, gone before the application object.
std::unique_ptr<LyricsScene> g_scene;
LyricsScene& scene() {
    if (!g_scene) g_scene = std::make_unique<LyricsScene>();
    return *g_scene;
}

template <typename Step>
void measure(benchmark::State& state, Step step) {
    LyricsScene& s = scene();
    bench_keys::measure(state, s.window.get(), [&](int64_t n) { step(s, n); });
    // The keys reached the working copy: the text grew by the letters since the last cut.
    const auto& stored = s.presenter.editedTrack().lyrics;
    if (!stored || stored->size() < s.startSize || stored->size() > s.startSize + 15)
        throw std::runtime_error("the keys did not reach the working copy");
    state.counters["lyrics_kb"] = double(stored->size()) / 1024.0;
}

void BM_DetailLyricsKeyAndFrame(benchmark::State& state) {
    measure(state, [](LyricsScene& s, int64_t n) {
        s.key(n);
        s.settle();
        benchmark::DoNotOptimize(s.window->grabWindow());
    });
}
BENCHMARK(BM_DetailLyricsKeyAndFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_DetailLyricsKeyOnly(benchmark::State& state) {
    measure(state, [](LyricsScene& s, int64_t n) {
        s.key(n);
        s.settle();
    });
}
BENCHMARK(BM_DetailLyricsKeyOnly)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_scene.reset();
    return 0;
}
