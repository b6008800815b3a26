// The stem session editor during playback: one lane's redraw (its level
// meter and the waveform's two shades) among 16 lanes, in µs; and one engine
// publish (position and levels) drawn across 16 lanes of the real editor on
// the software renderer, in ms, with the engine playing sox-made stems on the
// silent output and the virtual clock. Each publish is timed alone and the
// counters give its p50, p95 and p99. The time includes the platform's wait
// between a frame being asked for and its start (QT_QPA_UPDATE_IDLE_TIME, 5 ms
// by default); run with it at 0 to see the work alone.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/undo_manager.hpp"
#include "velkor/stem_sessions/engine/stem_engine.hpp"
#include "velkor/stem_sessions/stem_lane_render.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"
#include "velkor/stem_sessions/views/stem_session_values.hpp"
#include "velkor/studio/view_model/waveform_tile_store.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_StemSessions_ViewsPlugin)

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::views;

namespace {

constexpr int kLanes = 16;

std::vector<float> benchPeaks(int seed) {
    std::vector<float> v(400);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = float(0.2 + 0.8 * std::abs(std::sin(double(i) * 0.07 + seed)));
    return v;
}

void BM_OneLaneRedrawAmong16(benchmark::State& state) {
    const bool fills = state.range(0) == 1;
    struct Lane {
        QImage raster;
        QImage waveformImage{900, 60, QImage::Format_ARGB32_Premultiplied};
        QImage meterImage{156, 6, QImage::Format_ARGB32_Premultiplied};
        StemLaneWaveformFrame waveform;
        LevelMeterFrame meter;
    };
    std::vector<Lane> lanes(kLanes);
    for (int i = 0; i < kLanes; ++i) {
        const auto peaks = benchPeaks(i);
        lanes[size_t(i)].waveform.outline =
            studio::StudioWaveformTileStore::buildPathFromHeights(peaks);
        lanes[size_t(i)].waveform.binCount = 400;
        lanes[size_t(i)].waveform.color = QColor(0xFF, 0x5F, 0xA2);
        lanes[size_t(i)].waveform.widthFraction = i % 3 == 0 ? 0.6 : 1.0;
        lanes[size_t(i)].waveform.size = QSizeF(900, 60);
        lanes[size_t(i)].meter.size = QSizeF(156, 6);
        lanes[size_t(i)].raster = rasterStemLaneOutline(lanes[size_t(i)].waveform);
    }
    int at = 0;
    double progress = 0;
    for (auto _ : state) {
        Lane& lane = lanes[size_t(at)];
        at = (at + 1) % kLanes;
        progress = std::fmod(progress + 0.003, 1.0);
        lane.waveform.progress = progress;
        lane.meter.peak = float(0.3 + progress * 0.7);
        lane.meter.rms = float(0.1 + progress * 0.5);
        // Cleared by the painter, as a painted item's image is (QImage::fill
        // hands an image this size to the thread pool).
        QPainter w(&lane.waveformImage);
        w.setCompositionMode(QPainter::CompositionMode_Source);
        w.fillRect(lane.waveformImage.rect(), Qt::transparent);
        w.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (fills)
            drawStemLaneWaveform(w, lane.waveform);
        else
            drawStemLaneWaveformRaster(w, lane.raster, lane.waveform);
        w.end();
        QPainter m(&lane.meterImage);
        m.setCompositionMode(QPainter::CompositionMode_Source);
        m.fillRect(lane.meterImage.rect(), Qt::transparent);
        m.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawLevelMeter(m, lane.meter);
        m.end();
        benchmark::DoNotOptimize(lane.waveformImage.constBits());
    }
    state.SetLabel(fills ? "one lane: meter and the outline filled twice, 900 x 60"
                         : "one lane: meter and the outline's raster blitted twice, 900 x 60");
}
// 0: as the lanes draw (the outline's raster); 1: the outline filled twice.
BENCHMARK(BM_OneLaneRedrawAmong16)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

QString soxStem(const QTemporaryDir& dir, int index, double seconds) {
    const int rate = 8000;
    const QString raw = dir.filePath(QString("s%1.raw").arg(index));
    QFile f(raw);
    f.open(QIODevice::WriteOnly);
    for (int i = 0; i < int(seconds * rate); ++i) {
        const float v = float(0.5 * std::sin(i * 0.05 + index) *
                              (0.2 + 0.8 * std::pow(std::sin(i / 8000.0 + index), 2)));
        f.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
    f.close();
    const QString out = dir.filePath(QString("stem%1.wav").arg(index));
    QProcess::execute("sox", {"-t", "raw", "-r", QString::number(rate), "-e", "floating-point",
                              "-b", "32", "-c", "1", raw, "-b", "16", out});
    return out;
}

void BM_OnePublishAcross16Lanes(benchmark::State& state) {
    QTemporaryDir dir, sources;
    foundation::VirtualScheduler scheduler;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &scheduler};
    store::StemSessionStore store(dir.filePath("StemSessions"), dir.filePath("stem_sessions.json"),
                           [](const std::string&) {});
    engine::StemEngine engine(std::make_unique<foundation::SilentAudioOutput>(), &scheduler,
                              &toasts, [](const std::string&) {});
    foundation::UndoManager undo;
    std::vector<store::StemSessionStem> stems;
    for (int i = 0; i < kLanes; ++i)
        stems.emplace_back(QString("Stem %1").arg(i), QUrl::fromLocalFile(soxStem(sources, i, 60)));
    auto made = store.createSession("Bench", stems, std::nullopt, std::nullopt, "created", "bench");
    if (!made) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<engine::StemEngine::StemFile> files;
    for (const store::SessionStem& s : made->stems)
        files.push_back({s.id, QUrl::fromLocalFile(store.stemFilePath(s))});
    engine.loadStems(files);
    engine.applyMix(*made, true);

    QQmlEngine qml;
    QQmlComponent c(&qml);
    c.setData(
        "import QtQuick\nimport Velkor.StemSessions.Views\n"
        "Window { id: benchWindow; width: 1280; height: 1600; visible: true\n"
        " required property StemEngine stemEngine\n required property StemSessionStore stemStore\n"
        " required property UndoManager undo\n required property stemSessionDocumentValue doc\n"
        " StemSessionEditorView { anchors.fill: parent; document: benchWindow.doc\n"
        "  engine: benchWindow.stemEngine; store: benchWindow.stemStore\n"
        "  undoManager: benchWindow.undo } }",
        QUrl::fromLocalFile(dir.filePath("bench.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
        {{"stemEngine", QVariant::fromValue(&engine)},
         {"stemStore", QVariant::fromValue(&store)},
         {"undo", QVariant::fromValue(&undo)},
         {"doc", QVariant::fromValue(StemSessionDocumentValue(*made))}})));
    if (!window) {
        state.SkipWithError(c.errorString().toStdString().c_str());
        return;
    }
    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { ++frames; });
    // The next frame, however little changed (bounded: a frame that never
    // comes ends the benchmark with an error instead of a hang).
    bool stalled = false;
    auto drawn = [&] {
        const int before = frames;
        window->update();
        QElapsedTimer waited;
        waited.start();
        while (frames == before && !stalled) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stalled = waited.elapsed() > 10000;
        }
    };
    // Peaks read and drawn once before timing.
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    engine.play();
    auto* out = dynamic_cast<foundation::SilentAudioOutput*>(&engine.output());
    drawn();
    // Each publish timed alone: the budget is on the slow frames, which a
    // mean hides.
    std::vector<double> took;
    took.reserve(size_t(state.max_iterations));
    QElapsedTimer clock;
    for (auto _ : state) {
        out->render(400);
        // One transport tick: position and levels published, then the frame.
        clock.start();
        scheduler.advance(engine::StemEngine::transportInterval);
        drawn();
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000);
        took.push_back(ms);
        if (stalled) break;
    }
    engine.stopTransport(true);
    if (stalled) {
        state.SkipWithError("no frame came");
        return;
    }
    std::sort(took.begin(), took.end());
    auto percentile = [&](double q) {
        return took.empty() ? 0.0 : took[std::min(took.size() - 1, size_t(q * double(took.size())))];
    };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p95_ms"] = percentile(0.95);
    state.counters["p99_ms"] = percentile(0.99);
    state.SetLabel("16 lanes, 1280 x 1600, software renderer");
}
BENCHMARK(BM_OnePublishAcross16Lanes)->Unit(benchmark::kMillisecond)->Iterations(200)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
