// The Library tab's view offscreen over the real stores, every QML warning a
// failure: the empty library, the no-match text, the flat list with one row
// playing and one selected, and the row's controls firing their actions.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "browser_rig.hpp"
#include "velkor/foundation/notification_center.hpp"

using namespace browser_rig;

namespace {

void library_view_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Delegates are the list's visual children, not its QObject ones.
std::vector<QQuickItem*> view_items_named(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* child : from->childItems()) {
        if (child->objectName() == name) out.push_back(child);
        for (QQuickItem* i : view_items_named(child, name))
            out.push_back(i);
    }
    return out;
}

// "Song 0" to "Song n-1" by Nova, newest first in that order.
std::vector<Track> view_songs(int n) {
    std::vector<Track> ts;
    for (int i = 0; i < n; ++i) {
        Track t = song("Song " + std::to_string(i), "Nova");
        t.createdAt.secondsSinceReferenceDate = 1000 - i;
        ts.push_back(t);
    }
    return ts;
}

bool view_spin_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class LibraryViewQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(library_view_warning_trap); }
    void TearDown() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // The tab in a 1280 × 800 window over the rig's stores.
    LibraryViewPresenter* show() {
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library\nimport Velkor.LibraryBrowser\n"
                  "ApplicationWindow {\n id: win; width: 1280; height: 800; visible: true\n"
                  " required property QtObject library\n required property AudioPlayer player\n"
                  " required property PlaybackQueue queue\n required property QtObject coordinator\n"
                  " required property QtObject publisher\n"
                  // Counts the keys the tab lets through.
                  " Item { id: outer; objectName: \"outer\"; anchors.fill: parent\n"
                  "  property int unhandledKeys: 0\n"
                  "  Keys.onPressed: outer.unhandledKeys = outer.unhandledKeys + 1\n"
                  " LibraryView { objectName: \"tab\"; anchors.fill: parent; focus: true\n"
                  "  library: win.library; player: win.player; playbackQueue: win.queue\n"
                  "  backend: null; studioCoordinator: win.coordinator;"
                  " publisherStore: win.publisher } }\n}\n",
                  QUrl::fromLocalFile(QDir::tempPath() + "/library_view_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        QObject* made = c.createWithInitialProperties(
            {{"library", QVariant::fromValue<QObject*>(&rig.store)},
             {"player", QVariant::fromValue(&rig.audio.player)},
             {"queue", QVariant::fromValue(&rig.queue)},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"publisher", QVariant::fromValue<QObject*>(&rig.publisher)}});
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        auto* tab = window->findChild<QQuickItem*>("tab");
        EXPECT_TRUE(tab);
        return tab ? qobject_cast<LibraryViewPresenter*>(tab->property("p").value<QObject*>())
                   : nullptr;
    }
    // The tab shown in flat mode: its list once it is on screen, or null.
    QQuickItem* showFlat(LibraryViewPresenter*& p) {
        p = show();
        if (!p) return nullptr;
        p->setViewModeValue(LibraryViewPresenter::Flat);
        QQuickItem* list = item("flatList");
        return view_spin_until([&] { return shown(list); }) ? list : nullptr;
    }
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    bool shown(QQuickItem* i) { return i && i->isVisible() && i->width() > 0 && i->height() > 0; }
    // An item by its name among the visual children (a Repeater's rows too).
    QQuickItem* visual(const char* name) {
        const auto found = view_items_named(window->contentItem(), QString::fromUtf8(name));
        return found.empty() ? nullptr : found.front();
    }
    QObject* popup(const char* name) { return window->findChild<QObject*>(name); }
    int unhandledKeys() { return item("outer")->property("unhandledKeys").toInt(); }
    // Keys to the track area, as a person types them there.
    void press(Qt::Key key) {
        item("trackAreaFrame")->forceActiveFocus();
        QTest::keyClick(window.get(), key);
    }
    // Files dragged onto the track area and let go: whether the drop was taken.
    bool dropFiles(const QList<QUrl>& urls) {
        QQuickItem* area = item("trackAreaFrame");
        const QPointF at = area->mapToScene(QPointF(area->width() / 2, area->height() / 2));
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop);
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    void click(QQuickItem* i) {
        const QPointF at = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint());
    }

    BrowserRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace

TEST_F(LibraryViewQml, AnEmptyLibraryShowsItsViewInEveryModeWithASearchSet) {
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setSearchText("drum");
    for (auto m : {LibraryViewPresenter::Flat, LibraryViewPresenter::Hierarchical,
                   LibraryViewPresenter::Grid}) {
        p->setViewModeValue(m);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown(item("emptyLibraryView"))) << m;
        EXPECT_FALSE(shown(item("flatList")));
    }
    rig.coordinator.setSelectedTab(2);
    click(item("openStudioButton"));
    EXPECT_EQ(rig.coordinator.selectedTab(), 1) << "Open Studio goes to the Create tab";
}

TEST_F(LibraryViewQml, ASearchThatHidesEverythingSaysWhy) {
    rig.setTracks({song("One"), song("Two")});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_TRUE(shown(item("columnBrowserPlaceholder"))) << "the tab opens in the column browser";
    p->setViewModeValue(LibraryViewPresenter::Flat);
    p->setSearchText(" drum ");
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(item("noMatchesView")));
    EXPECT_EQ(item("noMatchesReason")->property("text").toString(),
              QString::fromUtf8("2 tracks in your library, but none match \u201Cdrum\u201D. Clear "
                                "the search box to see them all."));
    EXPECT_EQ(rig.store.tracks().size(), 2u);
}

TEST_F(LibraryViewQml, TheFlatListsRowsPlayRateAndMoveWithTheKeys) {
    const std::vector<Track> ts = view_songs(30);
    rig.makeAudio(ts[0].audioFileName);
    rig.setTracks(ts);
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlat(p);
    ASSERT_TRUE(p && list);
    EXPECT_EQ(list->property("count").toInt(), 30);
    // The first row's play button plays it and selects it.
    QQuickItem* firstRow = nullptr;
    ASSERT_TRUE(view_spin_until([&] {
        for (QQuickItem* r : view_items_named(list, "playPauseButton"))
            if (r->isVisible() && r->mapToItem(list, QPointF(0, 0)).y() < 30) firstRow = r;
        return firstRow != nullptr;
    }));
    click(firstRow);
    ASSERT_TRUE(view_spin_until([&] { return rig.audio.player.isPlaying(); }));
    EXPECT_EQ(rig.queue.queue().size(), 30u);
    EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(ts[0]));
    QQuickItem* stop = nullptr;
    ASSERT_TRUE(view_spin_until([&] {
        for (QQuickItem* s : view_items_named(list, "stopButton"))
            if (s->isVisible()) stop = s;
        return stop != nullptr;
    })) << "a playing row shows its stop button";
    // Down moves the current track; the third star of the first row rates it.
    QTest::keyClick(window.get(), Qt::Key_Down);
    EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(ts[1]));
    QQuickItem* star = nullptr;
    for (QQuickItem* s : view_items_named(list, "star3"))
        if (s->isVisible() && s->mapToItem(list, QPointF(0, 0)).y() < 30) star = s;
    ASSERT_TRUE(star);
    click(star);
    ASSERT_TRUE(view_spin_until([&] { return rig.stored(ts[0].id)->rating == 3; }));
    // A drag offers the id as text and the audio file, which a file manager takes.
    QQuickItem* row = nullptr;
    for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
        if (r->isVisible() && r->mapToItem(list, QPointF(0, 0)).y() < 30) row = r;
    ASSERT_TRUE(row);
    auto inRow = [&](const char* expression) {
        QQmlExpression e(qmlContext(row), row, QString::fromUtf8(expression));
        return e.evaluate();
    };
    const QVariantMap mime = inRow("Drag.mimeData").toMap();
    EXPECT_EQ(mime.value("text/plain").toString(), rig.idOf(ts[0]));
    EXPECT_EQ(QUrl(mime.value("text/uri-list").toString()), rig.audio.url("Song 0.wav"));
    EXPECT_TRUE(inRow("Drag.dragType === Drag.Automatic").toBool());
    click(stop);
    EXPECT_FALSE(rig.audio.player.currentURL());
    EXPECT_TRUE(p->selectedTrackIdText().isEmpty());
}

TEST_F(LibraryViewQml, ARatingKeepsTheListWhereItWasScrolled) {
    const std::vector<Track> ts = view_songs(200);
    rig.setTracks(ts);
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlat(p);
    ASSERT_TRUE(p && list);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, 150),
                              Q_ARG(int, 0 /* ListView.Beginning */));
    QCoreApplication::processEvents();
    const double scrolled = list->property("contentY").toDouble();
    ASSERT_GT(scrolled, 1000);
    p->setRating(rig.idOf(ts[150]), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->trackModel()->lastChange(),
              library_browser::FilteredTrackListModel::Change::rowsChanged);
    EXPECT_EQ(list->property("contentY").toDouble(), scrolled);
    EXPECT_EQ(list->property("count").toInt(), 200);
    // The row on screen shows the new rating.
    QQuickItem* row = nullptr;
    for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
        if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(ts[150]))
            row = r;
    ASSERT_TRUE(row);
    EXPECT_EQ(row->property("track").toMap().value("rating").toInt(), 5);
}

// The list binds rows only a few pixels beyond what is in view; a jump to a
// row must still put that row where the mode says, on screen, with the scroll
// position counted from the list's first row.
TEST_F(LibraryViewQml, PositioningARowPutsItWhereTheModeSays) {
    const std::vector<Track> ts = view_songs(200);
    rig.setTracks(ts);
    enum Mode { beginning = 0, center = 1, end = 2, contain = 3 };
    // Each from a tab just shown (the jump before its first layout, as a
    // position restored when the tab opens), or from the end it was dragged to.
    struct Case { bool fromEnd; int to; Mode mode; };
    for (const Case c : {Case{false, 150, beginning}, Case{false, 150, end},
                         Case{false, 150, center}, Case{false, 199, contain},
                         Case{true, 3, beginning}, Case{false, 3, contain}}) {
        TearDown();  // the last case's window gone as between tests
        SetUp();
        LibraryViewPresenter* p = nullptr;
        QQuickItem* list = showFlat(p);
        ASSERT_TRUE(p && list);
        if (c.fromEnd) list->setProperty("contentY", list->property("contentHeight").toDouble() +
                                                 list->property("bottomMargin").toDouble() -
                                                 list->height());
        if (c.fromEnd) QCoreApplication::processEvents();
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, c.to),
                                  Q_ARG(int, int(c.mode)));
        QCoreApplication::processEvents();
        QQuickItem* row = nullptr;
        for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
            if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(ts[c.to]))
                row = r;
        ASSERT_TRUE(row) << c.to << " " << c.mode;
        const double top = row->mapToItem(list, QPointF(0, 0)).y();
        const double bottom = top + row->height();
        const double h = list->height();
        switch (c.mode) {
        case beginning: EXPECT_EQ(top, 0) << c.to; break;
        case end: EXPECT_EQ(bottom, h) << c.to; break;
        case center: EXPECT_NEAR((top + bottom) / 2, h / 2, 1) << c.to; break;
        case contain:
            EXPECT_GE(top, 0) << c.to;
            EXPECT_LE(bottom, h) << c.to;
            break;
        }
        // The scroll position counts from the first row, as the scroll bar shows it.
        EXPECT_EQ(list->property("originY").toDouble(), 0) << c.to << " " << c.mode;
        EXPECT_EQ(list->property("contentY").toDouble() + top,
                  c.to * (row->height() + 2)) << c.to << " " << c.mode;
    }
}

TEST_F(LibraryViewQml, TheRowsTickDoubleClickAndMenuReachTheTab) {
    const std::vector<Track> ts = view_songs(3);
    for (const Track& t : ts)
        rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    BrowserLog log;
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlat(p);
    ASSERT_TRUE(p && list);
    auto rowOf = [&](const Track& t) -> QQuickItem* {
        for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
            if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(t)) return r;
        return nullptr;
    };
    auto inRow = [&](const Track& t, const char* name) -> QQuickItem* {
        QQuickItem* r = rowOf(t);
        if (!r) return nullptr;
        const auto found = view_items_named(r, name);
        return found.empty() ? nullptr : found.front();
    };

    // The tick, shown in selection mode only.
    ASSERT_TRUE(inRow(ts[0], "tickButton"));
    EXPECT_FALSE(inRow(ts[0], "tickButton")->isVisible());
    p->setSelectionMode(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(inRow(ts[0], "tickButton")));
    click(inRow(ts[0], "tickButton"));
    EXPECT_EQ(p->selectedTrackIds(), (std::set<QUuid>{ts[0].id}));
    p->setSelectionMode(false);

    // A double click opens the track for editing.
    QQuickItem* title = inRow(ts[0], "titleLabel");
    ASSERT_TRUE(title);
    QTest::mouseDClick(window.get(), Qt::LeftButton, {},
                       title->mapToScene(QPointF(10, title->height() / 2)).toPoint());
    ASSERT_TRUE(view_spin_until([&] { return p->showEditSheet(); }));
    EXPECT_EQ(p->trackToEdit(), ts[0]);
    p->setShowEditSheet(false);

    // Each item of the actions menu, opened from its row's button.
    auto menuItem = [&](const QString& text) -> QQuickItem* {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* from) -> QQuickItem* {
            for (QQuickItem* c : from->childItems()) {
                if (c->isVisible() && QString(c->metaObject()->className()).contains("MenuItem") &&
                    c->property("text").toString() == text)
                    return c;
                if (QQuickItem* f = find(c)) return f;
            }
            return nullptr;
        };
        return find(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                        : window->contentItem());
    };
    struct MenuCase {
        const char* text;
        const Track* track;
        std::function<bool()> done;
        std::function<void()> undo;
    };
    auto logged = [&](const std::string& line) {
        const auto lines = log.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const std::vector<MenuCase> table{
        {"Export Audio File", &ts[1],
         [&] { return p->showExportSheet() && p->exportTracks() == std::vector<Track>{ts[1]}; },
         [&] { p->setShowExportSheet(false); }},
        {"Move to Artist/Album", &ts[1],
         [&] { return p->showMoveTrack() && p->trackToMove() == ts[1] && p->moveToArtist() == "Nova"; },
         [&] { p->setShowMoveTrack(false); }},
        {"Send to Studio", &ts[1],
         [&] { return rig.coordinator.selectedTab() == 1 && rig.coordinator.pendingParameters(); },
         [&] { rig.coordinator.setSelectedTab(2); }},
        {"Open in Studio", &ts[1],
         [&] { return rig.coordinator.selectedTab() == 5 && rig.coordinator.pendingLanding(); },
         [&] { rig.coordinator.setSelectedTab(2); }},
        {"Split into Stems", &ts[1], [&] { return rig.coordinator.selectedTab() == 4; },
         [&] { rig.coordinator.setSelectedTab(2); }},
        {"Auto-name Track", &ts[1],
         [&] { return logged("[ERROR] Auto-name failed: Python backend is not running."); }, [] {}},
        {"Duplicate Track", &ts[2], [&] { return rig.store.tracks().size() == 4; }, [] {}},
        {"Delete Track", &ts[1], [&] { return !rig.stored(ts[1].id); }, [] {}},
    };
    for (const auto& k : table) {
        QQuickItem* button = inRow(*k.track, "actionsButton");
        ASSERT_TRUE(shown(button)) << k.text;
        click(button);
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(view_spin_until([&] { return (entry = menuItem(k.text)) != nullptr; })) << k.text;
        ASSERT_TRUE(view_spin_until([&] { return entry->isVisible() && entry->height() > 0; }));
        click(entry);
        EXPECT_TRUE(view_spin_until(k.done)) << k.text;
        k.undo();
        ASSERT_TRUE(view_spin_until([&] { return !menuItem(k.text); })) << k.text << ": the menu closed";
    }
    EXPECT_EQ(rig.store.tracks().size(), 3u);
    EXPECT_EQ(rig.store.tracks().front().title, "Song 2 (Copy)");
}

TEST_F(LibraryViewQml, TheFrameAnswersItsKeysInEveryModeAndTakesEveryDrop) {
    const std::vector<Track> ts = view_songs(4);
    rig.makeAudio(ts[0].audioFileName);
    rig.setTracks(ts);
    BrowserLog log;
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_TRUE(shown(item("headerBar")));
    EXPECT_TRUE(shown(item("countLine")));
    EXPECT_EQ(item("countText")->property("text").toString(), "4 tracks");
    p->setSearchText("Song 1");
    EXPECT_EQ(item("countText")->property("text").toString(), "1 of 4 tracks");
    p->setSearchText("");

    // Nothing current: Return and Delete do nothing and go no further.
    const int let = unhandledKeys();
    press(Qt::Key_Return);
    press(Qt::Key_Delete);
    EXPECT_EQ(unhandledKeys(), let) << "both keys taken";
    EXPECT_FALSE(p->showEditSheet());
    EXPECT_EQ(rig.store.tracks().size(), 4u);
    press(Qt::Key_A);
    EXPECT_EQ(unhandledKeys(), let + 1) << "other keys pass on";

    for (auto mode : {LibraryViewPresenter::Hierarchical, LibraryViewPresenter::Grid,
                      LibraryViewPresenter::Flat}) {
        p->setViewModeValue(mode);
        QCoreApplication::processEvents();
        p->setSelectedTrack(std::nullopt);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(rig.store.tracks()[0])) << mode;
        press(Qt::Key_Enter);
        EXPECT_TRUE(p->showEditSheet()) << mode;
        ASSERT_TRUE(view_spin_until([&] { return popup("editSheet")->property("visible").toBool(); }));
        p->setShowEditSheet(false);
        ASSERT_TRUE(view_spin_until([&] { return !popup("editSheet")->property("visible").toBool(); }));
    }
    EXPECT_EQ(unhandledKeys(), let + 1);
    // Delete removes the current track and its file at once.
    press(Qt::Key_Delete);
    EXPECT_FALSE(rig.stored(ts[0].id));
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Song 0.wav")));
    EXPECT_EQ(item("countText")->property("text").toString(), "3 tracks");
    EXPECT_TRUE(p->selectedTrackIdText().isEmpty());

    // A drop is taken whatever it holds.
    QFile note(rig.audio.tmp.path() + "/notes.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    EXPECT_TRUE(dropFiles({QUrl::fromLocalFile(note.fileName())}));
    EXPECT_TRUE(dropFiles({}));
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[INFO] File drop import is not built yet."),
              2);
    EXPECT_EQ(rig.store.tracks().size(), 3u);
}

TEST_F(LibraryViewQml, TheMenusCommandsRaiseTheirSheetsAndAnEmptyLibraryHasNoCountLine) {
    rig.publisher.signInForTesting({"kc-1", "tok"});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_FALSE(item("countLine")->isVisible());
    EXPECT_EQ(rig.publisher.fetchCountForTesting(), 1) << "shown signed in: the catalogue loads";
    auto& center = foundation::NotificationCenter::shared();
    center.post("ShowNewArtist");
    ASSERT_TRUE(view_spin_until([&] { return popup("newArtistSheet")->property("visible").toBool(); }));
    center.post("FocusLibrarySearch");
    EXPECT_TRUE(p->isSearchFocused());
    center.post("DeleteArtist", {{"artist", "Nova"}});
    ASSERT_TRUE(
        view_spin_until([&] { return popup("deleteArtistAlert")->property("visible").toBool(); }));
    // Closing a sheet clears the state that showed it.
    QMetaObject::invokeMethod(popup("newArtistSheet"), "close");
    ASSERT_TRUE(view_spin_until([&] { return !p->showNewArtist(); }));
    p->setExportAlertMessage("Exported 2 tracks.");
    p->setShowExportAlert(true);
    ASSERT_TRUE(view_spin_until([&] { return popup("exportAlert")->property("visible").toBool(); }));
    QMetaObject::invokeMethod(popup("exportAlert"), "reject");
    ASSERT_TRUE(view_spin_until([&] { return !p->showExportAlert(); }));
    p->setShowSyncReview(true);
    ASSERT_TRUE(view_spin_until([&] { return shown(item("syncReviewNotBuilt")); }));
}

TEST_F(LibraryViewQml, TheHeaderDrivesTheTabAndFollowsIt) {
    std::vector<Track> ts = view_songs(3);
    ts[0].rating = 5;
    ts[1].artist = "Kai Lumen";
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_EQ(item("headerCount")->property("text").toString(), "3 of 3 track(s)");
    EXPECT_FALSE(shown(item("syncButton")));
    rig.publisher.signInForTesting({"kc-1", "tok"});
    ASSERT_TRUE(view_spin_until([&] { return shown(item("syncButton")); }));

    // Select, then Done.
    click(item("selectButton"));
    EXPECT_TRUE(p->selectionMode());
    ASSERT_TRUE(view_spin_until([&] { return shown(item("doneButton")); }));
    EXPECT_FALSE(shown(item("selectButton")));
    p->toggleSelection(rig.idOf(ts[0]));
    click(item("doneButton"));
    EXPECT_FALSE(p->selectionMode());
    EXPECT_TRUE(p->selectedTrackIds().empty());

    // Find in Library puts typing into the search field; the clear button
    // empties it and leaves the focus there.
    foundation::NotificationCenter::shared().post("FocusLibrarySearch");
    QQuickItem* field = item("searchField");
    ASSERT_TRUE(view_spin_until([&] { return field->hasActiveFocus(); }));
    for (char ch : std::string("Song 1"))
        QTest::keyClick(window.get(), ch);
    EXPECT_EQ(p->searchText(), "Song 1");
    EXPECT_EQ(p->filteredCount(), 1);
    EXPECT_EQ(item("headerCount")->property("text").toString(), "1 of 3 track(s)");
    ASSERT_TRUE(view_spin_until([&] { return shown(item("searchClearButton")); }));
    click(item("searchClearButton"));
    EXPECT_EQ(p->searchText(), "");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_TRUE(field->hasActiveFocus()) << "the clear button leaves the focus";
    EXPECT_TRUE(p->isSearchFocused());
    item("trackAreaFrame")->forceActiveFocus();
    EXPECT_FALSE(p->isSearchFocused()) << "leaving the field";

    // The filter picker: By Rating shows the rating picker, By Artist the values.
    click(visual("filter By Rating"));
    EXPECT_EQ(p->filterTypeRaw(), "By Rating");
    ASSERT_TRUE(view_spin_until([&] { return shown(item("ratingPicker")); }));
    EXPECT_FALSE(shown(item("valuePicker")));
    EXPECT_TRUE(shown(item("clearFilterButton")));
    click(visual("filter By Artist"));
    ASSERT_TRUE(view_spin_until([&] { return shown(item("valuePicker")); }));
    EXPECT_FALSE(shown(item("ratingPicker")));
    EXPECT_EQ(item("valuePicker")->property("currentText").toString(), "All By Artist");
    p->chooseFilterValue(1);
    EXPECT_EQ(item("valuePicker")->property("currentText").toString(), "Kai Lumen");
    click(item("clearFilterButton"));
    EXPECT_EQ(p->filterTypeRaw(), "All Tracks");
    ASSERT_TRUE(view_spin_until([&] { return !shown(item("clearFilterButton")); }));
    EXPECT_FALSE(shown(item("valuePicker")));

    // The view-mode switch, Export's enabled state, Manage Library and the menu's Browse.
    click(item("listModeButton"));
    EXPECT_EQ(p->viewModeValue(), LibraryViewPresenter::Flat);
    EXPECT_TRUE(item("listModeButton")->property("checked").toBool());
    p->setViewModeValue(LibraryViewPresenter::Grid);
    EXPECT_TRUE(item("gridModeButton")->property("checked").toBool());
    EXPECT_FALSE(item("listModeButton")->property("checked").toBool());
    EXPECT_FALSE(item("exportButton")->isEnabled());
    p->setSelectedTrack(rig.store.tracks()[0]);
    EXPECT_TRUE(item("exportButton")->isEnabled());
    QQuickItem* manage = shown(item("manageLibraryButton")) ? item("manageLibraryButton") : nullptr;
    if (manage) {
        click(manage);
    } else {
        click(item("moreButton"));
        ASSERT_TRUE(view_spin_until([&] { return shown(item("manageLibraryItem")); }));
        click(item("manageLibraryItem"));
    }
    ASSERT_TRUE(view_spin_until([&] { return p->showArtistAlbumManager(); }));
    p->setShowArtistAlbumManager(false);
    ASSERT_TRUE(view_spin_until([&] { return !popup("organizerSheet")->property("visible").toBool(); }));
    click(item("libraryMenuButton"));
    ASSERT_TRUE(view_spin_until([&] { return shown(item("browseArtistsItem")); }));
    click(item("browseArtistsItem"));
    ASSERT_TRUE(view_spin_until([&] { return p->showArtistAlbumManager(); }))
        << "Browse Artists & Albums raises the same flag";
}
