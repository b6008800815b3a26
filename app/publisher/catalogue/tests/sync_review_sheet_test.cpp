// The sync review sheet offscreen, every Qt warning a failure, over the real
// stores and bridge with the scripted back end: nothing to sync, the listed
// pairs driven by their tick boxes and Select All, and a run held mid-push
// that goes on to its refresh after Escape closed the sheet.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "catalogue_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/catalogue/sync_review_presenter.hpp"

using namespace velkor;
using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;

namespace {

// Drives the sync review sheet by mouse and keyboard in a small window and checks both what it
// displays and what its presenter holds. Each test gives the window helper a scripted back end and
// local tracks; the helper fills the library, fetches the catalogue and then creates the sheet,
// still closed. A test must call open before it looks for controls. Site entries and local tracks
// are paired by these two fixed ids. Since the sheet and the back end answer through the event
// loop, most steps wait for a condition before the next one.
const QUuid kSheetA(QStringLiteral("1a000000-0000-4000-8000-00000000001a"));
const QUuid kSheetB(QStringLiteral("1b000000-0000-4000-8000-00000000001b"));

QQuickItem* sheetItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = sheetItemNamed(child, name)) return hit;
    return nullptr;
}

// Gathers texts in tree order, an item's own before its children's. A hidden item ends the walk
// for its whole branch, so texts beneath it are left out.
void sheetCollectTexts(QQuickItem* from, QStringList& out) {
    if (!from || !from->isVisible()) return;
    const QVariant text = from->property("text");
    // Items without a text property return an invalid variant and are passed over, but their
    // children are still visited.
    if (text.isValid() && !text.toString().isEmpty()) out << text.toString();
    for (QQuickItem* child : from->childItems())
        sheetCollectTexts(child, out);
}

// Members are destroyed in reverse order, so the engine goes before the rig whose objects its QML
// uses. The window is released earlier still, in the destructor.
struct SyncSheetWindow {
    CatalogueRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous;

    SyncSheetWindow(const std::string& scenario, std::vector<library::Track> local)
        : rig(scenario) {
        for (const auto& t : local)
            rig.lib.addTrack(t);
        // The catalogue is asked for before the sheet exists. This is also the first of the two
        // fetch_catalogue requests that the mid-run test counts.
        rig.fetch();
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            ApplicationWindow {
                id: win
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                property alias sheet: sheet
                SyncReviewSheet {
                    id: sheet
                    publisherStore: win.store
                    library: win.library
                    backend: win.bridge
                }
            })",
                          QUrl("qrc:/sync_review_sheet_test.qml"));
        // The QML gives no size, so width and height come in here together with the required
        // objects.
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
             {"library", QVariant::fromValue<QObject*>(&rig.lib)},
             {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())},
             {"width", 1000},
             {"height", 700}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        // A constructor cannot use a fatal assertion, so the failure is recorded above and this
        // return skips the steps that need a window.
        if (!window) return;
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~SyncSheetWindow() {
        // Released before the old handler returns, so a warning raised while the sheet is torn
        // down still fails the test.
        window.reset();
        qInstallMessageHandler(previous);
    }
    QObject* sheet() const { return window->property("sheet").value<QObject*>(); }
    SyncReviewPresenter& presenter() const {
        return *sheet()->property("presenter").value<SyncReviewPresenter*>();
    }
    // Waits for opened rather than visible, as a popup reports opened only when its enter
    // transition has ended and clicks meet a settled sheet.
    void open() {
        QMetaObject::invokeMethod(sheet(), "open");
        ASSERT_TRUE(spin_until([&] { return sheet()->property("opened").toBool(); }));
    }
    QQuickItem* find(const QString& name) const {
        return sheetItemNamed(window->contentItem(), name);
    }
    // A missing item, a hidden one and one not yet given a width all count as not shown, so this
    // can be polled while the sheet is still being laid out.
    bool shows(const QString& name) const {
        QQuickItem* i = find(name);
        return i && i->isVisible() && i->width() > 0;
    }
    QStringList texts() const {
        QStringList out;
        sheetCollectTexts(window->contentItem(), out);
        return out;
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item);
    }
    // Also false when the item does not exist or when a parent is disabled.
    bool enabled(const QString& name) const {
        QQuickItem* i = find(name);
        return i && i->isEnabled();
    }
};

// Genre and mood stay unset, so a site entry that has either one differs from this track in that
// field.
library::Track sheetLocal(const QUuid& id, const std::string& title) {
    library::Track t;
    t.id = id;
    t.title = title;
    t.audioFileName = title + ".wav";
    t.artist = "Ada";
    return t;
}

// The id is written last and replaces any studio_track_id passed in more.
nlohmann::json sheetEntry(const std::string& id, const std::string& title, const QUuid& local,
                          nlohmann::json more = nlohmann::json::object()) {
    more["studio_track_id"] = studioTrackIdText(local);
    return siteEntry(id, title, more);
}

}  // namespace

TEST(SyncReviewSheet, WithNothingToSyncSaysSoAndCannotRun) {
    // Both sides are called "One" and share an id, so the pair is matched but has nothing to list.
    SyncSheetWindow w(catalogueAnswer(nlohmann::json::array({sheetEntry("s1", "One", kSheetA)}), 1),
                      {sheetLocal(kSheetA, "One")});
    w.open();
    EXPECT_TRUE(w.shows("syncEverythingInSync"));
    EXPECT_FALSE(w.shows("syncList"));
    EXPECT_TRUE(w.texts().contains("Everything is in sync!"));
    EXPECT_EQ(w.find("syncReviewCount")->property("text").toString(), "0 tracks have differences");
    EXPECT_FALSE(w.enabled("syncRun"));
    EXPECT_FALSE(w.shows("syncResult"));
    // Only Cancel or Escape closes it: a press outside leaves it open.
    QTest::mouseClick(w.window.get(), Qt::LeftButton, {}, QPoint(5, 5));
    // There is no event to wait for when nothing should happen, so a short pause gives a wrong
    // close the time to show itself.
    QTest::qWait(50);
    EXPECT_TRUE(w.sheet()->property("visible").toBool());
    w.click("syncCancel");
    ASSERT_TRUE(spin_until([&] { return !w.sheet()->property("visible").toBool(); }));
    EXPECT_FALSE(w.presenter().isShown());
}

TEST(SyncReviewSheet, ListsThePairsFieldByFieldAndTheTicksDriveTheRunButton) {
    // The first pair differs in title and genre, hence "2 fields"; the second has equal titles and
    // only a mood on the site, hence "1 field".
    SyncSheetWindow w(
        catalogueAnswer(nlohmann::json::array({sheetEntry("s1", "One (site)", kSheetA,
                                                          {{"genre", "Ambient"}}),
                                               sheetEntry("s2", "Two", kSheetB, {{"mood", "calm"}})}),
                        2),
        {sheetLocal(kSheetA, "One"), sheetLocal(kSheetB, "Two")});
    w.open();
    ASSERT_TRUE(spin_until([&] { return w.shows("syncList"); }));
    EXPECT_EQ(w.find("syncReviewCount")->property("text").toString(), "2 tracks have differences");
    // Rows can appear after the list itself, so the last row's tick is awaited before the texts
    // are collected once for all the checks.
    ASSERT_TRUE(spin_until([&] { return w.shows("syncTick-s2"); }));
    const QStringList texts = w.texts();
    for (const char* t : {"One (site)", "2 fields", "Two", "1 field", "Title", "Genre", "Mood",
                          "Local:", "Server:", "Ambient", "calm", "Push Selected to Server"})
        EXPECT_TRUE(texts.contains(t)) << t;
    // This is the em dash; neither local track has a genre or mood to show beside the site's
    // value.
    EXPECT_TRUE(texts.contains(QString(QChar(0x2014))));
    EXPECT_EQ(w.find("syncTick-s1")->property("checked"), true);
    EXPECT_TRUE(w.enabled("syncRun"));

    w.click("syncTick-s1");
    w.click("syncTick-s2");
    // The presenter's selection and the button's state are awaited one after the other, as the
    // view follows the presenter.
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedIds().empty(); }));
    ASSERT_TRUE(spin_until([&] { return !w.enabled("syncRun"); }));
    EXPECT_EQ(w.find("syncTick-s1")->property("checked"), false);
    w.click("syncSelectAll");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedIds().size() == 2; }));
    ASSERT_TRUE(spin_until([&] { return w.find("syncTick-s2")->property("checked").toBool(); }));
    EXPECT_TRUE(w.enabled("syncRun"));

    w.click("syncDirectionPull");
    ASSERT_TRUE(spin_until([&] { return w.presenter().direction() == SyncDirection::pullToLocal; }));
    ASSERT_TRUE(spin_until([&] { return w.texts().contains("Pull Selected to Local"); }));
}

TEST(SyncReviewSheet, EscapeClosesItMidRunAndTheRunStillEnds) {
    // The hold keeps a push unanswered until release is called, which freezes the run at a known
    // point.
    SyncSheetWindow w(
        catalogueAnswer(nlohmann::json::array({sheetEntry("s1", "One (site)", kSheetA),
                                               sheetEntry("s2", "Two (site)", kSheetB)}),
                        2) +
            "on update_published_track result {}\non update_published_track hold\n",
        {sheetLocal(kSheetA, "One"), sheetLocal(kSheetB, "Two")});
    w.open();
    ASSERT_TRUE(spin_until([&] { return w.enabled("syncRun"); }));
    w.click("syncRun");
    // One request sent and none answered: the run is now in the middle of its two pairs.
    ASSERT_TRUE(spin_until([&] { return w.rig.sent("update_published_track") == 1; }));
    EXPECT_TRUE(w.presenter().isSyncing());
    EXPECT_FALSE(w.enabled("syncRun"));
    // The other controls stay live while it runs.
    EXPECT_TRUE(w.enabled("syncSelectAll"));
    EXPECT_TRUE(w.enabled("syncCancel"));
    QTest::keyClick(w.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !w.sheet()->property("visible").toBool(); }));
    // Each release answers one push. The first lets the second pair go out, the second lets the
    // run move on to its refresh.
    w.rig.release();
    ASSERT_TRUE(spin_until([&] { return w.rig.sent("update_published_track") == 2; }));
    w.rig.release();
    // One fetch came from setting up the window and one from the end of the run, which makes two.
    ASSERT_TRUE(spin_until([&] { return w.rig.sent("fetch_catalogue") == 2; }));
    ASSERT_TRUE(spin_until([&] { return !w.presenter().isSyncing(); }));
    EXPECT_EQ(w.presenter().resultText(), "Synced 2 tracks");
    // Fatal on purpose, since back() must not be called on an empty list.
    ASSERT_FALSE(w.rig.toasts.empty());
    EXPECT_EQ(w.rig.toasts.back().text, "Synced 2 tracks");

    // Shown again, it starts afresh.
    w.open();
    // The finished run left "Synced 2 tracks" as its result, so a hidden syncResult shows that
    // opening cleared it.
    EXPECT_FALSE(w.shows("syncResult"));
    EXPECT_EQ(w.presenter().direction(), SyncDirection::pushToServer);
}
