// A picture of the arrangement canvas in a window over the 64-track project
// of 50 clips a track (a stand-in engine answers every waveform tile and
// note session at once), zoomed by a factor about the view's middle:
// `velkor_studio_timeline_zoom_shot out.png width height zoom`, zoom 1 being
// the frame benchmarks' 0.02 points a tick.
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fake_engine.hpp"
#include "velkor/studio/timeline/timeline_canvas.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

Q_IMPORT_QML_PLUGIN(Velkor_Studio_TimelinePlugin)

namespace {
using namespace velkor::engine_client;

// Handles events while the time passes; a plain sleep would hold back the events through which the
// window is shown and painted.
void spin_for(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Tracks take 255 as their clip number, out of reach of the clips' 0 to 49, so no track shares an
// id with a clip. Both numbers must stay below 256, as each is cut to a byte.
Uuid shot_id(int track, int clip) {
    Uuid u{};
    u.bytes[0] = static_cast<uint8_t>(track);
    u.bytes[1] = static_cast<uint8_t>(clip);
    u.bytes[15] = 3;
    return u;
}

StudioProjectSnapshot shot_project() {
    StudioProjectSnapshot s;
    s.revision = 1;
    s.lengthBars = 400;
    s.timeSignature = {4, 4};
    for (int t = 0; t < 64; ++t) {
        StudioTrackSnapshot track;
        track.id = shot_id(t, 255);
        track.name = "Track " + std::to_string(t + 1);
        track.kind = static_cast<StudioStemKind>(t % 5);
        track.height = 40;
        for (int c = 0; c < 50; ++c) {
            StudioClipSnapshot clip;
            clip.id = shot_id(t, c);
            clip.name = "Clip " + std::to_string(c);
            // Clips start every two 4/4 bars and end 680 ticks before the next. Every fourth track
            // is MIDI, which makes 800 note clips and 2400 others.
            clip.startTicks = c * 7680;
            clip.lengthTicks = 7000;
            clip.waveformSeed = static_cast<uint64_t>(t * 100 + c);
            clip.isMidi = (t % 4) == 3;
            clip.fadeInTicks = 480;
            clip.fadeOutTicks = c % 3 == 0 ? 900 : 0;
            track.clips.push_back(clip);
        }
        s.tracks.push_back(track);
    }
    s.sections.push_back({"s1", "Verse", 2, 4, StudioSectionRole::verse});
    s.transport.loopRegion = StudioTickRange{3840, 3840 * 6};
    return s;
}

// Every MIDI clip's notes: a spread of pitches and velocities.
struct ShotNotes final : StudioNoteEngineProtocol {
    // Answers at once, and the same for a given clip. The last of the 120 notes starts at 119 * 55
    // = 6545 and lasts 187 ticks, ending at 6732, within the clip's 7000. The clip number shifts
    // the pitches, so neighbours differ.
    QFuture<std::optional<StudioNoteSessionSnapshot>> noteSession(
        Uuid clip, std::optional<uint64_t>) override {
        StudioNoteSessionSnapshot s;
        s.revision = 1;
        for (int i = 0; i < 120; ++i)
            s.clip.notes.push_back({std::to_string(i), i * 55, 40 + (i * 13) % 200,
                                    static_cast<uint8_t>(48 + (i * 5 + clip.bytes[1]) % 30),
                                    (i * 29) % 128});
        return QtFuture::makeReadyFuture(std::optional(s));
    }
    QFuture<StudioCommandResult> send(StudioNoteCommand) override {
        return QtFuture::makeReadyFuture(StudioCommandResult{});
    }
    QFuture<bool> undo() override { return QtFuture::makeReadyFuture(false); }
    QFuture<bool> redo() override { return QtFuture::makeReadyFuture(false); }
};
}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s out.png width height zoom\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const double zoom = std::atof(argv[4]);
    using namespace velkor;
    auto engine = std::make_shared<studio::timeline_testing::TileEngine>();
    // Peaks run from 0.2 to just under 0.8 and depend on seed, tile and bin alone, so each run
    // gets the same waveforms. The tile's last value doubles with each bucket: 120, 240, 480.
    engine->autoAnswer = [](const StudioTileKey& key) {
        std::vector<float> peaks(256);
        for (int i = 0; i < 256; ++i)
            peaks[i] = 0.2f + 0.6f * static_cast<float>((i * 37 + static_cast<int>(key.seed % 7) * 11 + key.tileIndex * 5) % 100) / 100;
        return std::optional(StudioWaveformTile{key, peaks, 120 << key.bucket});
    };
    // Declared ahead of the view model and the root object, so it is destroyed after the canvas
    // that is handed its address.
    ShotNotes notes;
    studio::StudioViewModel vm(engine);
    vm.setSnapshot(shot_project());
    vm.setPxPerTick(0.02);
    vm.setScrollTicks(1000);
    // Comes after the scale and scroll it works from: in a window 1400 wide the middle, 700, lies
    // at tick 1000 + 700 / 0.02 = 36000.
    vm.zoom(zoom, width / 2.0);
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
              QUrl("qrc:/timeline_zoom_shot.qml"));
    std::unique_ptr<QObject> root(
        c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(&vm)}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    // A failed creation leaves `root` null and the cast passes that on, so it ends here just as a
    // root of another type does.
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 5;
    }
    // Done before the events below are handled, so that the canvas has its source of notes by
    // then.
    if (auto* canvas = root->findChild<studio::StudioTimelineCanvas*>())
        canvas->setNoteEngine(&notes);
    window->resize(width, height);
    spin_for(2.0);  // tiles and notes land
    const QImage shot = window->grabWindow();
    // The counts tell whether tiles and notes had landed when the picture was taken.
    std::printf("px per tick %g, tiles %zu, note clips %zu\n", vm.pxPerTick(),
                vm.tiles().cachedCount(), vm.midiNotes().clipCount());
    return shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 6;
}
