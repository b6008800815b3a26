// The root view's sheets, overlays and alerts offscreen over the real
// engine; every QML warning fails the test. VELKOR_SHEETS_PICTURE=<file>
// keeps a picture of the window after the export run.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QUrl>

#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "root_world.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/stem_separating.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/studio/window/coach_marks.hpp"
#include "velkor/theme/studio_tokens.hpp"

namespace velkor::studio {
namespace {

using testing::RootWorld;
using testing::turn_until;

// Warnings and anything more severe fail the running test but do not stop it, so one run can
// report several. Debug and info messages are let through without a word.
void sheets_view_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// A separator whose answer waits until the test gives it.
class SheetsViewSeparator final : public backend::StemSeparating {
  public:
    // The future is started and left open, which keeps the split overlay up until answer() is
    // called. A new promise per call lets one separator serve several splits.
    QFuture<backend::StemExportResult> exportStems(const std::string&,
                                                   const std::string&) override {
        promise_ = std::make_unique<QPromise<backend::StemExportResult>>();
        promise_->start();
        return promise_->future();
    }
    // Takes a result or, through std::unexpected, an error. It needs an earlier exportStems(),
    // which makes the promise.
    void answer(backend::StemExportResult r) {
        promise_->addResult(std::move(r));
        promise_->finish();
    }

  private:
    std::unique_ptr<QPromise<backend::StemExportResult>> promise_;
};

// Writes a six-second stereo sine of `hz` at 48 kHz and 16 bits, lowered by 12 dB, with the sox
// command, which must be installed. A failing command is recorded as a test failure and the path
// is returned all the same.
std::string sheets_view_tone(const QTemporaryDir& dir, const std::string& name, int hz) {
    const std::string p = dir.filePath(QString::fromStdString(name + ".wav")).toStdString();
    const std::string sox = "sox -n -r 48000 -c 2 -b 16 '" + p + "' synth 6 sine " +
                            std::to_string(hz) + " gain -12 2>/dev/null";
    EXPECT_EQ(std::system(sox.c_str()), 0) << sox;
    return p;
}

class StudioRootSheetsViewTest : public ::testing::Test {
  protected:
    void SetUp() override { qInstallMessageHandler(sheets_view_trap); }
    // The view goes before the presenter its root item points to. The message handler is taken out
    // last, so a warning given while the QML is torn down still fails the test.
    void TearDown() override {
        view.reset();
        presenter.reset();
        qInstallMessageHandler(nullptr);
    }
    // None leaves the stored coach-marks flag as it is.
    void load(StudioRootSeams seams, std::optional<bool> coachMarksSeen = true) {
        // The tab is chosen before the view exists, so the studio's first appearance is on its own
        // tab.
        world.coordinator.setSelectedTab(velkor::foundation::AppTab::Studio);
        // Seen by default, so the coach-marks card does not appear in tests about something else.
        // The value must be stored before the presenter is made from these settings.
        if (coachMarksSeen) world.defaults->setValue("studio.coachMarksSeen.v2", *coachMarksSeen);
        presenter = std::make_unique<StudioRootPresenter>(std::move(seams));
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath("qrc:/qt-project.org/imports");
        // Must come before setSource(), which creates the root item and gives it these properties
        // as it is built.
        view->setInitialProperties({{"coordinator", QVariant::fromValue(&world.coordinator)},
                                    {"presenter", QVariant::fromValue(presenter.get())}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1400, 900);
        view->setSource(
            QUrl("qrc:/qt-project.org/imports/Velkor/Studio/Window/StudioRootView.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Keys reach only the active window (a display without a window manager activates none).
        view->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        // The test does not call setShown() itself: the loaded view has to report its appearance
        // to the presenter, and the first snapshot follows.
        ASSERT_TRUE(turn_until(world.scheduler, [&] {
            return presenter->shown() && presenter->model().snapshot().has_value();
        }));
    }
    void load() { load(world.seams()); }
    // Searches by objectName and returns null when there is none, which is also the answer for a
    // sheet that has not been created yet.
    QObject* object(const char* name) {
        return view->rootObject()->findChild<QObject*>(QString::fromLatin1(name));
    }
    // A popup that does not exist yet counts as closed.
    bool isOpen(const char* popup) {
        QObject* o = object(popup);
        return o && o->property("visible").toBool();
    }
    QString textOf(QObject* in, const char* name) {
        QObject* o = in ? in->findChild<QObject*>(QString::fromLatin1(name)) : nullptr;
        return o ? o->property("text").toString() : QString("<none>");
    }
    // Looks for the button inside the named alert, because the alerts share the name alertOK. Call
    // it while the alert is open.
    void pressOK(const char* alert) {
        auto* ok = object(alert)->findChild<QQuickItem*>("alertOK");
        ASSERT_TRUE(ok) << alert;
        clickItem(ok);
    }
    void clickItem(QQuickItem* i) { velkor::foundation_testing::click_where_shown(view.get(), i); }
    QQuickItem* overlay(const char* name) {
        return view->rootObject()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Reads what the overlay is told to be, not what is on screen. After `shown` turns false the
    // card stays visible until it has faded, so tests check this at once and wait for isVisible()
    // separately.
    bool overlayShown(const char* name) {
        QQuickItem* o = overlay(name);
        return o && o->property("shown").toBool();
    }

    RootWorld world;
    std::unique_ptr<StudioRootPresenter> presenter;
    std::unique_ptr<QQuickView> view;
};

TEST_F(StudioRootSheetsViewTest, ALandingShowsItsOverlayWhileHeldThenTheAlert) {
    load();
    QQuickItem* card = overlay("landingOverlay");
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isVisible());
    // The engine's worker is held, so the landing's reply waits.
    std::promise<void> release;
    // A shared future can be copied into the job given to the engine, while the promise stays with
    // the test.
    std::shared_future<void> open = release.get_future().share();
    // Released however the test ends, so the engine's worker never stays held.
    struct Release {
        std::promise<void>& p;
        // Makes now() work once: the test calls it midway and the destructor calls it again, and a
        // second set_value() on the same promise would throw.
        bool done = false;
        void now() {
            if (!done) p.set_value();
            done = true;
        }
        ~Release() { now(); }
    } releaser{release};
    auto* engine = dynamic_cast<engine_client::AsyncStudioEngine*>(&presenter->model().engine());
    ASSERT_TRUE(engine);
    // This job occupies the engine's worker until the release, so the landing requested next waits
    // behind it and the overlay can be examined at leisure.
    QFuture<void> held = engine->run([open](engine_client::StudioEngineCore&) { open.wait(); });
    engine_client::StudioLandingRequest request;
    request.sourceAudioPath = world.dir.filePath("missing.wav").toStdString();
    world.coordinator.setPendingLanding(request);
    // The root view takes the request off the coordinator at once, before the engine has answered.
    EXPECT_FALSE(world.coordinator.pendingLanding());
    EXPECT_TRUE(overlayShown("landingOverlay"));
    // The overlay fades in, so full opacity has to be waited for. qWaitFor() runs the Qt event
    // loop that drives the animation, whereas turn_until() is given the world's scheduler.
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->opacity() == 1.0; }, 30000));
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(textOf(card, "progressTitle"), "Opening in Studio");
    EXPECT_EQ(textOf(card, "progressDetail"),
              "Finding the beat, splitting the stems, laying out the bars.");
    EXPECT_FALSE(isOpen("landingAlert"));
    // The indicator spins, tinted cyan in whatever role the style draws it.
    QQuickItem* spinner = card->findChild<QQuickItem*>("progressIndicator");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->property("running").toBool());
    auto* face = spinner->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(face);
    // Its face fades in too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return face->opacity() == 1.0; }, 30000)) << face->opacity();
    // Not every style's indicator has a `color` property; where there is none, the tint is not
    // checked.
    if (face->metaObject()->indexOfProperty("color") >= 0) {
        EXPECT_EQ(face->property("color").value<QColor>(), theme::studio_token("cyan"));
    }
    // With this variable set, the window is saved to the named file while the overlay is up.
    if (const char* picture = std::getenv("VELKOR_SHEETS_OVERLAY_PICTURE")) {
        QTest::qWait(600);  // the indicator's own fade-in
        EXPECT_TRUE(view->grabWindow().save(QString::fromLocal8Bit(picture)));
    }
    // Lets the worker go on to the landing, which then fails because the wave file was never made.
    releaser.now();
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->landing(); }));
    EXPECT_FALSE(overlayShown("landingOverlay"));
    // The card leaves the screen after its fade, later than the `shown` flag checked above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isVisible(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("landingAlert"); }, 30000));
    QObject* alert = object("landingAlert");
    EXPECT_EQ(alert->property("title").toString(), "Open in Studio failed");
    const QString message = presenter->landingError();
    EXPECT_TRUE(message.startsWith("Open in Studio: ")) << message.toStdString();
    EXPECT_EQ(textOf(alert, "alertMessage"), message);
    pressOK("landingAlert");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("landingAlert"); }, 30000));
    EXPECT_TRUE(presenter->landingError().isEmpty());
    EXPECT_FALSE(presenter->model().landingError());
}

TEST_F(StudioRootSheetsViewTest, TheSplitOverlayAndItsAlerts) {
    SheetsViewSeparator held;
    backend::BackendViewModel standIn;
    // Set before load(), so the coordinator already has a separator when the presenter gets it.
    world.coordinator.stemSeparator = &held;
    auto seams = world.seams();
    seams.songChooser = [&]() -> std::optional<std::filesystem::path> {
        return std::filesystem::path(world.dir.filePath("song.wav").toStdString());
    };
    load(std::move(seams));
    // Points the model at the test's temporary directory. The model exists only after load(), and
    // the first split comes after this line.
    presenter->model().dataFolder = [&] {
        return std::filesystem::path(world.dir.path().toStdString());
    };
    QQuickItem* card = overlay("separationOverlay");
    ASSERT_TRUE(card);
    presenter->chooseSongAndSeparate();
    ASSERT_TRUE(presenter->separating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->opacity() == 1.0; }, 30000));
    EXPECT_EQ(textOf(card, "progressTitle"), "Splitting the song into its parts");
    EXPECT_EQ(textOf(card, "progressDetail"),
              "Splitting the song into vocals, drums, bass and other. This takes a few minutes "
              "for a full song, and the very first time it also downloads the separation model. "
              "You can keep using the rest of the app.");
    QQuickItem* detail = card->findChild<QQuickItem*>("progressDetail");
    // The long sentence has to wrap within this width and not stretch the card across the window.
    EXPECT_LE(detail->width(), 420);
    EXPECT_FALSE(isOpen("separationAlert"));

    // A second split: the alert over the running one, which stays after "OK".
    presenter->chooseSongAndSeparate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("separationAlert"); }, 30000));
    // Kept for the rest of the test: the same alert object opens again for the later errors, with
    // a new message.
    QObject* alert = object("separationAlert");
    EXPECT_EQ(alert->property("title").toString(), "Could not split that song");
    EXPECT_TRUE(textOf(alert, "alertMessage").startsWith("A song is already being split."));
    pressOK("separationAlert");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("separationAlert"); }, 30000));
    EXPECT_TRUE(presenter->separationError().isEmpty());
    // "OK" empties the error and nothing else, so the first split goes on under its overlay.
    EXPECT_TRUE(overlayShown("separationOverlay"));
    EXPECT_TRUE(card->isVisible());

    // The separator fails: the overlay goes and the alert comes; Escape empties it too.
    held.answer(std::unexpected(backend::StemSeparationError{"the model file is damaged"}));
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->separating(); }));
    EXPECT_FALSE(overlayShown("separationOverlay"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("separationAlert"); }, 30000));
    EXPECT_EQ(textOf(alert, "alertMessage"), "the model file is damaged");
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("separationAlert"); }, 30000));
    EXPECT_TRUE(presenter->separationError().isEmpty());

    // On the shell's bridge before its back end runs a split ends in the alert with its sentence.
    presenter->model().stemSeparator = &standIn;
    presenter->chooseSongAndSeparate();
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return !presenter->separating(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("separationAlert"); }, 30000));
    EXPECT_EQ(textOf(alert, "alertMessage"), "Python backend is not running.");
    pressOK("separationAlert");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("separationAlert"); }, 30000));
    EXPECT_FALSE(presenter->model().separationError());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isVisible(); }, 30000));
}

TEST_F(StudioRootSheetsViewTest, TheInstrumentSheetClosesByAnyMeansAndEmptiesTheID) {
    load();
    StudioViewModel& m = presenter->model();
    engine_client::Uuid track;
    track.bytes[5] = 3;
    // Three ways to close, tried on one view with the same id. Each round depends on the one
    // before having emptied it, as setting an unchanged id would not open the sheet again.
    for (const char* how : {"Close", "Escape", "Return"}) {
        m.setInstrumentPanelTrackID(track);
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("instrumentSheet"); }, 30000)) << how;
        QObject* sheet = object("instrumentSheet");
        // The sheet's content is the instrument editor itself, so the track id is read from there.
        auto* editor = sheet->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->objectName(), "instrumentView");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->property("trackID").toString().toStdString(), track.text());
        EXPECT_FALSE(editor->property("initiallyShowsRawControls").toBool());
        // Gives the editor's own close signal, without a click; the other two go through the
        // window as real key presses.
        if (std::string(how) == "Close")
            QMetaObject::invokeMethod(editor, "closeRequested");
        else if (std::string(how) == "Return")
            QTest::keyClick(view.get(), Qt::Key_Return);
        else
            QTest::keyClick(view.get(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("instrumentSheet"); }, 30000)) << how;
        EXPECT_FALSE(m.instrumentPanelTrackID()) << how;
    }
}

// The palette opens over the studio with the view model's flag and Escape
// inside it clears the flag, whatever had the focus before.
TEST_F(StudioRootSheetsViewTest, ThePaletteShowsByTheFlagAndEscapeClosesIt) {
    load();
    StudioViewModel& m = presenter->model();
    // The second round shows that the palette takes the keys again after it has been closed once.
    for (int round = 0; round < 2; ++round) {
        m.setPaletteShown(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("commandPalette"); }, 30000)) << round;
        QTest::keyClick(view.get(), Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.paletteShown(); }, 30000)) << round;
        // Checked without waiting: the palette closes together with the flag.
        EXPECT_FALSE(isOpen("commandPalette")) << round;
    }
}

// Watches the root view's reveal as it changes: the lowest value it took.
const QByteArray kRevealWatch = R"(
import QtQml
QtObject {
    property var view
    readonly property real reveal: view ? view.pianoRollReveal : 1
    property real lowest: 1
    onRevealChanged: lowest = Math.min(lowest, reveal)
}
)";

TEST_F(StudioRootSheetsViewTest, ThePianoRollSlidesInOnANewClipToItsFullHeight) {
    load();
    QQuickItem* roll = overlay("pianoRoll");
    ASSERT_TRUE(roll);
    // Not on screen before a clip exists, so what is seen later comes from the new track.
    EXPECT_FALSE(roll->isVisible());
    // The watcher is compiled from memory in the view's own engine, so its binding can follow the
    // root item. It keeps the minimum itself because a test that polls could miss the moment at
    // which the reveal is 0.
    QQmlComponent watchType(view->engine());
    watchType.setData(kRevealWatch, QUrl("qrc:/reveal_watch.qml"));
    std::unique_ptr<QObject> watch(watchType.createWithInitialProperties(
        {{"view", QVariant::fromValue<QObject*>(view->rootObject())}}));
    ASSERT_TRUE(watch) << watchType.errorString().toStdString();
    // At rest the reveal is 1, so a lowest value of 0 later can only come from a slide that began
    // after this.
    ASSERT_EQ(watch->property("lowest").toDouble(), 1.0);
    QSignalSpy slid(presenter.get(), &StudioRootPresenter::pianoRollSlidIn);

    presenter->model().addInstrumentTrack(4);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->pianoRoll()->isShown(); }));
    EXPECT_EQ(slid.count(), 1);
    // The height the layout keeps for the piano-roll pane; the pane must reach exactly this once
    // the slide is over.
    const double full = presenter->layout().of(StudioPaneSpecs::pianoRoll()).size;
    ASSERT_GT(full, 0);
    // The slide ran: the reveal started from nothing and came back to whole.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Both are needed: 0 for the lowest shows that the slide started from nothing, and 1
            // now shows that it has ended. With 1, 0 and back to 1 the minimum stays at 0.
            return watch->property("lowest").toDouble() == 0.0 &&
                   watch->property("reveal").toDouble() == 1.0;
        },
        30000))
        << "lowest " << watch->property("lowest").toDouble() << ", now "
        << watch->property("reveal").toDouble();
    // Then the pane is laid out, shown, at its full height.
    EXPECT_TRUE(QTest::qWaitFor([&] { return roll->isVisible() && roll->height() == full; }, 30000))
        << roll->height() << " of " << full;
}

// The card's parts by name, once it shows.
struct CoachCard {
    // These pointers belong to the view and are valid as long as its root item lives; any of them
    // is null if the part was not found.
    QQuickItem* card = nullptr;
    QQuickItem* main = nullptr;
    QQuickItem* skip = nullptr;
    QQuickItem* text = nullptr;
    std::vector<QQuickItem*> dots;
    // Used together with colouredAt(): one coloured dot in total, and at the right place.
    int coloured() const {
        int n = 0;
        for (auto* d : dots)
            n += d->property("coloured").toBool();
        return n;
    }
    // Index of the first coloured dot, or -1 if there is none.
    int colouredAt() const {
        for (size_t i = 0; i < dots.size(); ++i)
            if (dots[i]->property("coloured").toBool()) return int(i);
        return -1;
    }
};

// Takes stock of the card as it is now. It can be called again while the view is still building,
// and missing parts are left null.
CoachCard coach_card(QQuickItem* root) {
    CoachCard c;
    c.card = root->findChild<QQuickItem*>("coachMarks");
    c.main = root->findChild<QQuickItem*>("coachMarksMain");
    c.skip = root->findChild<QQuickItem*>("coachMarksSkip");
    c.text = root->findChild<QQuickItem*>("coachMarksText");
    // The dots are a repeater's: found among the items, not the objects.
    std::function<QQuickItem*(QQuickItem*, const QString&)> item = [&](QQuickItem* from,
                                                                       const QString& name) {
        // Depth first, and the item itself counts too. The lambda is kept in a std::function so
        // that it can call itself.
        if (from->objectName() == name) return from;
        for (auto* child : from->childItems())
            if (auto* found = item(child, name)) return found;
        // The cast gives this return the same type as the others; a bare nullptr would not let the
        // lambda's return type be deduced.
        return static_cast<QQuickItem*>(nullptr);
    };
    // Counts up from coachMarksDot0 to the first name that is missing: with four dots the search
    // for coachMarksDot4 ends the loop. Without a card it does not start.
    for (int i = 0; c.card; ++i) {
        auto* d = item(c.card, QStringLiteral("coachMarksDot%1").arg(i));
        if (!d) break;
        c.dots.push_back(d);
    }
    return c;
}

TEST_F(StudioRootSheetsViewTest, CoachMarksStepThroughFourTipsAndEndWithGotIt) {
    load(world.seams(), false);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->showCoachMarks(); }));
    CoachCard c;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up afresh on each try, so parts that appear later are found as well.
            c = coach_card(view->rootObject());
            return c.card && c.card->isVisible() && c.main && c.skip && c.text;
        },
        30000));
    EXPECT_EQ(c.card->property("step").toInt(), 0);
    ASSERT_EQ(c.dots.size(), 4u);
    const auto tips = StudioCoachMark::all();
    for (int i = 0; i < 4; ++i) {
        // The step is compared right after the click of the round before, so a click must move the
        // card on at once.
        EXPECT_EQ(c.card->property("step").toInt(), i);
        EXPECT_EQ(c.text->property("text").toString(), tips[size_t(i)].text) << i;
        // For i from 0 to 2 the button reads "Next" and is clicked; at i = 3 it reads "Got it" and
        // the loop leaves it alone.
        EXPECT_EQ(c.main->property("text").toString(), i < 3 ? "Next" : "Got it") << i;
        EXPECT_EQ(c.coloured(), 1) << i;
        EXPECT_EQ(c.colouredAt(), i);
        if (i < 3) {
            clickItem(c.main);
            EXPECT_TRUE(presenter->showCoachMarks());
        }
    }
    // Reaching the last tip is not enough to store the flag; that takes the click that follows.
    EXPECT_FALSE(world.defaults->boolValue("studio.coachMarksSeen.v2"));
    clickItem(c.main);
    // The card slides away, then the tips are over for good.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter->showCoachMarks(); }, 30000));
    EXPECT_TRUE(world.defaults->boolValue("studio.coachMarksSeen.v2"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c.card->isVisible(); }, 30000));
}

TEST_F(StudioRootSheetsViewTest, SkipOnTheFirstTipEndsThemAlsoForANewRootView) {
    // The restart keeps the engine (one process holds the project open).
    StudioRootSeams seams = world.seams();
    // Copied because load() moves its seams; the copy still names the same engine.
    StudioRootSeams restart = seams;
    load(std::move(seams), false);
    ASSERT_TRUE(turn_until(world.scheduler, [&] { return presenter->showCoachMarks(); }));
    CoachCard c;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            c = coach_card(view->rootObject());
            return c.card && c.card->isVisible() && c.skip;
        },
        30000));
    EXPECT_EQ(c.card->property("step").toInt(), 0);
    clickItem(c.skip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !presenter->showCoachMarks(); }, 30000));
    EXPECT_TRUE(world.defaults->boolValue("studio.coachMarksSeen.v2"));
    // A new root view over the same settings file, as after a restart.
    view.reset();
    presenter.reset();
    // Brings the flag to the file before the second store is opened on it.
    world.defaults->sync();
    auto reopened = world.scratch.open();
    restart.defaults = reopened.get();
    // With nullopt load() writes no flag, so the new view goes by what Skip stored.
    load(std::move(restart), std::nullopt);
    // load() has waited for the appearance and the snapshot, the moment at which the marks would
    // come, so their absence is not just a matter of being early.
    EXPECT_FALSE(presenter->showCoachMarks());
    const CoachCard again = coach_card(view->rootObject());
    ASSERT_TRUE(again.card);
    EXPECT_FALSE(again.card->isVisible());
    // The reopened settings go before the view that reads them.
    view.reset();
    presenter.reset();
}

TEST_F(StudioRootSheetsViewTest, TheExportSheetRunsAMasterExportAndStartsAfreshEachTime) {
    load();
    StudioViewModel& m = presenter->model();
    bool imported = false;
    // Gives the project something to export. The continuation has the model as its context, so it
    // runs in the model's thread and can set the local flag.
    m.performImport(sheets_view_tone(world.dir, "Pad", 330), std::nullopt, true, "Pad")
        .then(&m, [&](bool ok) { imported = ok; });
    // Waits for both the import's answer and a snapshot with a track, because one may come before
    // the other.
    ASSERT_TRUE(turn_until(world.scheduler, [&] {
        return imported && m.snapshot() && !m.snapshot()->tracks.empty();
    }));
    // The sheet is not created until it is first shown.
    EXPECT_FALSE(object("exportSheet"));
    m.setExportSheetShown(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("exportSheet"); }, 30000));
    QObject* sheet = object("exportSheet");
    StudioExportDialog* dialog = presenter->exportDialog();
    ASSERT_TRUE(dialog);
    // The sheet must work on the very dialog that the presenter made for this presentation.
    EXPECT_EQ(sheet->property("presenter").value<QObject*>(), dialog);
    EXPECT_EQ(sheet->property("width").toDouble(), 460);
    EXPECT_LE(sheet->property("height").toDouble(), 640);
    const QString out = world.dir.filePath("exports");
    dialog->setFolder(out);
    dialog->startExport();
    // Busy from the call onwards; the export itself runs in the turns below, for which up to two
    // minutes are allowed.
    EXPECT_TRUE(dialog->busy());
    ASSERT_TRUE(turn_until(
        world.scheduler, [&] { return !dialog->busy(); }, 120000));
    // On a failure the engine's own message is printed, if there is one. The output path below is
    // read only after this has held.
    ASSERT_TRUE(dialog->outcomeOk())
        << (dialog->outcome() && dialog->outcome()->message ? *dialog->outcome()->message
                                                            : std::string("no message"));
    ASSERT_TRUE(dialog->outcome()->outputPath);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(*dialog->outcome()->outputPath)));
    QTest::qWait(50);
    if (const char* picture = std::getenv("VELKOR_SHEETS_PICTURE")) {
        EXPECT_TRUE(view->grabWindow().save(QString::fromLocal8Bit(picture)));
    }

    // The close button clears the flag; the next presentation starts afresh.
    dialog->setScope(StudioExportScope::stems);
    auto* close = sheet->findChild<QQuickItem*>("closeButton");
    ASSERT_TRUE(close);
    clickItem(close);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.exportSheetShown(); }, 30000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("exportSheet"); }, 30000));
    m.setExportSheetShown(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isOpen("exportSheet"); }, 30000));
    // Asked from the presenter again and not through `dialog`, because a new presentation replaces
    // the old one, which may be deleted by now.
    ASSERT_NE(presenter->exportDialog(), nullptr);
    EXPECT_EQ(presenter->exportDialog()->scope(), StudioExportScope::master);
    EXPECT_FALSE(presenter->exportDialog()->hasOutcome());
    // The sheet has to change over to the new dialog too, or it would show the old outcome.
    EXPECT_EQ(object("exportSheet")->property("presenter").value<QObject*>(),
              presenter->exportDialog());
    // Escape does not dismiss it: only the close button or the flag does.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // Gives a wrong reaction to Escape time to happen before the sheet is checked to be still
    // open.
    QTest::qWait(20);
    EXPECT_TRUE(isOpen("exportSheet"));
    m.setExportSheetShown(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isOpen("exportSheet"); }, 30000));
}

}  // namespace
}  // namespace velkor::studio
