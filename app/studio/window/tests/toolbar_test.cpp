// The toolbar's switches and menus and the studio's keys: presenters without
// Quick on the real engine, the keys by key clicks into an offscreen window.
#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <set>

#include "transport_fixture.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/shortcuts.hpp"
#include "velkor/studio/window/toolbar.hpp"

namespace velkor::studio {
namespace {

using transport_testing::TransportWorld;

void toolbar_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

struct ToolbarWorld : TransportWorld {
    StudioPianoRollController pianoRoll{nullptr};
    StudioKeyboardController keyboard;
    StudioToolbarPresenter toolbar;
    ToolbarWorld() { toolbar.setTargets({model.get(), &pianoRoll, &keyboard}); }
    // The picker's next question gets these files (none: cancelled).
    void answerWith(QList<QUrl> files) {
        QTimer::singleShot(0, toolbar.picker(), [this, files] {
            if (files.isEmpty())
                toolbar.picker()->cancel();
            else
                toolbar.picker()->accept(files);
        });
    }
};

TEST(StudioToolbarFaces, EachSwitchShowsSpeaksAndHelpsByItsPane) {
    ToolbarWorld w;
    struct Row {
        const char* name;
        StudioControlFace StudioToolbarFaces::*face;
        std::function<void()> flip;
        bool onAtStart;
        const char* showLabel;
        const char* hideLabel;
        const char* helpStem;
    };
    auto& t = w.toolbar;
    const Row rows[] = {
        {"browser", &StudioToolbarFaces::browser, [&] { t.flipBrowser(); }, true, "Show browser",
         "Hide browser", "toolbar.browser"},
        {"piano roll", &StudioToolbarFaces::pianoRoll, [&] { t.flipPianoRoll(); }, false,
         "Show piano roll", "Hide piano roll", "toolbar.pianoRoll"},
        {"effects", &StudioToolbarFaces::routing, [&] { t.flipRouting(); }, false,
         "Show routing and effects", "Hide routing and effects", "toolbar.routing"},
        {"keys", &StudioToolbarFaces::keys, [&] { t.flipKeys(); }, false,
         "Show the on-screen keyboard", "Hide the on-screen keyboard", "toolbar.keys"},
        {"inspector", &StudioToolbarFaces::inspector, [&] { t.flipInspector(); }, true,
         "Show inspector", "Hide inspector", "toolbar.inspector"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (bool on : {r.onAtStart, !r.onAtStart, r.onAtStart}) {
            const StudioControlFace& f = t.faces().*(r.face);
            EXPECT_EQ(f.active, on);
            EXPECT_EQ(f.label, on ? r.hideLabel : r.showLabel);
            EXPECT_EQ(f.help, std::string(r.helpStem) + (on ? ".hide" : ".show"));
            EXPECT_TRUE(f.enabled);
            r.flip();
        }
    }
    EXPECT_EQ(t.faces().browser.symbol, "sidebar.left");
    EXPECT_EQ(t.faces().routing.title, "Effects");
    EXPECT_EQ(t.faces().keys.title, "Keys");
    EXPECT_EQ(t.faces().inspector.symbol, "sidebar.right");
    EXPECT_EQ(t.faces().pianoRoll.symbol, "pianokeys");
    EXPECT_EQ(t.faces().instrument.label, "Add instrument track");
    EXPECT_EQ(t.faces().instrument.help, "toolbar.instrument");
    EXPECT_EQ(t.faces().import.help, "toolbar.import");
    // One browser flip turns the model's pane state, nothing else.
    const bool collapsed = w.model->browserCollapsed();
    t.flipBrowser();
    EXPECT_NE(w.model->browserCollapsed(), collapsed);
    QStringList items;
    for (const auto& v : StudioToolbarPresenter::instrumentItems())
        items << v.toMap()["title"].toString() + "|" + v.toMap()["help"].toString();
    EXPECT_EQ(items, (QStringList{"Synth|toolbar.instrument.synth",
                                  "Sampler\u2026|toolbar.instrument.sampler",
                                  "Drum Rack\u2026|toolbar.instrument.drumRack"}));
    EXPECT_EQ(StudioToolbarPresenter::importItems().front().toMap()["title"].toString(),
              QStringLiteral("Audio File\u2026"));
}

TEST(StudioToolbarFold, TheLowestGroupsFoldFirstUntilTheRowFits) {
    // Never-folding controls 500 wide; groups 100, 50, 200 in folding order;
    // the overflow button 30.
    const std::vector<double> groups = {100, 50, 200};
    struct Case {
        double row;
        int folded;
    } cases[] = {
        {850, 0},            // everything fits exactly: no overflow button
        {849, 1},            // 500 + 250 + 30 = 780 after the first folds
        {780, 1},            // exactly that
        {779, 2},            // 500 + 200 + 30
        {730, 2}, {729, 3},  // 500 + 30 left
        {100, 3},            // even that does not fit: all fold, nothing more to do
    };
    for (const Case& c : cases)
        EXPECT_EQ(studio_toolbar_folded_count(c.row, 500, groups, 30), c.folded) << c.row;
    EXPECT_EQ(studio_toolbar_folded_count(400, 500, {}, 30), 0);
}

TEST(StudioToolbarFold, FoldedGroupsAreNamedInFoldingOrder) {
    const QVariantMap widths = {{"generate", 80},    {"engine", 250},      {"saveState", 90},
                                {"snapFollow", 150}, {"masterLevel", 110}, {"panes", 120},
                                {"trackMenus", 160}};
    // 1000 fixed + 960 of groups: 1960 wide shows all; 1700 folds the first two.
    EXPECT_TRUE(StudioToolbarPresenter::foldedGroups(1960, 1000, widths, 30).isEmpty());
    EXPECT_EQ(StudioToolbarPresenter::foldedGroups(1700, 1000, widths, 30),
              QStringList({"generate", "engine"}));
    EXPECT_EQ(StudioToolbarPresenter::foldedGroups(900, 1000, widths, 30),
              StudioToolbarPresenter::foldOrder());
    EXPECT_EQ(StudioToolbarPresenter::foldOrder().size(), 7);
}

TEST(StudioToolbarKeys, HidingEndsHeldNotesAndAHardwareNoteDoesNotBringItBack) {
    ToolbarWorld w;
    std::vector<std::tuple<int, int, engine_client::StudioNoteAuditionGate>> calls;
    w.keyboard.onNote = [&](uint8_t p, int v, engine_client::StudioNoteAuditionGate g) {
        calls.emplace_back(p, v, g);
    };
    int focusAsked = 0;
    QObject::connect(&w.keyboard, &StudioKeyboardController::keysFocusRequested,
                     [&] { ++focusAsked; });
    w.toolbar.flipKeys();
    ASSERT_TRUE(w.keyboard.isShown());
    EXPECT_EQ(focusAsked, 1) << "shown by the switch, the keys take the focus";
    w.keyboard.held = {60, 64};
    w.toolbar.flipKeys();
    using G = engine_client::StudioNoteAuditionGate;
    EXPECT_EQ(calls, (std::vector<std::tuple<int, int, G>>{{60, 0, G::off}, {64, 0, G::off}}));
    EXPECT_TRUE(w.keyboard.held.empty());
    EXPECT_FALSE(w.keyboard.isShown());
    EXPECT_TRUE(w.keyboard.manuallyHiddenThisSession);
    engine_client::StudioMidiLastEvent note;
    note.seq = 7;
    note.type = "noteOn";
    w.keyboard.observeHardwareEvent(note);
    EXPECT_FALSE(w.keyboard.isShown());
    // The switch still shows it, and hiding again with nothing held calls nothing.
    w.toolbar.flipKeys();
    EXPECT_TRUE(w.keyboard.isShown());
    EXPECT_EQ(w.toolbar.faces().keys.help, "toolbar.keys.hide");
    w.toolbar.flipKeys();
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(focusAsked, 2) << "only showing asks for it";
}

QString toolbar_tone(const QTemporaryDir& dir, const char* name) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QProcess sox;
    sox.start("sox",
              {"-n", "-r", "48000", "-c", "2", "-b", "16", path, "synth", "1", "sine", "440"});
    sox.waitForFinished(60000);
    return path;
}

TEST(StudioToolbarImport, WithoutAProjectOnlyTheStatusChanges) {
    ToolbarWorld w;
    ASSERT_FALSE(w.model->snapshot());
    w.model->setImportProgress(0.5);
    const QString tone = toolbar_tone(w.dir, "tone.wav");
    w.answerWith({QUrl::fromLocalFile(tone)});
    w.toolbar.chooseAudioFile();
    EXPECT_EQ(w.model->importStatus(),
              std::optional<std::string>("Create or open a project before importing audio."));
    EXPECT_EQ(w.model->importProgress(), 0);
    EXPECT_TRUE(w.engine->sentCommands.empty());
}

TEST(StudioToolbarImport, WithAProjectTheFileLandsOnANewTrack) {
    ToolbarWorld w;
    ASSERT_TRUE(w.adopted());
    // A track that is selected does not receive the file.
    w.model->addInstrumentTrack(4);
    ASSERT_TRUE(w.until([](const auto& s) { return s.tracks.size() == 1; }));
    const QString tone = toolbar_tone(w.dir, "tone.wav");
    // A cancelled panel changes nothing.
    w.answerWith({});
    w.toolbar.chooseAudioFile();
    w.answerWith({QUrl::fromLocalFile(tone)});
    w.toolbar.chooseAudioFile();
    ASSERT_TRUE(w.until([](const auto& s) { return s.tracks.size() == 2; }));
    const auto& tracks = w.model->snapshot()->tracks;
    EXPECT_TRUE(tracks.front().clips.size() == 1);
    ASSERT_TRUE(w.until([](const auto& s) { return s.tracks.back().clips.size() == 1; }));
}

TEST(StudioToolbarInstrument, SynthMakesAFourBarClip) {
    ToolbarWorld w;
    ASSERT_TRUE(w.adopted());
    w.toolbar.chooseInstrumentItem(0);
    ASSERT_TRUE(w.until(
        [](const auto& s) { return s.tracks.size() == 1 && s.tracks.front().clips.size() == 1; }));
    const auto& s = *w.model->snapshot();
    EXPECT_EQ(s.timeSignature, (engine_client::StudioTimeSignature{4, 4}));
    EXPECT_EQ(s.tracks.front().clips.front().lengthTicks, 15360);
}

TEST(StudioToolbarInstrument, SamplerAndDrumRackAskThePickerAndHandOnWhatItGives) {
    ToolbarWorld w;
    std::vector<std::string> samplers;
    std::vector<std::vector<std::string>> racks;
    w.toolbar.addSamplerTrack = [&](const std::string& p) { samplers.push_back(p); };
    w.toolbar.addDrumRackTrack = [&](const std::vector<std::string>& p) { racks.push_back(p); };

    QString prompt;
    auto watchPrompt = QObject::connect(w.toolbar.picker(), &StudioSoundPicker::askingChanged, [&] {
        if (w.toolbar.picker()->asking()) prompt = w.toolbar.picker()->prompt();
    });
    w.answerWith({});
    w.toolbar.addSampler();
    EXPECT_TRUE(samplers.empty());
    EXPECT_EQ(prompt, QStringLiteral("Pick a recording to play across the keyboard."));
    w.answerWith({QUrl::fromLocalFile("/s/piano.wav")});
    w.toolbar.addSampler();
    EXPECT_EQ(samplers, std::vector<std::string>{"/s/piano.wav"});

    QList<QUrl> twenty;
    std::vector<std::string> expected;
    for (int i = 1; i <= 20; ++i) {
        const std::string p = "/drums/hit" + std::to_string(i) + ".wav";
        twenty.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        expected.push_back(p);
    }
    w.answerWith({});
    w.toolbar.chooseDrumRackTrackSounds();
    EXPECT_TRUE(racks.empty());
    w.answerWith(twenty);
    w.toolbar.chooseDrumRackTrackSounds();
    EXPECT_EQ(prompt, QStringLiteral("Pick up to 16 sounds, one per pad."));
    ASSERT_EQ(racks.size(), 1u);
    EXPECT_EQ(racks.front(), expected);
    QObject::disconnect(watchPrompt);
}

TEST(StudioToolbarInstrument, SeveralChosenSoundsBecomeAsManyPads) {
    ToolbarWorld w;
    ASSERT_TRUE(w.adopted());
    const QList<QUrl> three = {QUrl::fromLocalFile(toolbar_tone(w.dir, "kick.wav")),
                               QUrl::fromLocalFile(toolbar_tone(w.dir, "snare.wav")),
                               QUrl::fromLocalFile(toolbar_tone(w.dir, "hat.wav"))};
    w.answerWith(three);
    w.toolbar.chooseDrumRackTrackSounds();
    const auto drums = [](const auto& s) -> const engine_client::StudioDeviceSnapshot* {
        for (const auto& t : s.tracks)
            for (const auto& d : t.devices)
                if (d.kind == "drum") return &d;
        return nullptr;
    };
    ASSERT_TRUE(w.until([&](const auto& s) {
        const auto* d = drums(s);
        return d && d->zones.size() == 3;
    }));
    std::vector<int> keys;
    std::set<std::string> sources;
    for (const auto& z : drums(*w.model->snapshot())->zones) {
        EXPECT_EQ(z.loPitch, z.hiPitch);
        keys.push_back(z.loPitch);
        sources.insert(z.sourceID);
    }
    std::ranges::sort(keys);
    EXPECT_EQ(keys, (std::vector<int>{36, 37, 38}));
    EXPECT_EQ(sources.size(), 3u);
}

// ---- keys ----

struct KeysWorld : TransportWorld {
    handoff::StudioCoordinator coordinator{QStringList{}};
    StudioShortcutsPresenter keys;
    std::vector<std::string> ran;
    QQuickView view;
    QObject* root = nullptr;
    KeysWorld() {
        coordinator.setSelectedTab(handoff::AppTab::Studio);
        keys.setTargets(model.get(), &coordinator);
        keys.ran = [this](const std::string& s) { ran.push_back(s); };
    }
    void load() {
        view.engine()->addImportPath("qrc:/qt-project.org/imports");
        QQmlComponent c(view.engine());
        // The shell's Publisher › Refresh stands in with its own rule.
        c.setData(R"(
import QtQuick
import QtQuick.Controls
import Velkor.Studio.Window
Item {
    id: host
    width: 400; height: 200
    required property StudioShortcutsPresenter keys
    required property int tab
    property int refreshes: 0
    property int ambiguous: 0
    property alias tempo: tempo
    StudioShortcutButtons { presenter: host.keys }
    Shortcut {
        sequence: "Ctrl+R"
        context: Qt.WindowShortcut
        enabled: host.tab !== 5
        onActivated: host.refreshes++
        onActivatedAmbiguously: host.ambiguous++
    }
    TextField { id: tempo; objectName: "tempo"; width: 100 }
}
)",
                  QUrl::fromLocalFile("/keys_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"keys", QVariant::fromValue(&keys)}, {"tab", coordinator.selectedTab()}}));
        ASSERT_NE(item, nullptr);
        root = item;
        QObject::connect(&coordinator, &handoff::StudioCoordinator::selectedTabChanged, item,
                         [this, item] { item->setProperty("tab", coordinator.selectedTab()); });
        view.setContent(QUrl(), nullptr, item);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.requestActivate();
        QTest::qWaitForWindowActive(&view);
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        settle();
        QTest::keyClick(&view, k, m);
        settle();
    }
    void openAudition(int variants) {
        StudioAuditionState a;
        for (int i = 0; i < variants; ++i)
            a.variants.push_back({i, uint64_t(i), {}});
        // A loop the engine accepts, so choosing a variant is not refused.
        a.loop = {0, 3840};
        model->setAudition(a);
    }
};

class StudioShortcutKeys : public ::testing::Test {
  protected:
    void SetUp() override { qInstallMessageHandler(toolbar_trap); }
    void TearDown() override { qInstallMessageHandler(nullptr); }
};

TEST_F(StudioShortcutKeys, TheBoundSetFollowsTheAudition) {
    KeysWorld w;
    ASSERT_TRUE(w.adopted());
    w.load();
    ASSERT_TRUE(w.keys.keysLive());

    // Command+K twice shows and hides the palette.
    w.key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(w.model->paletteShown());
    // With the palette open the other keys wait; Command+K hides it.
    EXPECT_FALSE(w.keys.keysLive());
    EXPECT_FALSE(w.keys.bound("Esc"));
    w.key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.ran, (std::vector<std::string>{"Ctrl+K", "Ctrl+K"}));
    EXPECT_FALSE(w.model->paletteShown());
    w.ran.clear();

    // Plain R without a region, and E while revise is armed, do nothing.
    StudioSelection clipsOnly;
    clipsOnly.clipIDs = {engine_client::Uuid{}};
    w.model->setSelection(clipsOnly);
    w.key(Qt::Key_R);
    w.model->setReviseArmed(true);
    w.key(Qt::Key_E);
    EXPECT_TRUE(w.ran.empty());
    // Escape empties the selection and disarms revise.
    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.model->selection(), StudioSelection{});
    EXPECT_FALSE(w.model->reviseArmed());
    w.key(Qt::Key_E, Qt::ControlModifier);
    w.key(Qt::Key_D, Qt::ControlModifier);
    w.key(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(w.ran, (std::vector<std::string>{"Esc", "Ctrl+E", "Ctrl+D", "Shift+R"}));
    w.ran.clear();

    // During an audition of three variants.
    w.openAudition(3);
    // A region: adoption keeps it, while it drops clips the project lacks.
    StudioSelection keep;
    keep.region = StudioRegionSelection{0, 3840, {}};
    w.model->setSelection(keep);
    w.key(Qt::Key_2);
    ASSERT_TRUE(w.model->audition());
    EXPECT_EQ(w.model->audition()->auditioningVariant, std::optional<int>(1));
    w.key(Qt::Key_5);
    EXPECT_EQ(w.model->audition()->auditioningVariant, std::optional<int>(1));
    w.key(Qt::Key_A);
    EXPECT_EQ(w.model->audition()->auditioningVariant, std::nullopt);
    w.key(Qt::Key_R);
    w.key(Qt::Key_E);
    w.key(Qt::Key_R, Qt::ShiftModifier);
    EXPECT_EQ(w.ran, (std::vector<std::string>{"2", "5", "A"}));
    w.key(Qt::Key_Return);
    w.key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(w.ran, (std::vector<std::string>{"2", "5", "A", "Return", "Ctrl+R"}));
    // Escape discards the audition; once the engine has answered, the audition
    // ends as a commit does, selection emptied.
    w.key(Qt::Key_Escape);
    EXPECT_EQ(w.ran.back(), "Esc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.model->audition(); }, 20000));
    EXPECT_EQ(w.model->selection(), StudioSelection{});
    EXPECT_EQ(w.root->property("ambiguous").toInt(), 0);
    EXPECT_EQ(w.root->property("refreshes").toInt(), 0);
}

TEST_F(StudioShortcutKeys, OtherTabsChangeNothingAndCtrlRIsNeverAmbiguous) {
    KeysWorld w;
    ASSERT_TRUE(w.adopted());
    w.load();
    // A region: adoption keeps it, while it drops clips the project lacks.
    StudioSelection keep;
    keep.region = StudioRegionSelection{0, 3840, {}};
    w.model->setSelection(keep);
    w.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    EXPECT_FALSE(w.keys.keysLive());
    w.key(Qt::Key_E, Qt::ControlModifier);
    w.key(Qt::Key_K, Qt::ControlModifier);
    w.key(Qt::Key_Escape);
    w.openAudition(3);
    w.key(Qt::Key_2);
    w.key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(w.ran.empty());
    EXPECT_FALSE(w.model->paletteShown());
    EXPECT_EQ(w.model->selection(), keep);
    EXPECT_EQ(w.model->audition()->auditioningVariant, std::nullopt);
    // The action itself checks the tab too.
    w.keys.trigger("Ctrl+K");
    EXPECT_FALSE(w.model->paletteShown());
    EXPECT_EQ(w.root->property("refreshes").toInt(), 1);

    w.coordinator.setSelectedTab(handoff::AppTab::Studio);
    w.key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(w.ran, std::vector<std::string>{"Ctrl+R"});
    EXPECT_EQ(w.root->property("refreshes").toInt(), 1);
    EXPECT_EQ(w.root->property("ambiguous").toInt(), 0);
}

TEST_F(StudioShortcutKeys, AFocusedTextBoxKeepsItsPlainKeys) {
    KeysWorld w;
    ASSERT_TRUE(w.adopted());
    w.load();
    auto* tempo = w.root->property("tempo").value<QQuickItem*>();
    ASSERT_NE(tempo, nullptr);
    QObject::connect(tempo, &QQuickItem::activeFocusChanged, &w.keys,
                     [&w, tempo] { w.keys.setTextFocus(tempo->hasActiveFocus()); });
    tempo->forceActiveFocus();
    ASSERT_TRUE(w.keys.textFocus());
    StudioSelection region;
    region.region = StudioRegionSelection{0, 3840, {}};
    w.model->setSelection(region);
    w.key(Qt::Key_R);
    w.key(Qt::Key_E);
    w.openAudition(3);
    w.key(Qt::Key_1);
    w.key(Qt::Key_Return);
    EXPECT_EQ(tempo->property("text").toString(), QStringLiteral("re1"));
    EXPECT_TRUE(w.ran.empty());
    EXPECT_EQ(w.model->audition()->auditioningVariant, std::nullopt);
    EXPECT_FALSE(w.model->reviseArmed());
    // Command keys still reach the studio.
    w.key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(w.model->paletteShown());
}

}  // namespace
}  // namespace velkor::studio
