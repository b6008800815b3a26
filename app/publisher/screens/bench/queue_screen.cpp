// The publish queue screen offscreen over a store and library of its own:
// one status change in a queue of 200 candidates drawn again (the artwork
// cache warm: every candidate's own picture decoded before), and the publish
// gate over 500 candidates with warnings until the pre-flight sheet is drawn.
// Each iteration ends with a frame of the window, so the figure is what the
// user waits for.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <memory>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/view/artwork_image_view.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/publisher/screens/publish_queue_presenter.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;

namespace {

// Member order matters: the settings and the file store take their paths from the directory, the
// library store takes the file store, and the window comes after the engine so that it goes first.
struct QueueScreen {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    velkor::foundation::VirtualScheduler clock;
    velkor::library::FileStore files{defaults, dir.path() + "/Data", [](const std::string&) {}};
    velkor::library::LibraryStore lib{files, clock, [](const std::string&) {}};
    PublisherStore store{PublisherConfig{QUrl("https://127.0.0.1:9"), QUrl("https://127.0.0.1:9"), {}},
                         &clock};
    screens::PublisherTabPresenter tab;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Stays null when the window could not be made; the benchmarks test it before touching
    // anything else.
    screens::PublishQueuePresenter* presenter = nullptr;

    QueueScreen() {
        // This hands out a pointer to a member, so the destructor has to withdraw it before that
        // member dies.
        velkor::foundation::install_defaults(&defaults);
        // Creates missing parent directories too, so that covers can be saved there later.
        QDir().mkpath(files.artworkDirectory());
        tab.setStore(&store);
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                width: 1280; height: 800
                required property QtObject store
                required property QtObject library
                required property PublisherTabPresenter tabPresenter
                PublishQueueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: null
                    tab: tabPresenter
                }
            })",
                  QUrl("qrc:/bench_publish_queue.qml"));
        // The three objects are required properties, so they have to be given at creation; setting
        // them afterwards would make the creation fail.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(&store)},
             {"library", QVariant::fromValue<QObject*>(&lib)},
             {"tabPresenter", QVariant::fromValue<QObject*>(&tab)}})));
        if (!window) return;
        window->show();
        presenter = window->findChild<QQuickItem*>("publishQueueView")
                        ->property("presenter")
                        .value<screens::PublishQueuePresenter*>();
    }
    ~QueueScreen() {
        // The window goes while the store, the presenters and the installed defaults it may still
        // use are alive; only then are the defaults withdrawn.
        window.reset();
        velkor::foundation::install_defaults(nullptr);
    }
    // A frame of the window, drawn now.
    void draw() { benchmark::DoNotOptimize(window->grabWindow()); }
};

// The ids are random, so two calls never give the same candidates. The flag changes the genre
// alone.
std::vector<PublishCandidate> benchCandidates(int n, bool withGenre) {
    std::vector<PublishCandidate> out;
    for (int i = 0; i < n; ++i) {
        velkor::library::Track t;
        t.id = QUuid::createUuid();
        t.title = "Song " + std::to_string(i);
        // Twenty file names shared round the list: candidate 37 uses "cover-17.png".
        t.customArtworkFileName = "cover-" + std::to_string(i % 20) + ".png";
        PublishCandidate c = PublishCandidate::from(t);
        c.artist = "Ada";
        c.genre = withGenre ? "Pop" : "";
        c.duration = 120;
        out.push_back(std::move(c));
    }
    return out;
}

void BM_OneStatusChangeIn200Candidates(benchmark::State& state) {
    QueueScreen s;
    if (!s.presenter) {
        state.SkipWithError("the screen did not load");
        return;
    }
    // The count matches the modulo 20 in the candidates' file names, so each name has a file. Hues
    // run from 0 to 19 * 17 = 323, below the limit of 359, so every cover has its own colour.
    for (int i = 0; i < 20; ++i) {
        QImage art(512, 512, QImage::Format_RGB32);
        art.fill(QColor::fromHsv(i * 17, 200, 200));
        art.save(s.files.artworkDirectory() + "/cover-" + QString::number(i) + ".png");
        // Warm: decoded once before the figures.
        (void)velkor::library::artwork::ArtworkDecodeCache::image(s.files.artworkDirectory() + "/cover-" +
                                                         QString::number(i) + ".png");
    }
    // Kept for the whole run and edited in place. A list made anew would carry new ids and measure
    // 200 replaced candidates instead of one changed status.
    std::vector<PublishCandidate> queue = benchCandidates(200, true);
    s.store.setCandidatesForTesting(queue);
    // Decodes still running in the pool end first, then their queued results are delivered, then a
    // frame is drawn, so that this work does not spill into the first timed pass.
    velkor::library::view::artworkDecodePool().waitForDone();
    QCoreApplication::processEvents();
    s.draw();
    int step = 0;
    for (auto _ : state) {
        // The first shown row moves through the pipeline's stages.
        queue[1].status = (++step % 2) ? PublishStatus{PublishStatus::Uploading{0.01 * (step % 100)}}
                                       : PublishStatus{PublishStatus::Converting{0.5}};
        s.store.setCandidatesForTesting(queue);
        // Lets queued updates reach the view before the grab, so the frame shows the new status.
        QCoreApplication::processEvents();
        s.draw();
    }
}
BENCHMARK(BM_OneStatusChangeIn200Candidates)->Unit(benchmark::kMillisecond);

void BM_GateOver500CandidatesUntilTheSheet(benchmark::State& state) {
    QueueScreen s;
    if (!s.presenter) {
        state.SkipWithError("the screen did not load");
        return;
    }
    // The candidates are set and drawn once before the loop, so filling the queue is not part of
    // the figure.
    s.store.setCandidatesForTesting(benchCandidates(500, false));
    QCoreApplication::processEvents();
    s.draw();
    // Looked up once, outside the timing; the pointer holds as long as the window does.
    QObject* sheet = s.window->findChild<QObject*>("preflightSheet");
    for (auto _ : state) {
        s.presenter->publishAll();
        QCoreApplication::processEvents();
        s.draw();
        // Guards the figure: without the sheet the pass would have timed an ordinary frame of the
        // queue.
        if (!sheet->property("visible").toBool()) state.SkipWithError("no sheet");
        // Closing the sheet is left out of the figure, but it must be complete, events and frame
        // included, or the next pass would start with the sheet still up or its closing still to
        // draw.
        state.PauseTiming();
        s.presenter->cancelSheet();
        QCoreApplication::processEvents();
        s.draw();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GateOver500CandidatesUntilTheSheet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of the arguments first, and the benchmark library then reads
    // what remains. The application object has to exist before any window is made, and it outlives
    // every benchmark run below.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
