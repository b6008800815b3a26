// Pictures of the instrument sheet for review, one per body, on the real
// engine: a synth on Pluck with its controls open, a drum rack of three pads
// (one whose file is gone) and a sampler of two zones.
// `velkor_studio_instrument_shot out-prefix` writes out-prefix-synth.png,
// -drum.png and -sampler.png (a real window: run it under Xvfb).
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/instruments/instrument_tone.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

// Builds a throwaway project on the engine, gives its three tracks a synth, a drum rack and a
// sampler, then renders each in its own window. Returns 2 when the prefix is missing and 1 when a
// checked step fails.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s out-prefix\n", argv[0]);
        return 2;
    }
    using namespace velkor;
    using namespace velkor::engine_client;
    // Holds the project and the sounds, and removes them when main returns.
    QTemporaryDir dir;
    RealStudioEngineSeams seams;
    seams.log = [](const std::string&) {};
    auto made = RealStudioEngine::create((dir.path() + "/Shot.vstudio").toStdString(), false, seams);
    if (!made) return 1;
    auto engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    // Blocks until the engine has answered, so commands take effect in the order written. A future
    // that finishes without a result gives a default one instead of being read.
    auto sendNow = [&](const StudioEngineCommand& c) {
        auto f = engine->send(c);
        f.waitForFinished();
        return f.resultCount() ? f.result() : StudioCommandResult{};
    };
    auto wav = [&](const std::string& name) {
        const std::string path = (dir.path() + "/" + QString::fromStdString(name)).toStdString();
        // Writes 0.3 seconds of a 220 Hz sine, mono, 16 bit. The quotes around the path are needed
        // because the sound names contain spaces.
        const std::string sox =
            "sox -n -r 44100 -c 1 -b 16 '" + path + "' synth 0.3 sine 220 2>/dev/null";
        if (std::system(sox.c_str()) != 0) std::exit(1);
        return path;
    };
    // The project comes first, then its tracks at positions 0, 1 and 2; the code below relies on
    // that order when it indexes tracks.
    sendNow(cmd::Catalog{"project.new", {{"name", "Shot"}}});
    sendNow(cmd::TrackAdd{"t0", "Lead Synth", 0});
    sendNow(cmd::TrackAdd{"t1", "Drum Rack", 1});
    sendNow(cmd::TrackAdd{"t2", "Vocal Chops", 2});

    // The scheduler and saver are declared before the view model that points to them, so they are
    // destroyed after it.
    foundation::RealScheduler scheduler;
    studio::StudioProjectSaver saver{&scheduler};
    studio::StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    studio::StudioViewModel vm(engine, vs);
    auto adopt = [&] {
        auto f = vm.adoptFresh();
        // Keeps this thread's events running while it waits, unlike sendNow, so work queued to the
        // thread can complete.
        while (!f.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    adopt();
    // A copy, so the ids stay usable after later calls replace the snapshot.
    const auto tracks = vm.snapshot()->tracks;
    // The device has to exist before the preset's parameter commands can name it.
    sendNow(cmd::DeviceAdd{tracks[0].id, "inst_lead", "synth"});
    for (const auto& p : studio::StudioInstrumentTone::presets())
        if (p.id == "pluck")
            for (const auto& c : p.commands(tracks[0].id, "inst_lead"))
                sendNow(c);
    // Each zone is path, root pitch, lowest pitch and highest pitch. All zones of a track travel
    // in one request, and the call waits for it to finish.
    auto bind = [&](const Uuid& track, const char* kind,
                    std::vector<std::tuple<std::string, int, int, int>> zones) {
        StudioSampleBindRequest r;
        r.trackID = track;
        r.kind = kind;
        r.reason = "shot";
        for (const auto& [path, root, lo, hi] : zones) {
            StudioSampleBinding b;
            b.sourcePath = path;
            b.rootPitch = root;
            b.loPitch = lo;
            b.hiPitch = hi;
            r.bindings.push_back(b);
        }
        auto f = engine->bindSamples(r);
        f.waitForFinished();
    };
    // A real file at this point, so it is bound like the others; only the snapshot is altered
    // later to make it look lost.
    const std::string gone = wav("Tom Low.wav");
    bind(tracks[1].id, "drum",
         {{wav("Kick 808 Long Tail Version.wav"), 36, 36, 36},
          {wav("Snare.wav"), 38, 38, 38},
          {gone, 43, 43, 43}});
    // The two zones meet without a gap: 0 to 59 plays Chop A and 60 to 127 plays Chop B.
    bind(tracks[2].id, "sampler",
         {{wav("Chop A.wav"), 48, 0, 59}, {wav("Chop B.wav"), 72, 60, 127}});
    // Refreshes the view model, whose snapshot predates the devices and samples just added.
    adopt();
    // A file the rack still names but the engine no longer has loaded.
    auto s = *vm.snapshot();
    for (auto& [id, path] : s.loadedSources)
        if (path == gone) path.clear();
    // Only the view model receives the edited copy; no command goes to the engine.
    vm.setSnapshot(s);

    const char* bodies[] = {"synth", "drum", "sampler"};
    for (int i = 0; i < 3; ++i) {
        QQuickView view;
        view.resize(460, 600);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velkor.Studio.Instruments.SoundPicker\n"
                          "StudioInstrumentView {}\n",
                          QUrl("qrc:/instrument_shot.qml"));
        // Model and track are set at creation, so the view starts with its data. Only the first,
        // the synth, opens with raw controls showing.
        auto* root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"model", QVariant::fromValue<QObject*>(&vm)},
             {"trackID", QString::fromStdString(tracks[static_cast<size_t>(i)].id.text())},
             {"initiallyShowsRawControls", i == 0}}));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return 1;
        }
        view.setContent(QUrl(), nullptr, root);
        // Fits the window to the size the view chose for itself, so the picture has no spare
        // margin.
        view.resize(static_cast<int>(root->width()), static_cast<int>(root->height()));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) return 1;
        // Allows 300 ms for drawing to settle before the window is grabbed.
        QTest::qWait(300);
        // A prefix of "out" and the second body give out-drum.png.
        const QString out = QString::fromUtf8(argv[1]) + u'-' + QString::fromUtf8(bodies[i]) +
                            QStringLiteral(".png");
        if (!view.grabWindow().save(out)) return 1;
        std::printf("%s\n", qPrintable(out));
    }
    return 0;
}
