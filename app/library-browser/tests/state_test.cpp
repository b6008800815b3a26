// The tab's state and its filtered list, over the real store: every rule of
// the search, the category and rating filters, the eight orders, the values
// offered per category and the texts that explain an empty result.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "browser_rig.hpp"

using namespace browser_rig;
using FilterType = LibraryViewPresenter::FilterType;
using RatingFilter = LibraryViewPresenter::RatingFilter;
using SortOption = LibraryView::SortOption;

// A presenter with no rig behind it holds no tracks, so the values read here are the defaults that
// later tests start from: the sort, for example, is dateNewest until a test sets another.
TEST(LibraryBrowserState, StartsAsTheTabOpens) {
    LibraryViewPresenter p;
    EXPECT_FALSE(p.selectedTrack());
    EXPECT_FALSE(p.detailSheet()->trackToEdit());
    EXPECT_FALSE(p.detailSheet()->showEditSheet());
    EXPECT_EQ(p.filterType(), FilterType::all);
    EXPECT_EQ(p.selectedFilterValue(), "");
    EXPECT_EQ(p.ratingFilter(), RatingFilter::all);
    // One flag that starts true is enough to fail the whole chain. The failure doesn't say which
    // one, so read them apart when this line breaks.
    EXPECT_FALSE(p.dialogs()->showArtistAlbumManager() || p.artistAlbumSheets()->showNewArtist() ||
                 p.artistAlbumSheets()->showNewAlbum() || p.trackMoveSheets()->showMoveTrack() ||
                 p.selectionMode() || p.trackMoveSheets()->showBatchMoveDialog() ||
                 p.artistAlbumSheets()->showEditArtist() ||
                 p.artistAlbumSheets()->showEditAlbum() || p.exportSheets()->showExportSheet() ||
                 p.exportSheets()->showExportAlert() || p.trackMoveSheets()->showBatchDeleteConfirmation() ||
                 p.artistAlbumSheets()->showDeleteArtistConfirmation() ||
                 p.artistAlbumSheets()->showDeleteAlbumConfirmation() || p.dialogs()->showSyncReview() ||
                 p.header()->isSearchFocused());
    EXPECT_TRUE(p.artistAlbumSheets()->newArtistName().isEmpty() &&
                p.artistAlbumSheets()->newAlbumName().isEmpty() &&
                p.trackMoveSheets()->moveToArtist().isEmpty() &&
                p.trackMoveSheets()->moveToAlbum().isEmpty() &&
                p.artistAlbumSheets()->editedArtistName().isEmpty() &&
                p.artistAlbumSheets()->editedAlbumName().isEmpty() &&
                p.exportSheets()->exportAlertMessage().isEmpty() && p.searchText().isEmpty());
    // Only presence is tested: each optional counts as true when it holds something, so the chain
    // is false just when all of them are empty.
    EXPECT_FALSE(p.trackMoveSheets()->trackToMove() || p.artistAlbumSheets()->artistToEdit() ||
                 p.artistAlbumSheets()->albumToEdit() || p.artistAlbumSheets()->artistToDelete() ||
                 p.artistAlbumSheets()->albumToDelete() || p.analyzingTrackId());
    EXPECT_TRUE(p.selectedTrackIds().empty());
    EXPECT_TRUE(p.exportSheets()->exportTracks().empty());
    EXPECT_EQ(p.viewMode(), LibraryViewPresenter::LibraryViewMode::hierarchical);
    EXPECT_EQ(p.sortBy(), SortOption::dateNewest);
    // The mode is hierarchical, yet the area isn't the column browser: having no tracks outranks
    // the mode.
    EXPECT_EQ(p.trackArea(), LibraryViewPresenter::EmptyLibrary);
}

// Each setter runs twice with one value, so a setter that signals without comparing gives a count
// of 2 instead of 1. The spies come first because a QSignalSpy counts only what is emitted after
// it is built.
TEST(LibraryBrowserState, SignalsOnlyARealChange) {
    LibraryViewPresenter p;
    QSignalSpy search(&p, &LibraryViewPresenter::searchTextChanged);
    QSignalSpy sort(&p, &LibraryViewPresenter::sortByChanged);
    QSignalSpy sheet(p.exportSheets(), &velkor::library_browser::ExportSheetsPresenter::showExportSheetChanged);
    p.setSearchText("drum");
    p.setSearchText("drum");
    // The sort starts as dateNewest, so the first call is a real change and the second is none.
    p.setSortByRaw("Name (A-Z)");
    p.setSortByRaw("Name (A-Z)");
    p.setSortByRaw("name (a-z)");  // not one of the texts: refused
    // The sheet already starts hidden; setting false again must stay silent.
    p.exportSheets()->setShowExportSheet(false);
    EXPECT_EQ(search.count(), 1);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(p.sortBy(), SortOption::nameAZ);
    EXPECT_EQ(sheet.count(), 0);
}

// The filtered list is kept between reads and brought up to date when something changes. The
// counter tells a full computation from a cheap read or a followed edit, which the titles alone
// can't show.
TEST(LibraryBrowserState, TwoReadsComputeOnceAndAnEditComputesAgain) {
    BrowserRig rig;
    rig.setTracks({song("One"), song("Two")});
    // Built after setTracks, so that the 1 expected below stands for the search change alone.
    Evaluations evaluations;
    // Case is ignored, so "o" is found in both "One" and "Two". The edit to "Three" further down
    // takes the letter away.
    rig.p.setSearchText("o");
    const int before = evaluations.count();
    EXPECT_EQ(titles(rig.p.filteredTracks()), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(titles(rig.p.filteredTracks()), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(evaluations.count(), before) << "the change itself computed it; reads only compare";
    EXPECT_EQ(before, 1);
    // This is a copy that keeps the track's id; the store learns of the new title only through
    // updateTrack.
    Track edited = rig.store.tracks()[1];
    edited.title = "Three";
    rig.store.updateTrack(edited);
    EXPECT_EQ(evaluations.count(), 1) << "an edit is followed by its record, not computed afresh";
    // "Three" has no "o", so the track leaves the list although the count stays at 1: following
    // the edit has to apply the search again to that one record.
    EXPECT_EQ(titles(rig.p.filteredTracks()), (std::vector<std::string>{"One"}));
    EXPECT_EQ(evaluations.count(), 1);
    // A whole change (the files read again) computes afresh.
    rig.store.load();
    // No read stands between load() and this check, so the reload itself computes the list, not
    // the next reader.
    EXPECT_EQ(evaluations.count(), 2);
}

// One row of the table: the four settings and the titles they leave. The titles are compared as a
// vector, so their order counts too. Settings that the row's category doesn't use may hold a value
// on purpose, such as "ignored" under rating, to prove that they have no effect.
struct FilterCase {
    const char* name;
    FilterType type;
    std::string value;
    RatingFilter rating;
    std::string search;
    std::vector<std::string> shown;
};

// The four tracks overlap so that each rule has something to keep and something to drop. All of
// them sit in one library, and the rows differ only in the settings.
TEST(LibraryBrowserState, CategoryRatingAndSearchTable) {
    BrowserRig rig;
    Track a = song("Alpha", "The Band", "Blue");
    a.rating = 5;
    a.genre = "Rock";
    // The word is in capitals here and searched as "Drum", so the row passes only if both sides
    // are folded to one case. No other field of any track holds it, which proves that lyrics are
    // searched.
    a.lyrics = "under the DRUM light";
    // Differs from Alpha's artist in case alone. The artist filter must treat the two as one band,
    // whichever spelling is chosen.
    Track b = song("Beta", "the band", "Blue");
    b.rating = 4;
    b.caption = "Warm Pads";
    Track c = song("Gamma", "Other", "Blue");
    c.rating = 3;
    c.genre = "rock";
    // No artist, album, genre or rating: this track drops out of every category filter that has a
    // value, and it is the one that "unrated" finds.
    Track d = song("Delta", std::nullopt, std::nullopt);
    // Ratings are 5, 4, 3 and none, so five keeps one track, fourPlus two and threePlus three. The
    // search " beta" finds nothing because no field holds a space before that word; trimming the
    // text would wrongly show Beta. In the row with artist and search together, "a" occurs in all
    // four titles, and the artist cuts them down to two.
    const std::vector<FilterCase> cases{
        {"artist with no value shows all", FilterType::artist, "", RatingFilter::five, "",
         {"Alpha", "Beta", "Gamma", "Delta"}},
        {"rating all shows all", FilterType::rating, "ignored", RatingFilter::all, "",
         {"Alpha", "Beta", "Gamma", "Delta"}},
        {"one band in two cases: either shows both", FilterType::artist, "the band",
         RatingFilter::all, "", {"Alpha", "Beta"}},
        {"and the other spelling", FilterType::artist, "The Band", RatingFilter::all, "",
         {"Alpha", "Beta"}},
        {"an album of two artists shows both", FilterType::album, "Blue", RatingFilter::all, "",
         {"Alpha", "Beta", "Gamma"}},
        {"a genre matches whole, any case; none never matches", FilterType::genre, "ROCK",
         RatingFilter::all, "", {"Alpha", "Gamma"}},
        {"a part of a genre is no match", FilterType::genre, "roc", RatingFilter::all, "", {}},
        {"five stars", FilterType::rating, "", RatingFilter::five, "", {"Alpha"}},
        {"four and more", FilterType::rating, "", RatingFilter::fourPlus, "", {"Alpha", "Beta"}},
        {"three and more", FilterType::rating, "", RatingFilter::threePlus, "",
         {"Alpha", "Beta", "Gamma"}},
        {"unrated", FilterType::rating, "", RatingFilter::unrated, "", {"Delta"}},
        {"the rating counts only under its category", FilterType::all, "", RatingFilter::five,
         "", {"Alpha", "Beta", "Gamma", "Delta"}},
        {"a hit in the lyrics, case ignored", FilterType::all, "", RatingFilter::all, "Drum",
         {"Alpha"}},
        {"a hit in the caption", FilterType::all, "", RatingFilter::all, "warm pad", {"Beta"}},
        {"spaces are part of the search", FilterType::all, "", RatingFilter::all, " beta", {}},
        {"search and category together", FilterType::artist, "THE BAND", RatingFilter::all, "a",
         {"Alpha", "Beta"}},
        {"nothing matches", FilterType::all, "", RatingFilter::all, "zzz", {}},
    };
    rig.setTracks({a, b, c, d});
    for (const auto& k : cases) {
        // All four settings are written on each pass because the rows share one presenter: a value
        // left from the row before would change the next result.
        rig.p.setFilterType(k.type);
        rig.p.setSelectedFilterValue(QString::fromStdString(k.value));
        rig.p.setRatingFilter(k.rating);
        rig.p.setSearchText(QString::fromStdString(k.search));
        EXPECT_EQ(titles(rig.p.filteredTracks()), k.shown) << k.name;
        // The shown list must agree with the filtered one in content and order.
        EXPECT_EQ(titles(rig.p.shownTracks()), k.shown) << k.name;
        EXPECT_EQ(rig.store.tracks().size(), 4u) << "a filter never changes the library";
    }
}

// The values come from the tracks themselves, each distinct spelling once, sorted by code point:
// capitals before small letters, then anything beyond ASCII. The filter ignores case but this list
// doesn't, so "The Band" and "the band" are both offered although either one selects the same
// tracks.
TEST(LibraryBrowserState, ValuesOfferedPerCategory) {
    BrowserRig rig;
    Track a = song("A", "The Band", "Blue");
    a.genre = "Rock";
    Track b = song("B", "the band", "Blue");
    b.genre = "rock";
    Track c = song("C", "Other", "Blue");
    // In UTF-16 this name starts with the surrogate D83C, which is below FF21, so comparing 16-bit
    // units would put it before the next track's artist. By code point it comes last, as expected
    // below.
    Track d = song("D", "\U0001F3B8 Strings", "");  // beyond U+FFFF, and an empty album
    Track e = song("E", "\uFF21 wide", std::nullopt);  // U+FF21 sorts before U+1F3B8
    Track f = song("F", "Cafe\u0301", std::nullopt);    // decomposed: NFC is "Café"
    Track g = song("G", "Caf\u00E9z", std::nullopt);
    rig.setTracks({a, b, c, d, e, f, g});
    rig.p.setFilterType(FilterType::artist);
    EXPECT_EQ(rig.p.availableFilterValues(),
              (std::vector<std::string>{"Cafe\u0301", "Caf\u00E9z", "Other", "The Band",
                                        "the band", "\uFF21 wide", "\U0001F3B8 Strings"}));
    // Track D holds an empty album and offers ""; E, F and G hold none and offer nothing. The
    // empty text sorts first.
    rig.p.setFilterType(FilterType::album);
    EXPECT_EQ(rig.p.availableFilterValues(), (std::vector<std::string>{"", "Blue"}))
        << "one name under two artists once; an empty text held by a track counts";
    rig.p.setFilterType(FilterType::genre);
    EXPECT_EQ(rig.p.availableFilterValues(), (std::vector<std::string>{"Rock", "rock"}))
        << "no value for the tracks without a genre";
    EXPECT_EQ(rig.p.availableFilterValuesList(), (QStringList{"Rock", "rock"}));
    // A rating is chosen through its own setting, so this category has no texts to offer, and
    // neither has "all".
    rig.p.setFilterType(FilterType::rating);
    EXPECT_TRUE(rig.p.availableFilterValues().empty());
    rig.p.setFilterType(FilterType::all);
    EXPECT_TRUE(rig.p.availableFilterValues().empty());
}

// The sort must be stable in both directions. Building a descending order by reversing the
// ascending one would turn four equal tracks 1, 2, 3, 4 into 4, 3, 2, 1 and fail here.
TEST(LibraryBrowserState, TiesKeepLibraryOrderInEveryOrderBothWays) {
    BrowserRig rig;
    // Four tracks equal in every key, then one that differs in each.
    std::vector<Track> tracks;
    // The titles differ only in case, which the name orders ignore, so they tie there just as the
    // equal ratings, lengths and dates tie in the other orders.
    for (const char* t : {"same", "Same", "SAME", "same"}) {
        Track s = song(t);
        s.rating = 3;
        s.duration = 100;
        s.createdAt.secondsSinceReferenceDate = 50;
        tracks.push_back(s);
    }
    Track odd = song("zzz");
    odd.rating = 5;
    odd.duration = 300;
    odd.createdAt.secondsSinceReferenceDate = 10;
    // Placed in the middle, the odd track splits the equal ones into two pairs. Each order puts it
    // at one end, so the sort really has to move tracks and can't pass by leaving the list alone.
    tracks.insert(tracks.begin() + 2, odd);
    rig.setTracks(tracks);
    // Ids are compared because two of the tracks share the title "same", and a swap of those
    // wouldn't show in titles. The odd track is left out, since its place rightly changes with the
    // order.
    auto ids = [](const std::vector<Track>& ts) {
        std::vector<QUuid> out;
        for (const auto& t : ts)
            if (t.title != "zzz") out.push_back(t.id);
        return out;
    };
    const std::vector<QUuid> libraryOrder = ids(rig.store.tracks());
    // The store must keep the order it was given; otherwise the comparisons below would start from
    // the wrong base.
    ASSERT_EQ(libraryOrder, ids(tracks));
    // Walking allCases brings a newly listed order under this rule without a change here.
    for (SortOption s : LibraryView::allCases<SortOption>()) {
        rig.p.setSortBy(s);
        EXPECT_EQ(ids(rig.p.filteredTracks()), libraryOrder)
            << LibraryView::rawValue(s) << ": equal keys keep the library's order";
    }
}

TEST(LibraryBrowserState, NameOrder) {
    BrowserRig rig;
    rig.setTracks({song("apple tree"), song("Banana"), song("Apple"), song("9 Lives"),
                   song("APPLE"), song("\u00E9clair"), song("zebra")});
    rig.p.setSortBy(SortOption::nameAZ);
    EXPECT_EQ(titles(rig.p.filteredTracks()),
              (std::vector<std::string>{"9 Lives", "Apple", "APPLE", "apple tree", "Banana",
                                        "zebra", "\u00E9clair"}));
    // Not a mirror of the list above: "Apple" and "APPLE" tie, so they stay in library order here
    // too, while everything around them is reversed.
    rig.p.setSortBy(SortOption::nameZA);
    EXPECT_EQ(titles(rig.p.filteredTracks()),
              (std::vector<std::string>{"\u00E9clair", "zebra", "Banana", "apple tree", "Apple",
                                        "APPLE", "9 Lives"}));
}

// Read the arrays by index: T0 has date 30, rating 0 and length 200. None of the expected lists is
// T0, T1, T2, so an order that did nothing would fail in every row. Newest first gives 30, 20, 10,
// which is T0, T2, T1.
TEST(LibraryBrowserState, NumberOrders) {
    BrowserRig rig;
    std::vector<Track> ts;
    const double dates[] = {30, 10, 20};
    const int ratings[] = {0, 5, 2};
    const double lengths[] = {200, 100, 300};
    for (int i = 0; i < 3; ++i) {
        Track t = song("T" + std::to_string(i));
        t.createdAt.secondsSinceReferenceDate = dates[i];
        // T0's 0 counts as the lowest rating: last in ratingHigh, first in ratingLow.
        t.rating = ratings[i];
        t.duration = lengths[i];
        ts.push_back(t);
    }
    rig.setTracks(ts);
    const std::vector<std::pair<SortOption, std::vector<std::string>>> table{
        {SortOption::dateNewest, {"T0", "T2", "T1"}},   {SortOption::dateOldest, {"T1", "T2", "T0"}},
        {SortOption::ratingHigh, {"T1", "T2", "T0"}},   {SortOption::ratingLow, {"T0", "T2", "T1"}},
        {SortOption::durationLong, {"T2", "T0", "T1"}}, {SortOption::durationShort, {"T1", "T0", "T2"}},
    };
    for (const auto& [s, want] : table) {
        rig.p.setSortBy(s);
        EXPECT_EQ(titles(rig.p.filteredTracks()), want) << LibraryView::rawValue(s);
    }
}

// The text depends on two questions: is there a search once its outer spaces are trimmed, and is a
// category filter in force? The four answers give four texts, and the track count is that of the
// whole library.
TEST(LibraryBrowserState, NoMatchesReasonTexts) {
    BrowserRig rig;
    std::vector<Track> ts;
    for (int i = 0; i < 12; ++i)
        ts.push_back(song("Song " + std::to_string(i), "Nova"));
    rig.setTracks(ts);
    // Only the flat mode answers a list without matches with NoMatches; the other modes keep their
    // own view.
    rig.p.setViewMode(LibraryViewPresenter::LibraryViewMode::flat);
    struct Case {
        FilterType type;
        std::string value;
        RatingFilter rating;
        std::string search;
        QString text;
    };
    // Trimming is for the text only. "  drum \n" is quoted as "drum", while the search still runs
    // with its spaces. Three spaces therefore match no title such as "Song 0" and yet count as no
    // search in the text, which leads to the rescan hint.
    const std::vector<Case> table{
        {FilterType::all, "", RatingFilter::all, "  drum \n",
         u"12 tracks in your library, but none match \u201Cdrum\u201D. Clear the search box to "
         u"see them all."_qs},
        {FilterType::rating, "", RatingFilter::five, "",
         "12 tracks in your library, but none pass the current By Rating filter. Set Filter back "
         "to All to see them."},
        {FilterType::artist, "Kai", RatingFilter::all, " drum",
         u"12 tracks in your library, but none match \u201Cdrum\u201D with the current By Artist "
         u"filter. Clear the search box or set Filter back to All."_qs},
        // Spaces alone are a search that matches nothing, and no search in the text.
        {FilterType::all, "", RatingFilter::all, "   ",
         u"12 tracks in your library, but none are showing. Try Manage Library \u2192 rescan."_qs},
        // A category without a value, or the rating at all, is no filter.
        {FilterType::genre, "", RatingFilter::all, "zzz",
         u"12 tracks in your library, but none match \u201Czzz\u201D. Clear the search box to "
         u"see them all."_qs},
    };
    for (const auto& k : table) {
        rig.p.setFilterType(k.type);
        rig.p.setSelectedFilterValue(QString::fromStdString(k.value));
        rig.p.setRatingFilter(k.rating);
        rig.p.setSearchText(QString::fromStdString(k.search));
        EXPECT_TRUE(rig.p.filteredTracks().empty()) << k.text.toStdString();
        EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::NoMatches) << k.text.toStdString();
        EXPECT_EQ(rig.p.noMatchesReason(), k.text);
        // Both accessors must give the same text.
        EXPECT_EQ(rig.p.noMatchesReasonText(), k.text);
        EXPECT_EQ(rig.store.tracks().size(), 12u);
    }
}

// The area is decided in steps: an empty library comes first, then the mode, and only the flat
// mode looks at whether anything matched.
TEST(LibraryBrowserState, TrackAreaPerMode) {
    BrowserRig rig;
    using Mode = LibraryViewPresenter::LibraryViewMode;
    rig.p.setSearchText("anything");
    rig.p.setFilterType(FilterType::rating);
    rig.p.setRatingFilter(RatingFilter::five);
    for (Mode m : {Mode::flat, Mode::hierarchical, Mode::grid}) {
        rig.p.setViewMode(m);
        EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::EmptyLibrary)
            << "an empty library shows its view whatever the mode, search or filter";
    }
    // The search and the five-star filter from above still stand, and "One" passes neither. That
    // is why flat gives NoMatches while the other two modes show their views.
    rig.setTracks({song("One")});
    const std::vector<std::pair<Mode, LibraryViewPresenter::TrackArea>> table{
        {Mode::flat, LibraryViewPresenter::NoMatches},
        {Mode::hierarchical, LibraryViewPresenter::ColumnBrowser},
        {Mode::grid, LibraryViewPresenter::AlbumGrid}};
    for (const auto& [m, area] : table) {
        rig.p.setViewMode(m);
        EXPECT_EQ(rig.p.trackArea(), area);
    }
    rig.p.setViewMode(Mode::flat);
    // The rating stays at five, but it stops counting once the category is back to all, so
    // clearing the search and the category is enough to bring the row back.
    rig.p.setSearchText("");
    rig.p.setFilterType(FilterType::all);
    EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::FlatList);
    EXPECT_EQ(rig.p.trackList()->trackModel()->rowCount(), 1);
}

// filteredChanged covers both the number of tracks and the reason text, so it can fire while the
// number stays the same. trackAreaChanged follows the area alone.
TEST(LibraryBrowserState, TheCountsAndTheReasonSignalOnlyWhenTheyChange) {
    BrowserRig rig;
    rig.setTracks({song("One"), song("Two")});
    rig.p.setViewMode(LibraryViewPresenter::LibraryViewMode::flat);
    // The spies are built after the tracks and the mode are set, which keeps the signals of the
    // setup out of the counts.
    QSignalSpy counts(&rig.p, &LibraryViewPresenter::filteredChanged);
    QSignalSpy area(&rig.p, &LibraryViewPresenter::trackAreaChanged);
    rig.p.trackList()->setRating(rig.idOf(rig.store.tracks()[0]), 3);  // the same two tracks
    rig.p.setSortBy(SortOption::nameZA);                   // in another order
    EXPECT_EQ(counts.count(), 0);
    rig.p.setSearchText("one");
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(rig.p.filteredCount(), 1);
    // The count goes from 1 to 0 and the area from FlatList to NoMatches: the one area change in
    // this test.
    rig.p.setSearchText("zzz");
    EXPECT_EQ(counts.count(), 2);
    EXPECT_EQ(area.count(), 1);
    rig.p.setSearchText("zzzz");  // still nothing, and the reason quotes the new text
    EXPECT_EQ(counts.count(), 3);
    EXPECT_EQ(area.count(), 1);
}

// At start-up the library is read on its own thread: until its records land
// the tab shows it loading, never the empty library's view, in every mode;
// then the rows.
TEST(LibraryBrowserState, TheLoadingLibraryShowsItsLoadingStateThenTheRows) {
    using Mode = LibraryViewPresenter::LibraryViewMode;
    const std::vector<std::pair<Mode, LibraryViewPresenter::TrackArea>> table{
        {Mode::flat, LibraryViewPresenter::FlatList},
        {Mode::hierarchical, LibraryViewPresenter::ColumnBrowser},
        {Mode::grid, LibraryViewPresenter::AlbumGrid}};
    for (const auto& [mode, loaded] : table) {
        // A new rig for each mode, because the loading state has to be seen from a store that
        // hasn't loaded yet.
        BrowserRig rig;
        rig.p.setViewMode(mode);
        // The file must be in place before the load starts, since that is what the background read
        // picks up.
        library_query_rig::writeRigFile(rig.audio.files.libraryURL(),
                                        library::encodeLibrary({song("One"), song("Two")}));
        QFuture<void> landed = rig.store.loadInBackground();
        // Checked before this thread handles any events, while the records can't yet have been
        // delivered through its loop.
        EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::Loading);
        QElapsedTimer waited;
        waited.start();
        // The loop keeps handling events instead of blocking on the future, so work queued for
        // this thread can run. The limit of 60000 ms turns a load that never ends into a failure
        // rather than a hang.
        while (!landed.isFinished() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_TRUE(landed.isFinished());
        EXPECT_EQ(rig.p.trackArea(), loaded);
        EXPECT_EQ(rig.p.libraryTrackCount(), 2);
    }
    // A library that turns out empty ends in the empty library's view.
    BrowserRig rig;
    // Nothing was written to this rig's library file, so the read ends with no tracks.
    QFuture<void> landed = rig.store.loadInBackground();
    EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::Loading);
    QElapsedTimer waited;
    waited.start();
    while (!landed.isFinished() && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(rig.p.trackArea(), LibraryViewPresenter::EmptyLibrary);
}

TEST(LibraryBrowserState, TheDetailSheetReadsTheLibrarysNamesOnlyWhileATrackIsToEdit) {
    BrowserRig rig;
    rig.setTracks({song("One", "Nova", "Live"), song("Two", "Echo", "Dawn")});
    auto* sheet = rig.p.detailSheet()->trackDetail();
    QSignalSpy artists(sheet, &library::dialogs::TrackDetailPresenter::artistSuggestionsChanged);
    // A new artist while no sheet is open: the suggestions must not be worked out for a sheet
    // nobody sees.
    rig.store.addTrack(song("Three", "Aria", "First"));
    EXPECT_EQ(artists.count(), 0) << "no sheet shown";
    rig.p.trackList()->edit(rig.idOf(rig.store.tracks()[1]));
    ASSERT_TRUE(rig.p.detailSheet()->hasTrackToEdit());
    // "Aria" was added while the sheet was closed, so opening it has to read the names afresh.
    // They come sorted, not in library order.
    EXPECT_EQ(sheet->artistSuggestions(), (QStringList{"Aria", "Echo", "Nova"}));
    // With the sheet open the suggestions follow the store, and "Kai" takes its sorted place
    // between "Echo" and "Nova".
    rig.store.addTrack(song("Four", "Kai", std::nullopt));
    EXPECT_EQ(sheet->artistSuggestions(), (QStringList{"Aria", "Echo", "Kai", "Nova"}));
}
