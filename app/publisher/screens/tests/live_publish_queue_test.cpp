// The publish queue screen in a real window filling the screen under Xvfb
// (run_live.sh: 1280 × 800 and 1920 × 1080): one row per status with the
// import browser open above them, a run in progress with a failure, and the
// pre-flight sheet with errors. Every control the accessibility tree reports
// must lie inside the window and under no other; the pictures are kept.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "library_window_fit.hpp"
#include "publish_rig.hpp"
#include "velkor/publisher/screens/publish_queue_presenter.hpp"
#include "velkor/publisher/screens/publisher_tab_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using namespace velkor::publisher::testing;

namespace {

// Turns Qt warnings and worse into non-fatal failures; debug, info and the platform's size-hint
// message are ignored.
void live_queue_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// The id is built from the number, zero-padded to eight digits: 21 gives
// 00000021-CAFE-4BBB-8CCC-000000000000. Equal numbers therefore give equal ids, and a script
// written beforehand can name a track. Tracks in one test need different numbers.
library::Track liveTrack(int n, const std::string& title, std::int64_t rating = 0) {
    library::Track t;
    t.id = QUuid(QStringLiteral("%1-CAFE-4BBB-8CCC-000000000000").arg(n, 8, 10, QChar('0')));
    t.title = title;
    t.audioFileName = title + ".wav";
    t.artist = "Nova Vale";
    t.genre = "Synthwave";
    t.bpm = 118;
    t.rating = rating;
    return t;
}

// Starts from the track and fills in what the track here does not carry, so that a candidate is
// complete unless a test spoils a field on purpose. With no status given it has the default one.
PublishCandidate liveCandidate(const library::Track& t, PublishStatus status = {}) {
    PublishCandidate c = PublishCandidate::from(t);
    c.duration = 184;
    c.musicalKey = "A minor";
    c.requestISRC = false;
    c.status = std::move(status);
    return c;
}

// The filter limits the rule to one track's id. The reply is a result with nothing in it, which
// the run test expects to be counted as a failure.
std::string liveFails(const library::Track& t) {
    return "on publish_track@studio_track_id=" + studioTrackIdText(t.id) + " result {}\n";
}

// There is no SetUp, because each test needs its own script; a test calls `start` itself before
// touching the window or the presenter.
class LivePublishQueue : public ::testing::Test {
  protected:
    void start(const std::string& scenario) {
        // The skip and the ASSERTs below return from `start` only, not from the test. That is why
        // each test checks `window` right after the call and leaves if it is null.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_queue_warning_trap);
        rig = std::make_unique<PipelineRig>(scenario);
        rig->store->signInForTesting({"kc-ada", "acc-1"});
        // The tab gets its store before the view is created, so the view never sees it without
        // one.
        tab.setStore(rig->store.get());
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                required property PublisherTabPresenter tabPresenter
                PublishQueueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    tab: tabPresenter
                }
            })",
                  QUrl("qrc:/live_publish_queue.qml"));
        // All four required properties have to be supplied at creation. The library and the tab
        // are passed by address and stay owned by the rig and the fixture.
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig->store.get())},
             {"library", QVariant::fromValue<QObject*>(&rig->lib)},
             {"bridge", QVariant::fromValue<QObject*>(rig->vm.get())},
             {"tabPresenter", QVariant::fromValue<QObject*>(&tab)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        presenter = window->findChild<QQuickItem*>("publishQueueView")
                        ->property("presenter")
                        .value<PublishQueuePresenter*>();
        ASSERT_TRUE(presenter);
    }
    // Destroys the window, then the objects queued for deletion, then the rig, so the QML is gone
    // before the stores it reads. The checks matter after a skip, when none of these were set.
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        if (previous) qInstallMessageHandler(previous);
    }
    void shot(const QString& name) {
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }

    // Declared first and so destroyed last, after the window whose view holds a pointer to it.
    PublisherTabPresenter tab;
    std::unique_ptr<PipelineRig> rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    PublishQueuePresenter* presenter = nullptr;
    QtMessageHandler previous = nullptr;
};

// Statuses are placed in the queue directly instead of being reached by a run, since states such
// as converting and uploading would not otherwise stand still side by side.
TEST_F(LivePublishQueue, EveryStatusWithTheBrowserAboveFits) {
    using P = PublishStatus;
    start(happy());
    if (!window) return;
    std::vector<library::Track> tracks;
    // The ratings come out as 1, 2, 3, 0, 1, 2, so the browser has both rated and unrated rows.
    for (int i = 1; i <= 6; ++i) tracks.push_back(liveTrack(i, "Midnight Run " + std::to_string(i), i % 4));
    rig->setLibrary(tracks);
    // Published appears twice, once without a date and once five days ahead. The date is taken
    // from the current time, so it lies in the future whenever the test runs.
    const std::vector<PublishStatus> statuses = {
        {P::Converting{0.5}},
        {P::Fingerprinting{}},
        {P::CheckingDuplicates{}},
        {P::Uploading{0.42}},
        {P::DuplicateWarning{{DuplicateMatch{"m1", "Neon Coast", "Echo Dawn", 0.91}}}},
        {P::Failed{"Upload failed: the site answered 502"}},
        {P::Published{"t", "midnight-run", std::nullopt}},
        {P::Published{"t", "later", QDateTime::currentDateTime().addDays(5)}},
        {P::Unpublished{}},
        {P::ReadyToPublish{}},
    };
    std::vector<PublishCandidate> queue;
    // Numbers start at 20 to keep these ids apart from the library tracks, which use 1 to 6.
    for (std::size_t i = 0; i < statuses.size(); ++i)
        queue.push_back(liveCandidate(liveTrack(int(i) + 20, "Song " + std::to_string(i + 1)),
                                      statuses[i]));
    rig->store->setCandidatesForTesting(queue);
    presenter->setShowLibraryImport(true);
    // The browser may be created before it is shown, so both its existence and its visibility are
    // awaited.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* b = window->findChild<QQuickItem*>("importAboveList");
        return b && b->isVisible();
    }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the publish queue's rows", 20);
    shot("publish_queue_rows");
}

// Four candidates give three publish requests: the first is already published and is passed over,
// the second fails, the third is held in mid-upload, and the fourth waits its turn behind it.
TEST_F(LivePublishQueue, ARunWithAFailureFits) {
    using P = PublishStatus;
    // Made before `start`, because the script needs the id of the track that is to fail.
    const auto a = liveTrack(1, "Published Before"), b = liveTrack(2, "Breaks"),
               c = liveTrack(3, "Held Upload"), d = liveTrack(4, "Waiting");
    start(std::string(kConverted) + kPrinted + kNoMatches +
          "on fetch_catalogue result {\"data\":{\"tracks\":[],\"total\":0}}\n" + liveFails(b) +
          "on publish_track hold\n");
    if (!window) return;
    rig->store->setCandidatesForTesting({liveCandidate(a, {P::Published{"t", "a", std::nullopt}}),
                                         liveCandidate(b), liveCandidate(c), liveCandidate(d)});
    presenter->publishAll();
    // Two requests mean that the failing track was tried and the run moved on to the held one. The
    // failure count is awaited separately, since the row must show it in the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->paramsOfAll("publish_track").size() == 2; },
                                30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return presenter->failedCount() == 1; }, 30000));
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "a run with a failure", 12);
    shot("publish_queue_running");
    // Released only after the picture is taken. This lets the third track finish, and the fourth
    // then sends the third request, which is held in turn and needs the second release.
    rig->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->paramsOfAll("publish_track").size() == 3; },
                                30000));
    rig->release();
    // Waits for the run to end, so that TearDown does not destroy the store in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig->store->isPublishing(); }, 30000));
}

TEST_F(LivePublishQueue, TheSheetWithErrorsFits) {
    start(happy());
    if (!window) return;
    // Three candidates with one fault each: an empty title, an empty genre and a duration of 6.
    // The fourth is left complete, so the sheet has to deal with a mixed queue.
    auto a = liveCandidate(liveTrack(1, "")), b = liveCandidate(liveTrack(2, "No Genre Here"));
    b.genre = "";
    auto c = liveCandidate(liveTrack(3, "Too Short"));
    c.duration = 6;
    rig->store->setCandidatesForTesting({a, b, c, liveCandidate(liveTrack(4, "Clean"))});
    presenter->publishAll();
    // With these faults in the queue, `publishAll` brings up the sheet; a null result means that
    // it did not open.
    QQuickItem* sheet = library_window_fit::openedPopup(window.get(), "preflightSheet");
    ASSERT_TRUE(sheet);
    QTest::qWait(300);
    library_window_fit::expectFit(window.get(), "the pre-flight sheet", 4, sheet);
    shot("preflight_sheet_errors");
}

}  // namespace
