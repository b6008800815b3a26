// A picture of the track header column beside the arrangement canvas over a
// small project on the real engine, for review by eye:
//     velkor_studio_header_column_shot out.png [scrollY]
// Run under Xvfb (or offscreen).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace {

using namespace velkor;
using namespace velkor::engine_client;

// Runs the event loop for at least the given real time, whatever happens meanwhile; the short
// sleep keeps the wait from taking a whole core.
void pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

// The tone is pasted in as sox's synth arguments: "sine 440" becomes "synth 2 sine 440", two
// seconds of sound. A failure is printed and the path returned all the same, so the picture may
// then lack that sound.
std::string make_wav(const QString& dir, const std::string& name, const char* tone) {
    const std::string path = (dir + "/").toStdString() + name;
    const std::string sox =
        "sox -n -r 48000 -c 1 -b 16 '" + path + "' synth 2 " + tone + " vol 0.5 2>/dev/null";
    if (std::system(sox.c_str()) != 0) std::fprintf(stderr, "sox failed for %s\n", name.c_str());
    return path;
}

}  // namespace

// Exit codes: 1 when the engine can't be created, 2 when fewer than six tracks arrive, 3 when the
// QML doesn't compile, 4 when the picture can't be saved.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? argv[1] : "header_column.png";
    const double scrollY = argc > 2 ? std::atof(argv[2]) : 0.0;
    // Holds the project and the sounds and is deleted on return. Declared before the engine, it
    // outlives it.
    QTemporaryDir dir;
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made =
        RealStudioEngine::create((dir.path() + "/Shot.vstudio").toStdString(), false, seams);
    if (!made) {
        std::fprintf(stderr, "no engine: %s\n", made.error().description().c_str());
        return 1;
    }
    auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    // Waiting for each command keeps them in order, which the track positions and the clips' track
    // ids rely on. The results aren't looked at.
    auto send = [&](const StudioEngineCommand& c) { engine->send(c).waitForFinished(); };

    // Vocals stem from an import, a synth with a take of automation, a drum
    // rack, an empty track and a sampler.
    send(cmd::TrackAdd{"t1", "Lead Vocal", 0});
    send(cmd::Catalog{"import.audio",
                      {{"sourcePath", make_wav(dir.path(), "vox.wav", "sine 440")},
                       {"targetTrackId", "t1"},
                       {"startTicks", 0},
                       {"clipId", "a1"}}});
    send(cmd::TrackAdd{"t2", "Keys", 1});
    send(cmd::Catalog{
        "clip.placeMidi",
        {{"clipId", "m2"}, {"trackId", "t2"}, {"startTicks", 0}, {"lengthTicks", 7680}}});
    send(cmd::TrackAdd{"t3", "Beat", 2});
    send(cmd::TrackAdd{"t4", "Idea", 3});
    send(cmd::TrackAdd{"t5", "Texture", 4});
    send(cmd::TrackAdd{"t6", "Bass", 5});

    studio::StudioViewModel vm(engine);
    vm.startPolling();
    // Gives polling time to bring the first snapshot, which the next line reads.
    pump(600);
    const auto& tracks = vm.snapshot()->tracks;
    if (tracks.size() < 6) return 2;
    // The tracks are picked by the positions they were added at. The fourth, "Idea", is left out
    // so that it keeps an empty instrument slot.
    const Uuid vox = tracks[0].id, keys = tracks[1].id, beat = tracks[2].id, tex = tracks[4].id;
    vm.addInstrument(keys);
    std::vector<std::string> kit;
    for (int i = 0; i < 4; ++i)
        kit.push_back(make_wav(dir.path(), "pad" + std::to_string(i) + ".wav", "pluck 220"));
    vm.loadDrumRack(beat, kit);
    vm.loadSamplerSound(tex, make_wav(dir.path(), "pad.wav", "sine 220"), 60);
    pump(800);
    // Two points make a falling line, from 0.7 at tick 0 to 0.3 at tick 3840, halfway through the
    // 7680-tick clip.
    send(cmd::AutopointAdd{keys, StudioAutoTarget::volume, "p1", 0, 0.7});
    send(cmd::AutopointAdd{keys, StudioAutoTarget::volume, "p2", 3840, 0.3});
    send(cmd::TrackMute{vox, true});
    vm.setTrackColor(vox, StudioTrackColor::pink);
    vm.setTrackHeight(beat, 160);
    // This track has no automation points, so the picture also shows a lane that is visible by
    // choice.
    vm.setVisibleAutomationLanes({{tracks[5].id, StudioAutoTarget::pan}});
    pump(800);
    vm.setScrollY(scrollY);

    // Declared after the view model, so on return the view and its items go first and no binding
    // outlives what it reads.
    QQuickView view;
    view.resize(900, 720);
    QQmlComponent c(view.engine());
    // The canvas is given the window's width less 150: 750 of the 900 pixels.
    c.setData(R"(
import QtQuick
import Velkor.Theme
import Velkor.Studio.Timeline
import Velkor.Studio.Timeline.TrackHeader
Rectangle {
    id: host
    required property QtObject vm
    color: StudioTokens.bg
    width: 900; height: 720
    // The two views take what the window hands them: an object carrying the view model.
    QtObject { id: holder; property QtObject viewModel: host.vm }
    Row {
        anchors.fill: parent
        StudioTrackHeaderColumn { height: host.height; model: holder }
        StudioTimelineCanvas { width: host.width - 150; height: host.height; model: holder }
    }
}
)",
              QUrl::fromLocalFile(QDir::tempPath() + "/header_column_shot.qml"));
    if (!c.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
        return 3;
    }
    auto* root = qobject_cast<QQuickItem*>(
        c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(&vm)}}));
    view.setContent(QUrl(), nullptr, root);
    view.show();
    // The window needs time to load, lay out and draw before it is grabbed.
    pump(1500);
    const QImage shot = view.grabWindow();
    if (!shot.save(out)) return 4;
    std::printf("%s\n", qPrintable(out));
    return 0;
}
