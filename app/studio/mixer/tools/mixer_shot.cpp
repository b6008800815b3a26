// A picture of the mixer dock while a project plays, for review: four tracks
// of sines on the real engine with live audio, the dock unfolded.
// `velkor_studio_mixer_shot out.png` (needs a JACK server, e.g. the dummy driver).
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

int main(int argc, char** argv) {
    // Built before the argument check because Qt removes its own options, such as -platform, from
    // argv; argv[1] is then the picture's path.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    using namespace velkor;
    using namespace velkor::engine_client;
    QTemporaryDir dir;
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create((dir.path() + "/Shot.vstudio").toStdString(), true, seams);
    if (!made) return 1;
    auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    // Blocks until the engine has finished the command, so a track's add is done before the import
    // that targets it. A future without a result gives a default result.
    auto sendNow = [&](const StudioEngineCommand& c) {
        auto f = engine->send(c);
        f.waitForFinished();
        return f.resultCount() ? f.result() : StudioCommandResult{};
    };
    struct Track {
        const char* name;
        int hz;
        double vol, pan, sendA, gain;
    };
    // `hz` and `vol` shape the generated file; pan, send and gain are applied later through the
    // view model.
    const Track tracks[] = {{"Lead Vocals", 440, 0.5, -0.3, 0.25, -2},
                            {"Drums", 110, 0.7, 0, 0, 0},
                            {"Bass", 55, 0.6, 0.1, 0.1, -6},
                            {"Pad with a long name", 660, 0.2, 0.6, 0.6, -12}};
    int n = 0;
    for (const auto& t : tracks) {
        const std::string id = "t" + std::to_string(n);
        const std::string wav =
            (dir.path() + "/" + QString::fromStdString(id) + ".wav").toStdString();
        // Track 0 becomes 30 seconds of a 440 Hz mono sine at volume 0.5 in t0.wav. That outlasts
        // the six seconds before the picture, and the quotes keep the path one shell word.
        const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + wav + "' synth 30 sine " +
                                std::to_string(t.hz) + " vol " + std::to_string(t.vol) +
                                " 2>/dev/null";
        if (std::system(sox.c_str()) != 0) return 1;
        sendNow(cmd::TrackAdd{id, t.name, n});
        // Each clip starts at tick 0, so the four tracks sound together; track t0 gets clip ct0.
        sendNow(cmd::Catalog{
            "import.audio",
            {{"sourcePath", wav}, {"targetTrackId", id}, {"startTicks", 0}, {"clipId", "c" + id}}});
        ++n;
    }
    // Runs against the engine core, which arrives as its base type, hence the cast. The wait
    // finishes this before the view model starts polling.
    auto live = engine->run([](StudioEngineCore& core) {
        if (auto* real = dynamic_cast<RealStudioEngine*>(&core)) real->ensureLive();
    });
    live.waitForFinished();

    // Declared before the saver and the view model, which are given its address, so it is
    // destroyed after them.
    foundation::RealScheduler scheduler;
    studio::StudioProjectSaver saver{&scheduler};
    studio::StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    studio::StudioViewModel vm(engine, vs);
    vm.setMixerCollapsed(false);
    vm.startPolling();

    QQuickView view;
    // Must precede setSource, which creates the root object with these properties.
    view.setInitialProperties({{"vm", QVariant::fromValue<QObject*>(&vm)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1100, 360);
    view.setSource(QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Mixer/tools/MixerShot.qml"));
    if (view.status() != QQuickView::Ready) return 1;
    view.show();
    // Shape a few strips once the tracks are adopted, then play.
    QTimer::singleShot(1500, [&] {
        // Without a snapshot nothing is shaped or played, yet the picture is still taken.
        if (!vm.snapshot()) return;
        int i = 0;
        // `i` pairs the snapshot's tracks with the table above, so both must keep the order of
        // adding and the table must be as long.
        for (const auto& t : vm.snapshot()->tracks) {
            vm.setTrackPan(t.id, tracks[i].pan);
            vm.setTrackSend(t.id, StudioSendBus::a, tracks[i].sendA);
            vm.setTrackGain(t.id, tracks[i].gain);
            if (i == 0) vm.send(cmd::MixEq{t.id, 2, 3000, 6, 1.5});
            if (i == 2) vm.send(cmd::MixEq{t.id, 0, 90, 5, 0.8});
            if (i == 3) vm.setTrackMute(t.id, true);
            ++i;
        }
        vm.setLimiter(true, -1, 50);
        vm.play();
    });
    // Both timers start together, so the grab comes about 4.5 seconds after play. It precedes
    // stop, so the strips are caught playing; the exit code is 0 when the image was saved.
    QTimer::singleShot(6000, [&] {
        const QImage img = view.grabWindow();
        const bool ok = img.save(QString::fromLocal8Bit(argv[1]));
        vm.stop();
        app.exit(ok ? 0 : 1);
    });
    return app.exec();
}
