#pragma once
// What the Library benchmarks share: a store over a data folder of its own
// that loaded the given records from its library file, and the Library tab
// as the window has it (1280 × 800, offscreen) over such a store with its
// own presenter, its drawn frames counted; a spread of timings printed with
// its budget.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_frames.hpp"

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/track_json.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace library_tab_rig {

// `name`'s median, 95th and 99th percentile (ms) and the budget they answer to.
inline void reportSpread(benchmark::State& state, const std::string& name,
                         const std::vector<double>& samplesMs, double budgetMs) {
    if (samplesMs.empty()) return;
    state.counters[name + "_median_ms"] = bench_frames::percentile(samplesMs, 0.5);
    state.counters[name + "_p95_ms"] = bench_frames::percentile(samplesMs, 0.95);
    state.counters[name + "_p99_ms"] = bench_frames::percentile(samplesMs, 0.99);
    state.counters[name + "_budget_ms"] = budgetMs;
}

struct LoadedLibrary {
    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    velkor::library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    velkor::foundation::VirtualScheduler clock;
    velkor::library::LibraryStore store{files, clock, [](const std::string&) {}};

    // `records(files)` makes the records once the folders exist (files too).
    template <class Make>
    explicit LoadedLibrary(Make&& records) {
        QDir().mkpath(files.audioDirectory());
        QFile f(files.libraryURL());
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(velkor::library::encodeLibrary(records(files))));
        f.close();
        store.load();
    }
};

struct ShownLibraryTab {
    QQmlEngine engine;
    std::unique_ptr<QObject> made;
    QQuickWindow* window = nullptr;
    velkor::library_browser::LibraryViewPresenter* p = nullptr;
    int drawn = 0;
    QObject timing;
    std::string error;

    explicit ShownLibraryTab(velkor::library::LibraryStore& store) {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.LibraryBrowser\n"
                  "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject store\n"
                  " LibraryView { objectName: \"tab\"; anchors.fill: parent; focus: true\n"
                  "  library: win.store; player: null; playbackQueue: null; backend: null\n"
                  "  studioCoordinator: null; publisherStore: null } }\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/bench_library_shown_tab.qml"));
        made.reset(c.createWithInitialProperties({{"store", QVariant::fromValue<QObject*>(&store)}}));
        window = qobject_cast<QQuickWindow*>(made.get());
        if (!window) {
            error = c.errorString().toStdString();
            return;
        }
        QObject::connect(window, &QQuickWindow::afterRendering, &timing, [this] { ++drawn; },
                         Qt::DirectConnection);
        p = qobject_cast<velkor::library_browser::LibraryViewPresenter*>(
            window->findChild<QQuickItem*>("tab")->property("p").value<QObject*>());
    }
    // Runs the event loop until a frame after `before` was drawn.
    void untilDrawn(int before) {
        while (drawn == before)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

}  // namespace library_tab_rig
