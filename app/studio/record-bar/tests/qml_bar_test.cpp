// The record bar's QML offscreen over the presenter: every Qt warning fails.

#include <QtQml/qqmlextensionplugin.h>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "bar_fixture.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/record_bar/sound_settings.hpp"
#include "velkor/theme/studio_tokens.hpp"

// A statically linked QML module has to be imported by name, or the engine cannot resolve `import
// Velkor.Studio.RecordBar`.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_RecordBarPlugin)

namespace velkor::studio::testing {
namespace {

using namespace velkor::engine_client;

// Records a non-fatal failure for anything but debug and info text, so the test runs on and can
// report several messages.
void record_bar_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Walks the visual tree depth first, parent before children, and returns the first match. A null
// start gives null, so a lookup is harmless before the root exists or after it is deleted.
QQuickItem* bar_item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = bar_item_named(child, name)) return found;
    return nullptr;
}

// Shows one bar in a 1280 by 120 window, bound to the inherited `vm`. `below` follows it in a
// Column, so its y tells how much room the bar takes. Tests adopt a snapshot, call settleView,
// then read items by object name.
class RecordBarQml : public BarFixture {
  protected:
    void SetUp() override {
        BarFixture::SetUp();
        // Installed before the component is compiled, so warnings from loading and first bindings
        // count too.
        previous_ = qInstallMessageHandler(record_bar_warning_trap);
        view.resize(1280, 120);
        QQmlComponent c(view.engine());
        c.setData(R"(
import QtQuick
import Velkor.Studio.RecordBar
Item {
    width: 1280
    height: 120
    id: top
    property QtObject vm: null
    Column {
        width: top.width
        StudioRecordBar { objectName: "bar"; width: top.width; model: vm }
        Rectangle { objectName: "below"; width: parent.width; height: 20 }
    }
}
)",
                  QUrl::fromLocalFile(QDir::tempPath() + "/record_bar_test.qml"));
        // A failure here skips the test body but not TearDown, which then meets a null root; both
        // delete and find accept that.
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // `vm` goes in as an initial property, so the bindings see it on their first evaluation
        // instead of reading through null.
        root = qobject_cast<QQuickItem*>(
            c.createWithInitialProperties({{"vm", QVariant::fromValue<QObject*>(vm.get())}}));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.show();
        settleView();
    }
    void TearDown() override {
        view.hide();
        // Gone while the window still is, so its items hand back their textures.
        delete root;
        root = nullptr;
        settleView();
        // What the menus hand back goes by deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The trap stays until the items are destroyed, so warnings from their destruction fail
        // the test as well.
        qInstallMessageHandler(previous_);
        BarFixture::TearDown();
    }
    void settleView() {
        // Several rounds, because handling one event can post another.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        // The bar slides in: wait until it stands in place.
        if (auto* content = find("recordBarContent"))
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return content->y() == 0 || !content->isVisible(); }, 30000));
    }
    QQuickItem* find(const char* name) const { return bar_item_named(root, name); }
    QPoint centreOf(QQuickItem* item) const {
        return velkor::foundation_testing::in_window_where_placed(item);
    }
    // A missing item counts as not shown, so EXPECT_FALSE(shows(...)) also passes for a name that
    // does not exist.
    bool shows(const char* name) const {
        auto* item = find(name);
        return item && item->isVisible();
    }

    QQuickView view;
    QQuickItem* root = nullptr;
    QtMessageHandler previous_ = nullptr;
};

TEST_F(RecordBarQml, TakesNoRoomWithoutAnArmedTrack) {
    auto s = armedIdle();
    s.tracks[0].armed = false;
    adopt(s);
    settleView();
    EXPECT_EQ(find("bar")->height(), 0);
    EXPECT_FALSE(find("bar")->isVisible());
    EXPECT_EQ(find("below")->y(), 0);
    s.tracks[0].armed = true;
    adopt(s);
    settleView();
    // The full height of the bar; `below` moves down by the same 54, as the Column adds no
    // spacing.
    EXPECT_EQ(find("bar")->height(), 54);
    EXPECT_EQ(find("below")->y(), 54);
}

TEST_F(RecordBarQml, ArmedIdleShowsItsItemsInsideTheBar) {
    auto s = armedIdle();
    s.tracks[0] = bar_track(1, "Vox", true, {{0}});
    adopt(s);
    settleView();
    for (const char* name :
         {"recordButton", "armedChip", "deviceMenu", "channelMenu", "listenToggle", "inputMeter",
          "inputScope", "countIn", "loopToggle", "buildAround"}) {
        SCOPED_TRACE(name);
        auto* item = find(name);
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isVisible());
        // An item's x and y are relative to its parent, so the rectangle is mapped to the scene
        // before it is held against the bar's 1280 by 54.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), 1280);
        EXPECT_GE(r.top(), 0);
        EXPECT_LE(r.bottom(), 54);
    }
    for (const char* absent : {"micNotice", "punchChip", "micOpenChip", "channelMeters",
                               "recordTimer", "countInOverlay"})
        EXPECT_FALSE(shows(absent)) << absent;
    EXPECT_TRUE(shows("recordDisc"));
    EXPECT_FALSE(shows("recordStop"));
    // The scope takes the width the row leaves.
    EXPECT_GT(find("inputScope")->width(), 200);
}

TEST_F(RecordBarQml, RecordingShowsTheStopSquareTimerAndChannelColumns) {
    auto s = armedIdle();
    s.transport.recording = true;
    s.transport.inputOpen = true;
    StudioInputMeter m;
    m.peakDB = -6;
    // Two channel readings give two columns, whose names count from 1.
    m.channels = {{-6, -9}, {-30, -33}};
    // 144000 frames at 48000 a second are 3 seconds, which the timer writes as "0:03.0".
    m.capturedFrames = 48000 * 3;
    s.inputMeter = m;
    adopt(s);
    settleView();
    EXPECT_TRUE(shows("recordStop"));
    EXPECT_FALSE(shows("recordDisc"));
    EXPECT_TRUE(shows("recordTimer"));
    EXPECT_EQ(find("recordTimer")->property("text").toString(), "0:03.0");
    EXPECT_TRUE(shows("micOpenChip"));
    EXPECT_TRUE(shows("channelColumn1"));
    EXPECT_TRUE(shows("channelColumn2"));
    EXPECT_FALSE(shows("buildAround"));
    // The input controls lock during a take, but the record button, now showing the stop square,
    // must stay enabled.
    EXPECT_FALSE(find("deviceMenu")->isEnabled());
    EXPECT_FALSE(find("listenToggle")->isEnabled());
    EXPECT_TRUE(find("recordButton")->isEnabled());
}

TEST_F(RecordBarQml, AClickThroughTheCountInOverlayReachesTheRecordButton) {
    adopt(armedIdle());
    vm->setCountInRemaining(3);
    settleView();
    ASSERT_TRUE(shows("countInOverlay"));
    EXPECT_EQ(find("countInDigits")->property("text").toString(), "3");
    // The click is sent to the window at the button's centre, not to the button, so one `clicked`
    // shows that the overlay lets it through. The signal is looked up by its text because the item
    // is held only as a QQuickItem.
    QSignalSpy clicked(find("recordButton"), SIGNAL(clicked()));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find("recordButton")));
    settleView();
    EXPECT_EQ(clicked.count(), 1);
    vm->setCountInRemaining(0);
    settleView();
    EXPECT_FALSE(shows("countInOverlay"));
}

TEST_F(RecordBarQml, TheClipLampLightsAndAPressPutsItOut) {
    auto s = armedIdle();
    // Three readings in a row: -20 is ordinary, -0.1 lights the lamp, and -40 shows that it stays
    // lit when the level falls. No events are processed in between, so the clip has to be
    // remembered even if it was never drawn.
    s.inputMeter = meter(-20);
    adopt(s);
    s.inputMeter = meter(-0.1);
    adopt(s);
    s.inputMeter = meter(-40);
    adopt(s);
    settleView();
    auto* dot = find("clipLampDot");
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->property("color").value<QColor>(), theme::studio_token("bad"));
    QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find("clipLamp")));
    settleView();
    // No new reading came in, so the press alone changed the colour.
    EXPECT_EQ(dot->property("color").value<QColor>(), theme::studio_token("stroke"));
}

// Everything the bar can show at once: the notice, a punch, an open input with
// two channels, a long device name, clips to build around.
StudioProjectSnapshot crowded(StudioProjectSnapshot s) {
    s.tracks[0] = bar_track(1, "Lead Vocal Double", true, {{0}});
    s.transport.inputOpen = true;
    s.transport.inputListening = true;
    StudioInputMeter m;
    m.channels = {{-12, -18}, {-14, -20}};
    s.inputMeter = m;
    s.inputDevices = {"A Very Long USB Audio Interface Name (Analogue Stereo Input)"};
    return s;
}

TEST_F(RecordBarQml, EveryControlFitsAtBothWindowSizesFoldingWhatDoesNot) {
    adopt(crowded(armedIdle()));
    // Equals the only entry that `crowded` puts in inputDevices.
    vm->setSelectedInputDevice("A Very Long USB Audio Interface Name (Analogue Stereo Input)");
    vm->setSelection({{}, StudioRegionSelection{4 * 3840, 8 * 3840, {}}});
    vm->setMicrophoneAccessMessage("Microphone access is off for Velkor's Music Studio");
    for (int width : {1280, 1920}) {
        SCOPED_TRACE(width);
        view.resize(width, 500);
        // By default a QQuickView follows its root item's size and not the reverse, so the root is
        // widened by hand.
        root->setWidth(width);
        settleView();
        ASSERT_EQ(find("bar")->width(), width);
        const char* names[] = {"micNotice",   "recordButton",  "armedChip",   "punchChip",
                               "micOpenChip", "deviceMenu",    "channelMenu", "listenToggle",
                               "inputMeter",  "channelMeters", "inputScope",  "countIn",
                               "loopToggle",  "buildAround",   "moreControls"};
        // The names stand in left-to-right order, and `right` carries the edge of the last visible
        // item. Hidden items are skipped without moving it.
        double right = 0;
        for (const char* name : names) {
            auto* item = find(name);
            ASSERT_TRUE(item) << name;
            if (!item->isVisible()) continue;
            const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_GE(r.left(), right - 0.5) << name << " overlaps the item before it";
            // The row keeps 16 free at the right end: at 1280 an item may reach 1264, plus half a
            // pixel for rounding.
            EXPECT_LE(r.right(), width - 16 + 0.5) << name;
            right = r.right();
        }
        const bool folded = shows("moreControls");
        // The narrow window must fold and the wide one must not; countIn and moreControls are
        // never shown together.
        EXPECT_EQ(folded, width == 1280);
        EXPECT_EQ(shows("countIn"), !folded);
        if (!folded) continue;
        // The folded controls keep their actions in the menu (not opened here:
        // a popup's pictures outlive an offscreen window in Qt 6.4).
        auto* menu = root->findChild<QObject*>("moreMenu");
        // The menu is a popup and not an item in the visual tree, so it is searched for among the
        // QObject children instead of with find.
        ASSERT_TRUE(menu);
        QQuickItem* entry = nullptr;
        // The entries are reached through the menu's own `count` and `itemAt`, and the loop ends
        // at the first match.
        for (int i = 0; i < menu->property("count").toInt() && !entry; ++i) {
            QQuickItem* item = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item),
                                      Q_ARG(int, i));
            if (item && item->objectName() == "more.Count-in 1 beats") entry = item;
        }
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->property("enabled").toBool());
        // Invoking a signal emits it, so the entry's action runs as if it had been chosen while
        // the menu stays closed.
        ASSERT_TRUE(QMetaObject::invokeMethod(entry, "triggered"));
        settleView();
        EXPECT_EQ(vm->countInBeats(), 1);
    }
}

TEST_F(RecordBarQml, OpenMicrophoneSettingsStartsTheDesktopsSoundSettings) {
    QStringList started;
    // Every program counts as installed and every start succeeds, so exactly one command is
    // expected and no real program runs.
    install_sound_settings_seam({[](const QString& p) { return QStringLiteral("/usr/bin/") + p; },
                                 [&](const QString& path, const QStringList& args) {
                                     started << path + " " + args.join(' ');
                                     return true;
                                 }});
    adopt(armedIdle());
    vm->setMicrophoneAccessMessage("Microphone access is off for Velkor's Music Studio");
    settleView();
    ASSERT_TRUE(shows("micNotice"));
    // The notice comes first in the row.
    EXPECT_LT(find("micNotice")->mapToScene({0, 0}).x(),
              find("recordButton")->mapToScene({0, 0}).x());
    QTest::mouseClick(&view, Qt::LeftButton, {}, centreOf(find("micSettings")));
    settleView();
    // Resets the seam while `started` is still alive, because the installed lambda holds a
    // reference to it.
    install_sound_settings_seam({});
    EXPECT_EQ(started, QStringList{"/usr/bin/gnome-control-center sound"});
}

}  // namespace
}  // namespace velkor::studio::testing
