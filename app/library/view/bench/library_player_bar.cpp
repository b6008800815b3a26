// One 0.1 s position tick of the player through the player bar: the player's
// timer fires, the presenter reads both stores again and the bar's bindings
// follow, with 25 songs up next and the Up Next popover open; alone, with the
// redraw of the two waveforms it causes, and with the whole window then grabbed
// (a full software render of 1280 × 800 and its read-back, offscreen), beside
// the grab of the unchanged window. Counters: milliseconds a tick and their share of one
// 16.7 ms frame at 60 Hz.
#include <benchmark/benchmark.h>

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/audio_output.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/dialogs/waveform_views.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/library/view/player_bar_presenter.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Library_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_Library_DialogsPlugin)
Q_IMPORT_QML_PLUGIN(Velkor_ThemePlugin)

namespace {

using namespace velkor;
using Clock = std::chrono::steady_clock;
constexpr double kFrameMs = 1000.0 / 60.0;

struct BarScene {
    QTemporaryDir tmp;
    foundation::SettingsDefaults defaults{tmp.path() + "/settings.ini"};
    library::FileStore files{defaults, tmp.path() + "/Data", [](const std::string&) {}};
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    player::AudioPlayer player{std::make_unique<foundation::SilentAudioOutput>(), &clock, &toasts};
    QRandomGenerator random{7};
    player::PlaybackQueue queue{&files, &random};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    library::view::PlayerBarPresenter* presenter = nullptr;

    BarScene() {
        queue.configure(&player);
        const QString dir = files.audioDirectory();
        for (auto [name, seconds] : {std::pair{"sweep.wav", 222}, std::pair{"second.wav", 1}}) {
            const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" +
                                    (dir + "/" + name).toStdString() + "' synth " +
                                    std::to_string(seconds) + " sine 200-3000 vol 0.5 2>/dev/null";
            if (std::system(cmd.c_str()) != 0) throw std::runtime_error("sox failed");
        }
        std::vector<library::Track> tracks;
        for (int i = 0; i < 26; ++i) {
            library::Track t;
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i + 1);
            t.artist = "Artist";
            t.album = "Album";
            t.audioFileName = i == 0 ? "sweep.wav" : "second.wav";
            t.duration = i == 0 ? 222 : 1;
            tracks.push_back(t);
        }
        queue.playAll(tracks, 0);
        QQmlComponent c(&engine);
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\n"
            "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
            " required property AudioPlayer player\n required property PlaybackQueue queue\n"
            " PersistentPlayerBar { objectName: \"bar\"; anchors.left: parent.left;"
            " anchors.right: parent.right; anchors.bottom: parent.bottom; height: 90;"
            " player: win.player; queue: win.queue }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/bench_player_bar.qml"));
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"player", QVariant::fromValue(&player)}, {"queue", QVariant::fromValue(&queue)}})));
        if (!window) throw std::runtime_error(c.errorString().toStdString());
        auto* bar = window->findChild<QQuickItem*>("bar");
        presenter =
            qobject_cast<library::view::PlayerBarPresenter*>(bar->property("p").value<QObject*>());
        presenter->setShowUpNext(true);
        settle();
        // The waveforms read the song in the background.
        const auto until = Clock::now() + std::chrono::seconds(60);
        auto* strip = window->findChild<library::dialogs::CompactWaveformView*>();
        while (strip && strip->waveform().samples().isEmpty() && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (presenter->upNextCount() != 25 || !presenter->showUpNext())
            throw std::runtime_error("the popover did not open over 25 songs");
        // The frame measured below is the whole window's picture, not an empty grab.
        const QImage frame = window->grabWindow();
        if (frame.size() != QSize(1280, 800) * window->devicePixelRatio())
            throw std::runtime_error("the window's picture is not 1280 x 800");
    }
    static void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The next 0.1 s of the song handed to the (silent) output.
    void pull() {
        auto& out = static_cast<foundation::SilentAudioOutput&>(player.output());
        int64_t done = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (done < 800 && Clock::now() < deadline)
            done += out.render(800 - done);
    }
    void tick() {
        clock.advance(player::AudioPlayer::progressInterval);
        settle();
    }
};

BarScene& scene() {
    static BarScene s;
    return s;
}

void report(benchmark::State& state, double totalMs) {
    const double ms = totalMs / double(state.iterations());
    state.counters["ms_per_tick"] = ms;
    state.counters["share_of_frame"] = ms / kFrameMs;
}

void BM_PlayerBarTick(benchmark::State& state) {
    BarScene& s = scene();
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.pull();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s.tick();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_PlayerBarTick)->Unit(benchmark::kMillisecond)->Iterations(400);

void BM_PlayerBarTickAndFrame(benchmark::State& state) {
    BarScene& s = scene();
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.pull();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s.tick();
        benchmark::DoNotOptimize(s.window->grabWindow());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_PlayerBarTickAndFrame)->Unit(benchmark::kMillisecond)->Iterations(100);

// A tick and the redraw of the bar's two waveforms it causes (the strip 1280
// × 24 with 100 bars, the row's 300 × 28 with 200), each into an image of its
// size as the painted items draw it: their cached layers laid at the new
// boundary.
void BM_PlayerBarTickAndWaveforms(benchmark::State& state) {
    BarScene& s = scene();
    auto* strip = s.window->findChild<library::dialogs::CompactWaveformView*>();
    auto* row = s.window->findChild<library::dialogs::AudioWaveformView*>();
    if (!strip || !row || strip->waveform().samples().isEmpty())
        throw std::runtime_error("the waveforms are not loaded");
    QImage stripImage(strip->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QImage rowImage(row->size().toSize(), QImage::Format_ARGB32_Premultiplied);
    library::dialogs::WaveformLayers stripLayers, rowLayers;
    double totalMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.pull();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s.tick();
        stripImage.fill(Qt::transparent);
        rowImage.fill(Qt::transparent);
        QPainter a(&stripImage), b(&rowImage);
        stripLayers.drawCompact(a, {strip->waveform().samples(), strip->playbackProgress(),
                                    strip->accentColor(), strip->size()});
        rowLayers.drawAudio(b, {row->waveform().samples(), row->playbackProgress(),
                                row->barColor(), row->backgroundColor(), row->size()});
        a.end();
        b.end();
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_PlayerBarTickAndWaveforms)->Unit(benchmark::kMillisecond)->Iterations(400);

// The grab alone, nothing changed: what a whole software frame of the window costs here.
void BM_WindowGrabOnly(benchmark::State& state) {
    BarScene& s = scene();
    double totalMs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(s.window->grabWindow());
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    report(state, totalMs);
}
BENCHMARK(BM_WindowGrabOnly)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
