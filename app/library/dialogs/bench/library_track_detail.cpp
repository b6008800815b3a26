// The track detail sheet opened for a track whose custom picture is a
// 6000 × 4000 JPEG, to its first frame in a 1280 × 800 offscreen window: the
// first opening (the picture decoded) and the second (from the decode cache).
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

// Measures two openings of the sheet in a row and reports each as its own counter. The setup
// writes the picture into the library's artwork folder, connects the presenter to the store and
// loads the window with the sheet still closed. Each opening then presents the track, opens the
// sheet, processes events and grabs the window. The decode cache is the state that links the two:
// it is emptied once, before the first.
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)
Q_IMPORT_QML_PLUGIN(Velkor_FoundationPlugin)

using namespace velkor;

namespace {

void BM_DetailSheetOpenWithLargePicture(benchmark::State& state) {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    library::LibraryStore store{files, clock, [](const std::string&) {}};
    // QImage::save does not create folders, so the artwork folder must exist before the picture is
    // written.
    QDir().mkpath(files.artworkDirectory());
    QImage big(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); x += 50)
            big.setPixel(x, y, qRgb(x % 255, y % 255, 90));
    big.save(files.artworkDirectory() + "/big.jpg", "JPEG", 90);
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = "Night Drive";
    t.audioFileName = "Night Drive.wav";
    t.customArtworkFileName = "big.jpg";
    library::dialogs::TrackDetailPresenter presenter;
    presenter.setStores(&store, nullptr, nullptr);

    QQmlEngine engine;
    QQmlComponent c(&engine);
    // The sheet is not opened on completion, which leaves its first opening to the timed loop; the
    // alias lets the C++ side reach it.
    c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.Dialogs\n"
              "ApplicationWindow { id: win; width: 1280; height: 800; visible: true\n"
              " required property TrackDetailPresenter presenter\n"
              " property alias sheet: s\n"
              " TrackDetailView { id: s; presenter: win.presenter } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/bench_track_detail.qml"));
    std::unique_ptr<QObject> made(
        c.createWithInitialProperties({{"presenter", QVariant::fromValue(&presenter)}}));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    if (!window) {
        state.SkipWithError(qPrintable(c.errorString()));
        return;
    }
    // Lets the window's own startup events run here, so that they do not count towards the first
    // opening.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QObject* sheet = window->property("sheet").value<QObject*>();
    library::artwork::ArtworkDecodeCache::clearForTesting();
    std::vector<double> opens;
    for (auto _ : state) {
        // Both openings belong to one iteration, so the benchmark's own time includes both and the
        // closings; the separate figures come from t0.
        for (int n = 0; n < 2; ++n) {
            QElapsedTimer t0;
            t0.start();
            presenter.present(t);
            QMetaObject::invokeMethod(sheet, "open");
            QCoreApplication::processEvents();
            benchmark::DoNotOptimize(window->grabWindow());
            // Taken after the grab returns, so rendering and reading back are included.
            // 250,000,000 ns becomes 250 ms.
            opens.push_back(double(t0.nsecsElapsed()) / 1e6);
            QMetaObject::invokeMethod(sheet, "close");
            // Closing is worked through outside the timer, so the second opening starts from a
            // closed sheet and does not pay for it.
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents();
        }
    }
    state.counters["first_open_ms"] = opens.size() > 0 ? opens[0] : 0;
    state.counters["second_open_ms"] = opens.size() > 1 ? opens[1] : 0;
}
// One iteration already fills opens[0] and opens[1]; further ones would add openings that no
// counter reports.
BENCHMARK(BM_DetailSheetOpenWithLargePicture)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
