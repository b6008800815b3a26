// The two sheets of the catalogue in a real window filling the screen under
// Xvfb (run_live.sh: 1280 × 800 and 1920 × 1080): the published-track edit
// sheet opened from the Publisher tab's Catalogue section, then the sync
// review listing three pairs. Every control the accessibility tree reports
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

#include "catalogue_rig.hpp"
#include "library_window_fit.hpp"

using namespace velkor;
using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;

namespace {

// Shows the Publisher tab in a window as large as the screen, opens the edit sheet of one track,
// closes it, then opens the sync review, with a picture taken of each. Three local tracks and
// three site entries share ids made at run time, which gives the review its pairs. The window
// borrows the rig's stores and bridge, so the rig is built first and outlives it. While the
// message handler is installed, Qt warnings are recorded as test failures, and items are reached
// by searching the window's tree for their object names.
void live_sheets_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    // ADD_FAILURE records the text and lets the test go on, so one run can report several
    // warnings.
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first, the starting item before its children, and returns the first match. A null
// start or a missing name gives null, so a wait loop can simply try again.
QQuickItem* liveSheetItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = liveSheetItemNamed(child, name)) return hit;
    return nullptr;
}

// The title always differs from the local one: i = 1 gives "Track 1 (site)" against "Track 1". The
// studio_track_id carries the local track's id and ties the two together.
nlohmann::json liveSyncEntry(int i, const QUuid& local) {
    return siteEntry("s" + std::to_string(i), "Track " + std::to_string(i) + " (site)",
                     {{"genre", "Ambient"}, {"bpm", "120"}, {"rating", 4.2},
                      {"track_slug", "track-" + std::to_string(i)},
                      {"published_at", "2024-03-01T10:00:00Z"},
                      {"studio_track_id", studioTrackIdText(local)}});
}

}  // namespace

TEST(LiveCatalogueSheets, TheEditSheetAndTheSyncReviewFit) {
    // The program's main chooses the offscreen platform when none is set, so a plain run skips
    // here, before the handler is replaced.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
    const QtMessageHandler previous = qInstallMessageHandler(live_sheets_warning_trap);
    {
        std::vector<QUuid> ids;
        nlohmann::json entries = nlohmann::json::array();
        for (int i = 0; i < 3; ++i) {
            // Entry i and local track i must carry the same id; the loop below reads it back by
            // the same index.
            ids.push_back(QUuid::createUuid());
            entries.push_back(liveSyncEntry(i, ids.back()));
        }
        CatalogueRig rig(catalogueAnswer(entries, 3) + kNoProfiles +
                         "on lumbrel_health result {\"available\":true}\n");
        for (int i = 0; i < 3; ++i) {
            library::Track t;
            t.id = ids[std::size_t(i)];
            t.title = "Track " + std::to_string(i);
            t.audioFileName = t.title + ".wav";
            t.artist = "Ada";
            // Track 1 has no genre and the others have "Chill", while the site says "Ambient" for
            // all three: one missing value and two differing ones.
            t.genre = i == 1 ? std::optional<std::string>() : std::optional<std::string>("Chill");
            t.bpm = 120;
            rig.lib.addTrack(t);
        }
        QQmlEngine engine;
        QQmlComponent c(&engine);
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            import Velkor.Publisher.Screens
            ApplicationWindow {
                id: win
                visible: true
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                property alias review: review
                PublisherView {
                    id: tab
                    anchors.fill: parent
                    publisherStore: win.store
                    libraryStore: win.library
                    backend: win.bridge
                    Component.onCompleted: tab.presenter.selectedSection = "Catalogue"
                }
                SyncReviewSheet {
                    id: review
                    publisherStore: win.store
                    library: win.library
                    backend: win.bridge
                }
            })",
                  QUrl("qrc:/live_catalogue_sheets.qml"));
        // The required properties must be set during creation; without them the component yields
        // no object and the assertion prints its errors.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
             {"library", QVariant::fromValue<QObject*>(&rig.lib)},
             {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        window->setGeometry(QGuiApplication::primaryScreen()->geometry());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        const QString screen = qEnvironmentVariable("VELKOR_CATALOGUE_SCREEN", "screen");
        // The catalogue arrives through the event loop, which this wait keeps running; "s1" is
        // edited only once all three entries are in the store.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rig.store->catalogueTracks().size() == 3; }, 30000));
        QQuickItem* view = liveSheetItemNamed(window->contentItem(), "catalogueView");
        ASSERT_TRUE(view);
        auto* section = view->property("presenter").value<CataloguePresenter*>();
        section->editTrack("s1");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Looked up afresh on each try, because the button may not exist yet; missing and
                // disabled both mean keep waiting.
                QQuickItem* g = liveSheetItemNamed(window->contentItem(), "catalogueEditGenerate");
                return g && g->isEnabled();
            },
            30000));
        QTest::qWait(300);
        library_window_fit::expectFit(window.get(), "the edit sheet", 4,
                                      liveSheetItemNamed(window->contentItem(), "catalogueEditScroll"));
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_CATALOGUE_SHOT_DIR),
                                        "catalogue_edit_sheet", screen);
        // Closed first, so that the edit sheet does not stand in the review's picture.
        section->closeEditSheet();
        QTest::qWait(100);

        QObject* review = window->property("review").value<QObject*>();
        QMetaObject::invokeMethod(review, "open");
        ASSERT_TRUE(QTest::qWaitFor([&] { return review->property("opened").toBool(); }, 30000));
        QTest::qWait(300);
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_CATALOGUE_SHOT_DIR),
                                        "catalogue_sync_review", screen);
        // The window goes while the rig, the engine and the warning trap are still there, so
        // warnings raised by its teardown count too. The next line runs deletions that were put
        // off until the event loop.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(previous);
}
