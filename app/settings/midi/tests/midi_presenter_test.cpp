// The MIDI pane's presenter over the real engine in a folder of the test's
// own, no sound server: polling twice a second on the virtual clock while
// shown, stopped by hiding while a command sent just before still lands; no
// snapshot empties everything; a map imported through the chooser's seam
// appears with the next snapshot, a second import of its name changes
// nothing; learning without ports is refused with nothing shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdlib>

#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/settings/midi/midi_settings_presenter.hpp"

using namespace velkor;
using namespace velkor::settings_midi;
using engine_client::StudioEngineFactory;
using engine_client::StudioEngineHub;
using foundation_testing::spin_until;

namespace {

struct EngineWorld {
    QTemporaryDir dir;
    foundation::VirtualScheduler clock;
    StudioEngineHub hub;
    engine_client::StudioEngineChoice choice;

    EngineWorld() {
        // No sound server: the engine starts without MIDI or audio devices.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "velkor-midi-pane-no-server", 1);
        engine_client::StudioPaths paths;
        paths.arguments = {"velkor", "--studio-project",
                           dir.filePath("Studio.vstudio").toStdString()};
        paths.applicationSupport = dir.path().toStdString();
        paths.temporary = dir.path().toStdString();
        paths.music = dir.path().toStdString();
        choice = StudioEngineFactory::makeDefault(paths);
        hub.setEngine(choice.engine);
    }
    MidiSettingsSeams seams() {
        MidiSettingsSeams s;
        s.hub = &hub;
        s.scheduler = &clock;
        return s;
    }
    QString mapFile(const char* name, const char* title) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(R"({"version": 1, "name": ")") + title +
                R"(", "device": {"namePatterns": ["pads"]}, "bindings": []})");
        return path;
    }
};

bool hasMap(MidiSettingsPresenter& p, const std::string& name) {
    for (const auto& m : p.maps()->maps())
        if (m.name == name) return true;
    return false;
}

}  // namespace

TEST(MidiSettingsPresenter, PollsWhileShownAndHidingStopsItButNotACommandSentBefore) {
    EngineWorld w;
    ASSERT_TRUE(w.choice.real) << w.choice.fallbackReason.value_or("");
    MidiSettingsPresenter p(w.seams());
    p.setActive(true);
    ASSERT_TRUE(spin_until([&] { return p.hasMidi() && w.clock.pendingTimers() == 1; }));
    EXPECT_TRUE(w.clock.hasTimerWithin(0.5));
    EXPECT_FALSE(w.clock.hasTimerWithin(0.49));
    // The next read after half a second, then the next sleep.
    w.clock.advance(0.5);
    ASSERT_TRUE(spin_until([&] { return w.clock.pendingTimers() == 1; }));

    const int maps = p.maps()->rowCount();
    p.sendCatalog("midi.map.import",
                  {{"sourcePath", w.mapFile("pads.json", "Pads").toStdString()}});
    p.setActive(false);
    EXPECT_EQ(w.clock.pendingTimers(), 0u);
    ASSERT_TRUE(spin_until([&] { return hasMap(p, "Pads"); }));
    EXPECT_EQ(p.maps()->rowCount(), maps + 1);
    w.clock.advance(5);
    EXPECT_EQ(w.clock.pendingTimers(), 0u);
}

TEST(MidiSettingsPresenter, ImportThroughTheChooserAndASecondImportOfTheNameChangesNothing) {
    EngineWorld w;
    MidiSettingsPresenter p(w.seams());
    p.store(std::nullopt);
    // No snapshot yet: nothing to export, and no question asked.
    p.exportMap();
    EXPECT_FALSE(p.mapChooser()->asking());

    const QString file = w.mapFile("my pads.json", "My Pads");
    p.importMap();
    ASSERT_TRUE(p.mapChooser()->asking());
    EXPECT_EQ(p.mapChooser()->nameFilters(), QStringList{"JSON files (*.json)"});
    p.mapChooser()->accept(QUrl::fromLocalFile(file));
    ASSERT_TRUE(spin_until([&] { return hasMap(p, "My Pads"); }));
    const auto before = p.maps()->maps();

    // The same name again: refused by the engine, the list unchanged.
    p.importMap();
    p.mapChooser()->accept(QUrl::fromLocalFile(file));
    p.learnDone();  // one more read, after the refused command's
    ASSERT_TRUE(spin_until([&] { return !p.mapChooser()->asking(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(p.maps()->maps(), before);

    // A cancelled chooser sends nothing.
    p.importMap();
    p.mapChooser()->cancel();
    EXPECT_FALSE(p.mapChooser()->asking());

    // Export proposes the chosen map's key and writes its file there.
    std::string key;
    for (const auto& m : p.maps()->maps())
        if (m.name == "My Pads") key = m.key;
    ASSERT_FALSE(key.empty());
    p.setSelectedMapKey(QString::fromStdString(key));
    p.exportMap();
    ASSERT_TRUE(p.mapChooser()->asking());
    EXPECT_EQ(p.mapChooser()->proposedName(), QString::fromStdString(key) + ".json");
    const QString out = w.dir.filePath("exported.json");
    p.mapChooser()->accept(QUrl::fromLocalFile(out));
    ASSERT_TRUE(spin_until([&] { return QFile::exists(out); }));
    EXPECT_EQ(p.selectedMapKey(), QString::fromStdString(key));
}

TEST(MidiSettingsPresenter, NoSnapshotEmptiesThePaneAndLearningWithoutPortsShowsNothing) {
    EngineWorld w;
    MidiSettingsPresenter p(w.seams());
    p.store(std::nullopt);
    EXPECT_FALSE(p.hasMidi());
    EXPECT_EQ(p.ports()->rowCount(), 0);
    EXPECT_EQ(p.maps()->rowCount(), 0);
    EXPECT_EQ(p.bindings()->rowCount(), 0);
    EXPECT_FALSE(p.learnActive());
    EXPECT_EQ(p.learnCaptured(), "");
    EXPECT_EQ(p.learnElapsed(), "");

    // "Start" with no ports sends an empty device: the engine refuses it.
    p.startLearn();
    EXPECT_TRUE(p.showLearnSheet());
    ASSERT_TRUE(spin_until([&] { return p.hasMidi(); }));
    EXPECT_FALSE(p.learnActive());
    EXPECT_EQ(p.learnCaptured(), "");
    p.learnDone();
    EXPECT_FALSE(p.showLearnSheet());
}
