// The grid's cards, the album view and the statistics view offscreen inside
// the Catalogue section, over the real store, bridge and player, every Qt
// warning a failure: the cards' faces, selection, hover and menu; the album
// blocks collapsed and open with a row's preview; the statistics empty and
// full, and a tap on a top track.

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "preview_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;

namespace {

// The section in a window of its own with the shared player.
struct ViewsWindow {
    // The rig is declared before the QML window, so it is destroyed after it: the store, bridge
    // and player handed to the section as properties outlive the items bound to them.
    PreviewRig rig;
    CatalogueQmlWindow qml;
    // An alias for the pointer held in `qml`, not a second owner. Resetting it in the destructor
    // destroys that one window. It has to stay below `qml`, since members are initialised in the
    // order of their declaration.
    std::unique_ptr<QQuickWindow>& window = qml.window;

    // The tracks go into the store before the QML is opened, so the section is built over a filled
    // catalogue and needs no fetch.
    explicit ViewsWindow(std::vector<CatalogueTrack> tracks, QSize size = {1100, 800}) {
        rig.store->setCatalogueForTesting(std::move(tracks));
        qml.open(
            R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                CatalogueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                }
            })",
            "qrc:/catalogue_views_offscreen_test.qml",
            catalogueSectionProperties(rig, {{"width", size.width()}, {"height", size.height()}}),
            [this] {
                // The presenter is reached through the window's item tree, so this callback relies
                // on `window` being set by the time it runs.
                presenter().setPlayer(&rig.player);
                // A fixed "now", time zone and locale keep date texts such as "Mar 9, 2024" the
                // same on every machine and on every day.
                presenter().setClockForTesting(
                    [] { return QDateTime(QDate(2024, 3, 10), QTime(12, 0), QTimeZone::utc()); },
                    QTimeZone::utc(), QLocale(QLocale::English, QLocale::UnitedStates));
            });
    }
    // Runs before any member is destroyed. The window goes first, then the deletions it posted
    // with deleteLater are carried out, while the rig they may still refer to is alive.
    ~ViewsWindow() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Gives null both without a window and when no item has the name, so tests can also use it to
    // check that something is gone.
    QQuickItem* find(const QString& name) const {
        return window ? catalogueItemNamed(window->contentItem(), name) : nullptr;
    }
    // Item names such as `cardPlays` or `albumTitle` recur in every card or block, so the search
    // starts at a parent whose name is unique.
    QQuickItem* findIn(const QString& parent, const QString& name) const {
        return catalogueItemNamed(find(parent), name);
    }
    // Nothing is checked on the way: the window must be open and hold an item named
    // `catalogueView`. The tests assert `w.window` before their first call.
    CataloguePresenter& presenter() const {
        return *catalogueItemNamed(window->contentItem(), "catalogueView")
                    ->property("presenter")
                    .value<CataloguePresenter*>();
    }
    // `isVisible()` is also false when an ancestor is hidden, so a row inside a folded album
    // counts as not shown although it may still be in the tree. It says nothing about whether the
    // item is scrolled into view.
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Where the pointer rests on `item`, once the window has placed it.
    QPoint centre(QQuickItem* item) const {
        // The coordinates are only worth reading after layout. A timeout here records a failure
        // but still returns a point, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(velkor::foundation_testing::wait_until_placed(window.get(), item));
        return velkor::foundation_testing::centre_in_window(item);
    }
    void click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
        QQuickItem* item = find(name);
        // The ASSERT leaves only this helper. The calling test is marked as failed but goes on to
        // its next line.
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item, button);
    }
    QString text(const QString& parent, const QString& name) const {
        QQuickItem* item = findIn(parent, name);
        return item ? item->property("text").toString() : QString("<none>");
    }
    // False for a missing item as well as for a hidden one. The checks with EXPECT_FALSE therefore
    // hold whether the QML hides an element or doesn't create it.
    bool visibleIn(const QString& parent, const QString& name) const {
        QQuickItem* item = findIn(parent, name);
        return item && item->isVisible();
    }
};

// Sets only what every track here needs. Album, genre, tempo, key, date and audio address keep
// their defaults, so a test fills in just the facts it wants to see on screen.
CatalogueTrack viewsTrack(const std::string& id, std::int64_t plays, double seconds) {
    CatalogueTrack t;
    t.trackId = id;
    t.title = "Song " + id;
    t.artist = "Ada";
    t.playCount = plays;
    t.duration = seconds;
    return t;
}

}  // namespace

TEST(CatalogueViewsOffscreen, CardsShowTheirFacesSelectionAndHover) {
    // Three cards cover the cases: c1 has every fact, c2 has neither plays nor a duration, and c3
    // has a duration and a key but no plays and no tempo.
    CatalogueTrack full = viewsTrack("c1", 12, 245);
    full.genre = "Rock";
    full.bpm = "120";
    full.musicalKey = "Am";
    full.publishedAt = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    CatalogueTrack bare = viewsTrack("c2", 0, 0);
    CatalogueTrack keyOnly = viewsTrack("c3", 0, 59.9);
    keyOnly.musicalKey = "C#m";
    ViewsWindow w({full, bare, keyOnly});
    ASSERT_TRUE(w.window);
    w.presenter().setViewMode(CatalogueViewMode::grid);
    // Changing the view mode builds the cards asynchronously, so nothing is read until one of them
    // is visible.
    ASSERT_TRUE(spin_until([&] { return w.shows("cardFace_c3"); }));

    EXPECT_EQ(w.text("cardFace_c1", "cardPlays"), "12");
    EXPECT_TRUE(w.visibleIn("cardFace_c1", "cardPlaySymbol"));
    // 245 s is 4 minutes and 5 seconds; the seconds are padded to two digits.
    EXPECT_EQ(w.text("cardFace_c1", "cardDuration"), "4:05");
    EXPECT_TRUE(w.visibleIn("cardFace_c1", "cardGenre"));
    EXPECT_TRUE(w.visibleIn("cardFace_c1", "cardTempo"));
    EXPECT_TRUE(w.visibleIn("cardFace_c1", "cardKey"));
    EXPECT_FALSE(w.visibleIn("cardFace_c2", "cardBadge")) << "no plays, no duration";
    EXPECT_FALSE(w.visibleIn("cardFace_c2", "cardGenre"));
    EXPECT_FALSE(w.visibleIn("cardFace_c2", "cardTempoKey"));
    // One of the two facts is enough to keep the badge. With 0 plays and 59.9 s it holds the
    // duration alone, without the play symbol.
    EXPECT_TRUE(w.visibleIn("cardFace_c3", "cardBadge"));
    EXPECT_FALSE(w.visibleIn("cardFace_c3", "cardPlaySymbol"));
    // The fraction is cut off, not rounded: 59.9 s rounded would read 1:00.
    EXPECT_EQ(w.text("cardFace_c3", "cardDuration"), "0:59");
    EXPECT_TRUE(w.visibleIn("cardFace_c3", "cardKey"));
    EXPECT_FALSE(w.visibleIn("cardFace_c3", "cardTempo"));
    // The dot is dereferenced unchecked, so this may only be called for a card already known to
    // exist.
    auto dot = [&](const char* card) {
        return w.findIn(card, "cardStatusDot")->property("color").value<QColor>();
    };
    EXPECT_EQ(dot("cardFace_c1"), QColor("#34C759"));
    EXPECT_EQ(dot("cardFace_c2"), QColor("#8E8E93"));

    // Selection moves the fill and the outline.
    auto fill = [&](const char* card) { return w.findIn(card, "cardFill"); };
    w.click("cardFace_c1");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("c1"); }));
    // The presenter changes first and the fill follows through a binding, so the colour is awaited
    // separately. Only its alpha is tested, which leaves the tint free to change.
    ASSERT_TRUE(spin_until([&] { return fill("cardFace_c1")->property("color").value<QColor>().alpha() > 0; }));
    // `border` is a grouped property: it is read as an object of its own, and the colour is then
    // read from that. 255 means a fully opaque outline.
    EXPECT_EQ(fill("cardFace_c1")->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 255);
    // Selecting a second card must also clear the first. Both sides are checked, so a card that
    // kept its highlight would fail here.
    w.click("cardFace_c2");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("c2"); }));
    ASSERT_TRUE(spin_until([&] { return fill("cardFace_c1")->property("color").value<QColor>().alpha() == 0; }));
    EXPECT_EQ(fill("cardFace_c1")->property("border").value<QObject*>()->property("color").value<QColor>().alpha(), 0);
    EXPECT_GT(fill("cardFace_c2")->property("color").value<QColor>().alpha(), 0);

    // Hover grows the card by 3 % and leaving shrinks it back.
    QQuickItem* card = w.find("cardFace_c3");
    QTest::mouseMove(w.window.get(), w.centre(card));
    ASSERT_TRUE(spin_until([&] { return card->property("hovered").toBool(); }));
    // Waits for the final value, since the scale may pass through others on its way. The same
    // holds for the way back to 1.0.
    ASSERT_TRUE(spin_until([&] { return qFuzzyCompare(card->scale(), 1.03); })) << card->scale();
    // The pointer goes to a spot 5 pixels inside the bottom right corner: away from the card, but
    // still within the window so that the move is delivered.
    QTest::mouseMove(w.window.get(), QPoint(w.window->width() - 5, w.window->height() - 5));
    ASSERT_TRUE(spin_until([&] { return !card->property("hovered").toBool(); }));
    ASSERT_TRUE(spin_until([&] { return qFuzzyCompare(card->scale(), 1.0); })) << card->scale();
}

TEST(CatalogueViewsOffscreen, TheCardMenuOffersTheTableAndEdits) {
    ViewsWindow w({viewsTrack("c1", 1, 10)});
    ASSERT_TRUE(w.window);
    w.presenter().setViewMode(CatalogueViewMode::grid);
    ASSERT_TRUE(spin_until([&] { return w.shows("cardFace_c1"); }));
    // The pointer rests on the card (grown) before the secondary click, as a hand's would.
    QQuickItem* card = w.find("cardFace_c1");
    // The card needs its laid-out width first, or the centre computed from it would be the wrong
    // place.
    ASSERT_TRUE(spin_until([&] { return card->width() > 100 && card->isVisible(); }));
    // Two moves, the first one pixel off, so that the second is a real change of position.
    QTest::mouseMove(w.window.get(), w.centre(card) + QPoint(1, 1));
    QTest::mouseMove(w.window.get(), w.centre(card));
    // The growth has to finish before the click, so that the press lands on a card that is no
    // longer changing size.
    ASSERT_TRUE(spin_until([&] { return qFuzzyCompare(card->scale(), 1.03); })) << card->scale();
    w.click("cardFace_c1", Qt::RightButton);
    QObject* menu = nullptr;
    // The menu is looked up again on each pass, as it may not exist until the click has been
    // handled. A popup is a QObject and not an item, hence `findChild` in place of the item
    // search.
    ASSERT_TRUE(spin_until([&] {
        menu = w.find("cardFace_c1")->findChild<QObject*>("catalogueTrackMenu");
        return menu && menu->property("opened").toBool();
    }));
    QObject* share = menu->findChild<QObject*>("menuItem_Share to ZAR Odozu (Coming Soon)");
    // The entry must be present but disabled.
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->property("enabled").toBool());
    QObject* unpublish = menu->findChild<QObject*>("menuItem_Unpublish");
    ASSERT_TRUE(unpublish);
    EXPECT_TRUE(unpublish->property("destructive").toBool());
    QObject* edit = menu->findChild<QObject*>("menuItem_Edit Metadata");
    ASSERT_TRUE(edit);
    // Emits the entry's signal directly, which runs its handler without steering the pointer over
    // the open menu.
    QMetaObject::invokeMethod(edit, "triggered");
    // This has to hold before the next line dereferences the track being edited.
    ASSERT_TRUE(spin_until([&] { return w.presenter().hasEditingCatalogueTrack(); }));
    EXPECT_EQ(w.presenter().editingCatalogueTrack()->trackId, "c1");
}

TEST(CatalogueViewsOffscreen, AlbumBlocksCollapseAndRowsPlay) {
    // a1 and a2 share an album, but only a2 has a duration and a date. s1 has no album at all and
    // so lands in the block for singles.
    CatalogueTrack a1 = viewsTrack("a1", 3, 0);
    a1.album = "Blue";
    a1.genre = "";
    CatalogueTrack a2 = viewsTrack("a2", 5, 3600);
    a2.album = "Blue";
    a2.genre = "Ambient";
    a2.publishedAt = QDateTime(QDate(2024, 3, 9), QTime(12, 0), QTimeZone::utc());
    CatalogueTrack s1 = viewsTrack("s1", 0, 59.9);
    ViewsWindow w({a1, a2, s1});
    ASSERT_TRUE(w.window);
    // s1 plays from a preview file already there.
    {
        // The file is closed at the end of this scope, so its bytes are on disk before the player
        // opens it.
        QFile f(w.rig.previewFile("s1"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(previewTone());
    }
    {
        // Works on a copy and stores it again. Index 2 is s1, the third track given above. The
        // address gives its row a play button; the request count checked further down shows that
        // nothing is fetched from the scripted site.
        std::vector<CatalogueTrack> tracks = w.rig.store->catalogueTracks();
        tracks[2].audioUrl = "http://127.0.0.1:9/never.m4a";
        w.rig.store->setCatalogueForTesting(tracks);
    }
    w.presenter().setViewMode(CatalogueViewMode::album);
    // The width shows that the rows have been laid out, not merely created. The clicks below
    // depend on it.
    ASSERT_TRUE(spin_until([&] { return w.shows("albumRow_s1") && w.find("albumRow_s1")->width() > 500; }));

    EXPECT_EQ(w.text("album_Blue", "albumTitle"), "Blue");
    EXPECT_EQ(w.text("album_Blue", "albumCount"), "2 tracks");
    // The album's plays are the sum over its tracks: 3 + 5 = 8.
    EXPECT_EQ(w.text("album_Blue", "albumPlaysText"), "8");
    EXPECT_TRUE(w.visibleIn("album_Blue", "albumGenre"));
    EXPECT_EQ(w.text("album_Blue", "albumGenreText"), "Ambient") << "from the second track";
    // Only a2 has a date, so the header shows that single day and no range.
    EXPECT_EQ(w.text("album_Blue", "albumDates"), "Mar 9, 2024");
    // The item name is "album_" followed by the key `__singles__`, which is where the three
    // underscores in a row come from.
    EXPECT_EQ(w.text("album___singles__", "albumTitle"), "Singles");
    EXPECT_EQ(w.text("album___singles__", "albumCount"), "1 track");
    EXPECT_FALSE(w.visibleIn("album___singles__", "albumPlays")) << "no plays";
    EXPECT_FALSE(w.visibleIn("album___singles__", "albumDates"));
    // Rows: no button without audio; 0 plays shown; durations.
    EXPECT_FALSE(w.visibleIn("albumRow_a1", "albumRowPlay_a1"));
    EXPECT_TRUE(w.visibleIn("albumRow_s1", "albumRowPlay_s1"));
    EXPECT_EQ(w.text("albumRow_s1", "albumRowPlays"), "0");
    EXPECT_FALSE(w.visibleIn("albumRow_a1", "albumRowDuration"));
    // Minutes don't roll over into hours: 3600 s reads 60:00, not 1:00:00.
    EXPECT_EQ(w.text("albumRow_a2", "albumRowDuration"), "60:00");
    EXPECT_EQ(w.text("albumRow_s1", "albumRowDuration"), "0:59");
    EXPECT_EQ(w.text("albumRow_a2", "albumRowDate"), "Mar 9, 2024");
    EXPECT_FALSE(w.visibleIn("albumRow_a1", "albumRowDate"));

    // The chevron folds the rows away and back; the header around it is inert.
    QQuickItem* chevron = w.find("albumChevron_Blue");
    EXPECT_EQ(chevron->property("help").toString(), "Collapse album");
    // Both blocks have an item of this name. Whichever one is hit, a fold would put an entry into
    // the set checked next.
    w.click("albumTitle");
    EXPECT_TRUE(w.presenter().collapsedAlbums().empty());
    w.click("albumChevron_Blue");
    ASSERT_TRUE(spin_until([&] { return !w.shows("albumRows_Blue"); }));
    EXPECT_FALSE(w.shows("albumRow_a1"));
    EXPECT_EQ(chevron->property("help").toString(), "Expand album");
    EXPECT_EQ(w.presenter().collapsedAlbums(), (std::set<QString>{"Blue"}));
    // Kept across a view switch.
    w.presenter().setViewMode(CatalogueViewMode::grid);
    w.presenter().setViewMode(CatalogueViewMode::album);
    // The chevron is looked up by name again here, because the switch may have replaced the item
    // held in `chevron`.
    ASSERT_TRUE(spin_until([&] { return w.shows("albumChevron_Blue"); }));
    EXPECT_FALSE(w.shows("albumRows_Blue"));
    w.click("albumChevron_Blue");
    // Unfolding is over once the clipping item is as tall as the rows inside it. A click before
    // that could miss a row that is still being uncovered.
    ASSERT_TRUE(spin_until([&] {
        return w.find("albumFold_Blue")->height() == w.find("albumRows_Blue")->height();
    }));

    // A row click selects; the play button plays without selecting.
    w.click("albumRow_a2");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("a2"); }));
    w.click("albumRowPlay_s1");
    ASSERT_TRUE(spin_until([&] { return w.rig.player.isPlaying(); }));
    QQuickItem* symbol = w.findIn("albumRow_s1", "albumRowPlaySymbol");
    ASSERT_TRUE(spin_until([&] { return symbol->property("symbol").toString() == "pause.circle.fill"; }));
    // Still a2 from the click before, so the play button did not pass its click on to the row.
    EXPECT_EQ(w.presenter().selectedTrackId(), QString("a2"));
    EXPECT_EQ(w.rig.site.requests().size(), 0u) << "the file was there";
    // A second click on the same button stops the preview, and the symbol goes back with it.
    w.click("albumRowPlay_s1");
    ASSERT_TRUE(spin_until([&] { return !w.rig.player.isPlaying(); }));
    EXPECT_EQ(symbol->property("symbol").toString(), "play.circle.fill");

    // No passing track: an empty scroll area with no text.
    w.presenter().setSearchText("nothing like this");
    // The block is removed from the tree and not just hidden, while the scroll area around it
    // stays.
    ASSERT_TRUE(spin_until([&] { return w.find("album_Blue") == nullptr; }));
    EXPECT_TRUE(w.shows("catalogueAlbumBlocks"));
}

TEST(CatalogueViewsOffscreen, StatisticsEmptyAndFull) {
    std::vector<CatalogueTrack> tracks;
    // Track i has i plays and 100 s, and its date falls on the 5th of January, February or March
    // by i % 3. The figures expected below follow from this.
    for (int i = 0; i < 25; ++i) {
        CatalogueTrack t = viewsTrack("t" + std::to_string(i), i, 100);
        t.genre = "Rock";
        t.publishedAt = QDateTime(QDate(2024, 1 + i % 3, 5), QTime(12, 0), QTimeZone::utc());
        tracks.push_back(t);
    }
    // t24 moves to Jazz, which leaves 24 Rock tracks against 1.
    tracks.back().genre = "Jazz";
    ViewsWindow w(tracks);
    ASSERT_TRUE(w.window);
    w.presenter().setViewMode(CatalogueViewMode::stats);
    ASSERT_TRUE(spin_until([&] { return w.shows("statsTop_t24"); }));
    auto value = [&](int i) { return w.find("statsCard_" + QString::number(i))->property("value").toString(); };
    // The four cards share the row's width, side by side.
    ASSERT_TRUE(spin_until([&] {
        // Starting at -1 lets the first card sit at x = 0. Each card must then lie further right
        // than the one before and be at least 200 wide; until layout gets there, returning false
        // makes the wait try again.
        double x = -1;
        for (int i = 0; i < 4; ++i) {
            QQuickItem* c = w.find("statsCard_" + QString::number(i));
            if (!c || c->width() < 200 || c->x() <= x) return false;
            x = c->x();
        }
        return true;
    }));
    EXPECT_DOUBLE_EQ(w.find("statsCard_0")->width(), w.find("statsCard_3")->width());
    EXPECT_EQ(value(0), "25");
    // 0 + 1 + … + 24 = 300 plays.
    EXPECT_EQ(value(1), "300");
    // The average duration: every track lasts 100 s, which is 1:40.
    EXPECT_EQ(value(2), "1:40");
    // 25 × 100 s = 2500 s, or 41 minutes and 40 seconds; the rest is dropped.
    EXPECT_EQ(value(3), "41m");
    EXPECT_EQ(w.find("statsTop_t24")->property("position").toString(), "#1");
    // Ranks run down from t24 at #1, so t5 with 5 plays is #20, and t4 would be the 21st.
    EXPECT_EQ(w.find("statsTop_t5")->property("position").toString(), "#20");
    EXPECT_EQ(w.find("statsTop_t4"), nullptr) << "only twenty";
    EXPECT_TRUE(w.shows("statsGenres"));
    EXPECT_TRUE(w.shows("statsTimeline"));
    QQuickItem* rock = w.find("bar_Rock");
    QQuickItem* jazz = w.find("bar_Jazz");
    ASSERT_TRUE(rock && jazz);
    // The first genre fills the bar area once laid out.
    ASSERT_TRUE(spin_until([&] { return rock->property("barWidth").toDouble() > 500; }))
        << rock->property("barWidth").toDouble();
    // Bars are in proportion to the number of tracks, here 1 to 24. With Rock over 500 wide, Jazz
    // is over 20, well clear of the minimum width that the last test checks.
    EXPECT_NEAR(jazz->property("barWidth").toDouble(), rock->property("barWidth").toDouble() / 24, 0.5);

    // A tap on a top row opens the panel and keeps the statistics.
    QQuickItem* top = w.find("statsTop_t20");
    ASSERT_TRUE(spin_until([&] { return top->width() > 500; }));
    w.click("statsTop_t20");
    ASSERT_TRUE(spin_until([&] { return w.presenter().selectedTrackId() == QString("t20"); }));
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueDetailPanel"); }));
    EXPECT_TRUE(w.shows("catalogueStatsView"));
    EXPECT_EQ(w.presenter().viewMode(), CatalogueViewMode::stats);

    // Nothing passing: 0, 0, 0:00, 0m and no sections.
    w.presenter().setSearchText("nothing like this");
    // The four cards stay and show zeros, and the average of no tracks reads 0:00. The sections
    // below them disappear.
    ASSERT_TRUE(spin_until([&] { return value(0) == "0"; }));
    EXPECT_EQ(value(1), "0");
    EXPECT_EQ(value(2), "0:00");
    EXPECT_EQ(value(3), "0m");
    EXPECT_FALSE(w.shows("statsTopTracks"));
    EXPECT_FALSE(w.shows("statsGenres"));
    EXPECT_FALSE(w.shows("statsTimeline"));
}

// In proportion, Jazz would get 1/200 of the bar for Rock: 3.5 points beside one of 700. The
// minimum of 4 takes over, so a rare genre remains visible.
TEST(CatalogueViewsOffscreen, ASmallGenreBesideALargeOneIsFourPointsWide) {
    std::vector<CatalogueTrack> tracks;
    for (int i = 0; i < 200; ++i) {
        CatalogueTrack t = viewsTrack("r" + std::to_string(i), 1, 10);
        t.genre = "Rock";
        tracks.push_back(t);
    }
    CatalogueTrack jazz = viewsTrack("j", 1, 10);
    jazz.genre = "Jazz";
    tracks.push_back(jazz);
    ViewsWindow w(tracks);
    ASSERT_TRUE(w.window);
    w.presenter().setViewMode(CatalogueViewMode::stats);
    ASSERT_TRUE(spin_until([&] { return w.shows("bar_Jazz"); }));
    EXPECT_DOUBLE_EQ(w.find("bar_Jazz")->property("barWidth").toDouble(), 4);
    EXPECT_FALSE(w.shows("statsTimeline")) << "no track has a date";
}
