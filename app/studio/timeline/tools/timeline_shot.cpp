// Builds a sixteen-track project on the real engine in a temporary folder (a
// sine imported onto fourteen tracks, an instrument track with notes,
// sections, a loop, volume automation and an expanded take lane when one
// exists), starts it playing and writes a picture of the arrangement canvas:
// `velkor_studio_timeline_shot out.png [width height]`. The sine is made by
// sox. With STUDIO_PERF_OUT set it then runs the drawing sweep into that file.
// With STUDIO_SHOT_DRAG set the project stands still and the picture is taken
// in the middle of moving an audio clip a bar and a half right, through the
// pointer layer's own drag steps.
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/timeline/timeline_pointer.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_TimelinePlugin)

namespace {
template <class T>
T wait_for(QFuture<T> f) {
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if constexpr (!std::is_void_v<T>) return f.result();
}
void spin(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
}  // namespace

int main(int argc, char** argv) {
    setenv("JACK_NO_START_SERVER", "1", 1);
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png [width height]\n", argv[0]);
        return 2;
    }
    const int width = argc > 3 ? std::atoi(argv[2]) : 1400;
    const int height = argc > 3 ? std::atoi(argv[3]) : 900;
    using namespace velkor;
    using namespace velkor::engine_client;
    QTemporaryDir dir;
    const std::string sine = dir.filePath("sine.wav").toStdString();
    const std::string make = "sox -n -r 48000 -c 2 '" + sine + "' synth 6 sine 220 vol 0.7";
    if (std::system(make.c_str()) != 0) return 3;
    auto made = RealStudioEngine::create(dir.filePath("Shot.vstudio").toStdString(), false, {});
    if (!made) return 4;
    auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    studio::StudioViewModel vm(engine);
    wait_for(vm.adoptFresh());
    const auto inst = wait_for(engine->addInstrumentTrack("Keys", 4 * 3840));
    if (inst.ok && inst.clipID) {
        notecmd::Add add{*inst.clipID, {}};
        for (int i = 0; i < 32; ++i)
            add.notes.push_back({"n" + std::to_string(i), i * 480, 400,
                                 static_cast<uint8_t>(60 + (i * 5) % 12), 40 + (i * 11) % 87});
        wait_for(engine->send(StudioNoteCommand{add}));
    }
    for (int i = 0; i < 15; ++i)
        wait_for(vm.performImport(sine, std::nullopt, true, "Sine " + std::to_string(i + 1)));
    wait_for(vm.adoptFresh());
    vm.setSection("Verse", 0);
    vm.setSection("Chorus", 4);
    vm.setLoop(3840 * 2, 3840 * 4);
    if (vm.snapshot() && !vm.snapshot()->tracks.empty()) {
        const auto& t = vm.snapshot()->tracks.front();
        vm.send(cmd::AutopointAdd{t.id, StudioAutoTarget::volume, "a1", 0, -12});
        vm.send(cmd::AutopointAdd{t.id, StudioAutoTarget::volume, "a2", 3840 * 3, 0});
    }
    spin(1.0);
    wait_for(vm.adoptFresh());
    // The drag picture moves an audio clip, whose dimmed waveform stands
    // between undimmed ones.
    const bool dragShot = std::getenv("STUDIO_SHOT_DRAG") != nullptr;
    const size_t picked = dragShot ? 2 : 1;
    if (vm.snapshot() && vm.snapshot()->tracks.size() > picked) {
        studio::StudioSelection sel;
        sel.clipIDs.insert(vm.snapshot()->tracks[picked].clips.empty()
                               ? Uuid{}
                               : vm.snapshot()->tracks[picked].clips.front().id);
        vm.setSelection(sel);
    }
    vm.setPxPerTick(0.03);
    vm.startPolling();
    if (!dragShot) vm.play();

    QQmlEngine qml;
    QQmlComponent c(&qml);
    c.setData(R"(
import QtQuick
import Velkor.Studio.Timeline
Window {
    id: w
    visible: true
    required property QtObject vm
    StudioTimelineCanvasItem { anchors.fill: parent; model: w.vm }
}
)",
              QUrl("qrc:/timeline_shot.qml"));
    std::unique_ptr<QObject> root(
        c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(&vm)}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 5;
    }
    window->resize(width, height);
    spin(3.0);  // tiles and notes land, the playhead moves
    if (dragShot) {
        namespace ptr = studio::StudioTimelinePointer;
        const QSizeF size(width, height);
        auto context = [&] { return studio::timelinePointerContext(vm, size, 0, {}, false); };
        const auto& sel = vm.selection().clipIDs;
        std::optional<studio::StudioPoint> at;
        for (double y = 52; y < height && !at && !sel.empty(); y += 5)
            for (double x = 0; x < width && !at; x += 5)
                if (auto hit = ptr::hitClip(context(), {x, y}); hit && sel.contains(hit->clip.id))
                    at = studio::StudioPoint{hit->rect.x + hit->rect.width / 2, y + 20};
        if (!at) {
            std::fprintf(stderr, "no selected clip to drag\n");
            return 7;
        }
        studio::applyPointerWrites(vm, ptr::beginDrag(context(), *at));
        const studio::StudioPoint to{at->x + 1.5 * 3840 * vm.pxPerTick(), at->y};
        for (int i = 1; i <= 8; ++i)
            studio::applyPointerWrites(
                vm, ptr::updateDrag(context(), {at->x + (to.x - at->x) * i / 8,
                                                at->y + (to.y - at->y) * i / 8}));
        spin(0.5);
    }
    const QImage shot = window->grabWindow();
    std::printf("tracks %zu, tiles %zu, note clips %zu, draws %zu\n",
                vm.snapshot() ? vm.snapshot()->tracks.size() : 0, vm.tiles().cachedCount(),
                vm.midiNotes().clipCount(), vm.frameStats().drawCosts().size());
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) return 6;
    // With STUDIO_PERF_OUT set, the view model's drawing sweep runs over the
    // canvas and writes its summary there.
    if (std::getenv("STUDIO_PERF_OUT")) {
        vm.runPerfSweep(width, 8.0);
        while (vm.sweepActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("sweep frames %zu, draws %zu\n", vm.frameStats().intervals().size(),
                    vm.frameStats().drawCosts().size());
    }
    return 0;
}
