// The column browser over the real store, player and queue: the texts of a
// track row, the grouping into artists and albums, and the browser's own
// choice as the query and the library change.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include "browser_rig.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/library/view/artwork_image_provider.hpp"
#include "velkor/library_browser/column_browser.hpp"

using namespace browser_rig;
using velkor::library_browser::ColumnBrowserPresenter;
using velkor::library_browser::ColumnSelection;
using velkor::library_browser::ColumnTrackModel;
namespace lb = velkor::library_browser;
using SortOption = LibraryView::SortOption;

namespace {

std::vector<std::string> names(const lb::NameListModel& m) { return m.names(); }

// Titles in the order the track column shows them. They are read from the model's own rows, so a
// test sees what the browser put there and not what a fresh query would return.
std::vector<std::string> columnTitles(const ColumnTrackModel& m) {
    std::vector<std::string> out;
    for (const Track& t : m.tracks()) out.push_back(t.title);
    return out;
}

// The result holds the addresses of the elements of `ts`, not copies. The vector must therefore
// outlive it and must not grow meanwhile, which is why the tests keep their tracks in a named
// vector and never pass a temporary. Changing a field of an element is fine.
lb::TrackRefs refs(const std::vector<Track>& ts) {
    lb::TrackRefs out;
    for (const Track& t : ts) out.push_back(&t);
    return out;
}

// The browser over a rig, shown once.
struct Columns {
    // Declared before the browser, so it is destroyed after it: `c` is given a pointer to the
    // rig's presenter and must not outlive that.
    BrowserRig rig;
    ColumnBrowserPresenter c;
    // The order matters: the store is filled first, then the browser is given the presenter, and
    // `appeared()` makes the first choice from what the query lets through at that moment. A
    // search or sort set on `rig.p` before this call therefore shapes the first choice; one set
    // afterwards tests how an existing choice reacts.
    void show(const std::vector<Track>& ts) {
        rig.setTracks(ts);
        c.setBrowser(&rig.p);
        c.appeared();
    }
    // An absent choice is turned into a visible word, so a failed comparison prints something
    // readable. Tests that are about absence itself ask `hasArtist()` and `hasAlbum()` instead.
    std::string artist() const { return c.selection().artist.value_or("<none>"); }
    std::string album() const { return c.selection().album.value_or("<none>"); }
};

}  // namespace

TEST(ColumnBrowserTexts, DurationAndTempo) {
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut off, not rounded (59.9 gives 0:59), and minutes run on past the hour: 3725 =
    // 62 * 60 + 5 gives 62:05. NaN, both infinities and negative values all read 0:00. For 1e300
    // the clamp gives 9223372036854775807 s, which is 153722867280912930 minutes and 7 seconds.
    const struct { double s; const char* text; } durations[] = {
        {0, "0:00"},       {59.9, "0:59"},   {61, "1:01"},
        {600, "10:00"},    {3725, "62:05"},  {std::nan(""), "0:00"},
        {inf, "0:00"},     {-inf, "0:00"},   {-61, "0:00"},
        // Clamped to the largest 64-bit number of seconds.
        {1e300, "153722867280912930:07"},
    };
    for (const auto& d : durations) EXPECT_EQ(lb::formatDuration(d.s), d.text) << d.s;
    // Tempo is cut to a whole number as well, so 127.9 stays 127. Values that are not finite
    // become 0, while a finite but huge one is held at the largest 64-bit integer, because
    // converting it directly would be undefined behaviour in C++.
    const struct { double bpm; const char* text; } tempos[] = {
        {127.9, "127 BPM"}, {120, "120 BPM"}, {std::nan(""), "0 BPM"}, {inf, "0 BPM"},
        {1e300, "9223372036854775807 BPM"},
    };
    for (const auto& t : tempos) EXPECT_EQ(lb::tempoText(t.bpm), t.text) << t.bpm;
}

TEST(ColumnBrowserGroups, ArtistsAndAlbumsInPlainOrderWithThePlaceholders) {
    // The letters cover each way a name can be absent: "e" has no artist, "f" has empty strings
    // for both artist and album, and "h" has an artist but no album. "nova" and "Nova" differ only
    // in case and must stay two artists.
    std::vector<Track> ts{song("a", "Zed"),          song("b", "alpha"),  song("c", "Wendy"),
                          song("d", "Xavier"),       song("e", std::nullopt, "Tapes"),
                          song("f", "", ""),         song("g", "nova"),   song("h", "Nova"),
                          song("i", "Nova", "Neon"), song("j", "Nova", "Unsorted")};
    const auto r = refs(ts);
    // Ten tracks give seven names. Comparison is by character code, so capitals come before all
    // small letters and "alpha" follows "Zed". The placeholder for "e" and "f" gets no special
    // place: it sorts between "Wendy" and "Xavier" like any other name.
    EXPECT_EQ(lb::filteredArtists(r),
              (std::vector<std::string>{"Nova", "Wendy", "Working Files", "Xavier", "Zed",
                                        "alpha", "nova"}));
    // Both tracks without an artist count here: "e" brings Tapes, and the empty album of "f"
    // becomes the placeholder.
    EXPECT_EQ(lb::filteredAlbums(r, "Working Files"),
              (std::vector<std::string>{"Tapes", "Unsorted"}));
    // A literal "Unsorted" album is one entry, and choosing it lists the tracks without one.
    EXPECT_EQ(lb::filteredAlbums(r, "Nova"), (std::vector<std::string>{"Neon", "Unsorted"}));
    // Only "h" is listed. "j" has the word "Unsorted" as its real album name and is not taken for
    // a track without an album.
    EXPECT_EQ(titles(library::LibraryTrackQuery::copiedTracks(
                  lb::getTracksForAlbum(r, "Nova", "Unsorted", SortOption::dateNewest))),
              (std::vector<std::string>{"h"}));
    // An empty string counts as no name on both levels, so "f" is found under the two placeholders
    // together.
    EXPECT_EQ(titles(library::LibraryTrackQuery::copiedTracks(
                  lb::getTracksForAlbum(r, "Working Files", "Unsorted", SortOption::dateNewest))),
              (std::vector<std::string>{"f"}));
}

TEST(ColumnBrowserGroups, ALiteralWorkingFilesArtistListsOnlyTracksWithoutOne) {
    // The first track carries the placeholder's text as its real artist name, the second has no
    // artist at all. The artist list shows one name for both, but choosing that name matches only
    // the second, so "Demo" does not appear among the albums.
    std::vector<Track> ts{song("own", "Working Files", "Demo"), song("loose")};
    const auto r = refs(ts);
    EXPECT_EQ(lb::filteredArtists(r), (std::vector<std::string>{"Working Files"}));
    EXPECT_EQ(lb::filteredAlbums(r, "Working Files"), (std::vector<std::string>{"Unsorted"}));
    std::vector<Track> only{song("own", "Working Files", "Demo")};
    const auto r2 = refs(only);
    EXPECT_EQ(lb::filteredArtists(r2), (std::vector<std::string>{"Working Files"}));
    // With no track lacking an artist, the name is still listed yet leads to an empty album list.
    // Code that takes the first album of a listed artist has to allow for there being none.
    EXPECT_TRUE(lb::filteredAlbums(r2, "Working Files").empty());
}

TEST(ColumnBrowserGroups, TrackColumnOrderFollowsEachSort) {
    std::vector<Track> ts{song("b", "A", "X"), song("C", "A", "X"), song("a", "A", "X")};
    // "b" and "a" share a rating of 2, to show what a tie does. They stay in list order, "b"
    // before "a", in both rating sorts, so ratingLow is not simply ratingHigh reversed.
    ts[0].rating = 2, ts[1].rating = 5, ts[2].rating = 2;
    ts[0].duration = 30, ts[1].duration = 10, ts[2].duration = 20;
    // Dates 3, 1 and 2 put "b" newest, then "a", then "C". The name sorts ignore case: by
    // character code the capital "C" would come first in nameAZ, but it is expected last.
    ts[0].createdAt.secondsSinceReferenceDate = 3;
    ts[1].createdAt.secondsSinceReferenceDate = 1;
    ts[2].createdAt.secondsSinceReferenceDate = 2;
    const auto r = refs(ts);
    const struct { SortOption by; std::vector<std::string> order; } cases[] = {
        {SortOption::dateNewest, {"b", "a", "C"}},  {SortOption::dateOldest, {"C", "a", "b"}},
        {SortOption::nameAZ, {"a", "b", "C"}},      {SortOption::nameZA, {"C", "b", "a"}},
        // Equal ratings keep the list's order.
        {SortOption::ratingHigh, {"C", "b", "a"}},  {SortOption::ratingLow, {"b", "a", "C"}},
        {SortOption::durationLong, {"b", "a", "C"}}, {SortOption::durationShort, {"C", "a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(library::LibraryTrackQuery::copiedTracks(
                      lb::getTracksForAlbum(r, "A", "X", c.by))),
                  c.order)
            << LibraryView::rawValue(c.by);
}

TEST(ColumnBrowser, NoMatchShowsTheArtistColumnOnlyAndFirstAppearanceFillsAll) {
    Columns b;
    // Set before `show()`, so the browser appears over an empty result and has nothing to choose
    // from, rather than losing a choice it had made.
    b.rig.p.setSearchText("nothing at all");
    b.show({song("One", "Nova", "Neon"), song("Two", "Ash")});
    EXPECT_FALSE(b.c.hasArtist());
    EXPECT_FALSE(b.c.hasAlbum());
    EXPECT_TRUE(names(*b.c.artistModel()).empty());
    EXPECT_TRUE(names(*b.c.albumModel()).empty());

    Columns f;
    f.show({song("One", "Nova", "Neon"), song("Two", "Ash"), song("Three", "Ash", "Box")});
    // The first artist by name is taken, then that artist's first album. Ash has "Box" and,
    // through "Two", the placeholder "Unsorted"; "Box" sorts first, so the column holds only
    // "Three".
    EXPECT_EQ(f.artist(), "Ash");
    EXPECT_EQ(f.album(), "Box");
    EXPECT_EQ(columnTitles(*f.c.trackModel()), (std::vector<std::string>{"Three"}));
    // The automatic choice fills all three columns but leaves the focus on the first one; only an
    // explicit choice moves it on.
    EXPECT_EQ(f.c.focusedColumn(), ColumnBrowserPresenter::ColumnFocus::artists);
    // Showing again with a choice changes nothing.
    f.c.chooseArtist("Nova");
    f.c.appeared();
    EXPECT_EQ(f.artist(), "Nova");
}

TEST(ColumnBrowser, ASearchMovesALostArtistAndKeepsASameNamedAlbum) {
    Columns b;
    b.show({song("Aa", "Ash", "Live"), song("Bb", "Bex", "Alpha"), song("Bc", "Bex", "Live")});
    b.c.chooseArtist("Ash");
    ASSERT_EQ(b.album(), "Live");
    // Ash is no longer in the result, so the choice moves to the first artist left. The album is
    // checked separately against the new artist: "Live" exists there too and is kept, although
    // "Alpha" would come first.
    b.rig.p.setSearchText("b");  // only Bex's tracks
    EXPECT_EQ(b.artist(), "Bex");
    EXPECT_EQ(b.album(), "Live") << "the new artist has an album of the same name";
    b.rig.p.setSearchText("");
    b.c.chooseArtist("Ash");
    // This time only the track in "Alpha" matches. Bex has no "Live" in the result, so the album
    // falls back to the first one left.
    b.rig.p.setSearchText("Bb");
    EXPECT_EQ(b.artist(), "Bex");
    EXPECT_EQ(b.album(), "Alpha");
}

TEST(ColumnBrowser, ASearchLeavingNothingClearsBothAndClearingItBringsNoneBack) {
    Columns b;
    b.show({song("Aa", "Ash", "Live"), song("Bb", "Bex", "Alpha")});
    b.rig.p.setSearchText("zzz");
    EXPECT_FALSE(b.c.hasArtist());
    EXPECT_FALSE(b.c.hasAlbum());
    EXPECT_TRUE(b.c.trackModel()->tracks().empty());
    // The artist names return with the full list, but the choice does not. A query change only
    // corrects an existing choice; it does not make one where there is none.
    b.rig.p.setSearchText("");
    EXPECT_FALSE(b.c.hasArtist());
    EXPECT_EQ(names(*b.c.artistModel()), (std::vector<std::string>{"Ash", "Bex"}));
}

TEST(ColumnBrowser, EachChangedQueryValueRevalidatesOnceAndTheLibraryNever) {
    Columns b;
    std::vector<Track> ts{song("b", "Ash", "Live"), song("a", "Ash", "Live")};
    b.show(ts);
    // Appearing may already have counted some, so the checks below are relative to this value.
    const int before = b.c.revalidations();
    b.rig.p.setSortBy(SortOption::nameAZ);
    EXPECT_EQ(b.c.revalidations(), before + 1);
    EXPECT_EQ(b.artist(), "Ash");
    EXPECT_EQ(b.album(), "Live");
    EXPECT_EQ(columnTitles(*b.c.trackModel()), (std::vector<std::string>{"a", "b"}));
    // Setting the value it already has must not count as a change, otherwise the choice would be
    // checked again for nothing.
    b.rig.p.setSortBy(SortOption::nameAZ);  // no change
    EXPECT_EQ(b.c.revalidations(), before + 1);
    // A rating changes the library, not the query, so the choice is not checked again. The same
    // rule lets an album stay chosen after its last track is deleted.
    b.rig.store.setRating(ts[0].id, 4);
    EXPECT_EQ(b.c.revalidations(), before + 1);
}

TEST(ColumnBrowser, ChoosingAnArtistPicksItsFirstAlbum) {
    Columns b;
    b.show({song("1", "Ash", "Box"), song("2", "Ash", "Live"), song("3", "Bex", "Live"),
            song("4", "Bex", "Crate")});
    // Choosing in one column moves the focus to the next one: an album leads to the tracks, an
    // artist below leads to the albums.
    b.c.chooseAlbum("Live");
    EXPECT_EQ(b.c.focusedColumn(), ColumnBrowserPresenter::ColumnFocus::tracks);
    // An explicit choice of artist starts over at the first album, "Crate", and does not look for
    // the album chosen before. That differs from a search that moves the artist, where an album of
    // the same name is kept.
    b.c.chooseArtist("Bex");
    EXPECT_EQ(b.album(), "Crate") << "even though Bex has a Live album too";
    EXPECT_EQ(b.c.focusedColumn(), ColumnBrowserPresenter::ColumnFocus::albums);
    EXPECT_EQ(names(*b.c.albumModel()), (std::vector<std::string>{"Crate", "Live"}));
}

TEST(ColumnBrowser, RowSummariesCountAllTracksUnderASearch) {
    Columns b;
    std::vector<Track> ts;
    // Two titles begin with "match" and eight with "other", so the search finds 2 of 10 tracks
    // while the artist and album stay the same for all.
    for (int i = 0; i < 10; ++i) ts.push_back(song(i < 2 ? "match " + std::to_string(i)
                                                         : "other " + std::to_string(i),
                                                   "Ash", "Live"));
    b.rig.p.setSearchText("match");
    b.show(ts);
    EXPECT_EQ(names(*b.c.artistModel()), (std::vector<std::string>{"Ash"}));
    // The two numbers differ on purpose: the summary comes from the store and counts all ten,
    // while the track column follows the query and holds two.
    EXPECT_EQ(b.rig.store.getArtistViewModel("Ash").trackCount, 10);
    EXPECT_EQ(b.c.trackModel()->tracks().size(), 2u);
}

TEST(ColumnBrowser, PlayOnTheThirdOfFiveQueuesTheAlbumFromThere) {
    Columns b;
    std::vector<Track> ts;
    for (const char* t : {"t1", "t2", "t3", "t4", "t5"}) ts.push_back(song(t, "Ash", "Live"));
    ts.push_back(song("elsewhere", "Bex", "Other"));
    // `playTrack` reaches the real player, so each record needs an audio file under its own name.
    for (const Track& t : ts) b.rig.makeAudio(t.audioFileName);
    // Sorting by name fixes the order of the column, and so the order of the queue, whatever dates
    // the records carry.
    b.rig.p.setSortBy(SortOption::nameAZ);
    b.show(ts);
    ASSERT_EQ(columnTitles(*b.c.trackModel()),
              (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
    const QString third = b.rig.idOf(ts[2]);
    // The queue takes the whole album in column order, including the two tracks before the chosen
    // one, and points at index 2, counted from zero. The track by the other artist stays out. The
    // presenter's selected track moves along with it.
    b.c.playTrack(third);
    EXPECT_EQ(titles(b.rig.queue.queue()),
              (std::vector<std::string>{"t1", "t2", "t3", "t4", "t5"}));
    EXPECT_EQ(b.rig.queue.currentIndex(), 2);
    ASSERT_TRUE(b.rig.p.selectedTrack());
    EXPECT_EQ(b.rig.p.selectedTrack()->title, "t3");
    EXPECT_TRUE(b.c.isTrackPlaying(third));
    EXPECT_FALSE(b.c.isTrackPlaying(b.rig.idOf(ts[1])));
    // Paused through the track list and not through the browser: the row's mark must follow the
    // player's state, whoever changed it.
    b.rig.p.trackList()->pause();
    EXPECT_FALSE(b.c.isTrackPlaying(third)) << "a paused player plays no row";
}

TEST(ColumnBrowser, DeletingTheLastTrackOfTheAlbumKeepsItChosenAndEmpty) {
    Columns b;
    std::vector<Track> ts{song("only", "Ash", "Box"), song("kept", "Ash", "Live")};
    for (const Track& t : ts) b.rig.makeAudio(t.audioFileName);
    b.show(ts);
    ASSERT_EQ(b.album(), "Box");
    // Attached after `show()`, so the first fill is not counted and the single signal expected
    // below comes from the deletion.
    QSignalSpy shown(&b.c, &ColumnBrowserPresenter::tracksShownChanged);
    b.rig.p.trackList()->deleteTrack(b.rig.idOf(ts[0]));
    // The deletion also works on files in the background; the state is only worth checking once
    // that has landed.
    b.rig.settle();
    EXPECT_EQ(b.album(), "Box");
    EXPECT_TRUE(b.c.noTracks());
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(b.c.trackModel()->lastChange(), ColumnTrackModel::Change::removed);
    // The choice and the column now disagree by design: "Box" is still chosen, with no tracks, but
    // is no longer listed among the albums. Nothing jumps to "Live" on its own.
    EXPECT_EQ(names(*b.c.albumModel()), (std::vector<std::string>{"Live"}));
}

TEST(ColumnBrowserModels, NameListChangesByInsertAndRemoveOnly) {
    lb::NameListModel m;
    m.setNames({"A", "B", "D"});
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy ins(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&m, &QAbstractItemModel::rowsRemoved);
    // From A, B, D to A, C, D, E: "B" goes, "C" and "E" come in at two separate places, hence one
    // removal and two insertions. "A" and "D" are not touched. A model reset would make a view
    // rebuild every row instead.
    m.setNames({"A", "C", "D", "E"});
    EXPECT_EQ(m.names(), (std::vector<std::string>{"A", "C", "D", "E"}));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(ins.count(), 2);
    EXPECT_EQ(rem.count(), 1);
    m.setNames({"A", "C", "D", "E"});
    EXPECT_EQ(ins.count(), 2);
    EXPECT_EQ(rem.count(), 1);
    // A library change: every row's revision moves, so bound summaries read anew.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    const QVariant before = m.data(m.index(2), lb::NameListModel::RevisionRole);
    m.refreshAll();
    // One signal covers the whole range, rows 0 to 3, instead of one for each row.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_NE(m.data(m.index(2), lb::NameListModel::RevisionRole), before);
    EXPECT_EQ(reset.count(), 0);
}

TEST(ColumnBrowserModels, TrackColumnAnnouncesOnlyChangedRows) {
    ColumnTrackModel m;
    std::vector<Track> ts{song("a"), song("b"), song("c")};
    m.setTracks(ts);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    // Rows are compared by content, so handing over equal tracks again announces nothing.
    m.setTracks(ts);
    EXPECT_EQ(m.lastChange(), ColumnTrackModel::Change::none);
    ts[1].rating = 3;
    m.setTracks(ts);
    EXPECT_EQ(m.lastChange(), ColumnTrackModel::Change::rowsChanged);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    // Leaving out the middle track is seen as a removal, and the full list after it as an
    // insertion, so the rows around it stay in place.
    m.setTracks({ts[0], ts[2]});
    EXPECT_EQ(m.lastChange(), ColumnTrackModel::Change::removed);
    m.setTracks(ts);
    EXPECT_EQ(m.lastChange(), ColumnTrackModel::Change::inserted);
    EXPECT_EQ(reset.count(), 0);
    // The same three tracks in another order cannot be told as a removal or an insertion, so this
    // step reports a reset. That is why the reset count is checked before it.
    m.setTracks({ts[2], ts[1], ts[0]});
    EXPECT_EQ(m.lastChange(), ColumnTrackModel::Change::reset);
}

TEST(ColumnBrowserTexts, CountsAndInitials) {
    EXPECT_EQ(lb::artistCountsText(3, 1), QString::fromUtf8("3 track(s) \u2022 1 album(s)"));
    EXPECT_EQ(lb::artistCountsText(1, 0), QString::fromUtf8("1 track(s) \u2022 0 album(s)"));
    EXPECT_EQ(lb::albumCountsText(12), "12 track(s)");
    // The initial is upper-cased, beyond plain ASCII too, and an empty name gives an empty one.
    // The last name begins with a four-byte UTF-8 character, which takes two UTF-16 units in a
    // QString; taking only the first unit would cut it in half.
    const struct { const char* name; const char* initial; } cases[] = {
        {"nova", "N"}, {"", ""}, {"\xc3\xa9lan", "\xc3\x89"}, {"\xf0\x9d\x90\x80x", "\xf0\x9d\x90\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lb::nameInitial(QString::fromUtf8(c.name)), QString::fromUtf8(c.initial)) << c.name;
}

TEST(ColumnBrowser, ArtistRowsCountTheWholeLibraryAndShowNoMissingPicture) {
    Columns b;
    b.show({song("1", "Ash", "Box"), song("2", "Ash", "Box"), song("3", "Ash", "Box")});
    // The counts come from the library, not the query: three tracks in one album. `albumRow` below
    // is given the album name alone, with Ash as the artist chosen on first appearance.
    const QVariantMap a = b.c.artistRow("Ash");
    EXPECT_EQ(a["countsText"].toString(), QString::fromUtf8("3 track(s) \u2022 1 album(s)"));
    EXPECT_EQ(a["initial"].toString(), "A");
    EXPECT_FALSE(a["hasPicture"].toBool());
    EXPECT_EQ(b.c.albumRow("Box")["countsText"].toString(), "3 track(s)");
}

namespace {
// Every post on the default centre while it lives.
// What goes out: the posts, and what a browser sends its own tab.
struct Posts {
    // Posts on the centre and commands to the tab land in one list, in order of arrival. A size
    // check therefore also catches a command that went out by both ways.
    std::vector<std::pair<QString, QVariantMap>> seen;
    // The handler keeps `this`, so an object of this type has to stay where it was made; the tests
    // keep each one as a local variable.
    QMetaObject::Connection c = QObject::connect(
        &velkor::foundation::NotificationCenter::shared(),
        &velkor::foundation::NotificationCenter::posted,
        [this](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); });
    // Left empty by the default constructor, which listens to the centre alone. Disconnecting an
    // empty connection does nothing, so the destructor needs no check.
    QMetaObject::Connection artistsToTab, albumsToTab, tracksToTab;
    Posts() = default;
    explicit Posts(ColumnBrowserPresenter* columns)
        : artistsToTab(QObject::connect(
              columns, &ColumnBrowserPresenter::artistCommand,
              [this](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); })),
          albumsToTab(QObject::connect(
              columns, &ColumnBrowserPresenter::albumCommand,
              [this](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); })),
          tracksToTab(QObject::connect(
              columns, &ColumnBrowserPresenter::trackCommand,
              [this](const QString& n, const QVariantMap& i) { seen.emplace_back(n, i); })) {}
    // The centre is shared and the browser often lives longer than this object. Without the
    // disconnects, a later command would write into a destroyed list.
    ~Posts() {
        QObject::disconnect(c);
        QObject::disconnect(artistsToTab);
        QObject::disconnect(albumsToTab);
        QObject::disconnect(tracksToTab);
    }
};
}  // namespace

TEST(ColumnBrowserPosts, EachTrackCommandCarriesOnlyTheIdAsAUuid) {
    Columns b;
    std::vector<Track> ts{song("One", "Ash", "Box")};
    b.show(ts);
    for (const char* name : {"AnalyzeWithEngineer", "UpdatePublishedTrack", "UnpublishTrack",
                             "PublishTrack", "StageForPublish"}) {
        // A new listener for each command, so each count starts at zero.
        Posts p{&b.c};
        b.c.postTrackCommand(name, b.rig.idOf(ts[0]));
        ASSERT_EQ(p.seen.size(), 1u) << name;
        EXPECT_EQ(p.seen[0].first, name);
        const QVariantMap& info = p.seen[0].second;
        EXPECT_EQ(info.keys(), QStringList{"trackId"}) << name;
        // The id goes in as text but is sent as a QUuid. The drop commands differ: they pass on
        // the dropped text as a string.
        EXPECT_EQ(info["trackId"].metaType(), QMetaType::fromType<QUuid>()) << name;
        EXPECT_EQ(info["trackId"].value<QUuid>(), ts[0].id) << name;
    }
    Posts p{&b.c};
    // A command name that does not belong to tracks is dropped without a post, even though the id
    // is valid.
    b.c.postTrackCommand("DeleteArtist", b.rig.idOf(ts[0]));
    EXPECT_TRUE(p.seen.empty());
}

TEST(ColumnBrowserPosts, ADropPostsOneMoveAndTheTabMovesTheTrackOrIgnoresOtherText) {
    Columns b;
    Track t = song("Night Drive", "Nova", "Blue");
    t.audioFileName = "Nova/Blue/Night Drive.wav";
    b.rig.makeAudio(t.audioFileName);
    b.show({t, song("Other", "Kai Lumen", "Red")});
    {
        Posts p{&b.c};
        // The browser does not judge dropped text: the command goes out with whatever was dropped,
        // and it is the tab's handler that finds no track for it and changes nothing.
        b.c.dropOnArtist("not a track id", "Kai Lumen");
        ASSERT_EQ(p.seen.size(), 1u);
        EXPECT_EQ(p.seen[0].first, "MoveTrackToArtist");
        EXPECT_EQ(p.seen[0].second["trackId"].toString(), "not a track id");
        EXPECT_EQ(b.rig.stored(t.id)->artist, std::optional<std::string>("Nova"));
    }
    Posts p{&b.c};
    b.c.dropOnArtist(b.rig.idOf(t), "Kai Lumen");
    // The move also relocates the audio file, so both the record and the path are checked only
    // after the file work has ended.
    b.rig.settle();
    ASSERT_EQ(p.seen.size(), 1u);
    const QVariantMap want{{"trackId", b.rig.idOf(t)}, {"artist", "Kai Lumen"}};
    EXPECT_EQ(p.seen[0].second, want);
    const auto moved = b.rig.stored(t.id);
    EXPECT_EQ(moved->artist, std::optional<std::string>("Kai Lumen"));
    // Moving to another artist clears the album, and the file ends up in that artist's "Singles"
    // folder instead of keeping "Blue".
    EXPECT_FALSE(moved->album);
    EXPECT_TRUE(QFile::exists(b.rig.audio.audio("Kai Lumen/Singles/Night Drive.wav")));
}

TEST(ColumnBrowserPosts, ArtistAndAlbumCommandsCarryTheirNamesOnly) {
    Columns b;
    b.show({song("One", "Ash", "Box")});
    Posts p{&b.c};
    b.c.postArtistCommand("SetArtistPhoto", "Ash");
    b.c.postAlbumCommand("DeleteAlbum", "Ash", "Box");
    b.c.dropOnAlbum("x", "Ash", "Box");
    // A track command is refused here, which is why four calls leave three entries.
    b.c.postArtistCommand("PublishTrack", "Ash");
    ASSERT_EQ(p.seen.size(), 3u);
    EXPECT_EQ(p.seen[0].second, (QVariantMap{{"artist", "Ash"}})) << "no url: the photo removed";
    EXPECT_EQ(p.seen[1].second, (QVariantMap{{"artist", "Ash"}, {"album", "Box"}}));
    EXPECT_EQ(p.seen[2].first, "MoveTrackToAlbum");
    EXPECT_EQ(p.seen[2].second,
              (QVariantMap{{"trackId", "x"}, {"artist", "Ash"}, {"album", "Box"}}));
}

TEST(ColumnBrowser, ArtworkAndPublishedMarksOfTheRows) {
    Columns b;
    Track own = song("Own", "Ash", "Box");
    // Names a file that was never made, to show that the path is chosen by the record alone,
    // without looking at the disk.
    own.customArtworkFileName = "missing-own.png";
    Track plain = song("Plain", "Ash", "Box");
    QTemporaryDir pics;
    const QString jpg = pics.filePath("cover.jpg"), bad = pics.filePath("bad.png");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "8x8", "xc:red", jpg}), 0);
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    const Track solo = song("Solo", "Bex");
    // The steps of `show()` are spelled out because the pictures must be stored between loading
    // the tracks and the browser's first appearance.
    b.rig.setTracks({own, plain, solo});
    b.rig.store.setAlbumArtwork("Ash", "Box", QUrl::fromLocalFile(jpg));
    b.rig.store.setArtistPhoto("Bex", QUrl::fromLocalFile(bad));
    b.c.setBrowser(&b.rig.p);
    b.c.appeared();
    ASSERT_EQ(b.artist(), "Ash");
    const QString folder = b.rig.store.fileStore().artworkDirectory() + "/";
    // The track's own name wins though its file is missing; the other takes the album's.
    EXPECT_EQ(b.c.trackArtworkPath(b.rig.idOf(own)), folder + "missing-own.png");
    const QString album = b.c.trackArtworkPath(b.rig.idOf(plain));
    EXPECT_TRUE(album.startsWith(folder) && QFile::exists(album)) << album.toStdString();
    EXPECT_TRUE(b.c.albumRow("Box")["hasPicture"].toBool());
    // Read once for the album's rows, the picture still follows the album and the choice.
    b.c.chooseArtist("Bex");
    EXPECT_EQ(b.c.trackArtworkPath(b.rig.idOf(solo)), QString())
        << "another album, none of its own";
    b.c.chooseArtist("Ash");
    EXPECT_EQ(b.c.trackArtworkPath(b.rig.idOf(plain)), album);
    // The path was already read for this album, so a remembered answer would still name the old
    // picture; the change in the store has to discard it.
    b.rig.store.setAlbumArtwork("Ash", "Box", std::nullopt);
    EXPECT_EQ(b.c.trackArtworkPath(b.rig.idOf(plain)), QString()) << "the album's picture removed";
    b.rig.store.setAlbumArtwork("Ash", "Box", QUrl::fromLocalFile(jpg));
    const QString again = b.c.trackArtworkPath(b.rig.idOf(plain));
    // Only the folder and the file's existence are checked, since the new copy need not have the
    // same name as the first.
    EXPECT_TRUE(again.startsWith(folder) && QFile::exists(again)) << again.toStdString();
    velkor::library::view::ArtworkCacheImageProvider provider;
    QSize size;
    // The provider takes the file path percent-encoded, slashes included, as the "%2F" in the
    // missing path below shows.
    EXPECT_FALSE(provider.requestImage(QString::fromUtf8(QUrl::toPercentEncoding(album)), &size, {})
                     .isNull());
    // A corrupt photo is stored; the small picture is the placeholder.
    const QVariantMap bex = b.c.artistRow("Bex");
    EXPECT_TRUE(bex["hasPicture"].toBool()) << "the file is stored as it came";
    // `hasPicture` says only that a file is stored. Whether it can be read as an image shows up
    // here, where the provider answers with a null image, as it does for a path that does not
    // exist.
    EXPECT_TRUE(provider
                        .requestImage(QString::fromUtf8(QUrl::toPercentEncoding(
                                          bex["picturePath"].toString())),
                                      &size, {})
                        .isNull());
    EXPECT_TRUE(provider.requestImage("%2Fno%2Fsuch.png", &size, {}).isNull());

    EXPECT_FALSE(b.c.isTrackPublished(b.rig.idOf(own)));
    QSignalSpy marks(&b.c, &ColumnBrowserPresenter::marksChanged);
    // The published mark comes from the publisher's catalogue: an entry whose `studioTrackId` is
    // the text form of the track's id marks that track and no other. The row is told through
    // `marksChanged`; how often is left open, so at least one is enough.
    b.rig.publisher.setCatalogueForTesting({{.trackId = "site-1", .studioTrackId = publisher::studioTrackIdText(own.id)}});
    EXPECT_GE(marks.count(), 1);
    EXPECT_TRUE(b.c.isTrackPublished(b.rig.idOf(own)));
    EXPECT_FALSE(b.c.isTrackPublished(b.rig.idOf(plain)));
}

TEST(ColumnBrowserPosts, ThePicturePickerPostsTheChosenFileOrNothing) {
    QTemporaryDir pics;
    const QString png = pics.filePath("face.png");
    ASSERT_EQ(QProcess::execute("convert", {"-size", "8x8", "xc:blue", png}), 0);
    const QUrl pngURL = QUrl::fromLocalFile(png);
    // Of the five answers only an existing local file leads to a post. The web address ends in
    // .png and so fits the name filter, yet it is still refused for not being local.
    const struct {
        const char* what;
        std::function<void(velkor::foundation::FileChooser&)> answer;
        bool posts;
    } answers[] = {
        {"a chosen file", [&](auto& c) { c.accept(pngURL); }, true},
        {"cancelled", [](auto& c) { c.cancel(); }, false},
        {"no URL", [](auto& c) { c.accept(QUrl()); }, false},
        {"a missing file", [&](auto& c) { c.accept(QUrl::fromLocalFile(pics.filePath("gone.png"))); },
         false},
        {"not a local file", [](auto& c) { c.accept(QUrl("https://example.org/a.png")); }, false},
    };
    for (const auto& a : answers) {
        // A fresh browser and library for each answer, so a picture stored by one case cannot make
        // another look right.
        Columns b;
        b.show({song("One", "Ash", "Box")});
        auto* chooser = b.c.pictureChooser();
        {
            Posts p{&b.c};
            b.c.changeArtistPhoto("Ash");
            ASSERT_TRUE(chooser->asking()) << a.what;
            EXPECT_EQ(chooser->title(), "Choose a photo for Ash");
            EXPECT_EQ(chooser->nameFilters(), QStringList{"*.jpg *.jpeg *.png *.heic *.heif"});
            EXPECT_TRUE(p.seen.empty()) << "nothing before the answer";
            a.answer(*chooser);
            // The chooser closes after every answer, a refused one too; otherwise the artwork
            // request below could not open it.
            EXPECT_FALSE(chooser->asking());
            ASSERT_EQ(p.seen.size(), a.posts ? 1u : 0u) << a.what;
            if (a.posts) {
                EXPECT_EQ(p.seen[0].first, "SetArtistPhoto");
                EXPECT_EQ(p.seen[0].second["artist"].toString(), "Ash");
                EXPECT_EQ(p.seen[0].second["url"].metaType(), QMetaType::fromType<QUrl>());
                EXPECT_EQ(p.seen[0].second["url"].toUrl(), pngURL);
                // The tab's handler stored a copy: the row now has a picture.
                EXPECT_TRUE(b.c.artistRow("Ash")["hasPicture"].toBool());
            }
        }
        // The first listener has ended with its block, so this one counts the artwork command
        // alone.
        Posts p{&b.c};
        b.c.changeAlbumArtwork("Ash", "Box");
        EXPECT_EQ(chooser->title(), "Choose artwork for Box");
        a.answer(*chooser);
        ASSERT_EQ(p.seen.size(), a.posts ? 1u : 0u) << a.what;
        if (a.posts) {
            EXPECT_EQ(p.seen[0].first, "SetAlbumArtwork");
            EXPECT_EQ(p.seen[0].second,
                      (QVariantMap{{"artist", "Ash"}, {"album", "Box"}, {"url", pngURL}}));
            EXPECT_TRUE(b.c.albumRow("Box")["hasPicture"].toBool());
        }
        // A refused answer must leave no trace in the store either, not just send no command.
        if (!a.posts) {
            EXPECT_FALSE(b.c.artistRow("Ash")["hasPicture"].toBool()) << a.what;
            EXPECT_FALSE(b.c.albumRow("Box")["hasPicture"].toBool()) << a.what;
        }
    }
}

TEST(ColumnBrowserPosts, ASecondPickerWaitsForTheFirstAndAGoneBrowserAnswersNothing) {
    // Made outside the block so that it outlives the browser and would still hear a post sent to
    // the centre while the browser is destroyed with its chooser open.
    Posts p;
    {
        Columns b;
        b.show({song("One", "Ash", "Box")});
        b.c.changeArtistPhoto("Ash");
        // The chooser is shared by both pictures. A second request while it is asking must not
        // replace the first, or the answer would go to the wrong picture.
        b.c.changeAlbumArtwork("Ash", "Box");
        EXPECT_EQ(b.c.pictureChooser()->title(), "Choose a photo for Ash") << "the first stays";
    }
    EXPECT_TRUE(p.seen.empty());
}

TEST(ColumnBrowser, ArtistRowCountsMatchTheStoresSummaryAndFollowTheLibrary) {
    Columns b;
    // The names mix real albums, an empty one, a missing one and the placeholders' own words, the
    // cases where two ways of counting would most easily drift apart.
    std::vector<Track> ts{song("a", "Ash", "Box"),          song("b", "Ash", "Box"),
                          song("c", "Ash", ""),             song("d", "Ash", std::nullopt),
                          song("e", "Ash", "Unsorted"),     song("f", std::nullopt, "Tapes"),
                          song("g", "", "Tapes"),           song("h", "Working Files", "Own"),
                          song("i", "Bex", std::nullopt),   song("j", "bex", "Live")};
    b.show(ts);
    // Reads the store at each call, so after the removal it gives the new summary and not a
    // remembered one.
    auto expected = [&](const std::string& name) {
        const auto a = b.rig.store.getArtistViewModel(name);
        return lb::artistCountsText(a.trackCount, a.albumCount);
    };
    // "Bex" and "bex" are counted apart, and a name without any tracks must also give the same
    // text as the store.
    for (const char* name : {"Ash", "Working Files", "Bex", "bex", "Nobody"})
        EXPECT_EQ(b.c.artistRow(name)["countsText"].toString(), expected(name)) << name;
    // A library change is seen by the next read.
    b.rig.store.removeTrack(ts[0]);
    b.rig.settle();
    EXPECT_EQ(b.c.artistRow("Ash")["countsText"].toString(), expected("Ash"));
    // Written out as well, so the test does not rest only on two computed texts agreeing. Removing
    // "a" leaves "b" to "e", four tracks, and "Box" still counts because "b" is in it.
    EXPECT_EQ(b.c.artistRow("Ash")["countsText"].toString(),
              QString::fromUtf8("4 track(s) \u2022 3 album(s)"));
}

TEST(ColumnBrowser, HiddenTheColumnsWaitForTheLibraryAndAreReadOnceWhenShown) {
    Columns b;
    std::vector<Track> ts{song("a", "Ash", "Box"), song("b", "Bex", "Live")};
    b.show(ts);
    b.c.setActive(false);
    // Attached once the columns are filled and hidden, so anything counted from here on comes from
    // the two additions or from showing again.
    QSignalSpy artistRows(b.c.artistModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy artistData(b.c.artistModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy albumRows(b.c.albumModel(), &QAbstractItemModel::rowsInserted);
    // One addition brings a new artist, the other a new album for the chosen artist, so each would
    // insert a row if the columns were active.
    b.rig.store.addTrack(song("c", "Cy", "Tapes"));
    b.rig.store.addTrack(song("d", "Ash", "Demos"));
    EXPECT_EQ(artistRows.count() + artistData.count() + albumRows.count(), 0);
    EXPECT_EQ(names(*b.c.artistModel()), (std::vector<std::string>{"Ash", "Bex"}));
    // The summaries read on demand are current all the same.
    EXPECT_EQ(b.c.artistRow("Ash")["countsText"].toString(),
              QString::fromUtf8("2 track(s) \u2022 2 album(s)"));
    // Showing catches up with both additions in one go: "Cy" is the single artist row inserted,
    // and "Demos" joins the albums of Ash, who is still chosen.
    b.c.setActive(true);
    EXPECT_EQ(names(*b.c.artistModel()), (std::vector<std::string>{"Ash", "Bex", "Cy"}));
    EXPECT_EQ(names(*b.c.albumModel()), (std::vector<std::string>{"Box", "Demos"}));
    EXPECT_EQ(artistRows.count(), 1);
    // Hidden and shown again with no change between: nothing read.
    b.c.setActive(false);
    b.c.setActive(true);
    EXPECT_EQ(artistRows.count(), 1);
}
