// The MIDI pane offscreen, every QML warning a failure: empty (no snapshot),
// full (two ports, maps, a command and a Vantorel binding, learning with a
// capture, a last event) and with the learn sheet open.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/settings/midi/midi_settings_presenter.hpp"

using namespace velkor;
using namespace velkor::settings_midi;
using foundation_testing::spin_until;

namespace {

// Fills every section of the pane at once. The two ports differ in role and unsupported reason,
// and the two bindings differ in target kind and in whether the port's role suppresses them.
engine_client::StudioProjectSnapshot fullSnapshot() {
    engine_client::StudioMidiSnapshot midi;
    for (const char* name : {"Pads:in", "Keys:in"}) {
        engine_client::StudioMidiPort p;
        p.name = name;
        p.connected = true;
        p.source = "JACK";
        p.map = "Generic Controller";
        midi.ports.push_back(p);
    }
    midi.ports[1].role = "control";
    midi.ports[1].unsupportedReason = "no map";
    engine_client::StudioMidiMap m;
    m.key = "generic-controller";
    m.name = "Generic Controller";
    m.source = "built-in";
    m.tested = true;
    m.bindingCount = 1;
    midi.maps.push_back(m);
    engine_client::StudioMidiBinding volume;
    volume.id = "b1";
    volume.label = "Volume";
    volume.match = {"controlChange", 0, 7};
    volume.targetSummary = "Track 1 volume";
    volume.port = "Pads:in";
    volume.suppressedByRole = true;
    // Starts as a copy of the first binding, so both sit on the same port with the same control,
    // control change 7 on channel 0. Their ids keep the rows apart.
    engine_client::StudioMidiBinding ask = volume;
    ask.id = "b2";
    ask.label = "Ask";
    ask.target.kind = engine_client::StudioMidiTargetKind::vantorel;
    ask.target.instruction = "mute the drums";
    ask.suppressedByRole = false;
    midi.activeBindings = {volume, ask};
    midi.learn.active = true;
    // 3.24 has more digits than the pane shows; elapsedText() makes it "3.2s elapsed".
    midi.learn.ageSeconds = 3.24;
    midi.learn.captured = nlohmann::json{{"type", "controlChange"}, {"channel", 0}, {"number", 7}};
    // Shown by the monitor as "Seq 12", "noteOn ch0", "#60" and "val 100".
    midi.lastEvent = engine_client::StudioMidiLastEvent{12, "Pads:in", "noteOn", 0, 60, 100};
    engine_client::StudioProjectSnapshot s;
    s.midi = midi;
    return s;
}

class MidiPaneQml : public ::testing::Test {
  protected:
    void SetUp() override {
        // Installed before any QML is loaded, so that warnings from compiling and creating the
        // view are caught too.
        previous_ = qInstallMessageHandler(foundation_testing::qml_warning_trap);
        // The pictures' runs fill a screen of the size they name ("1280x800").
        const QStringList size = qEnvironmentVariable("VELKOR_MIDI_SHOT_SIZE", "1000x900").split('x');
        // Both halves go into the QML source below, so a size that does not split into exactly two
        // parts stops the test here.
        ASSERT_EQ(size.size(), 2);
        QQmlComponent c(&engine);
        // The wrapper's source is inline. The URL only gives it a name and a base for relative
        // paths; no such file has to exist.
        c.setData(
            "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Settings.Midi\n"
            "ApplicationWindow {\n id: win; width: " + size[0].toUtf8() + "; height: " +
                size[1].toUtf8() + "; visible: true\n"
            " required property MidiSettingsPresenter presenter\n"
            " MidiSettingsView { anchors.fill: parent; presenter: win.presenter }\n}\n",
            QUrl::fromLocalFile(QDir::tempPath() + "/midi_pane_qml_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The presenter is a required property, so it has to be supplied at creation; setting it
        // afterwards would be too late. The cast gives null when creation failed or the root is
        // not a window.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"presenter", QVariant::fromValue<QObject*>(&presenter)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, while the presenter it is bound to still exists and the trap can
        // still catch warnings from its destruction.
        window.reset();
        qInstallMessageHandler(previous_);
    }
    // Searches depth first through the visual children, which is where the rows a view creates
    // from its delegate hang. The first match wins, so a name repeated in several rows has to be
    // looked up from its own row.
    static QQuickItem* named(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = named(child, name)) return found;
        return nullptr;
    }
    // Null until the item has been created, so tests wait for rows before they use them.
    QQuickItem* item(const QString& name) const {
        return named(window->contentItem(), name);
    }

    // No hub engine and a clock that never moves: nothing is polled.
    engine_client::StudioEngineHub hub;
    foundation::VirtualScheduler clock;
    // The factory hands poll() a null engine, which keeps it from falling back to the shared one.
    // Its first round stores an empty snapshot, then it waits on a clock that stands still, so it
    // cannot overwrite what the test stores.
    MidiSettingsPresenter presenter{MidiSettingsSeams{
        &hub, &clock, [] { return std::shared_ptr<engine_client::StudioEngineProtocol>(); }}};
    QQmlEngine engine;
    // Declared after the engine and the presenter so that it is destroyed before them even if
    // TearDown() did not run.
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

TEST_F(MidiPaneQml, EmptyFullAndLearning) {
    // Shown in an exposed window: the pane polls.
    EXPECT_TRUE(presenter.active());
    ASSERT_NE(item("learnState"), nullptr);
    EXPECT_EQ(item("learnState")->property("text").toString(), "Idle");
    EXPECT_EQ(item("learnButton")->property("text").toString(), "Start");
    EXPECT_FALSE(item("importMapButton")->isVisible());

    // Calls store() directly, as a finished poll would. The rows may appear only after some event
    // processing, hence the wait for the second binding before the rest is checked.
    presenter.store(fullSnapshot());
    ASSERT_TRUE(spin_until([&] { return item("binding_b2") != nullptr; }));
    EXPECT_NE(item("port_Pads:in"), nullptr);
    EXPECT_NE(item("port_Keys:in"), nullptr);
    EXPECT_NE(item("map_generic-controller"), nullptr);
    EXPECT_TRUE(item("importMapButton")->isVisible());
    // No map is selected yet, and exportMap() would do nothing without a key.
    EXPECT_FALSE(item("exportMapButton")->property("enabled").toBool());
    EXPECT_EQ(item("learnState")->property("text").toString(), "Listening…");
    EXPECT_EQ(item("learnCaptured")->property("text").toString(), "Captured: controlChange ch0 #7");
    EXPECT_EQ(item("learnButton")->property("text").toString(), "Stop");
    EXPECT_TRUE(item("monitorRow")->isVisible());
    // Looked up inside the row, since other binding rows may hold an item of the same name.
    QQuickItem* area = named(item("binding_b2"), "instructionArea");
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->property("text").toString(), "mute the drums");

    // Pictures for review when asked for (the software renderer's).
    const QString shots = qEnvironmentVariable("VELKOR_MIDI_SHOT_DIR");
    auto picture = [&](const char* what) {
        if (shots.isEmpty()) return;
        QDir().mkpath(shots);
        // Gives the scene time to settle before the window is grabbed.
        QTest::qWait(200);
        // Read again without the default, so only a size that was asked for ends up in the name:
        // "midi-pane-full.png", or "midi-pane-full-1280x800.png".
        const QString size = qEnvironmentVariable("VELKOR_MIDI_SHOT_SIZE");
        EXPECT_TRUE(window->grabWindow().save(shots + "/midi-pane-" + what +
                                              (size.isEmpty() ? "" : "-" + size) + ".png"));
    };
    picture("full");

    presenter.setSelectedMapKey("generic-controller");
    EXPECT_TRUE(item("exportMapButton")->property("enabled").toBool());
    // Opens the sheet through the property alone, so no learn command is sent.
    presenter.setShowLearnSheet(true);
    ASSERT_TRUE(
        spin_until([&] { return item("capturedText") && item("capturedText")->isVisible(); }));
    EXPECT_EQ(item("capturedText")->property("text").toString(), "controlChange ch0 #7");
    picture("sheet");

    // Losing the snapshot must clear the rows and the learn state, as when the engine is gone.
    presenter.store(std::nullopt);
    ASSERT_TRUE(spin_until([&] { return item("binding_b2") == nullptr; }));
    EXPECT_EQ(item("learnState")->property("text").toString(), "Idle");
    // store() leaves the sheet's flag alone, so the sheet is still open; with the capture gone it
    // is back to listening.
    EXPECT_TRUE(item("listening")->isVisible());
}
