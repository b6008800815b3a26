// The studio root view offscreen on the real engine over a fresh package:
// every QML warning fails; the dividers driven by mouse events.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstdlib>
#include <mutex>

#include "root_world.hpp"
#include "velkor/backend/stem_separating.hpp"
#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/window/root_presenter.hpp"

namespace velkor::studio {
namespace {

// Every warning Qt or QML reports fails the running test.
void root_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Messages of the debug and info kinds are noise here and are dropped before the check.
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

using testing::RootWorld;
using testing::turn_until;

// Puts the real QML root view on top of a presenter and a test world. The trap is installed before
// the view is loaded and removed after the view and presenter are gone, so warnings from loading,
// running and closing all count against the test.
class StudioRootViewTest : public ::testing::Test {
  protected:
    void SetUp() override { qInstallMessageHandler(root_view_trap); }
    void TearDown() override {
        // Order matters: the view's QML refers to the presenter, so the view is destroyed first.
        // The handler is taken off last in order to catch what either destructor reports.
        view.reset();
        presenter.reset();
        qInstallMessageHandler(nullptr);
    }

    // Builds the presenter and then the view that shows it, and returns once the presenter counts
    // as shown. It does not wait for a snapshot, so a test that reads project data has to do that
    // itself. Sizes or a tab that should apply from the start must be set before the call.
    void load(QStringList arguments = {"velkor"}) {
        presenter = std::make_unique<StudioRootPresenter>(world.seams(arguments));
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/qt-project.org/imports");
        view->setInitialProperties({{"coordinator", QVariant::fromValue(&world.coordinator)},
                                    {"presenter", QVariant::fromValue(presenter.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The root item follows the window, so this size is the workspace that the expected widths
        // and rooms below are worked out from.
        view->resize(1400, 900);
        view->setSource(
            QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->shown(); }));
    }
    // Looks through all QObject descendants and returns null when the name is not found, so
    // callers that are unsure assert on the result.
    QQuickItem* item(const char* name) {
        return view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    QPoint centreOf(QQuickItem* i) { return velkor::foundation_testing::in_window_where_placed(i); }
    // Presses, moves and releases like a hand would. Each step of the path, and the final offset
    // too, is measured from the starting point and not from the step before.
    void drag(QQuickItem* divider, QPoint by, std::vector<QPoint> path = {}) {
        // Taken once before the press, because the divider moves along with the drag and its
        // centre would move too.
        const QPoint start = centreOf(divider);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
        for (QPoint step : path)
            QTest::mouseMove(view.get(), start + step);
        QTest::mouseMove(view.get(), start + by);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + by);
    }

    // Declared first so that it outlives the presenter and the view, which hold pointers into it.
    RootWorld world;
    std::unique_ptr<StudioRootPresenter> presenter;
    std::unique_ptr<QQuickView> view;
};

// Takes the view through its first appearance, then opens the mixer and closes the assistant,
// checking that the items follow the presenter's layout.
TEST_F(StudioRootViewTest, LoadsOnTheRealEngineAndLaysOutThePanes) {
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    load();
    ASSERT_TRUE(
        turn_until(world.scheduler, [&] { return presenter->model().snapshot().has_value(); }));
    QQuickItem* browser = item("browser");
    QQuickItem* inspector = item("inspector");
    QQuickItem* copilot = item("copilot");
    ASSERT_TRUE(browser && inspector && copilot);
    // The widths below are the defaults, since nothing is stored yet and 1400 points leave room
    // for all three panes.
    EXPECT_EQ(presenter->workspaceWidth(), 1400);
    EXPECT_EQ(browser->width(), 172);
    EXPECT_EQ(inspector->width(), 272);
    EXPECT_EQ(copilot->width(), 320);
    EXPECT_EQ(item("divider.browser")->width(), 6);
    EXPECT_FALSE(item("divider.mixer")->isVisible());
    // The first appearance ever, on a project without tracks, shows the keyboard.
    EXPECT_TRUE(presenter->keyboard()->isShown());
    // The remembered flag is what makes the automatic keyboard a thing of the first appearance.
    EXPECT_TRUE(world.defaults->boolValue("studio.keyboardAutoShown.v1"));
    EXPECT_TRUE(item("keyboard")->isVisible());
    EXPECT_EQ(item("keyboard")->height(), 132);
    EXPECT_EQ(world.toasts->activeSurface(), foundation::ToastSurface::Studio);
    // No audio server here: the adapter logs the failed start and shows nothing.
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr) {
        // The start fails outside this thread's control, so the log line is awaited. Checking the
        // toast after it shows that the failure stayed in the log.
        EXPECT_TRUE(turn_until(
            world.scheduler, [&] { return world.logged("RealStudioEngine: startLive failed ("); }));
        EXPECT_FALSE(world.toasts->hasToast());
    }
    // Expanding the mixer shows its divider and strips at 296.
    presenter->setMixerCollapsed(false);
    // The dock: its separator and header (31), then the strips.
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("mixer")->height() == 31 + 296; }, 30000))
        << item("mixer")->height();
    EXPECT_TRUE(item("divider.mixer")->isVisible());
    // Closing the assistant keeps the dock in its closed form.
    presenter->setCopilotOpen(false);
    // Waits for the width to fall instead of reading it at once, as the item may reach its closed
    // form some frames later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return copilot->width() < 40; }, 30000)) << copilot->width();
    EXPECT_FALSE(item("divider.copilot")->isVisible());
    EXPECT_TRUE(copilot->isVisible());
    // The fallback argument is true, so false can only come from a value that was really written.
    EXPECT_FALSE(world.defaults->boolValue("studio.copilotOpen", true));
}

// One movement of 40 points to the right has opposite effects: the browser grows with the drag
// from 240 to 280, while the inspector grows against it and shrinks to 200.
TEST_F(StudioRootViewTest, DividersResizeByDragAndResetByDoubleClick) {
    // Stored before loading, so both panes start at 240 instead of their defaults.
    world.sizes->set(240, StudioPaneSpecs::browser());
    world.sizes->set(240, StudioPaneSpecs::inspector());
    load();
    struct Case {
        const char* divider;
        const StudioPaneSizeSpec* spec;
        double want;
    } cases[] = {{"divider.browser", &StudioPaneSpecs::browser(), 280},
                 {"divider.inspector", &StudioPaneSpecs::inspector(), 200}};
    for (const Case& c : cases) {
        // The moves report 1, 20 and 40 points from the start. A size that added them up would
        // change by 61, so the expected 40 shows that each move is measured from the press.
        drag(item(c.divider), {40, 0}, {{1, 0}, {20, 0}});
        EXPECT_EQ(world.sizes->stored(*c.spec), c.want) << c.divider;
    }
    // Held at the room's limit, and back at once when the pointer returns.
    world.sizes->set(240, StudioPaneSpecs::browser());
    QQuickItem* d = item("divider.browser");
    const QPoint start = centreOf(d);
    QTest::mousePress(view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view.get(), start + QPoint(5, 0));
    QTest::mouseMove(view.get(), start + QPoint(400, 0));
    // With the inspector at 200 and the assistant at 320, the room is 1400 - 320 - 206 - 326 =
    // 548. The drag asks for 240 + 400 = 640, and the pane's own maximum of 480 is the tighter
    // limit.
    const double room = presenter->layout().of(StudioPaneSpecs::browser()).available;
    EXPECT_EQ(world.sizes->stored(StudioPaneSpecs::browser()), std::min(room, 480.0));
    // The size follows the pointer from the size at the press: 240 + 100 = 340. Had it been
    // counted back from the held 480, the pane would have jumped to 180.
    QTest::mouseMove(view.get(), start + QPoint(100, 0));
    EXPECT_EQ(world.sizes->stored(StudioPaneSpecs::browser()), 340);
    QTest::mouseRelease(view.get(), Qt::LeftButton, {}, start + QPoint(100, 0));

    // A double-click forgets the size, also for the next run.
    QTest::mouseDClick(view.get(), Qt::LeftButton, {}, centreOf(item("divider.browser")));
    // The key itself is gone, so this is a reset and not a default written as a chosen size.
    EXPECT_FALSE(world.defaults->contains("studio.pane.browserWidth.v1"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return item("browser")->width() == 172; }, 30000));
    // Flushes before the settings are opened a second time, which stands in for the next run of
    // the app.
    world.defaults->sync();
    auto reopened = world.scratch.open();
    StudioPaneSizes afterRestart(reopened.get());
    EXPECT_EQ(afterRestart.size(StudioPaneSpecs::browser()), 172);
}

// Drives the divider as a screen reader would, through Qt's accessible interface and without a
// pointer.
TEST_F(StudioRootViewTest, DividersStepBySixteenPointsThroughAccessibility) {
    load();
    QQuickItem* d = item("divider.inspector");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(d);
    // Both parts are needed: the item must have an accessible interface, and that interface must
    // offer actions.
    ASSERT_TRUE(a && a->actionInterface());
    EXPECT_EQ(a->text(QAccessible::Name), "Resize the inspector panel's width");
    // Increase makes the pane larger, from 272 to 288, although the inspector grows against a
    // drag. The direction of the drag plays no part in this action.
    a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(world.sizes->stored(StudioPaneSpecs::inspector()), 272 + 16);
    // Two steps down from 288 give 256, which lies 16 below the default and above the minimum of
    // 180.
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(world.sizes->stored(StudioPaneSpecs::inspector()), 272 - 16);
    // Lets pending events run before the spoken value is read, so that it has had its chance to
    // follow the new size.
    QCoreApplication::processEvents();
    EXPECT_EQ(a->text(QAccessible::Description), "256 points");
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

// The presenter alone: appearance, hooks, hand-offs and launch arguments.
class StudioRootPresenterTest : public ::testing::Test {
  protected:
    // Builds the presenter but does not show it, so a test can look at the state before the
    // appearance or change the world first.
    void make(QStringList arguments = {"velkor"}) {
        presenter = std::make_unique<StudioRootPresenter>(world.seams(arguments));
    }
    // Plays the part of the QML view: the coordinator is handed over first and the appearance
    // follows, so hooks and waiting hand-offs find their coordinator. Returns when the first
    // snapshot is there.
    void appearWithSnapshot() {
        presenter->setCoordinator(&world.coordinator);
        presenter->setShown(true);
        ASSERT_TRUE(
            turn_until(world.scheduler, [&] { return presenter->model().snapshot().has_value(); }));
    }
    // The presenter works on objects inside the world, so the world is declared first and
    // destroyed last.
    RootWorld world;
    std::unique_ptr<StudioRootPresenter> presenter;
};

// Bars count from 1 and include the last one. At 3840 ticks a bar, bars 5 to 8 run from 4 * 3840 =
// 15360 to 8 * 3840 = 30720. The view scrolls to two bars before the start, 7680, and to 0 when
// there is no room for that.
TEST_F(StudioRootPresenterTest, SelectBarsSelectsTheRegionAfterSevenTenthsOfASecond) {
    struct Case {
        QStringList args;
        // Empty for arguments that must be refused: an end bar whose tick position does not fit
        // into 64 bits, and an end before its start.
        std::optional<std::pair<int64_t, int64_t>> region;
        int64_t scroll;
    } cases[] = {
        {{"velkor", "--studio-select-bars", "5", "8"},
         std::pair<int64_t, int64_t>{4 * 3840, 8 * 3840},
         2 * 3840},
        {{"velkor", "--studio-select-bars", "1", "1"}, std::pair<int64_t, int64_t>{0, 3840}, 0},
        {{"velkor", "--studio-select-bars", "2", "9223372036854775807"}, std::nullopt, 0},
        {{"velkor", "--studio-select-bars", "4", "3"}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        // A separate world for each case, so no selection or scroll position is carried over.
        RootWorld local;
        auto p = std::make_unique<StudioRootPresenter>(local.seams(c.args));
        // Polling is started by hand so that the snapshot is there before the appearance. The 0.7
        // s below are then counted from setShown(true) alone.
        p->model().startPolling();
        ASSERT_TRUE(turn_until(local.scheduler, [&] { return p->model().snapshot().has_value(); }));
        // A selected clip and a scroll position of 777 are put in place beforehand. Without them
        // an untouched state could not be told from one that was reset to empty and 0.
        StudioSelection seeded;
        seeded.clipIDs.insert(engine_client::Uuid{});
        p->model().setSelection(seeded);
        p->model().setScrollTicks(777);
        p->setShown(true);
        // Nothing before 0.7 s of the appearance.
        local.scheduler.advance(0.65);
        EXPECT_EQ(p->model().selection(), seeded);
        // 0.65 and 0.1 make 0.75 s, just past the delay.
        local.scheduler.advance(0.1);
        const StudioSelection& sel = p->model().selection();
        if (c.region) {
            // The region replaces the seeded clip instead of joining it, and it names no tracks.
            EXPECT_TRUE(sel.clipIDs.empty()) << c.args.join(' ').toStdString();
            ASSERT_TRUE(sel.region);
            EXPECT_EQ(sel.region->startTicks, c.region->first);
            EXPECT_EQ(sel.region->endTicks, c.region->second);
            EXPECT_TRUE(sel.region->trackIDs.empty());
            EXPECT_EQ(p->model().scrollTicks(), c.scroll);
            EXPECT_TRUE(p->model().reviseArmed());
        } else {
            // Malformed, overflowing bars included: nothing changes.
            EXPECT_EQ(sel, seeded) << c.args.join(' ').toStdString();
            // The seeded position, not c.scroll, is what a refused request must leave behind.
            EXPECT_EQ(p->model().scrollTicks(), 777);
            EXPECT_FALSE(p->model().reviseArmed());
        }
    }
}

TEST_F(StudioRootPresenterTest, FlagsApplyAtAppearance) {
    make({"velkor", "--studio-hud", "--studio-open-mixer"});
    // The flags were given at construction, yet nothing is applied until the presenter is shown.
    EXPECT_FALSE(presenter->hudVisible());
    presenter->setShown(true);
    EXPECT_TRUE(presenter->hudVisible());
    EXPECT_FALSE(presenter->mixerCollapsed());
    // The text the HUD has before any frame has been measured.
    EXPECT_EQ(presenter->hudFrameLine(), "play, drag, or sweep to sample");
}

// A hand-off waits in a slot of the coordinator. The two receivers are replaced by recorders,
// which note what arrived and whether the slot was already empty at that moment. Emptying it first
// keeps the same request from being taken twice.
TEST_F(StudioRootPresenterTest, HandOffsAreTakenOnceWithTheSlotEmptiedFirst) {
    std::vector<std::string> taken;
    bool slotEmptyWhenTaken = true;
    auto seams = world.seams();
    seams.land = [&](engine_client::StudioLandingRequest r) {
        // Stays false once a single call has found its slot still filled.
        slotEmptyWhenTaken = slotEmptyWhenTaken && !world.coordinator.pendingLanding();
        taken.push_back("land:" + r.sourceAudioPath);
    };
    seams.importStemSession = [&](engine_client::StudioStemImportRequest r) {
        slotEmptyWhenTaken = slotEmptyWhenTaken && !world.coordinator.pendingStemImport();
        std::string names;
        for (const auto& s : r.stems)
            names += s.name + ",";
        taken.push_back("stems:" + names);
    };
    presenter = std::make_unique<StudioRootPresenter>(std::move(seams));
    presenter->setCoordinator(&world.coordinator);
    // Waiting before the studio appears: taken by the appearance.
    engine_client::StudioLandingRequest first;
    first.sourceAudioPath = "/songs/a.wav";
    world.coordinator.setPendingLanding(first);
    EXPECT_TRUE(taken.empty());
    // The landing was left before the studio appeared, so this appearance is what takes it.
    presenter->setShown(true);
    // While shown: taken by the bridge as the slot fills.
    engine_client::StudioStemImportRequest stems;
    stems.sessionName = "Night";
    stems.stems = {{"Vocals", "/s/v.wav"}, {"Drums", "/s/d.wav"}, {"Bass", "/s/b.wav"}};
    world.coordinator.setPendingStemImport(stems);
    // Reappearing takes nothing again.
    presenter->setShown(false);
    // A second appearance looks at the slots again and finds them empty.
    presenter->setShown(true);
    // Emptying a slot from elsewhere asks for nothing.
    world.coordinator.setPendingLanding(std::nullopt);
    // Exactly two entries, in the order in which they were handed off: neither the reappearance
    // nor the emptied slot added a third.
    EXPECT_EQ(taken, (std::vector<std::string>{"land:/songs/a.wav", "stems:Vocals,Drums,Bass,"}));
    EXPECT_TRUE(slotEmptyWhenTaken);
    EXPECT_FALSE(world.coordinator.pendingLanding());
    EXPECT_FALSE(world.coordinator.pendingStemImport());
}

// The return value tells the caller whether the studio took the key press. On another tab it
// declines, so the caller may treat the press in its own way.
TEST_F(StudioRootPresenterTest, TransportHookAnswersOnlyOnTheStudioTab) {
    make();
    appearWithSnapshot();
    ASSERT_TRUE(world.coordinator.dawTransportToggle);
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    EXPECT_FALSE(world.coordinator.dawTransportToggle());
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    EXPECT_TRUE(world.coordinator.dawTransportToggle());
    EXPECT_TRUE(turn_until(world.scheduler, [&] {
        // The clock is moved inside the condition, because the playing state becomes visible only
        // in a snapshot polled after the toggle.
        world.scheduler.advance(0.05);
        return presenter->model().snapshot()->transport.isPlaying;
    }));
    presenter.reset();
    // With the presenter gone, the hook may be empty or may decline; either is accepted, but it
    // must not claim the press.
    EXPECT_FALSE(world.coordinator.dawTransportToggle && world.coordinator.dawTransportToggle());
}

TEST_F(StudioRootPresenterTest, TheFallbackNoticeShowsOncePerRootView) {
    auto fallback = [&] {
        auto seams = world.seams();
        seams.choice.engine = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioStandInEngine>());
        seams.choice.real = false;
        seams.choice.fallbackReason = "the package is damaged";
        seams.noteEngine.reset();
        return std::make_unique<StudioRootPresenter>(std::move(seams));
    };
    const QString want =
        "Your project could not be opened, so the Studio is showing a sample project instead "
        "\u2014 nothing here is yours, and changes will not be saved. (the package is damaged)";
    // The second round shows the notice again in the same world. The memory of having shown it
    // therefore belongs to each presenter and not to the process, unlike the recovery notice.
    for (int view = 0; view < 2; ++view) {
        auto p = fallback();
        p->setShown(true);
        ASSERT_TRUE(world.toasts->hasToast()) << view;
        EXPECT_EQ(world.toasts->currentMessage(), want);
        EXPECT_EQ(world.toasts->currentStyle(), foundation::ToastStyle::Warning);
        // Lets the toast expire, so that one seen after the reappearance would have to be new.
        world.scheduler.advance(5.0);
        ASSERT_FALSE(world.toasts->hasToast());
        p->setShown(false);
        p->setShown(true);
        EXPECT_FALSE(world.toasts->hasToast()) << view;
        // With the preview engine no note hook is installed.
        EXPECT_FALSE(p->keyboard()->onNote);
        EXPECT_FALSE(p->pianoRoll()->onPreview);
    }
}

TEST_F(StudioRootPresenterTest, ASilentKeyOnTheRealEngineShowsWhy) {
    make();
    appearWithSnapshot();
    ASSERT_TRUE(presenter->keyboard()->onNote);
    // A seeded state: an audible answer clears it, a silent one replaces it.
    const StudioSilentPreview::State seeded{QString("seeded"), world.scheduler.wallSeconds() - 100};
    // Dated 100 s back, well beyond the spans in which a hint is held back. The text matches no
    // real reason, so any change to the state shows that the engine has answered.
    world.silent.state = seeded;
    // The answer comes later, so the wait below looks at the state and not at the toast, which may
    // rightly be missing.
    presenter->keyboard()->onNote(60, 100, engine_client::StudioNoteAuditionGate::oneShot);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !(world.silent.state == seeded); }));
    // The engine either sounds the note (no hint) or refuses with its reason.
    if (world.toasts->hasToast()) {
        const QString m = world.toasts->currentMessage();
        EXPECT_TRUE(m.startsWith("No sound \u2014 ")) << m.toStdString();
        EXPECT_TRUE(m.endsWith(".")) << m.toStdString();
        EXPECT_EQ(world.toasts->currentStyle(), foundation::ToastStyle::Warning);
    }
}

TEST_F(StudioRootPresenterTest, LeavingTheStudioTabCheckpointsUnsavedWork) {
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    make();
    appearWithSnapshot();
    // Noted before the edit, so the wait below ends on the tempo change and not on an earlier
    // revision.
    const uint64_t before = presenter->model().lastAdoptedRevision();
    presenter->model().setTempo(133);
    ASSERT_TRUE(turn_until(world.scheduler,
                           [&] { return presenter->model().lastAdoptedRevision() > before; }));
    // Without unsaved work at this point, the wait for it to vanish would pass at once and prove
    // nothing.
    ASSERT_TRUE(world.saver->hasUnsavedRevisions());
    // Between two other tabs nothing is saved; leaving the studio saves once.
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    EXPECT_EQ(world.toasts->activeSurface(), foundation::ToastSurface::App);
    // The switch to the library starts the save, which finishes later. The toasts have already
    // moved to the app's surface by then.
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !world.saver->hasUnsavedRevisions(); }));
    EXPECT_EQ(world.saver->status().kind, StudioProjectSaver::StatusKind::saved);
    // Coming back returns the toasts to the studio's surface.
    world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
    EXPECT_EQ(world.toasts->activeSurface(), foundation::ToastSurface::Studio);
}

// The panel asks the engine for data only while it is open. Showing the studio does not start
// that, and closing the panel ends it.
TEST_F(StudioRootPresenterTest, TheRoutingPanelPollsOnlyWhileShown) {
    make();
    appearWithSnapshot();
    EXPECT_FALSE(presenter->routing()->isPolling());
    presenter->setRoutingShown(true);
    EXPECT_TRUE(presenter->routing()->isPolling());
    presenter->setRoutingShown(false);
    // The task itself is dropped, not just paused; opening the panel again has to start a new one.
    EXPECT_FALSE(presenter->routing()->pollTask);
    presenter->setRoutingShown(true);
    EXPECT_TRUE(presenter->routing()->isPolling());
}

// A short sine written by sox, named after its stem.
std::string handoff_tone(const QTemporaryDir& dir, const std::string& name, int hz) {
    // The file carries the name of its stem and lies in the given temporary folder, so it goes
    // away with that folder.
    const std::string p = dir.filePath(QString::fromStdString(name + ".wav")).toStdString();
    // sox makes the tone without an input file: one second, mono, 16 bits at 48000 Hz. The path is
    // quoted for the shell because it may hold blanks.
    const std::string sox = "sox -n -r 48000 -c 1 -b 16 '" + p + "' synth 1 sine " +
                            std::to_string(hz) + " 2>/dev/null";
    // A missing sox or a failed write is recorded here; the path is returned either way, so the
    // import after it fails too.
    EXPECT_EQ(std::system(sox.c_str()), 0) << sox;
    return p;
}

std::vector<std::string> handoff_track_names(const StudioViewModel& m) {
    std::vector<std::string> out;
    // Without a snapshot the list stays empty, so the helper can be called from inside a wait.
    if (m.snapshot())
        for (const auto& t : m.snapshot()->tracks)
            out.push_back(t.name);
    return out;
}

// Runs real files through the hand-off into the real engine. A missing file does not stop the
// rest: the status then counts 2 of 3 stems.
TEST_F(StudioRootPresenterTest, StemsHandedOffBecomeTracksInOrder) {
    struct Case {
        std::vector<std::string> stems;  // "-" marks a file that is missing
        // Left empty where only the status text is compared.
        std::optional<std::vector<std::string>> tracks;
        std::string status;
    } cases[] = {
        {{"Vocals", "Drums", "Bass"},
         std::vector<std::string>{"Vocals", "Drums", "Bass"},
         "Opened Night \u2014 3 stems on their own tracks"},
        {{"Vocals", "-", "Bass"}, std::nullopt, "Opened 2 of 3 stems from Night"},
    };
    for (const Case& c : cases) {
        RootWorld local;
        auto p = std::make_unique<StudioRootPresenter>(local.seams());
        p->setCoordinator(&local.coordinator);
        p->setShown(true);
        ASSERT_TRUE(turn_until(local.scheduler, [&] { return p->model().snapshot().has_value(); }));
        // Tracks that exist already are noted first; the stems are expected behind them.
        const std::vector<std::string> before = handoff_track_names(p->model());
        engine_client::StudioStemImportRequest request;
        request.sessionName = "Night";
        // Raised by 110 before each use, so the files sound at 330, 440 and 550 Hz and no two are
        // alike.
        int hz = 220;
        // The marker "-" becomes a stem named Keys whose path leads to a file that is not written.
        for (const std::string& s : c.stems)
            request.stems.push_back(
                {s == "-" ? "Keys" : s, s == "-" ? local.dir.filePath("gone.wav").toStdString()
                                                 : handoff_tone(local.dir, s, hz += 110)});
        // Handed off while the studio is on screen: taken by the bridge.
        local.coordinator.setPendingStemImport(request);
        EXPECT_FALSE(local.coordinator.pendingStemImport());
        // Both outcomes begin with "Opened ", so this waits for the end of the import in either
        // case; until a status is set, the empty text keeps the condition false.
        ASSERT_TRUE(turn_until(local.scheduler, [&] {
            return p->model().importStatus().value_or("").starts_with("Opened ");
        }));
        EXPECT_EQ(*p->model().importStatus(), c.status);
        if (!c.tracks) continue;
        // The new names must follow the old ones in the order of the request, since whole lists
        // are compared.
        std::vector<std::string> want = before;
        want.insert(want.end(), c.tracks->begin(), c.tracks->end());
        EXPECT_TRUE(turn_until(local.scheduler, [&] {
            return handoff_track_names(p->model()) == want;
        })) << ::testing::PrintToString(handoff_track_names(p->model()));
    }
}

// The landing goes through the view model itself here, not through a recorder. The audio file does
// not exist, so the landing starts, fails and leaves its error in the model.
TEST_F(StudioRootPresenterTest, AWaitingLandingRunsTheViewModelsLanding) {
    make();
    engine_client::StudioLandingRequest request;
    request.sourceAudioPath = world.dir.filePath("missing.wav").toStdString();
    world.coordinator.setPendingLanding(request);
    presenter->setCoordinator(&world.coordinator);
    presenter->setShown(true);
    // The slot is empty and the landing under way as soon as setShown returns; only its end has to
    // be awaited.
    EXPECT_FALSE(world.coordinator.pendingLanding());
    EXPECT_TRUE(presenter->model().landing());
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->model().landing(); }));
    // The view model's own refusal, not a toast of the window's.
    ASSERT_TRUE(presenter->model().landingError());
    EXPECT_TRUE(presenter->model().landingError()->starts_with("Open in Studio: "))
        << *presenter->model().landingError();
}

TEST_F(StudioRootPresenterTest, PerfSweepStartsTwoSecondsAfterAppearance) {
    make({"velkor", "--studio-perf-sweep"});
    StudioViewModel& m = presenter->model();
    // The project needs a track before the appearance, so polling is started early and a tone is
    // imported first.
    m.startPolling();
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return m.snapshot().has_value(); }));
    bool imported = false;
    // The model is the context of the continuation, so the flag is set on the model's thread,
    // where the wait below reads it.
    m.performImport(handoff_tone(world.dir, "Lead", 440), std::nullopt, true, "Lead")
        .then(&m, [&](bool ok) { imported = ok; });
    // Waits for both: the import has reported success, and a snapshot with the new track has
    // arrived.
    ASSERT_TRUE(turn_until(world.scheduler, [&] {
        return imported && m.snapshot() && !m.snapshot()->tracks.empty();
    }));
    presenter->setShown(true);
    // Stops a tenth of a second short of the two seconds; the next step of 0.2 s crosses them.
    world.scheduler.advance(1.9);
    EXPECT_FALSE(m.sweepActive());
    EXPECT_FALSE(presenter->hudVisible());
    world.scheduler.advance(0.2);
    EXPECT_TRUE(m.sweepActive());
    // The sweep brings up the HUD by itself, as the flag for it is not among the arguments.
    EXPECT_TRUE(presenter->hudVisible());
}

// Splits whatever it is given into the stems it was built with.
class HandoffSeparator final : public backend::StemSeparating {
  public:
    explicit HandoffSeparator(std::map<std::string, std::string> parts)
        : parts_(std::move(parts)) {}
    // Ignores what is in the song. It notes the path and answers with a future that is already
    // finished, so no separation work delays the test.
    QFuture<backend::StemExportResult> exportStems(const std::string& filePath,
                                                   const std::string&) override {
        asked.push_back(filePath);
        // Passes on a copy of the parts, so a further call would get the same answer.
        return QtFuture::makeReadyFuture(backend::StemExportResult(parts_));
    }
    // The paths in the order they were asked for; empty means that no split was requested.
    std::vector<std::string> asked;

  private:
    // Stem name to file path. The map sorts by name, so bass comes before vocals here.
    std::map<std::string, std::string> parts_;
};

TEST_F(StudioRootPresenterTest, SplittingASongAsksTheWindowsChooserAndUsesTheShellsSeparator) {
    HandoffSeparator separator({{"bass", handoff_tone(world.dir, "bass", 110)},
                                {"vocals", handoff_tone(world.dir, "vocals", 660)}});
    // Set before the presenter meets the coordinator, which passes the separator on to the view
    // model.
    world.coordinator.stemSeparator = &separator;
    make();
    appearWithSnapshot();
    StudioViewModel& m = presenter->model();
    EXPECT_EQ(m.stemSeparator, &separator);
    // Sends the files of the split into the temporary folder.
    m.dataFolder = [&] { return std::filesystem::path(world.dir.path().toStdString()); };
    StudioSongChooser* chooser = presenter->songChooser();
    const std::vector<std::string> before = handoff_track_names(m);

    // Cancelled: nothing is split.
    QTimer::singleShot(0, chooser, [chooser] { chooser->cancel(); });
    // This call blocks until the chooser is answered, so the answer has to be queued before it;
    // the timer fires inside the wait. Asking afterwards would hang the test.
    m.chooseSongAndSeparate();
    EXPECT_FALSE(chooser->asking());
    EXPECT_TRUE(separator.asked.empty());
    EXPECT_FALSE(m.separationError());

    // Confirmed: the chosen song is split and its parts become tracks.
    bool askedWhileOpen = false;
    QTimer::singleShot(0, chooser, [&] {
        askedWhileOpen = chooser->asking();
        chooser->accept(QUrl::fromLocalFile("/songs/Night Drive.wav"));
    });
    m.chooseSongAndSeparate();
    EXPECT_TRUE(askedWhileOpen);
    // The path arrives decoded, with its blank. The song need not exist, as the separator only
    // notes the path.
    EXPECT_EQ(separator.asked, (std::vector<std::string>{"/songs/Night Drive.wav"}));
    std::vector<std::string> want = before;
    // Vocals come before Bass although the separator's map lists bass first, so the order of the
    // tracks is set by the app. The names gain a capital as well.
    want.insert(want.end(), {"Vocals", "Bass"});
    EXPECT_TRUE(turn_until(world.scheduler, [&] { return handoff_track_names(m) == want; }))
        << ::testing::PrintToString(handoff_track_names(m));
    EXPECT_FALSE(m.separationError()) << *m.separationError();
}

// choose() waits in place for accept() or cancel() and returns the path. A file that is not local
// counts as no answer, in the same way as a cancel.
TEST(StudioSongChooser, AnswersTheQuestionItWasAsked) {
    struct Case {
        std::function<void(StudioSongChooser&)> answer;
        std::optional<std::filesystem::path> chosen;
    } cases[] = {
        {[](StudioSongChooser& c) { c.accept(QUrl::fromLocalFile("/music/a b.flac")); },
         std::filesystem::path("/music/a b.flac")},
        {[](StudioSongChooser& c) { c.cancel(); }, std::nullopt},
        // A panel that names no local file answers nothing.
        {[](StudioSongChooser& c) { c.accept(QUrl()); }, std::nullopt},
        {[](StudioSongChooser& c) { c.accept(QUrl("https://example.com/a.wav")); }, std::nullopt},
    };
    for (const Case& k : cases) {
        StudioSongChooser chooser;
        // Filled with a path in advance, so that finding it empty later proves that the inner
        // question was really asked and refused.
        std::optional<std::filesystem::path> nested = std::filesystem::path("unset");
        QTimer::singleShot(0, &chooser, [&] {
            // A second question while one is open is refused at once.
            nested = chooser.choose();
            // Given after the refused inner question, so it must still reach the outer one.
            k.answer(chooser);
        });
        // Blocks until the timer above has answered.
        EXPECT_EQ(chooser.choose(), k.chosen);
        EXPECT_EQ(nested, std::nullopt);
        // The chooser is ready for a new question once the outer call has returned.
        EXPECT_FALSE(chooser.asking());
        // Answers without a question change nothing.
        chooser.cancel();
    }
    // The texts shown in the file dialog.
    EXPECT_EQ(StudioSongChooser::acceptLabel(), "Split");
    EXPECT_EQ(StudioSongChooser::title(),
              "Choose a song to split into vocals, drums, bass and everything else");
}

// Under a JACK server (run_live.sh): the appearance starts live audio.
TEST(LiveStudioRootView, AppearanceStartsLiveAudio) {
    // Needs a running JACK server, as the absence of the failure line is part of what is checked.
    RootWorld world;
    auto presenter = std::make_unique<StudioRootPresenter>(world.seams());
    presenter->setShown(true);
    ASSERT_TRUE(
        turn_until(world.scheduler, [&] { return presenter->model().snapshot().has_value(); }));
    // The start runs on the engine's worker, queued before this snapshot call.
    auto snap = presenter->model().engine().snapshot(std::nullopt);
    // When this snapshot is finished, the start queued ahead of it has run as well. Only then does
    // a log without the failure line mean that the start succeeded.
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return snap.isFinished(); }));
    EXPECT_FALSE(world.logged("RealStudioEngine: startLive failed ("));
    ASSERT_TRUE(snap.result());
    // The label comes from the engine's own statistics, so it confirms live audio from a second
    // side, beside the log.
    EXPECT_EQ(snap.result()->stats.engineLabel, "engine (live)");
}

}  // namespace
}  // namespace velkor::studio
