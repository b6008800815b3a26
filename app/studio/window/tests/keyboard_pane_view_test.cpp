// The on-screen keyboard inside the studio on the real engine (audible off:
// played notes still buffer) and on the factory's stand-in: clicks become
// keepable notes, Keep makes a clip the piano roll opens, hiding the pane ends
// a held note. Every QML warning fails.
#include <gtest/gtest.h>

#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdlib>
#include <set>
#include <tuple>
#include <vector>

#include "root_world.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/keyboard/keyboard_keys.hpp"
#include "velkor/studio/keyboard/keyboard_pane.hpp"
#include "velkor/studio/window/root_presenter.hpp"
#include "velkor/studio/window/toolbar.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioNoteAuditionGate;
using testing::RootWorld;
using testing::turn_until;
using StudioKeysNote = std::tuple<int, StudioNoteAuditionGate>;

void keys_in_studio_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The stand-in's own announcement that the piano roll runs on the demo engine.
    if (text.startsWith("StudioEngineFactory: the real engine is unavailable")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Runs the whole studio window over a RootWorld. Tests call load with the seams they want, act
// through mouse, keyboard or presenters, and then read the notes collected in sent.
class KeysInStudioTest : public ::testing::Test {
  protected:
    void SetUp() override { qInstallMessageHandler(keys_in_studio_trap); }
    // The view goes first because its QML holds a plain pointer to the presenter. The trap is
    // removed last, so warnings raised while the window is torn down still count as failures.
    void TearDown() override {
        view.reset();
        presenter.reset();
        qInstallMessageHandler(nullptr);
    }

    // Brings the window up to the point where keys can be clicked. It returns void because the
    // ASSERT macros need that, and they leave only this function when they fail.
    void load(StudioRootSeams seams) {
        presenter = std::make_unique<StudioRootPresenter>(std::move(seams));
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/qt-project.org/imports");
        // Initial properties are applied when the root object is created, so they have to be set
        // before setSource.
        view->setInitialProperties({{"coordinator", QVariant::fromValue(&world.coordinator)},
                                    {"presenter", QVariant::fromValue(presenter.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1400, 900);
        view->setSource(
            QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->shown(); }));
        ASSERT_TRUE(presenter->keyboard()->isShown());  // a project without tracks
        keys = view->rootObject()->findChild<StudioKeyboardKeys*>("keyboardKeys");
        ASSERT_TRUE(keys);
        // keyCentre reads key rectangles from the layout, so clicks have to wait until the keys
        // have a real width.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keys->isVisible() && keys->width() > 100; }));
        // Recorded on the way to the window's own handler.
        StudioKeyboardController* k = presenter->keyboard();
        // Copies the window's handler before replacing it. The wrapper notes pitch and gate and
        // then passes the call on, so notes still reach the engine; the velocity is forwarded but
        // not recorded.
        auto inner = k->onNote;
        if (!inner) return;  // the stand-in: no handler to pass to
        k->onNote = [this, inner](uint8_t p, int v, StudioNoteAuditionGate g) {
            sent.emplace_back(p, g);
            inner(p, v, g);
        };
    }
    // Finds white keys only; another pitch fails the test and returns a null point. The point lies
    // 80 percent down the key, away from the upper part that black keys overlap.
    QPoint keyCentre(int pitch) {
        for (const auto& key : keys->currentLayout().whiteKeys())
            if (key.pitch == pitch)
                return keys->mapToScene(QPointF(key.rect.center().x(), key.rect.height() * 0.8))
                    .toPoint();
        ADD_FAILURE() << "no white key " << pitch;
        return {};
    }
    QObject* named(const char* name) {
        return view->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    }
    // Gives 0 while there is no snapshot, so it can be polled at any moment.
    int keepable() {
        const auto& s = presenter->model().snapshot();
        return s ? s->performance.keepableNotes : 0;
    }

    RootWorld world;
    std::unique_ptr<StudioRootPresenter> presenter;
    std::unique_ptr<QQuickView> view;
    StudioKeyboardKeys* keys = nullptr;
    std::vector<StudioKeysNote> sent;
};

TEST_F(KeysInStudioTest, ThreeClicksAreKeptAsOneClipThePianoRollOpens) {
    load(world.seams());
    ASSERT_TRUE(presenter->keyboard()->onNote);
    // Each click is a press and a release, so three clicks make the six entries checked in sent
    // below: an on and an off per key.
    for (int pitch : {48, 52, 55})
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, keyCentre(pitch));
    // The count comes from the model's snapshot, which follows the clicks with a delay, hence the
    // polling.
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return keepable() == 3; })) << keepable();
    ASSERT_TRUE(turn_until(world.scheduler, [&] {
        return named("keyboardKeepLabel")->property("text").toString() == "Keep 3 notes";
    }));
    EXPECT_TRUE(named("keyboardKeep")->property("enabled").toBool());
    EXPECT_EQ(sent.size(), 6u);

    QQuickItem* keep = qobject_cast<QQuickItem*>(named("keyboardKeep"));
    velkor::foundation_testing::click_where_shown(view.get(), keep);
    // The view model's own report, on the application's toasts.
    auto& toasts = foundation::ToastManager::shared();
    // Only the start of the message is compared, as the rest names a position. The toast manager
    // is the shared one, not a local instance.
    ASSERT_TRUE(turn_until(world.scheduler, [&] {
        return toasts.hasToast() && toasts.currentMessage().startsWith("Kept 3 notes at ");
    })) << toasts.currentMessage().toStdString();
    // Keeping uses the notes up: the count falls back to 0, and with nothing left the button is
    // disabled again at the end.
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return keepable() == 0; }));
    // The new clip holds the three notes, and the piano roll is open on it.
    std::optional<engine_client::Uuid> kept;
    // The project began without tracks, so a MIDI clip found here can only be the one just made.
    for (const auto& t : presenter->model().snapshot()->tracks)
        for (const auto& c : t.clips)
            if (c.isMidi) kept = c.id;
    ASSERT_TRUE(kept);
    EXPECT_TRUE(turn_until(world.scheduler, [&] {
        return presenter->pianoRoll()->clipID() == kept && presenter->pianoRoll()->isShown();
    }));
    EXPECT_FALSE(named("keyboardKeep")->property("enabled").toBool());
}

// A held key must end exactly once. Hiding the pane sends the off, and the mouse release that
// follows must not send a second one, so sent stays at two entries.
TEST_F(KeysInStudioTest, HidingThePaneWithAKeyHeldEndsIt) {
    load(world.seams());
    const QPoint c3 = keyCentre(60);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, c3);
    // Only the press has happened so far, so a lone on is expected.
    ASSERT_EQ(sent, (std::vector<StudioKeysNote>{{60, StudioNoteAuditionGate::on}}));
    presenter->keyboard()->setShown(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keys->isVisible(); }));
    EXPECT_EQ(sent, (std::vector<StudioKeysNote>{{60, StudioNoteAuditionGate::on},
                                                 {60, StudioNoteAuditionGate::off}}));
    EXPECT_TRUE(presenter->keyboard()->held.empty());
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, c3);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(KeysInStudioTest, TheKeysButtonEndsTypedNotesBeforeHiding) {
    load(world.seams());
    // Typed notes arrive as key events, which go to the item with focus.
    keys->forceActiveFocus();
    // The A key plays pitch 48 here and stays down until after the pane is hidden.
    QTest::keyPress(view.get(), Qt::Key_A);
    ASSERT_EQ(presenter->keyboard()->held, (std::set<int>{48}));
    // A separate toolbar presenter aimed at the window's own controllers, so flipKeys acts on the
    // keyboard that the test watches.
    StudioToolbarPresenter toolbar;
    toolbar.setTargets({&presenter->model(), presenter->pianoRoll(), presenter->keyboard()});
    toolbar.flipKeys();
    EXPECT_FALSE(presenter->keyboard()->isShown());
    // Hiding through the button also records that the user did it, which a plain setShown(false)
    // is not tested for.
    EXPECT_TRUE(presenter->keyboard()->manuallyHiddenThisSession);
    EXPECT_EQ(sent.back(), (StudioKeysNote{48, StudioNoteAuditionGate::off}));
    // The late release finds the note already ended and adds nothing to the on and off sent
    // before.
    QTest::keyRelease(view.get(), Qt::Key_A);
    EXPECT_EQ(sent.size(), 2u);
}

// Without a real engine the keys must still respond to the eye: pressing lights them, but there is
// no note handler and the pane shows its silent label.
TEST_F(KeysInStudioTest, OnTheStandInTheKeysLightAndNothingSounds) {
    auto again = world.seams();
    again.choice.engine = std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>());
    again.choice.real = false;
    again.choice.fallbackReason = "the package is damaged";
    // Removes the note engine too, so the window has nothing to connect onNote to.
    again.noteEngine.reset();
    load(std::move(again));
    // load returned early for the same reason, so sent has no recorder behind it in this test.
    ASSERT_FALSE(presenter->keyboard()->onNote);
    EXPECT_TRUE(named("keyboardSilent")->property("visible").toBool());
    QTest::mousePress(view.get(), Qt::LeftButton, {}, keyCentre(50));
    EXPECT_EQ(presenter->keyboard()->lit(), (std::set<int>{50}));
    // The controller lights the key at once, but the drawn frame follows later, so this check
    // waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return keys->frame().lit.test(50); }));
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, keyCentre(50));
    EXPECT_TRUE(presenter->keyboard()->lit().empty());
    EXPECT_FALSE(presenter->keyboard()->onNote);
    EXPECT_TRUE(sent.empty());
    // Silence is already explained by the label in the pane, so pressing a key must not raise a
    // toast about it as well.
    EXPECT_FALSE(world.toasts->hasToast() && world.toasts->currentMessage().startsWith("No sound"));
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

// jack_midiseq loops notes 60 and 63 into the engine's MIDI input.
class SequencerLoop {
  public:
    SequencerLoop() {
        process_.setProgram("jack_midiseq");
        // After the client name come the loop length in frames and then start, note and length for
        // each note. Note 60 sounds from frame 0 to 8000 and note 63 from 12000 to 20000 of 24000,
        // so the two never overlap.
        process_.setArguments({"Sequencer", "24000", "0", "60", "8000", "12000", "63", "8000"});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        started_ = process_.waitForStarted(30000);
    }
    // Asks the process to end, kills it after thirty seconds and waits again, because destroying a
    // QProcess that is still running raises a Qt warning, which the trap would report.
    ~SequencerLoop() {
        process_.terminate();
        if (!process_.waitForFinished(30000)) process_.kill();
        process_.waitForFinished(30000);
    }
    bool started() const { return started_; }

  private:
    QProcess process_;
    bool started_ = false;
};

// Named for the live run, which runs alone under its JACK server.
class LiveKeysInStudioTest : public KeysInStudioTest {};

// Follows hardware notes from JACK to the screen: they open a hidden keyboard and light its keys,
// but once the user hides it, further notes must not bring it back.
TEST_F(LiveKeysInStudioTest, HardwareNotesShowTheKeyboardUntilKeysHidesIt) {
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) GTEST_SKIP() << "needs the JACK run";
    // Set before the presenter is built, so the pane starts hidden and its later appearance has to
    // come from the notes. load cannot be used here because it requires a visible keyboard.
    world.defaults->setValue("studio.keyboardAutoShown.v1", true);  // starts hidden
    presenter = std::make_unique<StudioRootPresenter>(world.seams());
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath("qrc:/qt-project.org/imports");
    view->setInitialProperties({{"coordinator", QVariant::fromValue(&world.coordinator)},
                                {"presenter", QVariant::fromValue(presenter.get())}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(1400, 900);
    view->setSource(QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
    ASSERT_EQ(view->status(), QQuickView::Ready);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->shown(); }));
    StudioKeyboardController* k = presenter->keyboard();
    ASSERT_FALSE(k->isShown());
    // The sequencer starts only once live audio runs: libjack's close of the
    // audio probe's short-lived client can deadlock against another client
    // registering at that moment, which held the whole run until its timeout.
    ASSERT_TRUE(turn_until(
        world.scheduler, [&] { return presenter->model().snapshot().has_value(); }, 120000));
    auto snap = presenter->model().engine().snapshot(std::nullopt);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return snap.isFinished(); }, 120000));
    ASSERT_TRUE(snap.result());
    // Confirms that live audio is running; on another engine no sequencer note could arrive and
    // the waits below would only time out.
    ASSERT_EQ(snap.result()->stats.engineLabel, "engine (live)");

    SequencerLoop loop;
    ASSERT_TRUE(loop.started()) << "cannot run jack_midiseq";
    ASSERT_TRUE(turn_until(
        world.scheduler, [&] { return k->isShown(); }, 120000))
        << "no sequencer note reached the keyboard";
    keys = view->rootObject()->findChild<StudioKeyboardKeys*>("keyboardKeys");
    ASSERT_TRUE(keys);
    // Both notes light the keys as they sound, hardware notes included.
    std::set<int> seenLit;
    ASSERT_TRUE(turn_until(
        world.scheduler,
        [&] {
            // The notes sound in turn, so a single frame need not show both; the set collects them
            // over many polls.
            for (int p : {60, 63})
                if (keys->frame().lit.test(static_cast<size_t>(p))) seenLit.insert(p);
            return seenLit.size() == 2;
        },
        120000));
    // held stays empty although keys are lit: notes from hardware light the keys without being
    // counted as held on screen.
    EXPECT_TRUE(k->held.empty());
    ASSERT_TRUE(k->learnedRange());
    EXPECT_LE(k->learnedRange()->lo, 60);
    EXPECT_GE(k->learnedRange()->hi, 63);

    StudioToolbarPresenter toolbar;
    toolbar.setTargets({&presenter->model(), presenter->pianoRoll(), presenter->keyboard()});
    toolbar.flipKeys();
    ASSERT_FALSE(k->isShown());
    const std::optional<int> hiddenAt = k->lastHardwareEventSeq;
    ASSERT_TRUE(turn_until(
        world.scheduler,
        [&] {
            // Waits until the sequence number is at least three past the one at hiding, for
            // example 13 after 10, so that several new events had the chance to reopen the pane.
            return k->lastHardwareEventSeq && *k->lastHardwareEventSeq > hiddenAt.value_or(0) + 2;
        },
        120000));
    EXPECT_FALSE(k->isShown());  // later notes leave it hidden
}

}  // namespace
}  // namespace velkor::studio
