// The Catalogue section's list and grid models over the real store: sections,
// albums, tracks and variations flattened with their counts, symbols and
// insets, disclosures that start closed and keep their state across a
// refetch, and every change reaching the views as row signals, never a reset.

#include <gtest/gtest.h>

#include <algorithm>

#include <QSignalSpy>

#include "catalogue_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using ListKind = CatalogueListRow::Kind;

namespace {

// A short way to write a catalogue track in a test: id and artist are required, the album defaults
// to empty, and the setters chain. It converts itself to a CatalogueTrack, so a braced list of Tk
// values can fill a vector of tracks.
struct Tk {
    CatalogueTrack t;
    Tk(std::string id, std::string artist, std::string album = {}) {
        t.trackId = std::move(id);
        // Built from the stored id, because the parameter has already been moved from on the line
        // before.
        t.title = "Title " + t.trackId;
        t.artist = std::move(artist);
        t.album = std::move(album);
    }
    // Returns the same object, so a call can sit inside an initialiser list. The temporary lives
    // until the end of the full expression, long enough for the conversion below to copy the track
    // out.
    Tk& parent(std::string p) { t.parentTrackId = std::move(p); return *this; }
    Tk& title(std::string v) { t.title = std::move(v); return *this; }
    operator CatalogueTrack() const { return t; }
};

// One line a row: its kind, text, count or symbol, and inset.
std::vector<std::string> listLines(const CatalogueListModel& m) {
    // Tracks and variations are printed by id, not by title, so a changed title leaves these lines
    // equal. Tests that care about titles look at the rows themselves.
    std::vector<std::string> out;
    for (const CatalogueListRow& r : m.rows()) {
        switch (r.kind) {
        case ListKind::section:
            out.push_back("S " + r.title.toStdString() + " | " + r.countText.toStdString() +
                          (r.expanded ? " open" : ""));
            break;
        case ListKind::album:
            out.push_back("A " + r.title.toStdString() + " | " + r.countText.toStdString() + " " +
                          r.symbol.toStdString() + (r.expanded ? " open" : ""));
            break;
        case ListKind::track: out.push_back("T " + r.trackId.toStdString()); break;
        case ListKind::variation:
            out.push_back("V " + r.trackId.toStdString() + " +" + std::to_string(r.inset));
            break;
        }
    }
    return out;
}

// Opens every disclosure, outermost first.
void openAll(CatalogueListModel& m) {
    // Each pass opens at most one row and then starts again from the top. A closed section shows
    // no albums, so an album's disclosure can only be found after its section was opened: with "S
    // Ada" over "A Roads", one pass opens row 0, the next opens row 1, and a last pass finds
    // nothing and ends the loop.
    for (bool opened = true; opened;) {
        opened = false;
        for (int i = 0; i < m.rowCount(); ++i) {
            const CatalogueListRow& r = m.row(std::size_t(i));
            // Rows without a disclosure key are passed over, otherwise a row that cannot open
            // would be toggled for ever.
            if (!r.disclosure.empty() && !r.expanded) {
                m.toggle(i);
                opened = true;
                // Toggling inserts rows, so neither the reference r nor the index can be relied on
                // afterwards.
                break;
            }
        }
    }
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(CatalogueListModel, SectionsAlbumsTracksAndVariations) {
    struct Case {
        const char* name;
        std::vector<CatalogueTrack> tracks;
        Lines open;  // every disclosure opened
    };
    const std::vector<Case> cases = {
        {"a section of singles alone lists its rows under the artist",
         {Tk("s1", "Solo"), Tk("s2", "Solo")},
         {"S Solo | 2 tracks open", "T s1", "T s2"}},
        {"a literal Singles album alone as well",
         {Tk("s1", "Solo", "Singles")},
         {"S Solo | 1 track open", "T s1"}},
        {"Singles beside another album: two groups, two symbols",
         {Tk("a1", "Ada", "Roads"), Tk("n1", "Ada")},
         {"S Ada | 2 tracks open", "A Roads | 1 opticaldisc open", "T a1",
          "A Singles | 1 music.note open", "T n1"}},
        {"an album of 3 tracks, one with 2 variations, counts 5",
         {Tk("r1", "Ada", "Roads"), Tk("r2", "Ada", "Roads"), Tk("r3", "Ada", "Roads"),
          Tk("v1", "Ada", "Roads").parent("r2"), Tk("v2", "Ada", "Elsewhere").parent("r2"),
          Tk("x", "Ada", "Other")},
         {"S Ada | 6 tracks open", "A Other | 1 opticaldisc open", "T x",
          "A Roads | 5 opticaldisc open", "T r1", "T r2", "V v1 +24", "V v2 +24", "T r3"}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so no disclosure opened by one case is still open in the next.
        CatalogueRig rig("");
        rig.store->setCatalogueForTesting(c.tracks);
        CatalogueListModel& m = *rig.presenter->listModel();
        // Everything starts closed: the section rows alone.
        for (const CatalogueListRow& r : m.rows())
            EXPECT_EQ(r.kind, ListKind::section) << c.name;
        openAll(m);
        // In the last case v2 names the album Elsewhere, yet it is listed under its parent r2 and
        // no Elsewhere group appears. Roads therefore counts r1, r2, r3, v1 and v2, which is 5,
        // and the section adds x for 6.
        EXPECT_EQ(listLines(m), c.open) << c.name;
    }
}

TEST(CatalogueListModel, FiltersHidingEveryTrackLeaveNoRows) {
    CatalogueRig rig("");
    rig.store->setCatalogueForTesting({Tk("a", "Ada"), Tk("b", "Vale")});
    CatalogueListModel& list = *rig.presenter->listModel();
    CatalogueGridModel& grid = *rig.presenter->gridModel();
    openAll(list);
    // Two sections with one track each make four list rows. The grid has no section rows, so it
    // holds just the two tracks.
    EXPECT_EQ(list.rowCount(), 4);
    EXPECT_EQ(grid.rowCount(), 2);
    // Attached before the search is set, so it covers both the hiding of the rows and their
    // return.
    QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
    rig.presenter->setSearchText("nothing matches this");
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_FALSE(rig.presenter->showsEmptyState()) << "no empty-state text for a filtered list";
    // The disclosures come back as they were.
    rig.presenter->setSearchText("");
    EXPECT_EQ(listLines(list), (Lines{"S Ada | 1 track open", "T a", "S Vale | 1 track open", "T b"}));
    EXPECT_EQ(reset.count(), 0);
}

TEST(CatalogueListModel, ARefetchChangingOneTitleChangesThatRowAlone) {
    // Builds one reply of three tracks in which only the title of b can differ. Two pages made
    // from it therefore differ in a single field.
    const auto page = [](const std::string& secondTitle) {
        return nlohmann::json{
            {"data",
             {{"tracks", nlohmann::json::array({siteEntry("a", "Alpha", {{"album", "Roads"}}),
                                                siteEntry("b", secondTitle, {{"album", "Roads"}}),
                                                siteEntry("c", "Gamma", {{"artist", "Vale"}})})},
              {"total", 3}}}};
    };
    // The script gives one reply for each fetch, in order: the first fetch sees Beta, the second
    // Beta (Edit).
    CatalogueRig rig("on fetch_catalogue next " + page("Beta").dump() +
                     "\non fetch_catalogue next " + page("Beta (Edit)").dump() + "\n");
    rig.fetch();
    CatalogueListModel& m = *rig.presenter->listModel();
    openAll(m);
    const Lines before = listLines(m);
    ASSERT_EQ(before, (Lines{"S Ada | 2 tracks open", "A Roads | 2 opticaldisc open", "T a", "T b",
                             "S Vale | 1 track open", "T c"}));
    // The spies start after the first fetch and after openAll, since both insert rows that would
    // otherwise be counted.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&m, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    rig.fetch();
    EXPECT_EQ(listLines(m), before) << "every disclosure stays open";
    // Row 3 is track b: the section is row 0, the album row 1 and track a row 2.
    EXPECT_EQ(m.row(3).title, "Beta (Edit)");
    EXPECT_EQ(reset.count() + inserted.count() + removed.count() + moved.count(), 0);
    // An assertion that stops the test, because the next two lines index the first recorded signal
    // and need it to exist.
    ASSERT_EQ(changed.count(), 1);
    // The first and last index of the changed range must both be row 3, so a signal that covers
    // the neighbours as well fails.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
}

TEST(CatalogueListModel, NewDisclosuresStartClosedAndOthersKeepTheirState) {
    CatalogueRig rig("");
    rig.store->setCatalogueForTesting({Tk("a", "Ada", "Roads")});
    CatalogueListModel& m = *rig.presenter->listModel();
    // Opens what exists now, Ada and Roads. Vale arrives later and is not touched by this call.
    openAll(m);
    // A new artist arrives closed beside the open one.
    rig.store->setCatalogueForTesting({Tk("a", "Ada", "Roads"), Tk("b", "Ada", "Roads"), Tk("v", "Vale")});
    EXPECT_EQ(listLines(m), (Lines{"S Ada | 2 tracks open", "A Roads | 2 opticaldisc open", "T a",
                                   "T b", "S Vale | 1 track"}));
    // Ada leaves and comes back as she was.
    rig.store->setCatalogueForTesting({Tk("v", "Vale")});
    // With Ada gone there is no row left to carry the open state, so the next step passes only if
    // the model keeps it apart from the rows.
    EXPECT_EQ(listLines(m), (Lines{"S Vale | 1 track"}));
    rig.store->setCatalogueForTesting({Tk("a", "Ada", "Roads"), Tk("v", "Vale")});
    EXPECT_EQ(listLines(m), (Lines{"S Ada | 1 track open", "A Roads | 1 opticaldisc open", "T a",
                                   "S Vale | 1 track"}));
    // Closing hides the rows again, the album's state kept inside.
    m.toggle(0);
    EXPECT_EQ(listLines(m), (Lines{"S Ada | 1 track", "S Vale | 1 track"}));
    // Toggle takes the index of a row as currently shown. Vale is row 1 here only because Ada
    // above it is closed; with Ada open it would be row 3.
    m.toggle(1);
    EXPECT_EQ(listLines(m), (Lines{"S Ada | 1 track", "S Vale | 1 track open", "T v"}));
    m.toggle(0);
    EXPECT_EQ(listLines(m), (Lines{"S Ada | 1 track open", "A Roads | 1 opticaldisc open", "T a",
                                   "S Vale | 1 track open", "T v"}));
}

// The rows a view holds when it follows the row signals alone.
// A copy of a model's rows kept from its row signals alone; at each signal
// the model's row count must be the copy's.
template <class Model, class Row>
struct CatKeyedMirror {
    std::vector<Row> rows;
    int resets = 0;
    int countMismatches = 0;
    // Starts from a copy of the current rows, so it may be attached to a model that is already
    // filled. The connections capture this and have no context object, so the mirror must not be
    // copied or moved, and must outlive every signal the model still sends.
    explicit CatKeyedMirror(Model& m) : rows(m.rows()) {
        // Runs inside each handler, while the model is still in the middle of its update. A model
        // that makes several changes first and signals them afterwards may end with the right
        // rows, but its count is off at an earlier signal and is recorded here.
        const auto check = [this, &m] {
            if (int(rows.size()) != m.rowCount()) ++countMismatches;
        };
        // Goes upwards from first, so each row lands on its final index and pushes the older ones
        // down. The new rows are read from the model during the signal, so they must already be in
        // place there.
        QObject::connect(&m, &QAbstractItemModel::rowsInserted, [this, &m, check](auto, int first, int last) {
            for (int i = first; i <= last; ++i)
                rows.insert(rows.begin() + i, m.row(i));
            check();
        });
        QObject::connect(&m, &QAbstractItemModel::rowsRemoved, [this, check](auto, int first, int last) {
            // Qt gives last as inclusive while erase wants one past the end, hence the extra 1.
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
            check();
        });
        QObject::connect(&m, &QAbstractItemModel::rowsMoved,
                         [this, check](auto, int first, int last, auto, int dest) {
                             std::vector<Row> block(rows.begin() + first, rows.begin() + last + 1);
                             rows.erase(rows.begin() + first, rows.begin() + last + 1);
                             // Qt states dest in positions from before the move. When the block
                             // moves down, the erase has already shifted that position by the
                             // block's length. Moving rows 1 to 2 of A B C D E to dest 5 leaves A
                             // D E, and 5 - 2 = 3 puts the block at the end: A D E B C. Moving up
                             // needs no correction.
                             const int at = dest > last ? dest - (last - first + 1) : dest;
                             rows.insert(rows.begin() + at, block.begin(), block.end());
                             check();
                         });
        QObject::connect(&m, &QAbstractItemModel::dataChanged,
                         [this, &m, check](const QModelIndex& tl, const QModelIndex& br) {
                             for (int i = tl.row(); i <= br.row(); ++i)
                                 rows[std::size_t(i)] = m.row(i);
                             check();
                         });
        // A reset is only counted and the rows are not reloaded, so it cannot hide a missing row
        // signal.
        QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
};
using CatListMirror = CatKeyedMirror<CatalogueListModel, CatalogueListRow>;

// A list kept across filters and refetches holds what a list built afresh
// from the same sections holds, and its signals tell a view exactly that:
// rows filtered away and brought back with changed text, ids listed twice,
// and more ids coming and going than the list keeps aside.
TEST(CatalogueListModel, AKeptListMatchesAFreshOneThroughFiltersAndRefetches) {
    // One clock and locale for the whole test, so the kept and the fresh list cannot differ
    // through time or language.
    const CatalogueClock clock{QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                               QLocale(QLocale::English, QLocale::UnitedStates)};
    const std::vector<CatalogueTrack> first = {
        Tk("a", "Ada", "Roads").title("Alpha"), Tk("b", "Ada", "Roads").title("Beta"),
        Tk("v", "Ada", "Roads").parent("a").title("Alpha live"), Tk("x", "Vale").title("Xeno"),
        Tk("x", "Vale").title("Xeno"), Tk("s", "Solo").title("Solo one")};
    std::vector<CatalogueTrack> edited = first;
    edited[1].title = "Beta (Edit)";
    // The title of v stays the same, so the printed lines cannot show this change; only the
    // comparison of whole rows could. Under the search "alpha" v is shown while the edited Beta is
    // hidden.
    edited[2].artworkUrl = "https://cdn.example/v.png";
    std::vector<CatalogueTrack> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(Tk("n" + std::to_string(i), "Ada", "Roads").title("Alpha " + std::to_string(i)));
    struct Step {
        const char* name;
        // Points at the vectors above, which must stay alive and in place while the steps run.
        const std::vector<CatalogueTrack>* tracks;
        const char* search;
    };
    const std::vector<Step> steps = {
        {"everything", &first, ""},
        {"a search hides Beta, Xeno and Solo", &first, "alpha"},
        {"a refetch changes hidden and shown rows", &edited, "alpha"},
        {"the search erased brings Beta back edited", &edited, ""},
        {"both Xenos alone", &edited, "xeno"},
        {"forty new ids push the old ones out", &many, ""},
        {"the first catalogue again", &first, ""},
        {"and its edit", &edited, ""},
    };
    CatalogueListModel kept;
    kept.apply(sectionsOfSorted(sortedFilteredTracks(first, {}, clock), {}, clock.locale));
    kept.expandAllForTesting();
    // Attached after the first fill and expansion, so from here on the copy changes through
    // signals alone.
    CatListMirror mirror(kept);
    for (const Step& st : steps) {
        CatalogueFilter filter;
        filter.searchText = QString::fromUtf8(st.search);
        const auto sections =
            sectionsOfSorted(sortedFilteredTracks(*st.tracks, filter, clock), {}, clock.locale);
        kept.apply(sections);
        // Needed at every step: disclosures seen for the first time start closed, and the fresh
        // list is fully open too.
        kept.expandAllForTesting();
        // Has no history, so any difference from the kept list comes from state carried over from
        // earlier steps.
        CatalogueListModel fresh;
        fresh.apply(sections);
        fresh.expandAllForTesting();
        EXPECT_EQ(listLines(kept), listLines(fresh)) << st.name;
        // Compares whole rows, which catches differences the printed lines leave out, such as
        // titles.
        EXPECT_EQ(kept.rows(), fresh.rows()) << st.name;
        EXPECT_EQ(mirror.rows, kept.rows()) << st.name;
    }
    EXPECT_EQ(mirror.resets, 0);
    EXPECT_EQ(mirror.countMismatches, 0);
}

// The grid brought through orders and subsets that mix removals, moves and
// insertions in one change: its rows and the copy kept from its signals
// equal a fresh grid's after each step.
TEST(CatalogueListModel, AKeptGridMatchesAFreshOneThroughOrdersAndSubsets) {
    std::vector<CatalogueTrack> tracks;
    for (int i = 0; i < 30; ++i)
        tracks.push_back(Tk("g" + std::to_string(i), "Ada").title("Song " + std::to_string(i)));
    // Index 30 now has the same id as index 4, so a row cannot be identified by its id alone.
    tracks.push_back(tracks[4]);  // one id twice
    // Returns pointers into tracks, so the vector must not grow after the first call.
    const auto pick = [&](auto keep) {
        TrackRefs out;
        for (int i = 0; i < int(tracks.size()); ++i)
            if (keep(i)) out.push_back(&tracks[std::size_t(i)]);
        return out;
    };
    // Takes the list by value, so the caller's order is left as it was.
    const auto reversed = [](TrackRefs r) {
        std::reverse(r.begin(), r.end());
        return r;
    };
    const TrackRefs all = pick([](int) { return true; });
    // Indices 0, 3, up to 30. The last one is the second g4, which appears here without its twin.
    const TrackRefs everyThird = pick([](int i) { return i % 3 == 0; });
    TrackRefs rotated = pick([](int i) { return i % 2 == 1; });
    // The odd indices begin 1, 3, 5, 7, 9, 11; rotated by five they start at 11 and end with 9.
    std::rotate(rotated.begin(), rotated.begin() + 5, rotated.end());
    TrackRefs interleaved = everyThird;
    interleaved.insert(interleaved.begin() + 2, &tracks[7]);
    // After the insertion the order is 0, 3, 7, 6, 9, 12 and so on; the swap makes it 12, 3, 7, 6,
    // 9, 0. Coming from the rotated odd ones, this step drops rows such as 11, adds rows such as
    // 12, and reorders those that stay.
    std::swap(interleaved[0], interleaved[5]);
    struct Step {
        const char* name;
        TrackRefs refs;
    };
    const std::vector<Step> steps = {
        {"every third", everyThird},
        {"everything back", all},
        {"reversed", reversed(all)},
        {"the odd ones rotated", rotated},
        {"every third again, one swapped and one new", interleaved},
        {"reversed every third", reversed(everyThird)},
        {"nothing", {}},
        {"everything from nothing", all},
    };
    CatalogueGridModel kept;
    // The grid starts with all 31 rows, so the first step is a pure removal down to 11.
    kept.apply(all);
    CatKeyedMirror<CatalogueGridModel, CatalogueGridRow> mirror(kept);
    for (const Step& st : steps) {
        kept.apply(st.refs);
        CatalogueGridModel fresh;
        fresh.apply(st.refs);
        EXPECT_EQ(kept.rows(), fresh.rows()) << st.name;
        EXPECT_EQ(mirror.rows, kept.rows()) << st.name;
    }
    EXPECT_EQ(mirror.resets, 0);
    EXPECT_EQ(mirror.countMismatches, 0);
}

TEST(CatalogueListModel, TheGridFollowsTheSortOrderByMoves) {
    CatalogueRig rig("");
    rig.store->setCatalogueForTesting({Tk("a", "Ada").title("Zulu"), Tk("b", "Ada").title("Alpha"),
                                       Tk("c", "Ada").title("Mike")});
    CatalogueGridModel& g = *rig.presenter->gridModel();
    QSignalSpy reset(&g, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&g, &QAbstractItemModel::rowsInserted);
    rig.presenter->setCatalogueSortOrder(CatalogueSortOrder::title);
    std::vector<QString> order;
    for (const auto& r : g.rows())
        order.push_back(r.trackId);
    // By title the order is Alpha, Mike, Zulu, which are b, c and a.
    EXPECT_EQ(order, (std::vector<QString>{"b", "c", "a"}));
    // Removals need no spy: with no insertion and no reset, a removed row could not come back and
    // the three ids above would not all be there.
    EXPECT_EQ(reset.count() + inserted.count(), 0);
}

TEST(CatalogueListModel, GridColumns) {
    struct Case {
        double width;
        int count;
        double cell;
    };
    // 16 of inset each side, 16 between columns, each 180 to 220 wide.
    const std::vector<Case> cases = {
        {100, 1, 180}, {212, 1, 180}, {400, 1, 220}, {408, 2, 180}, {460, 2, 206},
        {1000, 5, 180.8}, {1240, 6, 188},
    };
    for (const Case& c : cases) {
        // At 460 wide, 428 remain inside the insets. Two cells of 180 with one gap take 376 and
        // three would take 572, so there are two, each (428 - 16) / 2 = 206. At 400 only one fits
        // and is held to 220 instead of filling 368. At 100 not even one fits, yet the count stays
        // 1 and the cell 180.
        const auto cols = catalogueGridColumns(c.width);
        EXPECT_EQ(cols.count, c.count) << c.width;
        // Compares with a tolerance of a few rounding steps, since a width such as 904 / 5 = 180.8
        // has no exact binary form.
        EXPECT_DOUBLE_EQ(cols.cellWidth, c.cell) << c.width;
    }
    // Zero takes the plural; only exactly one is singular.
    EXPECT_EQ(catalogueTrackCountText(0), "0 tracks");
    EXPECT_EQ(catalogueTrackCountText(1), "1 track");
    EXPECT_EQ(catalogueTrackCountText(7), "7 tracks");
}
