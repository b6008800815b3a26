// The mixer dock as QML over the real engine, offscreen: every strip count
// loads without a warning; folding, nudging, undo and redo keys, spoken
// names, and a refused edit showing the snapshot's value again.
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include "mixer_fixture.hpp"
#include "qml_host.hpp"
#include "velkor/studio/mixer/controls.hpp"
#include "velkor/studio/palette/studio_help.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio::testing {
namespace {

std::vector<std::string> track_names(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("T" + std::to_string(i));
    return out;
}

// Accessible is an attached type, so the name is resolved through the item's own QML context,
// where its import is known.
QString spoken_name(QQuickItem* item) {
    return QQmlProperty(item, QStringLiteral("Accessible.name"), qmlContext(item))
        .read()
        .toString();
}

// Loads the dock's QML over the fixture's view model. The presenter used here is the one the scene
// exposes, not the fixture's dock, which is never passed to the scene.
class StudioMixerDockQmlTest : public MixerFixture {
  protected:
    QQuickItem* loadDock() {
        QQuickItem* root =
            host.load(kMixerDockQml, {{"vm", QVariant::fromValue<QObject*>(vm.get())}});
        if (!root) return nullptr;
        // Both pointers are looked up afresh on each load, so a test that loads again does not go
        // on using those of the earlier scene.
        dockItem = host.find(QStringLiteral("dock"));
        presenter =
            dockItem ? qvariant_cast<StudioMixerDock*>(dockItem->property("presenter")) : nullptr;
        return dockItem;
    }
    // Adopts and lets the views follow.
    template <class P>
    bool showUntil(P done) {
        const bool ok = adoptUntil(done);
        // Settles even after a timeout, so the items match the last adopted snapshot when the
        // caller checks them.
        host.settle();
        return ok;
    }
    MixerQmlHost host;
    QQuickItem* dockItem = nullptr;
    StudioMixerDock* presenter = nullptr;
};

// All three counts run in one test, so each pass also replaces the project of the pass before.
// makeProject checks that no earlier track is left.
TEST_F(StudioMixerDockQmlTest, LoadsWithNoneOneAndSixtyFourTracks) {
    for (int n : {0, 1, 64}) {
        SCOPED_TRACE(n);
        makeProject(track_names(n));
        // The mixer starts folded, and strips exist only while it is unfolded.
        vm->setMixerCollapsed(false);
        ASSERT_TRUE(loadDock());
        host.settle();
        EXPECT_TRUE(host.find(QStringLiteral("masterStrip")));
        EXPECT_EQ(presenter->strips()->rowCount(), n);
        if (n > 0)
            EXPECT_TRUE(host.find(QString::fromStdString("strip.T" + std::to_string(n - 1))));
        // Each strip is 173 wide, 10 apart, 14 in from each side, the master 190.
        EXPECT_DOUBLE_EQ(presenter->stripsWidth(), 28 + n * 183 + 190);
        EXPECT_DOUBLE_EQ(presenter->viewportWidth(), 960);
        // The widths are 218, 401 and 11930, so only 64 tracks can scroll. The half pixel is slack
        // against rounding.
        EXPECT_EQ(presenter->canScrollRight(), presenter->stripsWidth() > 960.5);
        vm->setMixerCollapsed(true);
        host.settle();
    }
}

// Eight strips need 28 + 8 * 183 + 190 = 1682 of the 960 visible, which leaves 722 to scroll, so
// one step of 183 is not cut short.
TEST_F(StudioMixerDockQmlTest, FoldingKeepsTheHeaderAndTheOffset) {
    makeProject(track_names(8));
    ASSERT_TRUE(loadDock());
    // Folded at first: the header and the summary only.
    EXPECT_TRUE(host.find(QStringLiteral("masterSummary"))->isVisible());
    // Folded strips are absent from the scene, not merely hidden, which is why this looks for no
    // item at all.
    EXPECT_FALSE(host.find(QStringLiteral("strip.T0")));
    EXPECT_EQ(host.find(QStringLiteral("masterSummaryText"))->property("text").toString(),
              QStringLiteral("+0.0 dB \u00B7 LUFS pending"));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(host.find("mixerToggle")));
    host.settle();
    EXPECT_FALSE(vm->mixerCollapsed());
    // 31 is the header and 296 the strips below it. The test waits for the height, as it need not
    // be reached when the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dockItem->height() == 31 + 296; }, 30000));
    EXPECT_FALSE(host.find(QStringLiteral("masterSummary"))->isVisible());
    ASSERT_TRUE(host.find(QStringLiteral("strip.T0")));
    QQuickItem* right = host.find(QStringLiteral("mixer.scrollRight"));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(right));
    // One click moves by one strip and its gap, 173 + 10, and the row shifts the other way by as
    // much.
    EXPECT_DOUBLE_EQ(presenter->scrollX(), 183);
    EXPECT_DOUBLE_EQ(host.find(QStringLiteral("stripRow"))->x(), -183);
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(host.find("mixerToggle")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dockItem->height() == 31; }, 30000));
    EXPECT_FALSE(host.find(QStringLiteral("strip.T0")));
    vm->setMixerCollapsed(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dockItem->height() == 31 + 296; }, 30000));
    host.settle();
    // The strips were built anew after the fold, so the offset must have been kept outside them
    // and applied again.
    EXPECT_DOUBLE_EQ(presenter->scrollX(), 183);
    EXPECT_DOUBLE_EQ(host.find(QStringLiteral("stripRow"))->x(), -183);
    // The left chevron goes back to the first strip, then is disabled.
    QQuickItem* left = host.find(QStringLiteral("mixer.scrollLeft"));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(left));
    EXPECT_DOUBLE_EQ(presenter->scrollX(), 0);
    EXPECT_FALSE(left->isEnabled());
}

TEST_F(StudioMixerDockQmlTest, UndoAndRedoKeysWorkFoldedOrNot) {
    makeProject({"Lead"});
    ASSERT_TRUE(loadDock());
    // Shortcuts need an active window, so the test stops here if it does not get one.
    host.view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.view));
    const QString lead = idOf("Lead");
    for (bool folded : {true, false}) {
        SCOPED_TRACE(folded);
        vm->setMixerCollapsed(folded);
        host.settle();
        presenter->setGain(lead, -9);
        // Each edit is awaited in a snapshot before the next key, since edits reach the engine
        // asynchronously and an early undo would not yet find this one.
        ASSERT_TRUE(showUntil([](const auto& s) { return s.tracks[0].volumeDB == -9; }));
        QTest::keyClick(&host.view, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(showUntil([](const auto& s) { return s.tracks[0].volumeDB == 0; }));
        QTest::keyClick(&host.view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(showUntil([](const auto& s) { return s.tracks[0].volumeDB == -9; }));
        // Returns to 0, so that -9 is a real change in the second pass too.
        presenter->setGain(lead, 0);
        ASSERT_TRUE(showUntil([](const auto& s) { return s.tracks[0].volumeDB == 0; }));
    }
}

TEST_F(StudioMixerDockQmlTest, SpokenNamesFollowTheTrack) {
    makeProject({"Bass"});
    vm->setMixerCollapsed(false);
    ASSERT_TRUE(loadDock());
    QQuickItem* strip = host.find(QStringLiteral("strip.Bass"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(spoken_name(strip), QStringLiteral("Bass channel strip"));
    QQuickItem* mute = mixer_item_named(strip, QStringLiteral("mute"));
    QQuickItem* solo = mixer_item_named(strip, QStringLiteral("solo"));
    EXPECT_EQ(spoken_name(mute), QStringLiteral("Mute Bass"));
    EXPECT_EQ(spoken_name(solo), QStringLiteral("Solo Bass"));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(mute));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(solo));
    // The two clicks are separate commands, so the test waits until one snapshot holds both.
    ASSERT_TRUE(showUntil([](const auto& s) { return s.tracks[0].muted && s.tracks[0].soloed; }));
    // The same item pointers are read again, so the strip must be updated in place and not
    // rebuilt.
    EXPECT_EQ(spoken_name(mute), QStringLiteral("Unmute Bass"));
    EXPECT_EQ(spoken_name(solo), QStringLiteral("Unsolo Bass"));
    // Both chips lit.
    EXPECT_EQ(mute->property("color").value<QColor>(), theme::studio_token("warn"));
    EXPECT_EQ(solo->property("color").value<QColor>(), theme::studio_token("warn"));
}

// The strip is kept on screen while its track is already gone from the engine, so the knob's edit
// is refused and the shown value has to fall back.
TEST_F(StudioMixerDockQmlTest, ARefusedKnobShowsTheSnapshotValueAgain) {
    makeProject({"Lead", "Gone"});
    vm->setMixerCollapsed(false);
    ASSERT_TRUE(loadDock());
    QQuickItem* strip = host.find(QStringLiteral("strip.Gone"));
    ASSERT_TRUE(strip);
    auto* pan = qvariant_cast<StudioKnob*>(mixer_item_named(strip, "pan")->property("presenter"));
    ASSERT_TRUE(pan);
    // Sent past the view model and without adopting, so the dock still shows the strip.
    ASSERT_TRUE(direct(engine_client::cmd::TrackRemove{trackNamed("Gone").id}).ok);
    QQuickItem* dial = mixer_item_named(strip, QStringLiteral("knobDial"));
    const QPoint c = host.centreOf(dial);
    // The refusal may already be back when the release returns (the engine's
    // worker runs on), so the sent value is read from the commit itself.
    QSignalSpy committed(pan, &StudioKnob::committed);
    QTest::mousePress(&host.view, Qt::LeftButton, {}, c);
    QTest::mouseMove(&host.view, c + QPoint(0, -40));
    QTest::mouseRelease(&host.view, Qt::LeftButton, {}, c + QPoint(0, -40));
    ASSERT_EQ(committed.count(), 1);
    EXPECT_DOUBLE_EQ(committed.at(0).at(0).toDouble(), 0.5);
    // The answer arrives through the event loop, so the loop has to run until the presenter has
    // counted the refusal.
    ASSERT_TRUE(mixer_turn_until([&] { return presenter->refusals() == 1; }));
    host.settle();
    // With the pending value dropped, the knob shows the snapshot's pan of 0 again, written as C.
    EXPECT_FALSE(pan->hasPending());
    EXPECT_DOUBLE_EQ(pan->shown(), 0);
    EXPECT_EQ(pan->field()->draft(), QStringLiteral("C"));
}

// A strip's fader carries its catalogue row: the teaching text, or its name.
TEST_F(StudioMixerDockQmlTest, AStripFaderShowsItsHelpRow) {
    // The verbosity is written to a settings file of this test's own.
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("help.ini"));
    foundation::install_defaults(&defaults);
    // Declared after defaults and so destroyed before it: the installed pointer is cleared while
    // its object still exists, also when an ASSERT leaves the test early.
    struct Uninstall {
        ~Uninstall() { foundation::install_defaults(nullptr); }
    } uninstall;
    makeProject(track_names(1));
    vm->setMixerCollapsed(false);
    ASSERT_TRUE(loadDock());
    host.settle();
    QQuickItem* strip = host.find(QStringLiteral("strip.T0"));
    ASSERT_TRUE(strip);
    QQuickItem* fader = nullptr;
    // A std::function, because the lambda has to call itself. It walks depth first and keeps the
    // first item named fader.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        if (!fader && i->objectName() == QStringLiteral("fader")) fader = i;
        for (auto* c : i->childItems())
            walk(c);
    };
    walk(strip);
    ASSERT_TRUE(fader);
    QQuickItem* tip = nullptr;
    // The class name is compared by its start, since the QML engine appends a suffix of its own to
    // the names of types written in QML.
    for (auto* c : fader->childItems())
        if (QString::fromLatin1(c->metaObject()->className()).startsWith("StudioHelpTip") &&
            c->property("helpId").toString() == QStringLiteral("mixer.strip.fader"))
            tip = c;
    ASSERT_TRUE(tip);
    const auto* row = studio::StudioHelpCatalog::entry("mixer.strip.fader");
    ASSERT_TRUE(row);
    // The settings file is new, so this is the text at the default verbosity.
    EXPECT_EQ(tip->property("tooltip").toString(), row->teaching);
    // The tip must follow the change while loaded: in terse mode it shows the row's name instead
    // of the teaching text.
    studio::StudioHelp::shared().setVerbosity("terse");
    host.settle();
    EXPECT_EQ(tip->property("tooltip").toString(), QStringLiteral("Track volume"));
}

}  // namespace
}  // namespace velkor::studio::testing
