// The Library tab's view offscreen over the real stores, every QML warning a
// failure: the empty library, the no-match text, the flat list with one row
// playing and one selected, and the row's controls firing their actions;
// the grid mode (cells built as they come into view, hover, selection, the
// group's rows) and the volume control, and both in a real window under X.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "browser_rig.hpp"
#include "held_worker.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/library/artwork/artwork_cache.hpp"
#include "velkor/library/view/artwork_image_view.hpp"
#include "velkor/library_browser/album_cell_artwork.hpp"
#include "velkor/library_browser/album_grid_presenter.hpp"
#include "velkor/library_browser/column_browser.hpp"
#include "velkor/library_browser/library_volume_control.hpp"

using namespace browser_rig;

namespace {

// Delegates are the list's visual children, not its QObject ones.
std::vector<QQuickItem*> view_items_named(QQuickItem* from, const QString& name) {
    // Walks the tree depth first and adds a match before the matches below it, so the order is
    // child order, not place on screen. It does not stop at a match, hidden items are included,
    // and `from` itself is not tested. Callers that want what a person sees must check isVisible()
    // themselves.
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
        // The times fall by one second per song: "Song 0" gets 1000, "Song 1" 999, "Song 199" 801.
        // Under a newest-first order the shown row k is therefore ts[k], which the tests below
        // rely on when they name a row by its index in this vector.
        t.createdAt.secondsSinceReferenceDate = 1000 - i;
        ts.push_back(t);
    }
    return ts;
}

// A shown item of an open menu by its text, or null.
QQuickItem* visible_menu_item(QQuickWindow* window, const QString& text) {
    // A std::function because the search calls itself, which a lambda held in `auto` could not do
    // by name. The class is matched by part of its name, since a type written in QML gets a longer
    // generated class name than the one in its source.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* from) -> QQuickItem* {
        for (QQuickItem* c : from->childItems()) {
            if (c->isVisible() && QString(c->metaObject()->className()).contains("MenuItem") &&
                c->property("text").toString() == text)
                return c;
            // Only after the child itself has failed the test is its subtree searched, so the
            // result is the first match in child order. Hidden branches are entered too, but
            // nothing in them can match: isVisible() is false below a hidden parent.
            if (QQuickItem* f = find(c)) return f;
        }
        return nullptr;
    };
    // The search starts one level above the content item when there is such a level, so that items
    // standing beside it, as a popup's may, are found as well. A content item without a parent is
    // itself the start.
    return find(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                    : window->contentItem());
}

// The first two shown entries of the open menus that cover one another, as
// "A / B", or "" when each starts below the one above it.
std::string overlapping_menu_items(QQuickWindow* window) {
    std::vector<QQuickItem*> entries;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* from) {
        for (QQuickItem* c : from->childItems()) {
            // A hidden item ends its branch here, since what is below it is hidden as well. The
            // height test on the next step leaves out entries that are collapsed to nothing: they
            // take no room in the menu and would otherwise count as lying on their neighbour.
            if (!c->isVisible()) continue;
            if (QString(c->metaObject()->className()).contains("MenuItem") && c->height() > 0)
                entries.push_back(c);
            collect(c);
        }
    };
    collect(window->contentItem()->parentItem() ? window->contentItem()->parentItem()
                                                : window->contentItem());
    // Scene coordinates, because entries can have different parents and their own y values would
    // then not compare.
    auto top = [](QQuickItem* i) { return i->mapToScene(QPointF(0, 0)).y(); };
    // Sorted from top to bottom, it is enough to compare each entry with the one just above it.
    // With tops at 0 and 30 and heights of 40, 30 < 0 + 40 is an overlap; tops at 0 and 40 only
    // touch and pass. With fewer than two entries the loop does not run and the result is "".
    std::sort(entries.begin(), entries.end(), [&](auto* a, auto* b) { return top(a) < top(b); });
    for (std::size_t k = 1; k < entries.size(); ++k)
        if (top(entries[k]) < top(entries[k - 1]) + entries[k - 1]->height())
            return entries[k - 1]->property("text").toString().toStdString() + " / " +
                   entries[k]->property("text").toString().toStdString();
    return "";
}

// The fixture shared by the tests here. Each test fills the rig's stores, calls show() or one of
// the showFlat helpers to build the window over them, then drives the presenter that comes back or
// sends real events to the window. The helpers use EXPECT and return null on failure, since
// gtest's ASSERT needs a function returning void; a test therefore asserts what it gets before
// using it.
class LibraryViewQml : public ::testing::Test {
  protected:
    // The handler in place before is kept, so that TearDown can put it back. The trap goes in
    // before any QML is compiled, so that messages from loading the tab reach it too.
    void SetUp() override { previous = qInstallMessageHandler(qml_warning_trap); }
    void TearDown() override {
        // The order matters. The window goes while the trap is still installed, so that a message
        // from its destruction is caught as well; then the deletions its objects put off are
        // carried out, since no event loop runs between tests to do it; the old handler returns
        // last. A window that was never made is a null pointer, and reset() is then harmless.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
    }
    // The tab in a 1280 × 800 window over the rig's stores.
    LibraryViewPresenter* show() {
        // Builds the component from text, so the window around the tab is the test's own. The
        // extra `outer` item is the tab's parent: a key the tab does not accept travels up to it
        // and raises its counter, which unhandledKeys() reads.
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Library.View\nimport Velkor.LibraryBrowser\n"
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
        // The stores are passed as initial properties because the window declares them `required`:
        // they must be there when the object is created, and setting them afterwards would be too
        // late. The names on the left must match the `required property` names in the text above.
        QObject* made = c.createWithInitialProperties(
            {{"library", QVariant::fromValue<QObject*>(&rig.store)},
             {"player", QVariant::fromValue(&rig.audio.player)},
             {"queue", QVariant::fromValue(&rig.queue)},
             {"coordinator", QVariant::fromValue<QObject*>(&rig.coordinator)},
             {"publisher", QVariant::fromValue<QObject*>(&rig.publisher)}});
        // The cast gives null both when creation failed and when the root is not a window. Either
        // way the failure is recorded with the component's error text, and null goes back before
        // the window is used.
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        // Waits up to 30 seconds for the window to be exposed. Input events and item positions
        // mean little before that, so callers may click and measure as soon as show() returns.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        auto* tab = window->findChild<QQuickItem*>("tab");
        EXPECT_TRUE(tab);
        return tab ? qobject_cast<LibraryViewPresenter*>(tab->property("p").value<QObject*>())
                   : nullptr;
    }
    // The tab shown in flat mode: its list once it is on screen, or null.
    QQuickItem* showFlat(LibraryViewPresenter*& p) {
        // `p` is set even when the list does not come up, and it is null when the window could not
        // be made, so callers check both `p` and the returned list. A list that is missing, hidden
        // or without a size gives null once spin_until gives up.
        p = show();
        if (!p) return nullptr;
        p->setViewModeValue(LibraryViewPresenter::Flat);
        QQuickItem* list = item("flatList");
        return spin_until([&] { return shown(list); }) ? list : nullptr;
    }
    // These songs in flat mode, the first with its audio file: the list on screen, or null.
    QQuickItem* showFlatSongs(const std::vector<Track>& ts, LibraryViewPresenter*& p) {
        // Reads ts[0], so the songs must not be empty. The file is made before the tracks are set,
        // so the record and its audio appear to the store together; the other songs stay without a
        // file.
        rig.makeAudio(ts[0].audioFileName);
        rig.setTracks(ts);
        return showFlat(p);
    }
    // Searches the QObject tree under the window, so `window` must be set. Hidden items are found
    // too, and an unknown name gives null. Items made by a Repeater or a view are reached through
    // visual() or view_items_named() instead.
    QQuickItem* item(const char* name) { return window->findChild<QQuickItem*>(name); }
    // Stricter than isVisible(): an item laid out with no width or no height does not count. Null
    // is accepted and counts as not shown, so a lookup can be passed straight in.
    bool shown(QQuickItem* i) { return i && i->isVisible() && i->width() > 0 && i->height() > 0; }
    // An item by its name among the visual children (a Repeater's rows too).
    QQuickItem* visual(const char* name) {
        // Takes the first match in child order, hidden or not. With several items of one name,
        // such as buttons repeated in rows, a test needs its own search to get the one it means.
        const auto found = view_items_named(window->contentItem(), QString::fromUtf8(name));
        return found.empty() ? nullptr : found.front();
    }
    // Returns a QObject because a Qt Quick popup is not an item; its state is read through
    // properties such as "opened" and "visible". It is found while closed too, so tests can fetch
    // it before they open it.
    QObject* popup(const char* name) { return window->findChild<QObject*>(name); }
    // A popup's shown item by its name among its visual children (a Repeater's too).
    QQuickItem* inPopup(QObject* popup, const char* name) {
        // The popup must not be null. The search begins at the parent of the content item where
        // there is one, so that parts beside the content, such as a row of buttons in a footer,
        // are found too. Hidden matches are passed over, unlike in visual().
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        if (!content) return nullptr;
        for (QQuickItem* i : view_items_named(content->parentItem() ? content->parentItem() : content,
                                              QString::fromUtf8(name)))
            if (i->isVisible()) return i;
        return nullptr;
    }
    int unhandledKeys() { return item("outer")->property("unhandledKeys").toInt(); }
    // Keys to the track area, as a person types them there.
    void press(Qt::Key key) {
        // A key click sent to a window goes to the item with active focus, so the track area has
        // to take the focus first. Where an open sheet should get the key, tests send it to the
        // window directly instead, or this line would pull the focus away.
        item("trackAreaFrame")->forceActiveFocus();
        QTest::keyClick(window.get(), key);
    }
    // Files dragged onto the track area and let go: whether the drop was taken.
    bool dropFiles(const QList<QUrl>& urls) {
        // The drop is played as a drag and drop system delivers it: enter, move, drop, all at the
        // middle of the area. Qt Quick chooses the receiving area from the enter event, so a drop
        // alone would find nobody to take it.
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
        // A drop event starts out not accepted, so true here means that somebody took it. The
        // action is checked as well, because a receiver may accept a drop and set another action.
        return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
    }
    void click(QQuickItem* i) { foundation_testing::click_where_shown(window.get(), i); }

    // The order of these members is a rule. They are destroyed from the last to the first, so the
    // window goes before the engine that runs its QML, and both go before the rig, whose stores
    // the window was handed as plain pointers.
    BrowserRig rig;
    QQmlEngine engine;
    // The component hands the created window over to its caller, so the fixture owns it. It is
    // empty until show() succeeds, and item(), popup() and press() must not be called before that.
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace

// With no tracks at all, the empty library's view has to win over the no-match text even though a
// search is set, and over the flat list in flat mode. The search is set first so that each of the
// three modes meets both conditions at once.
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
    // The tab is first put on Library, so the Create tab seen after the click can only come from
    // the click and not from the coordinator's starting value.
    rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    click(item("openStudioButton"));
    EXPECT_EQ(rig.coordinator.selectedTab(), int(velkor::foundation::AppTab::Create))
        << "Open Studio goes to the Create tab";
}

// While the library is read at start-up the tab shows it loading (a named,
// turning indicator), not the empty library's view; then the rows.
TEST_F(LibraryViewQml, ALoadingLibraryShowsItsIndicatorThenItsRows) {
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setViewModeValue(LibraryViewPresenter::Flat);
    // The file is written after the tab is shown over an empty store, so what appears later comes
    // from the load and not from the tab's creation.
    library_query_rig::writeRigFile(rig.audio.files.libraryURL(),
                                    library::encodeLibrary({song("One"), song("Two")}));
    // The records land through this thread's event loop, so until it turns the load is under way.
    QFuture<void> landed = rig.store.loadInBackground();
    QQuickItem* loading = item("libraryLoadingView");
    QQuickItem* indicator = item("libraryLoadingIndicator");
    ASSERT_TRUE(loading && indicator);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_TRUE(indicator->property("running").toBool());
    EXPECT_FALSE(item("emptyLibraryView")->isVisible());
    // This wait is the first thing here that turns the event loop after the load began. The checks
    // above it read the loading state directly, without waiting, because any turn of the loop
    // could land the records and end that state.
    ASSERT_TRUE(spin_until([&] { return landed.isFinished() && shown(item("flatList")); }));
    EXPECT_FALSE(loading->isVisible());
    EXPECT_FALSE(indicator->property("running").toBool());
    EXPECT_EQ(item("flatList")->property("count").toInt(), 2);
}

// The records a load lands reach the rows once, through their own change: the
// load's end then changes only what the tab shows (a second reading of 50,000
// rows held the landing's turn twice as long).
TEST_F(LibraryViewQml, ALandingLibrarysRowsAreBuiltOnce) {
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setViewModeValue(LibraryViewPresenter::Flat);
    library_query_rig::writeRigFile(
        rig.audio.files.libraryURL(),
        library::encodeLibrary({song("One"), song("Two"), song("Three")}));
    QFuture<void> landed = rig.store.loadInBackground();
    // Read once the load has begun but before the event loop turns, so passes made while opening
    // the tab or changing the mode are left out. If the count stands at 2 here it must be exactly
    // 3 after the landing; a second reading at the load's end would make it 4.
    const int before = p->trackList()->trackModel()->_wholePasses();
    ASSERT_TRUE(spin_until([&] { return landed.isFinished() && shown(item("flatList")); }));
    EXPECT_EQ(p->trackList()->trackModel()->_wholePasses(), before + 1);
    EXPECT_EQ(p->trackList()->trackModel()->rowCount(), 3);
    EXPECT_FALSE(item("libraryLoadingView")->isVisible());
}

// The tab is made when a person first opens it, over a library that may hold
// tens of thousands of records: its rows are built once, not once for each of
// the stores the window hands in.
TEST_F(LibraryViewQml, TheTabMadeOverALoadedLibraryBuildsItsRowsOnce) {
    rig.setTracks({song("One"), song("Two"), song("Three")});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    // An absolute count, unlike the difference in the test before: the model came into being with
    // the tab, so this covers the whole creation. show() hands in five objects, and a rebuild for
    // each of them would show as a count above 1.
    EXPECT_EQ(p->trackList()->trackModel()->_wholePasses(), 1);
    EXPECT_EQ(p->trackList()->trackModel()->rowCount(), 3);
    EXPECT_EQ(p->libraryStore(), &rig.store);
    EXPECT_EQ(p->player(), &rig.audio.player);
    // The store it was handed is followed once made.
    p->setViewModeValue(LibraryViewPresenter::Flat);
    rig.setTracks({song("One"), song("Two"), song("Three"), song("Four")});
    QQuickItem* list = item("flatList");
    ASSERT_TRUE(spin_until([&] { return shown(list) && list->property("count").toInt() == 4; }));
}

// Two tracks are there and a search matches neither, so the reason must name the number of tracks
// and the search text. The text is set with spaces around it, " drum ", and the expected sentence
// quotes it without them.
TEST_F(LibraryViewQml, ASearchThatHidesEverythingSaysWhy) {
    rig.setTracks({song("One"), song("Two")});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_TRUE(shown(item("columnBrowser"))) << "the tab opens in the column browser";
    p->setViewModeValue(LibraryViewPresenter::Flat);
    p->setSearchText(" drum ");
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(item("noMatchesView")));
    EXPECT_EQ(item("noMatchesReason")->property("text").toString(),
              QString::fromUtf8("2 tracks in your library, but none match \u201Cdrum\u201D. Clear "
                                "the search box to see them all."));
    // The search hides rows only in the view; the store still holds both records.
    EXPECT_EQ(rig.store.tracks().size(), 2u);
}

// One long run over a playing list: play from a row, move with the keys, rate, read what a drag
// would carry, then stop. The steps build on each other: the stop button found while "Song 0"
// plays is the one clicked at the end.
TEST_F(LibraryViewQml, TheFlatListsRowsPlayRateAndMoveWithTheKeys) {
    const std::vector<Track> ts = view_songs(30);
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlatSongs(ts, p);
    ASSERT_TRUE(p && list);
    EXPECT_EQ(list->property("count").toInt(), 30);
    // The first row's play button plays it and selects it.
    // The first row's own control of that name.
    auto inFirstRow = [&](const char* name) -> QQuickItem* {
        // The row is found by its track's id rather than by its place among the children, because
        // a list may keep its delegates in any order. Hidden rows and hidden controls are skipped,
        // so the result can be clicked.
        for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
            if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(ts[0]))
                for (QQuickItem* c : view_items_named(r, name))
                    if (c->isVisible()) return c;
        return nullptr;
    };
    QQuickItem* firstRow = nullptr;
    ASSERT_TRUE(spin_until([&] { return (firstRow = inFirstRow("playPauseButton")) != nullptr; }));
    click(firstRow);
    ASSERT_TRUE(spin_until([&] { return rig.audio.player.isPlaying(); }));
    // Playing one row queues the whole shown list, 30 songs, and not just the row that was
    // clicked.
    EXPECT_EQ(rig.queue.queue().size(), 30u);
    EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(ts[0]));
    QQuickItem* stop = nullptr;
    // A row that is not playing keeps its stop button hidden, so one visible button marks the
    // playing row. The search is repeated until it turns up, as playing has only just begun.
    ASSERT_TRUE(spin_until([&] {
        for (QQuickItem* s : view_items_named(list, "stopButton"))
            if (s->isVisible()) stop = s;
        return stop != nullptr;
    })) << "a playing row shows its stop button";
    // Down moves the current track; the third star of the first row rates it.
    QTest::keyClick(window.get(), Qt::Key_Down);
    // The arrow moves the selection from "Song 0" to "Song 1" while "Song 0" stays the playing
    // one. The star clicked next belongs to "Song 0", so it also shows that rating follows the
    // clicked row and not the selected one.
    EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(ts[1]));
    QQuickItem* star = inFirstRow("star3");
    ASSERT_TRUE(star);
    click(star);
    ASSERT_TRUE(spin_until([&] { return rig.stored(ts[0].id)->rating == 3; }));
    // A drag offers the id as text and the audio file, which a file manager takes.
    QQuickItem* row = nullptr;
    // Here the row is sought by place: its top edge lies less than 30 pixels below the list's top.
    // The id check further down then confirms that this is "Song 0", so the newest song does stand
    // first.
    for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
        if (r->isVisible() && r->mapToItem(list, QPointF(0, 0)).y() < 30) row = r;
    ASSERT_TRUE(row);
    auto inRow = [&](const char* expression) {
        // The drag settings are attached properties, which property() does not reach by name. An
        // expression evaluated in the row's own QML context reads them as the row's code would.
        QQmlExpression e(qmlContext(row), row, QString::fromUtf8(expression));
        return e.evaluate();
    };
    const QVariantMap mime = inRow("Drag.mimeData").toMap();
    EXPECT_EQ(mime.value("text/plain").toString(), rig.idOf(ts[0]));
    EXPECT_EQ(QUrl(mime.value("text/uri-list").toString()), rig.audio.url("Song 0.wav"));
    EXPECT_TRUE(inRow("Drag.dragType === Drag.Automatic").toBool());
    click(stop);
    // Stop does more than pause: the player has no file loaded any more and the tab has no
    // selected track.
    EXPECT_FALSE(rig.audio.player.currentURL());
    EXPECT_TRUE(p->selectedTrackIdText().isEmpty());
}

// A rating changes one record out of 200. The test pins that it reaches the list as a change of
// rows; a full reset of the model would make the view build its rows anew and could lose the place
// a person had scrolled to.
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
    // Guards the comparison further down: had the jump not scrolled the list, the position would
    // be 0 before and after, and the equality would prove nothing.
    ASSERT_GT(scrolled, 1000);
    p->trackList()->setRating(rig.idOf(ts[150]), 5);
    QCoreApplication::processEvents();
    EXPECT_EQ(p->trackList()->trackModel()->lastChange(),
              library_browser::FilteredTrackListModel::Change::rowsChanged);
    // Compared exactly, not within a tolerance: the position must be left alone, and not worked
    // out again to something close.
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
    // The cases pair a target row with a mode. `fromEnd` first scrolls to the far end, so that row
    // 3 is approached from below as well as straight from a fresh tab; row 199 is the last one,
    // where there is nothing left to scroll past.
    for (const Case c : {Case{false, 150, beginning}, Case{false, 150, end},
                         Case{false, 150, center}, Case{false, 199, contain},
                         Case{true, 3, beginning}, Case{false, 3, contain}}) {
        // Only the window and the message handler are renewed here. The rig is a member of the
        // fixture and lives on, so the 200 tracks set above are still in the store when the next
        // window opens over it.
        TearDown();  // the last case's window gone as between tests
        SetUp();
        LibraryViewPresenter* p = nullptr;
        QQuickItem* list = showFlat(p);
        ASSERT_TRUE(p && list);
        // The furthest scroll position: the content and its bottom margin, less the height of the
        // view. The events processed after it let the list make its rows there before the jump
        // back is asked for.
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
        // Measured against the list and not its content, so 0 is the top edge of what is in view,
        // and the row's bottom equals the list's height when the row stands right at the lower
        // edge.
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
        // The scroll position plus the row's place in view is the row's place in the content. It
        // must be the index times the row pitch, which is the row's height plus a gap of 2. With
        // rows 40 high, row 150 starts at 150 × 42 = 6300. This catches a list that places the row
        // well on screen but counts from a shifted origin.
        EXPECT_EQ(list->property("contentY").toDouble() + top,
                  c.to * (row->height() + 2)) << c.to << " " << c.mode;
    }
}

// Goes through what a row offers beyond playing: the tick, the double click that opens the detail
// sheet, and the entries of its actions menu. The three songs all get audio files, since entries
// such as Duplicate and Delete act on the file along with the record.
TEST_F(LibraryViewQml, TheRowsTickDoubleClickAndMenuReachTheTab) {
    const std::vector<Track> ts = view_songs(3);
    for (const Track& t : ts)
        rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    BrowserLog log;
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlat(p);
    ASSERT_TRUE(p && list);
    // Looked up afresh at each use instead of kept, because a change in the store can make the
    // list rebuild or rebind its rows, and a kept pointer could then mean another track.
    auto rowOf = [&](const Track& t) -> QQuickItem* {
        for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
            if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(t)) return r;
        return nullptr;
    };
    // Gives null when the row or the control is missing, which shown() reads as not shown. That
    // lets the first check below ask for a tick outside selection mode, whether the control is
    // hidden or was never made.
    auto inRow = [&](const Track& t, const char* name) -> QQuickItem* {
        QQuickItem* r = rowOf(t);
        if (!r) return nullptr;
        const auto found = view_items_named(r, name);
        return found.empty() ? nullptr : found.front();
    };

    // The tick, shown in selection mode only.
    EXPECT_FALSE(shown(inRow(ts[0], "tickButton")));
    p->setSelectionMode(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown(inRow(ts[0], "tickButton")));
    click(inRow(ts[0], "tickButton"));
    EXPECT_EQ(p->selectedTrackIds(), (std::set<QUuid>{ts[0].id}));
    p->setSelectionMode(false);

    // A double click opens the track for editing.
    QQuickItem* title = inRow(ts[0], "titleLabel");
    // A row gets its place when the list lays itself out, so the position read for the click is
    // right only after that. The click goes 10 pixels into the title, which works however short
    // the title is drawn.
    ASSERT_TRUE(foundation_testing::wait_until_placed(window.get(), title));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {},
                       title->mapToScene(QPointF(10, title->height() / 2)).toPoint());
    ASSERT_TRUE(spin_until([&] { return p->detailSheet()->showEditSheet(); }));
    EXPECT_EQ(p->detailSheet()->trackToEdit(), ts[0]);
    // The sheet shows the row's track; its Cancel closes it.
    QObject* sheet = popup("trackDetailView");
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    ASSERT_TRUE(inPopup(sheet, "titleField"));
    EXPECT_EQ(inPopup(sheet, "titleField")->property("text").toString(), "Song 0");
    click(inPopup(sheet, "cancelButton"));
    ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(p->detailSheet()->hasTrackToEdit());
    EXPECT_FALSE(p->detailSheet()->showEditSheet());

    // Each item of the actions menu, opened from its row's button.
    auto menuItem = [&](const QString& text) { return visible_menu_item(window.get(), text); };
    // One menu entry to try. `done` is polled until it holds, so it may wait for work on other
    // threads; `undo` then takes back what the entry opened or switched to, so the next case
    // starts from the Library tab with no sheet over the rows.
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
    // The order of the cases counts. There are three tracks at the start; Duplicate waits for
    // exactly four, and Delete after it brings the number back to three. With Delete first, the
    // duplicate would give three and its case would never be done.
    const std::vector<MenuCase> table{
        {"Export Audio File", &ts[1],
         [&] { return p->exportSheets()->showExportSheet() && p->exportSheets()->exportTracks() == std::vector<Track>{ts[1]}; },
         [&] { p->exportSheets()->setShowExportSheet(false); }},
        {"Move to Artist/Album", &ts[1],
         [&] {
             return p->trackMoveSheets()->showMoveTrack() &&
                    p->trackMoveSheets()->trackToMove() == ts[1] &&
                    p->trackMoveSheets()->moveToArtist() == "Nova";
         },
         [&] { p->trackMoveSheets()->setShowMoveTrack(false); }},
        {"Send to Studio", &ts[1],
         [&] {
             // Two things have to hold: the tab has changed, and the track's parameters wait there
             // to be picked up. A switch of tabs alone would also happen if the row's track got
             // lost on the way.
             return rig.coordinator.selectedTab() == int(velkor::foundation::AppTab::Create) &&
                    rig.coordinator.pendingParameters();
         },
         [&] { rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library); }},
        {"Open in Studio", &ts[1],
         [&] {
             return rig.coordinator.selectedTab() == int(velkor::foundation::AppTab::Studio) &&
                    rig.coordinator.pendingLanding();
         },
         [&] { rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library); }},
        {"Split into Stems", &ts[1],
         [&] { return rig.coordinator.selectedTab() == int(velkor::foundation::AppTab::Stems); },
         [&] { rig.coordinator.setSelectedTab(velkor::foundation::AppTab::Library); }},
        {"Auto-name Track", &ts[1],
         [&] { return logged("[ERROR] Auto-name failed: Python backend is not running."); }, [] {}},
        // A command by name: the row's own tab takes it with the row's id (no
        // back end runs here, so the analysis says why, naming the track).
        {"Analyze with Engineer", &ts[1],
         [&] {
             const auto lines = log.lines();
             const std::string start =
                 "[ERROR] Engineer analysis failed for track " + rig.idOf(ts[1]).toStdString();
             // Compares only the start of the line: the track's id must be named, while the reason
             // that follows it is left open.
             return std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(start, 0) == 0; });
         },
         [] {}},
        {"Duplicate Track", &ts[2], [&] { return rig.store.tracks().size() == 4; }, [] {}},
        {"Delete Track", &ts[1], [&] { return !rig.stored(ts[1].id); }, [] {}},
    };
    for (const auto& k : table) {
        // The button is fetched for each case, since the case before may have changed the rows.
        QQuickItem* button = inRow(*k.track, "actionsButton");
        ASSERT_TRUE(shown(button)) << k.text;
        click(button);
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(spin_until([&] { return (entry = menuItem(k.text)) != nullptr; })) << k.text;
        ASSERT_TRUE(spin_until([&] { return entry->isVisible() && entry->height() > 0; }));
        click(entry);
        EXPECT_TRUE(spin_until(k.done)) << k.text;
        k.undo();
        // The menu must be gone before the next turn. Its entries are found by their text in the
        // whole window, so one still closing could be mistaken for the entry of the menu opened
        // next.
        ASSERT_TRUE(spin_until([&] { return !menuItem(k.text); })) << k.text << ": the menu closed";
    }
    EXPECT_EQ(rig.store.tracks().size(), 3u);
    // The copy stands at the front of the store, before the older tracks, and its title says what
    // it was copied from.
    EXPECT_EQ(rig.store.tracks().front().title, "Song 2 (Copy)");
}

// The detail sheet from a row: a typed title saved shows in the list; opened
// again by Return, its Delete behind the sheet's question removes the track
// and its file and closes it.
TEST_F(LibraryViewQml, TheDetailSheetSavesIntoTheListAndDeletesFromIt) {
    // One track goes through its whole life here: renamed in the sheet, found again in the list,
    // opened by key, deleted after a question. Only the first song has an audio file, and that
    // file is followed from its old name to its new one and to its removal.
    const std::vector<Track> ts = view_songs(3);
    LibraryViewPresenter* p = nullptr;
    QQuickItem* list = showFlatSongs(ts, p);
    ASSERT_TRUE(p && list);
    auto rowTitle = [&](const Track& t) -> QQuickItem* {
        for (QQuickItem* r : view_items_named(list, "libraryTrackRow"))
            if (r->isVisible() && r->property("track").toMap().value("id") == rig.idOf(t))
                for (QQuickItem* c : view_items_named(r, "titleLabel")) return c;
        return nullptr;
    };
    QQuickItem* title = nullptr;
    ASSERT_TRUE(spin_until([&] { return (title = rowTitle(ts[0])) != nullptr; }));
    ASSERT_TRUE(foundation_testing::wait_until_placed(window.get(), title));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {},
                       title->mapToScene(QPointF(10, title->height() / 2)).toPoint());
    QObject* sheet = popup("trackDetailView");
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    auto in = [&](const char* name) { return inPopup(sheet, name); };
    click(in("titleField"));
    // Selects the whole old title, so that the typed letters replace it. Without this step "Night
    // Song" would be put into "Song 0" and not take its place.
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("Night Song")) QTest::keyClick(window.get(), c);
    // Checks first that the field still has the focus: if something had taken it, the letters
    // would have gone elsewhere and the text comparison alone would not say why.
    ASSERT_TRUE(in("titleField")->hasActiveFocus());
    ASSERT_EQ(in("titleField")->property("text").toString(), "Night Song");
    click(in("saveButton"));
    ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_EQ(rig.stored(ts[0].id)->title, "Night Song");
    // The row is looked up again on each try, because the saved title reaches the list as a change
    // in the store and the delegate that shows it need not be the same one.
    ASSERT_TRUE(spin_until([&] {
        QQuickItem* shownTitle = rowTitle(ts[0]);
        return shownTitle && shownTitle->property("text").toString() == "Night Song";
    })) << "the list shows the saved title";
    // The save files the track by its new title on the store's worker; the
    // file the delete must take is the one the record names once that lands.
    rig.settle();
    const QString filed =
        rig.audio.audio(QString::fromStdString(rig.stored(ts[0].id)->audioFileName));
    ASSERT_TRUE(QFile::exists(filed));

    // The current record is passed, not ts[0], which still holds the old title. The sheet opened
    // by Return must then show "Night Song".
    p->setSelectedTrack(*rig.stored(ts[0].id));
    press(Qt::Key_Return);
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(in("titleField")->property("text").toString(), "Night Song");
    // The actions stand at the end of the sheet's scrolled content.
    auto* scrolled = in("detailScroll")->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(scrolled);
    // The largest scroll position of the content, its height less that of the view, which brings
    // the end of the sheet under the window. An item that is scrolled out of sight cannot be
    // clicked.
    scrolled->setProperty("contentY", scrolled->property("contentHeight").toDouble() -
                                          scrolled->height());
    QCoreApplication::processEvents();
    click(in("deleteTrackButton"));
    QObject* question = sheet->findChild<QObject*>("deleteConfirmation");
    ASSERT_TRUE(spin_until([&] { return question->property("opened").toBool(); }));
    // Opening the question must not touch the record: the deletion hangs on the answer, given by
    // the click that follows.
    EXPECT_TRUE(rig.stored(ts[0].id)) << "nothing goes before the answer";
    click(inPopup(question, "confirmDeleteButton"));
    ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(p->detailSheet()->hasTrackToEdit());
    // The sheet closes at once; the record goes when its file is gone, on the worker.
    rig.settle();
    EXPECT_FALSE(rig.stored(ts[0].id));
    EXPECT_FALSE(QFile::exists(filed));
    // The first name must be free as well. Had the rename copied the file instead of moving it,
    // the filed copy would be gone here but "Song 0.wav" would still exist.
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Song 0.wav")));
    EXPECT_TRUE(spin_until([&] { return list->property("count").toInt() == 2; }));
}

// The frame around the tracks handles keys and drops whichever mode it shows. The first part
// counts which keys get past it, the second runs the same keys through the three modes, and the
// last drops files on it.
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
    // With a search the line gives both numbers, the shown and the total; with the search empty
    // again it would read "4 tracks" as before.
    EXPECT_EQ(item("countText")->property("text").toString(), "1 of 4 tracks");
    p->setSearchText("");

    // Nothing current: Return and Delete do nothing and go no further.
    const int let = unhandledKeys();
    press(Qt::Key_Return);
    press(Qt::Key_Delete);
    EXPECT_EQ(unhandledKeys(), let) << "both keys taken";
    EXPECT_FALSE(p->detailSheet()->showEditSheet());
    EXPECT_EQ(rig.store.tracks().size(), 4u);
    press(Qt::Key_A);
    EXPECT_EQ(unhandledKeys(), let + 1) << "other keys pass on";

    for (auto mode : {LibraryViewPresenter::Hierarchical, LibraryViewPresenter::Grid,
                      LibraryViewPresenter::Flat}) {
        p->setViewModeValue(mode);
        QCoreApplication::processEvents();
        // Clearing the selection makes each mode start alike. From nothing, the first Down takes
        // the first track, the second Down the next one, and Up goes back to the first. Ending on
        // track 0 therefore shows that both directions work.
        p->setSelectedTrack(std::nullopt);
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        press(Qt::Key_Up);
        EXPECT_EQ(p->selectedTrackIdText(), rig.idOf(rig.store.tracks()[0])) << mode;
        press(Qt::Key_Enter);
        EXPECT_TRUE(p->detailSheet()->showEditSheet()) << mode;
        QObject* sheet = popup("trackDetailView");
        // Escape is sent only once the sheet is fully open, and straight to the window. press()
        // would first give the focus back to the track area, and the sheet would not see the key.
        ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
        // The sheet has the keys: Escape is its Cancel.
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));
        EXPECT_FALSE(p->detailSheet()->hasTrackToEdit()) << mode;
        EXPECT_TRUE(spin_until([&] { return item("trackAreaFrame")->hasActiveFocus(); }))
            << mode << ": the keys are the track area's again";
    }
    // Still one more than at the start, the A from before: none of the arrows, Enter or Escape
    // keys in the three modes went past the tab.
    EXPECT_EQ(unhandledKeys(), let + 1);
    // Delete removes the current track and its file (on the store's worker).
    press(Qt::Key_Delete);
    // The loop ended with the first track selected, and closing the sheet left it so; that is the
    // track Delete takes. It is also the one track with an audio file, so the removal of the file
    // can be checked next.
    ASSERT_TRUE(spin_until([&] { return !rig.stored(ts[0].id); }));
    EXPECT_FALSE(QFile::exists(rig.audio.audio("Song 0.wav")));
    EXPECT_EQ(item("countText")->property("text").toString(), "3 tracks");
    EXPECT_TRUE(p->selectedTrackIdText().isEmpty());

    // A drop is taken whatever it holds.
    QFile note(rig.audio.tmp.path() + "/notes.txt");
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    // The rig's toasts are connected before the first drop, so the later check that no toast has
    // appeared says something about the drops.
    p->setToastManager(&rig.audio.toasts);
    EXPECT_TRUE(dropFiles({QUrl::fromLocalFile(note.fileName())}));
    EXPECT_TRUE(dropFiles({}));
    // The drops' copies have ended once the pool is idle; their ends are then queued here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFile::exists(rig.audio.audio("notes.txt"))) << "a text file is not copied";
    EXPECT_FALSE(rig.audio.toasts.hasToast());
    EXPECT_EQ(rig.store.tracks().size(), 3u);
    // A dropped WAV becomes a row.
    ASSERT_TRUE(player::player_testing::sox_tone(rig.audio.tmp.path() + "/Dropped.wav", 8000, 1, 1.0));
    EXPECT_TRUE(dropFiles({QUrl::fromLocalFile(rig.audio.tmp.path() + "/Dropped.wav")}));
    // Three tracks are left after the deletion, and the imported file makes four. The import runs
    // in the background, hence the wait.
    ASSERT_TRUE(spin_until([&] { return rig.store.tracks().size() == 4u; }));
    // The scan's record goes in before the scan's end reaches the notice.
    EXPECT_TRUE(spin_until(
        [&] { return rig.audio.toasts.currentMessage() == "Imported 1 file(s)"; }))
        << rig.audio.toasts.currentMessage().toStdString();
}

TEST_F(LibraryViewQml, TheMenusCommandsRaiseTheirSheetsAndAnEmptyLibraryHasNoCountLine) {
    // Signed in before the tab exists, so that showing the tab is what starts the loading of the
    // catalogue.
    rig.publisher.signInForTesting({"kc-1", "tok"});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    EXPECT_FALSE(item("countLine")->isVisible());
    // No back end here: the load starts and fails as not running.
    EXPECT_TRUE(spin_until([&] {
        return rig.publisher.catalogueState().kind == publisher::CatalogueLoadState::Kind::failed;
    })) << "shown signed in: the catalogue loads";
    // Commands from the application's menu arrive as posts on the shared notification center. The
    // tab must answer them by name without a click on anything of its own.
    auto& center = foundation::NotificationCenter::shared();
    center.post("ShowNewArtist");
    ASSERT_TRUE(spin_until([&] { return popup("newArtistSheet")->property("visible").toBool(); }));
    center.post("FocusLibrarySearch");
    EXPECT_TRUE(p->header()->isSearchFocused());
    p->takeArtistCommand("DeleteArtist", {{"artist", "Nova"}});
    ASSERT_TRUE(
        spin_until([&] { return popup("deleteArtistAlert")->property("visible").toBool(); }));
    // A sheet's Cancel clears the state that showed it, and the sheet goes.
    QMetaObject::invokeMethod(popup("newArtistSheet"), "cancel");
    ASSERT_TRUE(spin_until([&] { return !p->artistAlbumSheets()->showNewArtist(); }));
    ASSERT_TRUE(spin_until([&] { return !popup("newArtistSheet")->property("visible").toBool(); }));
    p->exportSheets()->setExportAlertMessage("Exported 2 tracks.");
    p->exportSheets()->setShowExportAlert(true);
    ASSERT_TRUE(spin_until([&] { return popup("exportAlert")->property("visible").toBool(); }));
    QMetaObject::invokeMethod(popup("exportAlert"), "reject");
    ASSERT_TRUE(spin_until([&] { return !p->exportSheets()->showExportAlert(); }));
    p->dialogs()->setShowSyncReview(true);
    ASSERT_TRUE(spin_until([&] { return shown(item("syncReviewTitle")); }));
    // The review over the tab's own stores; Escape closes it and clears the flag.
    QObject* review = popup("syncReviewSheet")->property("presenter").value<QObject*>();
    ASSERT_TRUE(review);
    EXPECT_EQ(review->property("publisherStore").value<QObject*>(), &rig.publisher);
    EXPECT_EQ(review->property("library").value<QObject*>(), &rig.store);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !p->dialogs()->showSyncReview(); }));
    EXPECT_FALSE(popup("syncReviewSheet")->property("visible").toBool());
}

// Checks the header in both directions: a click on a control changes the presenter, and a change
// of the presenter shows in the control. The three songs differ by a rating of 5 on the first and
// another artist on the second, so that the filters have something to offer.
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
    ASSERT_TRUE(spin_until([&] { return shown(item("syncButton")); }));

    // Select, then Done.
    click(item("selectButton"));
    EXPECT_TRUE(p->selectionMode());
    ASSERT_TRUE(spin_until([&] { return shown(item("doneButton")); }));
    EXPECT_FALSE(shown(item("selectButton")));
    // One track is ticked first, so that the empty selection after Done means that Done cleared
    // it.
    p->trackList()->toggleSelection(rig.idOf(ts[0]));
    click(item("doneButton"));
    EXPECT_FALSE(p->selectionMode());
    EXPECT_TRUE(p->selectedTrackIds().empty());

    // Find in Library puts typing into the search field; the clear button
    // empties it and leaves the focus there.
    foundation::NotificationCenter::shared().post("FocusLibrarySearch");
    QQuickItem* field = item("searchField");
    ASSERT_TRUE(spin_until([&] { return field->hasActiveFocus(); }));
    // Typed letter by letter through the window, so the text reaches the presenter only if the
    // field really has the focus. "Song 1" matches one of the three titles, which gives "1 of 3".
    for (char ch : std::string("Song 1"))
        QTest::keyClick(window.get(), ch);
    EXPECT_EQ(p->searchText(), "Song 1");
    EXPECT_EQ(p->filteredCount(), 1);
    EXPECT_EQ(item("headerCount")->property("text").toString(), "1 of 3 track(s)");
    ASSERT_TRUE(spin_until([&] { return shown(item("searchClearButton")); }));
    click(item("searchClearButton"));
    EXPECT_EQ(p->searchText(), "");
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_TRUE(field->hasActiveFocus()) << "the clear button leaves the focus";
    EXPECT_TRUE(p->header()->isSearchFocused());
    // Moving the focus away by hand must clear the flag too. Otherwise the next request to focus
    // the search would find the flag already set and nothing would change.
    item("trackAreaFrame")->forceActiveFocus();
    EXPECT_FALSE(p->header()->isSearchFocused()) << "leaving the field";

    // The filter picker: By Rating shows the rating picker, By Artist the values.
    click(visual("filter By Rating"));
    EXPECT_EQ(p->filterTypeRaw(), "By Rating");
    ASSERT_TRUE(spin_until([&] { return shown(item("ratingPicker")); }));
    EXPECT_FALSE(shown(item("valuePicker")));
    EXPECT_TRUE(shown(item("clearFilterButton")));
    click(visual("filter By Artist"));
    ASSERT_TRUE(spin_until([&] { return shown(item("valuePicker")); }));
    EXPECT_FALSE(shown(item("ratingPicker")));
    EXPECT_EQ(item("valuePicker")->property("currentText").toString(), "All By Artist");
    // Place 0 is the entry for all values, here "All By Artist"; the artists follow in order of
    // name, so place 1 is "Kai Lumen" and comes before "Nova".
    p->header()->chooseFilterValue(1);
    EXPECT_EQ(item("valuePicker")->property("currentText").toString(), "Kai Lumen");
    click(item("clearFilterButton"));
    EXPECT_EQ(p->filterTypeRaw(), "All Tracks");
    ASSERT_TRUE(spin_until([&] { return !shown(item("clearFilterButton")); }));
    EXPECT_FALSE(shown(item("valuePicker")));

    // The view-mode switch, Export's enabled state, Manage Library and the menu's Browse.
    click(item("listModeButton"));
    EXPECT_EQ(p->viewModeValue(), LibraryViewPresenter::Flat);
    EXPECT_TRUE(item("listModeButton")->property("checked").toBool());
    p->setViewModeValue(LibraryViewPresenter::Grid);
    EXPECT_TRUE(item("gridModeButton")->property("checked").toBool());
    EXPECT_FALSE(item("listModeButton")->property("checked").toBool());
    // With neither a ticked nor a selected track there is nothing to export and the button is off;
    // selecting one track is enough to turn it on.
    EXPECT_FALSE(item("exportButton")->isEnabled());
    p->setSelectedTrack(rig.store.tracks()[0]);
    EXPECT_TRUE(item("exportButton")->isEnabled());
    // The header may show this button or fold it into the More menu, depending on the room it has.
    // Either way has to raise the same flag, so the test takes whichever one is on screen.
    QQuickItem* manage = shown(item("manageLibraryButton")) ? item("manageLibraryButton") : nullptr;
    if (manage) {
        click(manage);
    } else {
        click(item("moreButton"));
        ASSERT_TRUE(spin_until([&] { return shown(item("manageLibraryItem")); }));
        click(item("manageLibraryItem"));
    }
    ASSERT_TRUE(spin_until([&] { return p->dialogs()->showArtistAlbumManager(); }));
    // The organisation sheet opens, and closing itself clears the flag.
    QObject* manager = popup("artistAlbumManager");
    ASSERT_TRUE(manager);
    ASSERT_TRUE(spin_until([&] { return manager->property("opened").toBool(); }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !p->dialogs()->showArtistAlbumManager(); }));
    ASSERT_TRUE(spin_until([&] { return !manager->property("visible").toBool(); }));
    click(item("libraryMenuButton"));
    ASSERT_TRUE(spin_until([&] { return shown(item("browseArtistsItem")); }));
    {
        // The "&" shows as itself, not as a shortcut marker.
        QQuickItem* browse = item("browseArtistsItem");
        // In a menu text a single "&" marks a shortcut letter and "&&" stands for the sign itself.
        // "Browse Artists && Albums" with its pairs removed has no "&" left; a lone one would
        // remain and fail. The spoken name in the next check carries the plain single sign.
        EXPECT_FALSE(browse->property("text").toString().remove("&&").contains('&'));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(browse)->text(QAccessible::Name),
                  "Browse Artists & Albums");
    }
    click(item("browseArtistsItem"));
    ASSERT_TRUE(spin_until([&] { return p->dialogs()->showArtistAlbumManager(); }))
        << "Browse Artists & Albums raises the same flag";
}

namespace {
// The text colour of a menu entry.
QColor entryColor(QQuickItem* entry) {
    // Without a text item the result is an invalid colour, which equals no real one, so a missing
    // entry can never pass for a red one.
    const auto found = view_items_named(entry, "entryText");
    return found.empty() ? QColor() : found.front()->property("color").value<QColor>();
}
// The rows of a view list that are made now, by their object name.
std::vector<QQuickItem*> rowsOf(QQuickItem* list, const char* name) {
    // Accepts a null list and gives no rows for it, so it can be polled before the list exists.
    // Hidden rows are counted too; readRows() further down leaves out those that are not
    // presented.
    return list ? view_items_named(list, QString::fromUtf8(name)) : std::vector<QQuickItem*>{};
}
QString labelText(QQuickItem* row, const char* name) {
    const auto found = view_items_named(row, QString::fromUtf8(name));
    return found.empty() ? QString("<none>") : found.front()->property("text").toString();
}
bool itemVisible(QQuickItem* row, const char* name) {
    const auto found = view_items_named(row, QString::fromUtf8(name));
    return !found.empty() && found.front()->isVisible();
}
}  // namespace

// Follows the three columns from left to right, artists, albums, tracks, with the first of each
// chosen when the tab opens: Ash, then Box, then its two tracks. After that the row's own controls
// and a change of artist are tried.
TEST_F(LibraryViewQml, TheColumnBrowserFillsItsColumnsAndItsRowsAct) {
    Track a = song("Alpha", "Ash", "Box");
    // The fraction is there on purpose: the row must show "127 BPM", cut off and not rounded up to
    // 128.
    a.bpm = 127.9;
    // 3725 seconds are 62 minutes and 5 seconds. The row must show "62:05": minutes run on past 60
    // and do not turn into hours.
    a.duration = 3725;
    Track b = song("Beta", "Ash", "Box");
    Track c = song("Gamma", "Bex", "Live");
    for (const Track& t : {a, b, c}) rig.makeAudio(t.audioFileName);
    rig.setTracks({a, b, c});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* tracks = item("trackList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(tracks, "trackRowView").size() == 2; }));
    EXPECT_EQ(rowsOf(item("artistList"), "artistRowView").size(), 2u);
    EXPECT_EQ(rowsOf(item("albumList"), "albumRowView").size(), 1u);
    QQuickItem* ash = rowsOf(item("artistList"), "artistRowView").front();
    EXPECT_EQ(labelText(ash, "countsLabel"), QString::fromUtf8("2 track(s) \u2022 1 album(s)"));
    EXPECT_EQ(labelText(ash, "placeholderText"), "A");

    // The rows follow the column's order (newest first): Alpha, Beta.
    QQuickItem* alpha = rowsOf(tracks, "trackRowView").front();
    EXPECT_EQ(labelText(alpha, "durationLabel"), "62:05");
    EXPECT_EQ(labelText(alpha, "tempoLabel"), "127 BPM");
    EXPECT_TRUE(itemVisible(alpha, "tempoBullet"));
    // The second row is Beta, which has no tempo, so the bullet that sets the tempo apart must be
    // hidden along with it.
    EXPECT_FALSE(itemVisible(rowsOf(tracks, "trackRowView")[1], "tempoBullet"));
    EXPECT_FALSE(itemVisible(alpha, "playPauseButton")) << "no play control away from the pointer";
    // The row's menu button names its track, as the flat list's does.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view_items_named(alpha, "actionsButton").front())
                  ->text(QAccessible::Name),
              "Actions for Alpha");

    // Play from the row: it shows pause without the pointer, and the queue is the album.
    QMetaObject::invokeMethod(alpha, "play");
    // The queue takes the tracks of the chosen album only; Gamma, by the other artist, stays out
    // of it.
    EXPECT_EQ(titles(rig.queue.queue()), (std::vector<std::string>{"Alpha", "Beta"}));
    ASSERT_TRUE(spin_until([&] { return itemVisible(alpha, "playPauseButton"); }));
    // The track is playing and being analysed at once. The analysis layer then takes the place of
    // the pause button, so the two are checked together.
    p->setAnalyzingTrackId(a.id);
    ASSERT_TRUE(spin_until([&] { return itemVisible(alpha, "analysisLayer"); }));
    EXPECT_FALSE(itemVisible(alpha, "playPauseButton")) << "analysing hides pause";

    // Choosing the other artist fills the columns with its first album.
    QQuickItem* bex = rowsOf(item("artistList"), "artistRowView")[1];
    click(bex);
    // Waits for the title and not just for the number of rows, so that a column still holding one
    // of the old tracks does not pass for the new one.
    ASSERT_TRUE(spin_until([&] {
        const auto rows = rowsOf(tracks, "trackRowView");
        return rows.size() == 1 && labelText(rows.front(), "titleLabel") == "Gamma";
    }));
    EXPECT_EQ(item("trackColumnAlbum")->property("text").toString(), "Live");

    // Deleting its only track leaves the album chosen and says so.
    p->trackList()->deleteTrack(rig.idOf(c));
    ASSERT_TRUE(spin_until([&] { return shown(item("noTracksText")); }));
}

// Plays a drag of a track's id by hand. The first pass only enters and leaves, to see the row
// light up and go dark; the second ends in a drop, which has to send the move command once and
// change the stored artist.
TEST_F(LibraryViewQml, AnArtistRowLightsUnderADragAndADropPostsTheMove) {
    Track t = song("Night Drive", "Nova", "Blue");
    t.audioFileName = "Nova/Blue/Night Drive.wav";
    rig.makeAudio(t.audioFileName);
    rig.setTracks({t, song("Other", "Kai Lumen", "Red")});
    ASSERT_TRUE(show());
    QQuickItem* list = item("artistList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(list, "artistRowView").size() == 2; }));
    // The artists stand in order of name, so "Kai Lumen" comes before "Nova", the artist the
    // dragged track belongs to now. The assertion after it stops the test if that order should
    // change.
    QQuickItem* kai = rowsOf(list, "artistRowView").front();
    ASSERT_EQ(kai->property("name").toString(), "Kai Lumen");
    const QPoint at = kai->mapToScene(QPointF(kai->width() / 2, kai->height() / 2)).toPoint();
    QMimeData mime;
    // Sets the text/plain form, which is where a track row's own drag puts its id, as the flat
    // list's test reads it.
    mime.setText(rig.idOf(t));
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
    EXPECT_TRUE(kai->property("isDropTarget").toBool());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(window.get(), &leave);
    EXPECT_FALSE(kai->property("isDropTarget").toBool());

    int moves = 0;
    auto* columns = qobject_cast<velkor::library_browser::ColumnBrowserPresenter*>(
        item("columnBrowser")->property("columns").value<QObject*>());
    ASSERT_TRUE(columns);
    // Adds 1 for the move command and 0 for any other name, so the expected 1 also rules out a
    // command sent twice.
    auto c = QObject::connect(columns, &velkor::library_browser::ColumnBrowserPresenter::trackCommand,
                              [&](const QString& n, const QVariantMap&) { moves += n == "MoveTrackToArtist"; });
    // The leave event ended the first drag, so the second must begin with an enter of its own
    // before it can drop.
    QCoreApplication::sendEvent(window.get(), &enter);
    QCoreApplication::sendEvent(window.get(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    QObject::disconnect(c);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(moves, 1);
    // The command only starts the move; the record is read after the rig has settled, when the
    // work on the files is over.
    rig.settle();
    EXPECT_EQ(rig.stored(t.id)->artist, std::optional<std::string>("Kai Lumen"));
}

// The last entries of a row's menu depend on whether the track is published. The catalogue holds
// one entry that names Alpha's id, so Alpha gets Update and Unpublish, and Beta, which is not in
// it, gets Publish and Add to Publish Queue.
TEST_F(LibraryViewQml, ATrackRowsMenuEndsByItsPublishedStateAndPostsTheId) {
    Track a = song("Alpha", "Ash", "Box");
    Track b = song("Beta", "Ash", "Box");
    rig.setTracks({a, b});
    rig.publisher.setCatalogueForTesting({{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(a.id)}});
    ASSERT_TRUE(show());
    QQuickItem* tracks = item("trackList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(tracks, "trackRowView").size() == 2; }));
    // The entries carry the name of the publishing host. It is asked for and not written out, so
    // the expected texts follow the same source.
    const QString site = velkor::foundation::publishingHost();
    auto* columns = qobject_cast<velkor::library_browser::ColumnBrowserPresenter*>(
        item("columnBrowser")->property("columns").value<QObject*>());
    ASSERT_TRUE(columns);
    struct Case {
        const Track* track;
        QString item;
        const char* posted;
    };
    const std::vector<Case> table{
        {&a, "Update on " + site, "UpdatePublishedTrack"},
        {&a, "Unpublish", "UnpublishTrack"},
        {&b, "Publish to " + site, "PublishTrack"},
        {&b, "Add to Publish Queue", "StageForPublish"},
    };
    for (const Case& c : table) {
        QQuickItem* row = nullptr;
        for (QQuickItem* r : rowsOf(tracks, "trackRowView"))
            if (r->property("track").toMap()["id"].toString() == rig.idOf(*c.track)) row = r;
        ASSERT_TRUE(row);
        EXPECT_EQ(itemVisible(row, "publishedBadge"), c.track == &a);
        click(view_items_named(row, "actionsButton").front());
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(spin_until([&] { return (entry = visible_menu_item(window.get(), c.item)) != nullptr; }))
            << c.item.toStdString();
        ASSERT_TRUE(spin_until([&] { return entry->isVisible() && entry->height() > 0; }));
        // Compares two yes-or-no values, so it fails both when Unpublish is not red and when
        // another entry is.
        EXPECT_EQ(entryColor(entry) == QColor("#FF3B30"), c.item == "Unpublish") << c.item.toStdString();
        // The row hands its own tab the command; nothing goes on the bus.
        std::vector<std::pair<QString, QVariantMap>> seen;
        std::vector<QString> posted;
        // One connection listens to the row's browser and one to the shared bus. The command must
        // arrive on the first exactly once and on the second not at all.
        auto conn = QObject::connect(columns, &velkor::library_browser::ColumnBrowserPresenter::trackCommand,
                                     [&](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); });
        auto bus = QObject::connect(&velkor::foundation::NotificationCenter::shared(),
                                    &velkor::foundation::NotificationCenter::posted,
                                    [&](const QString& n, const QVariantMap&) { posted.push_back(n); });
        click(entry);
        // Both are cut right after the click, so only what the click itself raises is counted.
        // They must also be gone before the turn ends, because they write into vectors that live
        // for this one turn.
        QObject::disconnect(conn);
        QObject::disconnect(bus);
        ASSERT_EQ(seen.size(), 1u) << c.item.toStdString();
        EXPECT_EQ(seen[0].first, c.posted);
        EXPECT_EQ(seen[0].second["trackId"].value<QUuid>(), c.track->id);
        EXPECT_TRUE(posted.empty()) << c.item.toStdString();
        ASSERT_TRUE(spin_until([&] { return !visible_menu_item(window.get(), c.item); }));
    }
}

// Two rows side by side, so that the pointer's effect can be seen on one and its absence on the
// other. Nothing plays, hence the play button should show only while the pointer is over the row.
TEST_F(LibraryViewQml, AStoppedRowShowsPlayOnlyUnderThePointerAndASelectedOneKeepsTheAccent) {
    rig.setTracks({song("Alpha", "Ash", "Box"), song("Beta", "Ash", "Box")});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* tracks = item("trackList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(tracks, "trackRowView").size() == 2; }));
    QQuickItem* row = rowsOf(tracks, "trackRowView").front();
    QQuickItem* other = rowsOf(tracks, "trackRowView")[1];
    // Reads the colour of the row's background item. The states differ mainly in its opacity: 0.10
    // under the pointer and 0.15 when selected, compared within 0.01 because colour parts are
    // stored in whole steps.
    auto fill = [](QQuickItem* r) {
        return r->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    };
    EXPECT_FALSE(itemVisible(row, "playPauseButton"));
    ASSERT_TRUE(foundation_testing::wait_until_placed(window.get(), row));
    const QPoint over = foundation_testing::centre_in_window(row);
    QTest::mouseMove(window.get(), over);
    ASSERT_TRUE(spin_until([&] { return itemVisible(row, "playPauseButton"); }));
    EXPECT_FALSE(itemVisible(other, "playPauseButton"));
    EXPECT_NEAR(fill(row).alphaF(), 0.10, 0.01) << "grey under the pointer";
    // The track is taken from the row under the pointer, whichever of the two that is, so hover
    // and selection meet on one row. The selected look must win over the grey.
    p->setSelectedTrack(rig.stored(QUuid(row->property("track").toMap()["id"].toString())));
    ASSERT_TRUE(spin_until([&] { return std::abs(fill(row).alphaF() - 0.15) < 0.01; }));
    const QColor accent =
        row->property("palette").value<QObject*>()->property("highlight").value<QColor>();
    EXPECT_NEAR(fill(row).redF(), accent.redF(), 0.01) << "the accent, not grey";
    // Takes the pointer to the window's corner, off the rows, to check that the button goes away
    // again even though the row stays selected.
    QTest::mouseMove(window.get(), QPoint(2, 2));
    ASSERT_TRUE(spin_until([&] { return !itemVisible(row, "playPauseButton"); }));
}

// Sets up the two cases a picture can be in: Bex has a photo that can be read, Ash's album has one
// on record whose file is gone. An entry that removes a picture should show only for the first.
TEST_F(LibraryViewQml, TheGroupRowsMenusShowWhatTheirPictureAllowsAndPostTheirNames) {
    Track a = song("Alpha", "Ash", "Box");
    Track b = song("Beta", "Bex", "Live");
    QTemporaryDir pics;
    const QString jpg = pics.filePath("cover.jpg");
    // Makes a small red picture with ImageMagick's command. A result other than 0, as when the
    // tool is not installed, ends the test here and not later in a less telling place.
    ASSERT_EQ(QProcess::execute("convert", {"-size", "16x16", "xc:red", jpg}), 0);
    rig.setTracks({a, b});
    // Bex has a photo; Ash's album names a file that is gone.
    rig.store.setArtistPhoto("Bex", QUrl::fromLocalFile(jpg));
    rig.store.setAlbumArtwork("Ash", "Box", QUrl::fromLocalFile(jpg));
    const auto box = rig.store.getAlbumViewModel("Ash", "Box");
    ASSERT_TRUE(box.artworkFileName);
    // Removes the store's own file for the album while the record goes on naming it. This is done
    // before the tab is shown, so the tab never sees the picture.
    ASSERT_TRUE(QFile::remove(rig.store.fileStore().artworkDirectory() + "/" +
                              QString::fromStdString(*box.artworkFileName)));
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    ASSERT_TRUE(spin_until([&] { return rowsOf(item("albumList"), "albumRowView").size() == 1; }));
    auto artistRow = [&](const QString& name) -> QQuickItem* {
        for (QQuickItem* r : rowsOf(item("artistList"), "artistRowView"))
            if (r->property("name").toString() == name) return r;
        return nullptr;
    };
    QQuickItem* albumRow = rowsOf(item("albumList"), "albumRowView").front();
    // The album's file is missing: the note placeholder, no small picture.
    EXPECT_TRUE(itemVisible(albumRow, "placeholderNote"));
    EXPECT_EQ(view_items_named(albumRow, "placeholderNote").front()->property("symbol").toString(),
              "music.note");
    EXPECT_FALSE(itemVisible(albumRow, "placeholderText"));
    // Bex's photo decodes: the small picture shows instead of the initial.
    ASSERT_TRUE(spin_until([&] { return itemVisible(artistRow("Bex"), "smallPicture"); }));
    EXPECT_FALSE(itemVisible(artistRow("Bex"), "smallPlaceholder"));

    auto rightClick = [&](QQuickItem* i) {
        foundation_testing::click_where_shown(window.get(), i, Qt::RightButton);
    };
    // `row` is a function and not a pointer, because a command may rebuild the columns; the row is
    // looked up when its turn comes.
    struct Case {
        std::function<QQuickItem*()> row;
        QString entry;
        bool shown;
        const char* posted;  // nullptr: the entry opens the picker
        QVariantMap info;
    };
    // Most cases leave the library as it was: renaming and deleting stop at their sheet or
    // question, which is closed unanswered, and the pickers are cancelled. Removing Bex's photo
    // does take effect, and the check after the loop builds on it.
    const std::vector<Case> table{
        {[&] { return artistRow("Ash"); }, "Remove Photo", false, nullptr, {}},
        {[&] { return artistRow("Bex"); }, "Remove Photo", true, "SetArtistPhoto", {{"artist", "Bex"}}},
        {[&] { return artistRow("Ash"); }, "Rename Artist...", true, "RenameArtist", {{"artist", "Ash"}}},
        {[&] { return artistRow("Ash"); }, "Delete Artist", true, "DeleteArtist", {{"artist", "Ash"}}},
        {[&] { return artistRow("Ash"); }, "Change Photo...", true, nullptr, {}},
        {[&] { return rowsOf(item("albumList"), "albumRowView").front(); }, "Remove Album Art", false,
         nullptr, {}},
        {[&] { return rowsOf(item("albumList"), "albumRowView").front(); }, "Rename Album...", true,
         "RenameAlbum", {{"artist", "Ash"}, {"album", "Box"}}},
        {[&] { return rowsOf(item("albumList"), "albumRowView").front(); }, "Delete Album", true,
         "DeleteAlbum", {{"artist", "Ash"}, {"album", "Box"}}},
        {[&] { return rowsOf(item("albumList"), "albumRowView").front(); }, "Change Album Art...",
         true, nullptr, {}},
    };
    auto* columns = qobject_cast<velkor::library_browser::ColumnBrowserPresenter*>(
        item("columnBrowser")->property("columns").value<QObject*>());
    ASSERT_TRUE(columns);
    for (const Case& c : table) {
        const std::string what = c.entry.toStdString();
        rightClick(c.row());
        QQuickItem* entry = nullptr;
        if (!c.shown) {
            // An entry that should be absent is also absent while the menu is still closed.
            // Waiting for the Delete entry, which both menus have, makes sure that the menu is
            // open before anything is concluded.
            ASSERT_TRUE(spin_until([&] { return visible_menu_item(window.get(), "Delete Artist") ||
                                                     visible_menu_item(window.get(), "Delete Album"); }));
            entry = visible_menu_item(window.get(), c.entry);
            // Either way of leaving an entry out is accepted: not visible at all, or visible but
            // collapsed to no height.
            EXPECT_TRUE(!entry || entry->height() == 0) << what << " hidden without a picture";
            QTest::keyClick(window.get(), Qt::Key_Escape);
            ASSERT_TRUE(spin_until([&] { return !visible_menu_item(window.get(), "Delete Artist") &&
                                                     !visible_menu_item(window.get(), "Delete Album"); }));
            continue;
        }
        ASSERT_TRUE(spin_until([&] {
            return (entry = visible_menu_item(window.get(), c.entry)) != nullptr && entry->height() > 0;
        })) << what;
        EXPECT_EQ(overlapping_menu_items(window.get()), "") << what << ": the entries overlap";
        const bool red = c.entry.startsWith("Delete") || c.entry.startsWith("Remove");
        EXPECT_EQ(entryColor(entry) == QColor("#FF3B30"), red) << what << ": red only when it destroys";
        std::vector<std::pair<QString, QVariantMap>> seen;
        // The bus and the two direct signals all write into one list. A command that went both
        // ways would be there twice, and the check for exactly one would fail.
        auto conn = QObject::connect(&velkor::foundation::NotificationCenter::shared(),
                                     &velkor::foundation::NotificationCenter::posted,
                                     [&](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); });
        // A row's commands go to the tab straight from its browser.
        auto toTab = QObject::connect(columns, &velkor::library_browser::ColumnBrowserPresenter::artistCommand,
                                      [&](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); });
        auto albumsToTab = QObject::connect(
            columns, &velkor::library_browser::ColumnBrowserPresenter::albumCommand,
            [&](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); });
        click(entry);
        ASSERT_TRUE(spin_until([&] { return !visible_menu_item(window.get(), c.entry); })) << what;
        if (c.posted) {
            QObject::disconnect(conn);
            QObject::disconnect(toTab);
            QObject::disconnect(albumsToTab);
            ASSERT_EQ(seen.size(), 1u) << what;
            EXPECT_EQ(seen[0].first, c.posted) << what;
            // The whole map is compared, so an additional key fails the case just as a wrong value
            // does.
            EXPECT_EQ(seen[0].second, c.info) << what << ": no \"url\"";
        } else {
            // The picker is open with the desktop's dialog; cancelling it posts nothing.
            ASSERT_TRUE(columns->pictureChooser()->asking()) << what;
            QObject* dialog = window->findChild<QObject*>("pictureChooserDialog")
                                  ->property("dialog").value<QObject*>();
            ASSERT_TRUE(spin_until([&] { return dialog->property("visible").toBool(); })) << what;
            QMetaObject::invokeMethod(dialog, "reject");
            ASSERT_TRUE(spin_until([&] { return !columns->pictureChooser()->asking(); }));
            QObject::disconnect(conn);
            QObject::disconnect(toTab);
            QObject::disconnect(albumsToTab);
            EXPECT_TRUE(seen.empty()) << what;
        }
        // Close what the tab opened for a rename or a delete.
        p->artistAlbumSheets()->setShowEditArtist(false);
        p->artistAlbumSheets()->setShowEditAlbum(false);
        p->artistAlbumSheets()->setShowDeleteArtistConfirmation(false);
        p->artistAlbumSheets()->setShowDeleteAlbumConfirmation(false);
    }
    // Bex's photo was removed by the post: the initial shows again.
    ASSERT_TRUE(spin_until([&] { return itemVisible(artistRow("Bex"), "smallPlaceholder"); }));
    EXPECT_EQ(labelText(artistRow("Bex"), "placeholderText"), "B");
}

TEST_F(LibraryViewQml, ATrackRowsStarsRateTheTrack) {
    Track a = song("Alpha", "Ash", "Box");
    a.rating = 2;
    rig.setTracks({a});
    ASSERT_TRUE(show());
    QQuickItem* tracks = item("trackList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(tracks, "trackRowView").size() == 1; }));
    QQuickItem* row = rowsOf(tracks, "trackRowView").front();
    // The track starts at 2 and goes to 4, 1 and 5, so the rating moves both up and down, and no
    // click lands on the star that is already set.
    for (int n : {4, 1, 5}) {
        click(view_items_named(row, "star" + QString::number(n)).front());
        ASSERT_TRUE(spin_until([&] { return rig.stored(a.id)->rating == n; })) << n;
        // The row follows the store.
        row = rowsOf(tracks, "trackRowView").front();
        // The store has the new rating first and the row catches up. The next star is clicked only
        // after that, on a row that shows the present state.
        ASSERT_TRUE(spin_until([&] {
            return rowsOf(tracks, "trackRowView").front()->property("track").toMap()["rating"].toInt() == n;
        })) << n;
    }
}

// Both artists have tracks without an album, so both show one album row of the same name,
// "Unsorted": Ash's with two tracks and Bex's with one. A row recognised by its name alone would
// keep Ash's count after the change of artist.
TEST_F(LibraryViewQml, ASameNamedAlbumOfTheNextArtistShowsItsOwnCounts) {
    rig.setTracks({song("One", "Ash", ""), song("Two", "Ash", ""), song("Three", "Bex", "")});
    ASSERT_TRUE(show());
    auto albumCounts = [&] {
        const auto rows = rowsOf(item("albumList"), "albumRowView");
        // Gives an empty text unless there is exactly one row, so the moment when the old row goes
        // and the new one comes does not match either count.
        return rows.size() == 1 ? labelText(rows.front(), "countsLabel") : QString();
    };
    ASSERT_TRUE(spin_until([&] { return albumCounts() == "2 track(s)"; }));
    click(rowsOf(item("artistList"), "artistRowView")[1]);
    ASSERT_TRUE(spin_until([&] { return albumCounts() == "1 track(s)"; })) << albumCounts().toStdString();
    EXPECT_EQ(labelText(rowsOf(item("albumList"), "albumRowView").front(), "nameLabel"), "Unsorted");
}

// The column browser's rows have a menu of their own, and these are the entries the tab itself
// answers. Beta is the one with an audio file, because it is the one deleted and its file has to
// go with it.
TEST_F(LibraryViewQml, ATrackRowsFirstEntriesAndDeleteReachTheTab) {
    Track a = song("Alpha", "Ash", "Box");
    Track b = song("Beta", "Ash", "Box");
    rig.makeAudio(b.audioFileName);
    rig.setTracks({a, b});
    BrowserLog log;
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* tracks = item("trackList");
    ASSERT_TRUE(spin_until([&] { return rowsOf(tracks, "trackRowView").size() == 2; }));
    auto rowOf = [&](const Track& t) -> QQuickItem* {
        for (QQuickItem* r : rowsOf(tracks, "trackRowView"))
            if (r->property("track").toMap()["id"].toString() == rig.idOf(t)) return r;
        return nullptr;
    };
    auto logged = [&](const std::string& start) {
        const auto lines = log.lines();
        // Looks for a line that begins with the given text; what follows, here the reason for the
        // failure, may be anything.
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    struct Case {
        const char* entry;
        const Track* track;
        std::function<bool()> done;
        std::function<void()> undo;
    };
    // Delete comes last and takes Beta, so both rows are still there for the cases before it,
    // which work on Alpha.
    const std::vector<Case> table{
        {"Edit Track...", &a,
         [&] {
             return p->detailSheet()->showEditSheet() && p->detailSheet()->trackToEdit() == a &&
                    popup("trackDetailView")->property("opened").toBool();
         },
         [&] { p->detailSheet()->closeTrackDetail(); }},
        {"Export...", &a,
         [&] { return p->exportSheets()->showExportSheet() && p->exportSheets()->exportTracks() == std::vector<Track>{a}; },
         [&] { p->exportSheets()->setShowExportSheet(false); }},
        // No back end runs here: the analysis reports why, naming the track.
        {"Analyze with Engineer", &a,
         [&] { return logged("[ERROR] Engineer analysis failed for track " + rig.idOf(a).toStdString()); },
         [] {}},
        {"Delete", &b,
         [&] { return !rig.stored(b.id) && !QFile::exists(rig.audio.audio(QString::fromStdString(b.audioFileName))); },
         [] {}},
    };
    for (const Case& c : table) {
        QQuickItem* row = rowOf(*c.track);
        ASSERT_TRUE(row) << c.entry;
        click(view_items_named(row, "actionsButton").front());
        QQuickItem* entry = nullptr;
        ASSERT_TRUE(spin_until([&] {
            return (entry = visible_menu_item(window.get(), c.entry)) != nullptr && entry->height() > 0;
        })) << c.entry;
        EXPECT_EQ(entryColor(entry) == QColor("#FF3B30"), std::string(c.entry) == "Delete") << c.entry;
        click(entry);
        EXPECT_TRUE(spin_until(c.done)) << c.entry;
        c.undo();
        ASSERT_TRUE(spin_until([&] { return !visible_menu_item(window.get(), c.entry); })) << c.entry;
    }
}

// Deleting several tracks takes two answers, one to the toolbar's question and one to the
// library's alert. The test ticks tracks, checks what Select All means under a search, and then
// goes through both questions.
TEST_F(LibraryViewQml, TheToolbarAndTheTwoConfirmationsDeleteTheTickedTracks) {
    std::vector<Track> ts = view_songs(4);
    for (const Track& t : ts) rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setViewModeValue(LibraryViewPresenter::Flat);
    p->header()->beginSelecting();
    EXPECT_FALSE(shown(item("bottomToolbars"))) << "no toolbar with nothing ticked";
    p->trackList()->toggleSelection(rig.idOf(ts[1]));
    ASSERT_TRUE(spin_until([&] { return shown(item("bottomToolbars")); }));
    p->trackList()->toggleSelection(rig.idOf(ts[2]));
    // Select All under a search ticks only what shows.
    p->setSearchText("Song 3");
    click(visual("selectAllButton"));
    // Songs 1 and 2 were ticked before, but the search hides them. Select All replaces the ticks
    // with what is shown, song 3 alone, and does not add to them.
    EXPECT_EQ(p->selectedTrackIds(), std::set<QUuid>{ts[3].id});
    p->setSearchText("");
    // Puts the ticks back to songs 1 and 2, so that the deletion below concerns tracks other than
    // the one Select All left ticked.
    p->setSelectedTrackIds({ts[1].id, ts[2].id});
    click(visual("deleteAllButton"));
    QObject* alert = popup("batchDeleteAlert");
    // The toolbar's own question first, then the library's.
    QQuickItem* first = nullptr;
    // Button names can occur more than once in the window, so the visible one is picked; the
    // toolbar's question takes a moment to appear.
    ASSERT_TRUE(spin_until([&] {
        for (QQuickItem* b : view_items_named(window->contentItem(), "confirmDeleteButton"))
            if (b->isVisible()) first = b;
        return first != nullptr;
    }));
    click(first);
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), "Delete Selected Tracks?");
    QQuickItem* del = nullptr;
    for (QQuickItem* b : view_items_named(window->contentItem(), "alertDeleteButton"))
        if (b->isVisible()) del = b;
    ASSERT_TRUE(del);
    click(del);
    ASSERT_TRUE(spin_until([&] { return !p->trackMoveSheets()->showBatchDeleteConfirmation(); }));
    rig.settle();
    EXPECT_FALSE(rig.stored(ts[1].id));
    EXPECT_FALSE(rig.stored(ts[2].id));
    EXPECT_FALSE(QFile::exists(rig.audio.audio(QString::fromStdString(ts[1].audioFileName))));
    EXPECT_EQ(rig.store.tracks().size(), 2u);
    // The deletion leaves the tab in selection mode, but with nothing ticked: the ids of deleted
    // tracks must not go on being counted.
    EXPECT_TRUE(p->selectionMode());
    EXPECT_EQ(p->batchToolbar()->selectedTrackCount(), 0);
}

// Checks that the alert names the artist it is about and that Escape amounts to Cancel: the artist
// to delete is forgotten and both tracks stay. The rename sheet then goes through the same opening
// and cancelling.
TEST_F(LibraryViewQml, TheArtistAlertNamesItsArtistAndCancelKeepsEverything) {
    std::vector<Track> ts = view_songs(2);
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->takeArtistCommand("DeleteArtist", {{"artist", "Nova"}});
    QObject* alert = popup("deleteArtistAlert");
    ASSERT_TRUE(spin_until([&] { return alert->property("opened").toBool(); }));
    EXPECT_EQ(alert->property("message").toString(),
              "This will permanently delete the artist \"Nova\" and all associated tracks.");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(
        spin_until([&] { return !p->artistAlbumSheets()->showDeleteArtistConfirmation(); }));
    EXPECT_FALSE(p->artistAlbumSheets()->artistToDelete()) << "Escape cancels";
    EXPECT_EQ(rig.store.tracks().size(), 2u);
    // The rename sheet shows the artist it was given.
    p->takeArtistCommand("RenameArtist", {{"artist", "Nova"}});
    QObject* sheet = popup("editArtistSheet");
    ASSERT_TRUE(spin_until([&] { return sheet->property("opened").toBool(); }));
    EXPECT_EQ(sheet->property("originalName").toString(), "Nova");
    QMetaObject::invokeMethod(sheet, "cancel");
    ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));
    EXPECT_FALSE(p->artistAlbumSheets()->artistToEdit());
}

namespace {

// ---- the grid mode and the volume control ----

std::vector<QQuickItem*> grid_items_named(QQuickItem* from, const QString& name) {
    std::vector<QQuickItem*> out;
    // Narrows view_items_named() to the visible ones. A grid can hold cells that are made but not
    // shown, and counting those would spoil the checks on number and place.
    for (QQuickItem* i : view_items_named(from, name))
        if (i->isVisible()) out.push_back(i);
    return out;
}

// The grid, when the tab shows it (a visual child, made by a Repeater).
QQuickItem* grid_of(QQuickWindow* window) {
    const auto found = grid_items_named(window->contentItem(), "albumGrid");
    return found.empty() ? nullptr : found.front();
}

// The built cell of the group at `index` (cells are reused in any order).
QQuickItem* grid_cell_at(QQuickItem* grid, int index) {
    // The index property says which group a cell shows now. Null means that no cell is built for
    // that group, as for one scrolled out of view.
    for (QQuickItem* cell : grid_items_named(grid, "albumCell"))
        if (cell->property("index").toInt() == index) return cell;
    return nullptr;
}

// The tab turned to the grid, once it shows it; and the grid's presenter.
QQuickItem* grid_shown(QQuickWindow* window, LibraryViewPresenter* tab) {
    tab->setViewModeValue(LibraryViewPresenter::Grid);
    QQuickItem* grid = nullptr;
    return spin_until([&] { return (grid = grid_of(window)); }) ? grid : nullptr;
}
velkor::library_browser::AlbumGridPresenter* grid_presenter(QQuickItem* grid) {
    return qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
}

// The pointer is first taken to the window's corner, clear of every cell:
// the test cursor is shared by every window, and one left by an earlier
// window's click can make a single move into a fresh window start no hover.
// The grid places its cards at its polish: the pointer goes where the card stands after it.
void grid_move_to(QQuickWindow* window, QQuickItem* item) {
    // A failed assertion below leaves only this helper and not the test that called it; the caller
    // goes on to its own wait for the hover.
    QTest::mouseMove(window, QPoint(1, 1));
    ASSERT_TRUE(foundation_testing::wait_until_placed(window, item));
    QTest::mouseMove(window, foundation_testing::centre_in_window(item));
}

std::vector<Track> grid_library(int albums, int singles) {
    std::vector<Track> ts;
    // Album number a gets 1 + a % 3 tracks: "Album 100" has one, "Album 101" two, "Album 102"
    // three, "Album 103" one again. Numbering from 100 keeps the names at three digits, so sorting
    // them as text gives the same order as by number. A single has no album and forms a group by
    // itself.
    for (int a = 0; a < albums; ++a)
        for (int k = 0; k < 1 + a % 3; ++k)
            ts.push_back(song("Track " + std::to_string(a) + "." + std::to_string(k), "Nova",
                              "Album " + std::to_string(100 + a)));
    for (int s = 0; s < singles; ++s) ts.push_back(song("Single " + std::to_string(s), "Vela"));
    return ts;
}

// Works on "Album 101", the group at index 1 with two tracks, and takes it through hover,
// selection and playing. Only its tracks get audio files, since nothing else is played.
TEST_F(LibraryViewQml, CellsHoverSelectAndListTheGroupWithinTheWindow) {
    rig.setTracks(grid_library(40, 10));
    for (const Track& t : rig.store.tracks())
        if (t.album == "Album 101") rig.makeAudio(t.audioFileName);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* grid = grid_shown(window.get(), p);
    ASSERT_TRUE(grid);
    auto* presenter = grid_presenter(grid);
    ASSERT_TRUE(presenter);
    // 40 albums and 10 singles make 50 groups. The number of built cells is held against this
    // below.
    EXPECT_EQ(presenter->groupModel()->rowCount(), 50);
    // Only what is in view is built: far fewer cells than groups.
    std::vector<QQuickItem*> cells;
    ASSERT_TRUE(spin_until([&] { return (cells = grid_items_named(grid, "albumCell")).size() > 4; }));
    EXPECT_LT(cells.size(), 50u);
    // Columns: 180 or wider, as many as fit.
    const double width = grid->width() - 32;
    // The width available is shared among as many columns of at least 180 as fit. With 968 to
    // share, 968 / 180 is 5.4, so there are 5 columns of 193.6 each.
    EXPECT_EQ(grid->property("cellWidth").toDouble(), width / std::floor(width / 180));
    for (QQuickItem* cell : cells) {
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        // A cell that begins below the grid's lower edge is made but not in view, so it is left
        // out of the check of the sides.
        if (r.top() >= grid->mapToScene(QPointF(0, grid->height())).y()) continue;
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), window->width() + 0.5);
    }
    // Hover: the play button of that cell only.
    QQuickItem* second = grid_cell_at(grid, 1);
    ASSERT_TRUE(second);
    grid_move_to(window.get(), second);
    ASSERT_TRUE(spin_until([&] { return grid_items_named(grid, "cellPlayButton").size() == 1; }));
    EXPECT_EQ(presenter->hoveredAlbum(), std::optional<QString>("Album 101"));
    // A click on the artwork selects and lists the group under the grid.
    QQuickItem* artwork = grid_items_named(second, "cellArtwork").at(0);
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      artwork->mapToScene(QPointF(12, 12)).toPoint());
    ASSERT_TRUE(spin_until([&] { return presenter->showsList(); }));
    EXPECT_EQ(presenter->listTitle(), "Album 101");
    // "Album 101" is album number 1 of the library, which has 1 + 1 % 3 = 2 tracks, hence two rows
    // in the list and two songs in the queue.
    EXPECT_EQ(grid_items_named(grid, "albumTrackRow").size(), 2u);
    // The play button plays the whole group.
    click(grid_items_named(grid, "cellPlayButton").at(0));
    ASSERT_TRUE(spin_until([&] { return rig.audio.player.isPlaying(); }));
    EXPECT_EQ(rig.queue.queue().size(), 2u);
    EXPECT_EQ(presenter->selectedAlbum(), std::optional<QString>("Album 101"));
    // Leaving the grid drops it; coming back starts with nothing chosen.
    p->setViewModeValue(LibraryViewPresenter::Flat);
    ASSERT_TRUE(spin_until([&] { return !grid_of(window.get()); }));
    p->setViewModeValue(LibraryViewPresenter::Grid);
    ASSERT_TRUE(spin_until([&] { return (grid = grid_of(window.get())); }));
    // Fetched again, because the presenter from before belonged to the grid that is gone. The old
    // pointer must not be used after the switch of modes.
    presenter = qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
    EXPECT_FALSE(presenter->selectedAlbum());
    EXPECT_FALSE(presenter->showsList());
}

// A cell is one accessible node saying what its lines show: its name the
// group's, its description the artist and, for an album, the track count;
// the lines are not spoken again apart. The lines show the same texts.
// The grid binds rows only a few pixels beyond what is in view: at a fast
// scroll a buffered row is bound, its pictures asked for, and thrown away
// unseen. At the top and scrolled into the middle, every cell made stands in
// the view or within the list's top margin of it (but the row of the list's
// current index, which a list keeps wherever it is).
TEST_F(LibraryViewQml, TheGridBindsOnlyTheRowsInView) {
    // 120 groups are far more than the window can show, so cells bound outside the view would be
    // there to find.
    rig.setTracks(grid_library(120, 0));
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* grid = grid_shown(window.get(), p);
    ASSERT_TRUE(grid);
    const double margin = grid->property("topMargin").toDouble();
    const double rowHeight = grid->property("cellHeight").toDouble();
    // Makes sure there is enough to scroll through. In a grid that fitted its window, the second
    // position would not be a place in the middle.
    ASSERT_GT(grid->property("contentHeight").toDouble(), grid->height() + 4 * rowHeight);
    // The first position is the very top, where the view starts above the content by the height of
    // the margin. The second is 100 pixels into a row, so that rows are cut off at both edges.
    for (const double y : {-margin, 5 * rowHeight + 100}) {
        SCOPED_TRACE(y);
        grid->setProperty("contentY", y);
        QCoreApplication::processEvents();
        const QRectF view = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        const auto cells = grid_items_named(grid, "albumCell");
        ASSERT_GT(cells.size(), 4u);
        auto* current = grid->property("currentItem").value<QQuickItem*>();
        for (QQuickItem* cell : cells) {
            if (current && current->isAncestorOf(cell)) continue;
            const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
            SCOPED_TRACE(cell->property("displayName").toString().toStdString());
            EXPECT_LE(r.top(), view.bottom() + margin);
            EXPECT_GE(r.bottom(), view.top() - margin);
        }
    }
}

// Five groups, three albums with one to three tracks and two singles, are compared in three ways:
// the spoken name, the spoken description and the lines drawn.
TEST_F(LibraryViewQml, ACellSpeaksWhatItsLinesShowAsOneNode) {
    rig.setTracks(grid_library(3, 2));
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    p->setViewModeValue(LibraryViewPresenter::Grid);
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(spin_until([&] { return (grid = grid_of(window.get())); }));
    std::vector<QQuickItem*> cells;
    ASSERT_TRUE(spin_until([&] { return (cells = grid_items_named(grid, "albumCell")).size() == 5; }));
    struct Want {
        QString name, description;
        QStringList lines;
    };
    const std::vector<Want> wants = {
        {"Album 100", "Nova, 1 track", {"Album 100", "Nova", "1 track"}},
        {"Album 101", "Nova, 2 tracks", {"Album 101", "Nova", "2 tracks"}},
        {"Album 102", "Nova, 3 tracks", {"Album 102", "Nova", "3 tracks"}},
        // A single by its title and artist, no count.
        {"Single 0", "Vela", {"Single 0", "Vela"}},
        {"Single 1", "Vela", {"Single 1", "Vela"}},
    };
    // Collects the names met. Each of the five cells must be in the table and none may come twice,
    // so together the five entries are all covered.
    std::set<QString> met;
    for (QQuickItem* cell : cells) {
        const QString shown = cell->property("displayName").toString();
        SCOPED_TRACE(shown.toStdString());
        const auto want = std::find_if(wants.begin(), wants.end(),
                                       [&](const Want& w) { return w.name == shown; });
        ASSERT_NE(want, wants.end());
        EXPECT_TRUE(met.insert(shown).second);
        QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(cell);
        ASSERT_TRUE(spoken);
        EXPECT_EQ(spoken->role(), QAccessible::Cell);
        EXPECT_EQ(spoken->text(QAccessible::Name), want->name);
        EXPECT_EQ(spoken->text(QAccessible::Description), want->description);
        // The texts inside the cell must not be nodes of their own, or a screen reader would read
        // them a second time. Children of another role, such as a button, are allowed.
        for (int i = 0; i < spoken->childCount(); ++i)
            EXPECT_NE(spoken->child(i)->role(), QAccessible::StaticText)
                << spoken->child(i)->text(QAccessible::Name).toStdString();
        QStringList lines;
        // Collects the visible texts in child order, which is the order the table expects.
        // inherits() also takes types derived from Qt Quick's text item.
        std::function<void(QQuickItem*)> read = [&](QQuickItem* from) {
            for (QQuickItem* c : from->childItems()) {
                if (c->inherits("QQuickText") && c->isVisible()) lines << c->property("text").toString();
                read(c);
            }
        };
        read(cell);
        EXPECT_EQ(lines, want->lines);
    }
}

// Scrolling reuses the rows scrolled away for those scrolling in. Every cell
// shown then shows its own group: its lines and spoken name, and either the
// picture of its group's artwork or, while that is being made, none (never
// the picture of the group the cell held before).
TEST_F(LibraryViewQml, ScrolledCellsAreReusedAndShowTheirOwnGroups) {
    using velkor::library_browser::AlbumCellArtwork;
    namespace Pictures = velkor::library_browser::AlbumCellPictures;
    // These caches outlive a test. They are emptied so that no picture is ready from an earlier
    // one, which would hide a cell that shows a picture before its own has been made.
    Pictures::clearForTesting();
    velkor::library::artwork::ArtworkDecodeCache::clearForTesting();
    // 60 albums of a track each, each with a picture of its own colour.
    const QString dir = rig.audio.files.artworkDirectory();
    QDir().mkpath(dir);
    // 60 hues, 6 degrees apart, run from 0 to 354, so no two albums share a colour and a picture
    // in the wrong cell gives itself away. PNG keeps the colours exactly, so they can be compared
    // without a tolerance.
    auto colourOf = [](int album) { return QColor::fromHsv(album * 6, 255, 255); };
    std::vector<Track> ts;
    for (int a = 0; a < 60; ++a) {
        Track t = song("Track " + std::to_string(a), "Nova", "Album " + std::to_string(100 + a));
        t.customArtworkFileName = "cover-" + std::to_string(a) + ".png";
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(colourOf(a));
        ASSERT_TRUE(picture.save(dir + "/" + QString::fromStdString(*t.customArtworkFileName)));
        ts.push_back(t);
    }
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* grid = grid_shown(window.get(), p);
    ASSERT_TRUE(grid);
    auto* presenter = grid_presenter(grid);
    ASSERT_TRUE(presenter);
    auto* groups = presenter->groupModel();
    using Role = velkor::library_browser::AlbumGroupListModel::Role;
    auto pictureOf = [](QQuickItem* cell) {
        const auto found = view_items_named(cell, "cellPicture");
        return found.empty() ? nullptr : qobject_cast<AlbumCellArtwork*>(found.front());
    };
    // What each shown cell shows is its group's; `settled`: every picture
    // is there, the file's own.
    auto checkShown = [&](bool settled) {
        // The assertions in here end the lambda and not the test, so a failure in one state still
        // lets the later states be checked.
        const auto cells = grid_items_named(grid, "albumCell");
        ASSERT_GT(cells.size(), 4u);
        std::set<int> seen;
        for (QQuickItem* cell : cells) {
            const int index = cell->property("index").toInt();
            ASSERT_GE(index, 0);
            ASSERT_LT(index, groups->rowCount());
            // Two visible cells with the same index would mean that a reused cell had not been
            // given its new group.
            EXPECT_TRUE(seen.insert(index).second) << "two cells show group " << index;
            const QModelIndex at = groups->index(index, 0);
            const QString name = groups->data(at, Role::DisplayNameRole).toString();
            SCOPED_TRACE(name.toStdString());
            EXPECT_EQ(cell->property("displayName").toString(), name);
            EXPECT_EQ(QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Name), name);
            EXPECT_EQ(cell->property("artistName").toString(),
                      groups->data(at, Role::ArtistNameRole).toString());
            EXPECT_EQ(cell->property("countLine").toString(),
                      groups->data(at, Role::CountLineRole).toString());
            // What a screen reader says of the reused cell is its new group's too.
            const QString artist = groups->data(at, Role::ArtistNameRole).toString();
            // A single is described by its artist alone, an album by the artist and the track
            // count, as in "Nova, 1 track".
            EXPECT_EQ(QAccessible::queryAccessibleInterface(cell)->text(QAccessible::Description),
                      groups->data(at, Role::IsSingleRole).toBool()
                          ? artist
                          : artist + ", " + groups->data(at, Role::CountLineRole).toString());
            AlbumCellArtwork* art = pictureOf(cell);
            ASSERT_TRUE(art);
            EXPECT_EQ(art->imageURL(), groups->data(at, Role::ImageURLRole).toUrl());
            // While pictures are still being made, a cell may lack its own but must then show none
            // at all. Once settled, a cell that is not ready is a failure.
            if (!art->ready()) {
                EXPECT_FALSE(settled);
                EXPECT_TRUE(art->picture().isNull()) << "a picture shown before its own is made";
                continue;
            }
            const auto own = Pictures::cached(Pictures::keyOf(
                velkor::library::artwork::ArtworkDecodeCache::pathOf(art->imageURL()),
                velkor::library::view::artworkTypeFromMap(art->typeMap()), 160));
            ASSERT_TRUE(own);
            // Equal cache keys mean that the cell shows the cached image itself. Comparing the
            // pixels alone would not tell it from a second decoding of the same file.
            EXPECT_EQ(art->picture().cacheKey(), own->cacheKey());
            // The middle of the 160-pixel picture must have the album's colour. For "Album 107",
            // mid(6) gives "107", less 100 is 7, and so a hue of 42.
            if (settled)
                EXPECT_EQ(art->picture().pixelColor(80, 80).rgb(),
                          colourOf(name.mid(6).toInt() - 100).rgb());
        }
    };
    // Settled means that no check of an artwork file is under way and that each visible cell is
    // ready and has an address. A cell without one does not count, because every album here has a
    // picture file.
    auto settledNow = [&] {
        if (groups->artworkChecksUnderWay() != 0) return false;
        for (QQuickItem* cell : grid_items_named(grid, "albumCell")) {
            AlbumCellArtwork* art = pictureOf(cell);
            if (!art || !art->ready() || art->imageURL().isEmpty()) return false;
        }
        return true;
    };
    ASSERT_TRUE(spin_until(settledNow));
    checkShown(true);
    // Guarded pointers, since the grid is free to delete cells while it scrolls; a deleted one
    // turns null and is skipped in the count below.
    std::vector<std::pair<QPointer<QQuickItem>, int>> before;
    for (QQuickItem* cell : grid_items_named(grid, "albumCell"))
        before.emplace_back(cell, cell->property("index").toInt());

    // The decode threads held, so no cell scrolling in has its picture yet.
    QThreadPool& pool = velkor::library::view::artworkDecodePool();
    // Blocks the pool's threads on a semaphore until released. Its destructor matters when an
    // assertion ends the test early: it first lets the tasks go and then waits for them, since
    // they still use the semaphore inside this object and would otherwise wait for ever.
    struct Hold {
        Hold(QThreadPool& p, int n) : pool(p), threads(n) {}
        QThreadPool& pool;
        int threads;
        QSemaphore gate;
        // The count is set to zero as it is handed out, so the destructor's call after an explicit
        // one releases nothing more.
        void release() { gate.release(std::exchange(threads, 0)); }
        ~Hold() {
            release();
            pool.waitForDone();
        }
    } hold{pool, pool.maxThreadCount()};
    for (int i = 0; i < hold.threads; ++i) pool.start([&hold] { hold.gate.acquire(); });
    const int held = hold.threads;
    // The scrolling may start only when each thread is held. A thread still free could decode a
    // picture, and the state without pictures would not be tested.
    ASSERT_TRUE(spin_until([&] { return pool.activeThreadCount() == held; }));
    // Three rows down and beyond: each step brings in rows not seen yet.
    const double rowHeight = grid->property("cellHeight").toDouble();
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        // The steps go 3, 6 and 9 rows down, measured from the grid's origin, which a grid may
        // move as it works out its content.
        grid->setProperty("contentY", grid->property("originY").toDouble() + step * 3 * rowHeight);
        QTest::qWait(0);
        checkShown(false);
    }
    // Counts the cells that are still the same object, still visible, and now show another group.
    // At least one is needed, or the checks above would have looked at newly made cells and said
    // nothing about reuse.
    int reused = 0;
    for (const auto& [cell, index] : before)
        if (cell && cell->isVisible() && cell->property("index").toInt() != index) ++reused;
    EXPECT_GT(reused, 0) << "no cell was given another group";
    hold.release();
    ASSERT_TRUE(spin_until(settledNow));
    checkShown(true);
    // Back at the top, the cells there show their groups again.
    QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
    ASSERT_TRUE(spin_until(settledNow));
    checkShown(true);
    EXPECT_EQ(grid_cell_at(grid, 0)->property("displayName").toString(), "Album 100");
}

// The volume control is a small card in the corner whose button opens and closes a slider. The
// test follows the card's place, then the way from the pointer through the slider to the player,
// and at last what stays after closing.
TEST_F(LibraryViewQml, TheSpeakerButtonOpensTheSliderWhichSetsThePlayersVolume) {
    rig.setTracks(grid_library(2, 1));
    ASSERT_TRUE(show());
    QQuickItem* tab = item("tab");
    QQuickItem* control = window->findChild<QQuickItem*>("volumeControl");
    ASSERT_TRUE(control);
    auto* state = qobject_cast<velkor::library_browser::LibraryVolumeControl*>(
        control->property("control").value<QObject*>());
    ASSERT_TRUE(state);
    QQuickItem* button = window->findChild<QQuickItem*>("volumeButton");
    QQuickItem* slider = window->findChild<QQuickItem*>("volumeSlider");
    ASSERT_TRUE(button && slider);
    EXPECT_FALSE(slider->isVisible());
    // 20 in from the trailing and bottom edges.
    const QRectF card = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_NEAR(card.right(), tab->width() - 20, 0.5);
    EXPECT_NEAR(card.bottom(), tab->height() - 20, 0.5);
    click(button);
    ASSERT_TRUE(spin_until([&] { return slider->isVisible() && slider->width() > 0; }));
    EXPECT_EQ(slider->width(), 100);
    // The slider grew the card toward the leading side.
    const QRectF open = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_NEAR(open.right(), card.right(), 0.5);
    EXPECT_LT(open.left(), card.left() - 90);
    // Dragging to the leading end mutes, and back up shows the waves.
    const QPointF mid = slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2));
    // The drag ends 20 pixels before the slider's start, so the value has to stop at 0 and not go
    // below it.
    const QPointF start = slider->mapToScene(QPointF(-20, slider->height() / 2));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, mid.toPoint());
    QTest::mouseMove(window.get(), start.toPoint());
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, start.toPoint());
    ASSERT_TRUE(spin_until([&] { return rig.audio.player.volume() == 0; }));
    EXPECT_EQ(state->volumeIcon(), "speaker.slash.fill");
    // Nine tenths along the slider gives a volume well above 0.66, the level at which the icon
    // with three waves is expected.
    const QPointF high = slider->mapToScene(QPointF(slider->width() * 0.9, slider->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, high.toPoint());
    ASSERT_TRUE(spin_until([&] { return rig.audio.player.volume() > 0.66; }));
    EXPECT_EQ(state->volumeIcon(), "speaker.wave.3.fill");
    const double kept = rig.audio.player.volume();
    click(button);
    ASSERT_TRUE(spin_until([&] { return !slider->isVisible(); }));
    click(button);
    ASSERT_TRUE(spin_until([&] { return slider->isVisible(); }));
    // Closing and opening the slider must leave the player's volume untouched, compared exactly.
    EXPECT_EQ(rig.audio.player.volume(), kept);
}


// As far down as the user can scroll: the footer and the bottom margin in view.
void scrollToEnd(QQuickItem* grid) {
    // The origin is included because a grid may count its content from a place other than 0. With
    // an origin of 0, a content of 3000, a view of 700 and a bottom margin of 80, the end is at
    // 2380.
    const double end = grid->property("originY").toDouble() + grid->property("contentHeight").toDouble() -
                       grid->height() + grid->property("bottomMargin").toDouble();
    grid->setProperty("contentY", end);
}

// Under a real X server (run by hand: QT_QPA_PLATFORM=xcb on an Xvfb screen
// of 1280 × 800 or 1920 × 1080): the tab filling the screen in the grid mode
// with one cell hovered, another selected and its rows listed, and the
// volume control open; every cell, row and the control inside the window;
// the picture is left in VELKOR_GRID_SHOT_DIR when set.
TEST_F(LibraryViewQml, LiveGridWithHoverSelectionAndVolumeFitsTheScreen) {
    // The other tests run offscreen; this one looks at a real window and is skipped on any other
    // platform, so an ordinary run does not fail over it.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    rig.setTracks(grid_library(40, 10));
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    const QSize screen = window->screen()->size();
    window->setGeometry(0, 0, screen.width(), screen.height());
    // The window system answers the request for a new size in its own time, and the measurements
    // below are right only after it has.
    ASSERT_TRUE(spin_until([&] { return window->width() == screen.width(); }));
    p->setViewModeValue(LibraryViewPresenter::Grid);
    QQuickItem* grid = nullptr;
    ASSERT_TRUE(spin_until([&] { return (grid = grid_of(window.get())); }));
    auto* presenter = qobject_cast<velkor::library_browser::AlbumGridPresenter*>(
        grid->property("presenter").value<QObject*>());
    // Select the second group, so that its rows follow the last grid row.
    presenter->select(1);
    ASSERT_TRUE(spin_until([&] { return presenter->showsList(); }));
    std::vector<QQuickItem*> cells;
    ASSERT_TRUE(spin_until([&] { return (cells = grid_items_named(grid, "albumCell")).size() > 4; }));
    grid_move_to(window.get(), grid_cell_at(grid, 2));
    ASSERT_TRUE(spin_until([&] { return grid_items_named(grid, "cellPlayButton").size() == 1; }));
    click(window->findChild<QQuickItem*>("volumeButton"));
    QQuickItem* slider = window->findChild<QQuickItem*>("volumeSlider");
    ASSERT_TRUE(spin_until([&] { return slider->isVisible() && slider->width() == 100; }));
    QTest::qWait(300);
    const QRectF inside(0, 0, window->width(), window->height());
    const QRectF gridBox = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
    for (QQuickItem* cell : grid_items_named(grid, "albumCell")) {
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        // Cells built beyond the edges are not on screen and are left out. For those in view, both
        // sides must lie in the grid, with half a pixel allowed for rounding.
        if (!r.intersects(gridBox)) continue;
        EXPECT_GE(r.left(), gridBox.left() - 0.5);
        EXPECT_LE(r.right(), gridBox.right() + 0.5);
    }
    QQuickItem* control = window->findChild<QQuickItem*>("volumeControl");
    const QRectF card = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
    EXPECT_TRUE(inside.contains(card));
    // Scrolled to the end, the listed rows are in the window too.
    scrollToEnd(grid);
    QTest::qWait(300);
    for (QQuickItem* row : grid_items_named(grid, "albumTrackRow")) {
        const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        EXPECT_TRUE(inside.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // The floating control covers no row's button once scrolled to the end.
    for (QQuickItem* button : grid_items_named(grid, "albumTrackPlayButton")) {
        // The card was measured before the scrolling. It floats over the tab and does not move
        // with the grid, so the same rectangle still holds.
        const QRectF r = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_FALSE(r.intersects(card)) << r.y();
    }
    if (const QByteArray dir = qgetenv("VELKOR_GRID_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        // The size goes into the file's name, for example "grid-top-1280x800.png", so pictures
        // from different screens can stand side by side in one folder.
        const QString size = QString("%1x%2").arg(screen.width()).arg(screen.height());
        QMetaObject::invokeMethod(grid, "positionViewAtBeginning");
        QTest::qWait(300);
        // The scrolling to the end and back has moved the cells under the pointer, so the hover is
        // set up again for the picture.
        grid_move_to(window.get(), grid_cell_at(grid, 2));
        QTest::qWait(300);
        window->grabWindow().save(QString::fromLocal8Bit(dir) + "/grid-top-" + size + ".png");
        scrollToEnd(grid);
        QTest::qWait(300);
        window->grabWindow().save(QString::fromLocal8Bit(dir) + "/grid-end-" + size + ".png");
    }
}

}  // namespace

namespace {
// The rows of `list` the accessibility tree shows, by name.
std::vector<QString> readRows(QQuickItem* list, const char* name) {
    std::vector<QString> out;
    // A row counts only when it has an accessible node and that node is not marked invisible. The
    // names are sorted, so a comparison does not depend on the order in which the delegates happen
    // to be kept.
    for (QQuickItem* r : rowsOf(list, name))
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(r);
            a && !a->state().invisible)
            out.push_back(a->text(QAccessible::Name));
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

// A view may keep the delegate of a removed row for later use. The test removes first a track and
// then the only track of an artist, and checks in both columns that a screen reader no longer
// finds the row.
TEST_F(LibraryViewQml, AGoneRowLeavesTheAccessibilityTree) {
    Track a = song("Alpha", "Ash", "Box");
    Track b = song("Copper Road", "Ash", "Box");
    Track c = song("Gamma", "Nova", "Live");
    rig.setTracks({a, b, c});
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    QQuickItem* tracks = item("trackList");
    QQuickItem* artists = item("artistList");
    // Ash is the first artist, so the column opens with its two tracks. The wait makes sure both
    // are read before one is taken away.
    ASSERT_TRUE(spin_until([&] { return readRows(tracks, "trackRowView").size() == 2; }));
    rig.store.removeTrack(*rig.stored(b.id));
    EXPECT_TRUE(spin_until([&] {
        return readRows(tracks, "trackRowView") == std::vector<QString>{"Alpha"};
    })) << "the deleted row is parked, not read";
    // Gamma was Nova's only track, so the artist goes with it and Ash alone is left in the list.
    rig.store.removeTrack(*rig.stored(c.id));
    EXPECT_TRUE(spin_until([&] {
        return readRows(artists, "artistRowView") == std::vector<QString>{"Ash"};
    })) << "the gone artist is parked, not read";
}

TEST_F(LibraryViewQml, AMoveStillRunningShowsItsProgressAndItsCancelStopsIt) {
    std::vector<Track> ts = view_songs(2);
    for (const Track& t : ts)
        rig.makeAudio(t.audioFileName);
    rig.setTracks(ts);
    LibraryViewPresenter* p = show();
    ASSERT_TRUE(p);
    // Must be in place before the rename begins. With the store's worker held, the move of the two
    // files cannot finish first, and the progress can be looked at for as long as the test needs.
    HeldWorker held(rig.store, rig.audio.files.audioDirectory());
    p->artistAlbumSheets()->renameArtist("Nova", "Fresh");
    QObject* dialog = popup("fileProgress");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->property("visible").toBool());
    // The dialog comes up only after a delay, so that quick moves do not make it flash. The rig's
    // clock is moved on by half a second, which spares the test a real wait.
    rig.audio.clock.advance(0.5);
    ASSERT_TRUE(spin_until([&] { return dialog->property("opened").toBool(); }));
    QQuickItem* text = inPopup(dialog, "fileProgressText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("text").toString(), "Moving audio files... 0 of 2");
    QQuickItem* cancel = inPopup(dialog, "fileProgressCancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(cancel)->text(QAccessible::Name), "Cancel");
    // Cancelled while the worker is still held, so no file has been moved yet. After the release
    // the work has to end by itself, the dialog has to go, and both records must still name
    // "Nova".
    click(cancel);
    held.release();
    rig.settle();
    ASSERT_TRUE(spin_until([&] { return !dialog->property("visible").toBool(); }));
    for (const Track& t : ts)
        EXPECT_EQ(rig.stored(t.id)->artist, std::optional<std::string>("Nova"));
}
