// The sync review: the pairing of published tracks with library tracks as a
// pure function, the sheet's texts, and the presenter over the real publisher
// store, bridge and library with the scripted back end: the list following
// the stores, the selection of each showing, and the runs (one push at a time,
// a pull in one go, a direction switched mid-run, a run outliving its sheet,
// and what the end-of-run notice counts).

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "catalogue_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/catalogue/sync_review_presenter.hpp"

using velkor::foundation_testing::spin_until;

using namespace velkor;
using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
namespace bt = velkor::backend::testing;
using velkor::publisher::testing::Toast;
using ToastStyle = velkor::foundation::Toasts::Style;

namespace {

// The hex letters in these ids matter: the row that lower-cases a studio id would change nothing
// if the id held digits alone.
const QUuid kSyncA(QStringLiteral("0a000000-0000-4000-8000-00000000000a"));
const QUuid kSyncB(QStringLiteral("0b000000-0000-4000-8000-00000000000b"));
const QUuid kSyncC(QStringLiteral("0c000000-0000-4000-8000-00000000000c"));

// Artist, genre and tempo are the same as in syncSite, so two tracks built with the same title
// have no differences, and a test that edits one field gets exactly that field in the result.
library::Track syncLocal(const QUuid& id, const std::string& title) {
    library::Track t;
    t.id = id;
    t.title = title;
    t.audioFileName = title + ".wav";
    t.artist = "Ada";
    t.genre = "Ambient";
    t.bpm = 120;
    return t;
}

// The studio id is taken as plain text, not as a QUuid, and the tempo is text here while the
// library's is a number.
CatalogueTrack syncSite(const std::string& trackId, const std::string& title,
                        const std::string& studioId) {
    CatalogueTrack c;
    c.trackId = trackId;
    c.title = title;
    c.artist = "Ada";
    c.genre = "Ambient";
    c.bpm = "120";
    c.studioTrackId = studioId;
    return c;
}

std::vector<std::string> syncIds(const std::vector<SyncItem>& items) {
    std::vector<std::string> out;
    for (const SyncItem& i : items)
        out.push_back(i.id);
    return out;
}

// A catalogue entry as the site sends it, naming a library track.
nlohmann::json syncEntry(const std::string& id, const std::string& title, const QUuid& local) {
    // Genre and tempo repeat what syncLocal sets. The title is therefore what makes a pair differ,
    // which the "1 field" check on the sheet relies on.
    return siteEntry(id, title,
                     {{"genre", "Ambient"}, {"bpm", "120"},
                      {"studio_track_id", studioTrackIdText(local)}});
}

// Three pairs that differ in their titles: s1 ↔ A, s2 ↔ B, s3 ↔ C.
const std::string kSyncThree = catalogueAnswer(
    nlohmann::json::array({syncEntry("s1", "One (site)", kSyncA), syncEntry("s2", "Two (site)", kSyncB),
                           syncEntry("s3", "Three (site)", kSyncC)}),
    3);

// A distinctive text, so that finding it anywhere in a log line or notice can only mean that the
// token itself got there.
constexpr const char* kSyncToken = "tok-SECRET-7f3";
// The line ends in a newline so that further scenario lines can be appended directly, as the tests
// that hold or refuse a push do.
constexpr const char* kSyncUpdated = "on update_published_track result {\"ok\":true}\n";

// Each rig starts signed in, with library tracks A, B and C and one catalogue fetch already made,
// so a run that refreshes brings the fetch count to 2. The sheet has its stores but is not shown;
// a test calls present() itself. As a member of the derived rig, the sheet is destroyed before the
// store, library and bridge it was given.
struct SyncRig : CatalogueRig {
    SyncReviewPresenter sheet;
    explicit SyncRig(const std::string& scenario) : CatalogueRig(scenario, false) {
        signIn(kSyncToken);
        // Only the first entry spells out std::pair: the list's type is deduced from it, and the
        // other braces are converted to that type.
        for (auto [id, title] : {std::pair{kSyncA, "One"}, {kSyncB, "Two"}, {kSyncC, "Three"}})
            lib.addTrack(syncLocal(id, title));
        fetch();
        sheet.setStores(store.get(), &lib, vm.get());
    }
    // Checking in the destructor puts every test that builds a rig under this rule, with whatever
    // was logged or shown up to the end of its body, and without a call in each test.
    ~SyncRig() { EXPECT_TRUE(tokenKept()) << "the access token reached a line or a notice"; }
    bool tokenKept() const {
        for (const auto& l : log.lines())
            if (l.find(kSyncToken) != std::string::npos) return false;
        for (const auto& t : toasts)
            if (t.text.find(kSyncToken) != std::string::npos) return false;
        return true;
    }
    // Returns a copy, so a test edits it freely and nothing changes in the library until it calls
    // updateTrack. An unknown id records a failure and yields an empty track, which lets the test
    // run on to its end.
    library::Track localTrack(const QUuid& id) const {
        for (const auto& t : lib.tracks())
            if (t.id == id) return t;
        ADD_FAILURE() << "no library track " << id.toString().toStdString();
        return {};
    }
    std::string localTitle(const QUuid& id) const { return localTrack(id).title; }
    // Ends once every request sent before it has reached the double.
    void settleRequests() {
        // Checks that something was not sent need this first: a count read too early could look
        // right only because a stray request was still on its way. A failing ASSERT leaves this
        // helper alone, not the calling test.
        const std::size_t before = requests().size();
        vm->call("__ping", std::nullopt, 30);
        ASSERT_TRUE(bt::wait_until([&] { return requests().size() > before; }));
    }
    // Waits until the run has ended and its refresh is answered.
    void waitRunEnded(std::size_t fetches) {
        // The count includes the fetch made by the rig's constructor, so one run with its refresh
        // means 2. The count and the load state are tested together because the state is already
        // loaded from that first fetch and would pass on its own before the refresh had gone out.
        ASSERT_TRUE(bt::wait_until([&] { return !sheet.isSyncing(); }));
        ASSERT_TRUE(bt::wait_until([&] {
            return sent("fetch_catalogue") == fetches &&
                   store->catalogueState().kind == CatalogueLoadState::Kind::loaded;
        }));
    }
};

}  // namespace

TEST(SyncItems, PairsEachPublishedTrackWithTheLibraryTrackItNames) {
    const QString a = QString::fromStdString(studioTrackIdText(kSyncA));
    library::Track plain = syncLocal(kSyncA, "Song");
    struct Case {
        const char* name;
        std::function<void(library::Track&, CatalogueTrack&)> change;
        std::vector<std::string> fields;  // none: not listed
    };
    // The two tempo rows mark the limit of the comparison: a library value of 120.7 counts as
    // equal to the site's "120", while the site's text "120.0" is a difference from 120. A value
    // missing on the library side is also a difference and is not skipped.
    const Case cases[] = {
        {"equal", [](auto&, auto&) {}, {}},
        {"an empty studio id", [](auto&, CatalogueTrack& c) { c.studioTrackId = ""; c.title = "X"; }, {}},
        {"no UUID", [](auto&, CatalogueTrack& c) { c.studioTrackId = "not-a-uuid"; c.title = "X"; }, {}},
        {"an orphan", [](auto&, CatalogueTrack& c) {
             // The library passed in below holds only A and B, so this id names no track there.
             c.studioTrackId = studioTrackIdText(kSyncC);
             // The title differs too, so an empty result can only come from the failed pairing and
             // not from two equal tracks.
             c.title = "X";
         }, {}},
        {"surrounding blanks only", [](library::Track& l, CatalogueTrack& c) {
             // Blanks are put on the library side in one field and on the site side in another, so
             // both sides have to be trimmed for the pair to count as equal.
             l.title = "  Song\n";
             c.genre = "\tAmbient ";
         }, {}},
        {"120.7 against 120", [](library::Track& l, auto&) { l.bpm = 120.7; }, {}},
        {"120 against 120.0", [](auto&, CatalogueTrack& c) { c.bpm = "120.0"; }, {"bpm"}},
        {"letter case", [](auto&, CatalogueTrack& c) { c.artist = "ADA"; }, {"artist"}},
        {"a missing local value", [](library::Track& l, auto&) { l.genre.reset(); }, {"genre"}},
        {"the id in lower case", [](library::Track& l, CatalogueTrack& c) {
             c.studioTrackId = studioTrackIdText(kSyncA);
             for (char& ch : c.studioTrackId)
                 ch = char(std::tolower(static_cast<unsigned char>(ch)));
             // A real difference is needed here: a pair without one is left out of the list, which
             // would look the same as an id that was not matched.
             l.mood = "calm";
         }, {"mood"}},
        {"several, in their order", [](library::Track& l, CatalogueTrack& c) {
             // The key is changed before the title, yet the title is expected first: the fields
             // come in a fixed order, not in the order of the edits.
             l.key = "A minor";
             c.title = "Song!";
         }, {"title", "key"}},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, so that one case's edits don't reach the next.
        library::Track local = plain;
        CatalogueTrack site = syncSite("s1", "Song", a.toStdString());
        c.change(local, site);
        // An unrelated track stands first in the library, so pairing by position instead of by id
        // would fail.
        const auto items = syncItems({site}, {syncLocal(kSyncB, "Other"), local});
        if (c.fields.empty()) {
            EXPECT_TRUE(items.empty()) << c.name;
            continue;
        }
        // Stops the test before items[0] is read from an empty list.
        ASSERT_EQ(items.size(), 1u) << c.name;
        EXPECT_EQ(items[0].id, "s1") << c.name;
        EXPECT_EQ(items[0].localTrack, local) << c.name;
        EXPECT_EQ(items[0].catalogueTrack, site) << c.name;
        std::vector<std::string> fields;
        for (const auto& d : items[0].diffs)
            fields.push_back(d.fieldName);
        EXPECT_EQ(fields, c.fields) << c.name;
    }
}

TEST(SyncItems, KeepsCatalogueOrderAndPairsTwoPublishedTracksWithOneLibraryTrack) {
    const std::string a = studioTrackIdText(kSyncA), b = studioTrackIdText(kSyncB);
    library::Track first = syncLocal(kSyncA, "First");
    library::Track later = syncLocal(kSyncA, "Duplicate of A");  // a second record of that id
    // The site lists B's track first while the library holds A first, which tells the two orders
    // apart. The entry "w" has the same title as B and so no difference, which is why the expected
    // ids end at "z".
    const std::vector<CatalogueTrack> site = {syncSite("x", "X", b), syncSite("y", "Y", a),
                                              syncSite("z", "Z", a), syncSite("w", "B", b)};
    const auto items = syncItems(site, {first, syncLocal(kSyncB, "B"), later});
    EXPECT_EQ(syncIds(items), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(items[1].localTrack, first);  // the first of that id in library order
    EXPECT_EQ(items[2].localTrack, first);
    EXPECT_EQ(items[1].title, "Y");
    EXPECT_TRUE(syncItems(site, {}).empty());
    EXPECT_TRUE(syncItems({}, {first}).empty());
}

TEST(SyncItems, RecomputedDifferencesKeepTheirIdsWhileTheyStayTheSame) {
    const std::string a = studioTrackIdText(kSyncA);
    CatalogueTrack site = syncSite("s1", "Song (site)", a);
    // The library track has no mood, so this adds a second difference after the title.
    site.mood = "wild";
    auto before = syncItems({site}, {syncLocal(kSyncA, "Song")});
    auto again = syncItems({site}, {syncLocal(kSyncA, "Song")});
    ASSERT_EQ(before[0].diffs.size(), 2u);
    EXPECT_NE(again[0].diffs[0].id, before[0].diffs[0].id);  // each computation draws new ids
    // Carries the ids of the earlier differences over to the equal ones in the new list. The
    // comparison below covers the ids as well, because MetadataDiff's equality includes them.
    keepDiffIds(before, again);
    EXPECT_EQ(again[0].diffs, before[0].diffs);
    site.mood = "calm";  // the mood's values moved: a new row
    auto moved = syncItems({site}, {syncLocal(kSyncA, "Song")});
    keepDiffIds(before, moved);
    EXPECT_EQ(moved[0].diffs[0].id, before[0].diffs[0].id);
    // The row for the mood goes from "wild" to "calm": the same field name is not enough to keep
    // an id, the values must match too.
    EXPECT_NE(moved[0].diffs[1].id, before[0].diffs[1].id);
}

TEST(SyncTexts, ReadAsTheSheetShowsThem) {
    EXPECT_EQ(syncFieldLabel("bpm"), "Bpm");
    EXPECT_EQ(syncFieldLabel("title"), "Title");
    EXPECT_EQ(syncFieldLabel("release date"), "Release Date");
    // An empty value is shown as an em dash, so the cell is never blank.
    EXPECT_EQ(syncValueText(""), QString(QChar(0x2014)));
    EXPECT_EQ(syncValueText("Ada"), "Ada");
    const std::pair<std::size_t, const char*> headers[] = {
        {0, "0 tracks have differences"}, {1, "1 track has differences"},
        {2, "2 tracks have differences"}};
    for (const auto& [n, text] : headers)
        EXPECT_EQ(syncHeaderText(n), text);
    EXPECT_EQ(syncFieldCountText(1), "1 field");
    EXPECT_EQ(syncFieldCountText(8), "8 fields");
    EXPECT_EQ(syncedText(1), "Synced 1 track");
    EXPECT_EQ(syncedText(0), "Synced 0 tracks");
    EXPECT_EQ(syncedText(3), "Synced 3 tracks");
}

TEST(SyncReviewPresenter, ListsThePairsAndFollowsBothStoresWhileShown) {
    SyncRig rig(kSyncThree);
    EXPECT_EQ(rig.sheet.itemCount(), 0);  // not shown yet: nothing computed
    rig.sheet.present();
    EXPECT_EQ(rig.sheet.itemCount(), 3);
    EXPECT_EQ(rig.sheet.headerText(), "3 tracks have differences");
    // Each pair's line, then its one differing field.
    const auto& rows = rig.sheet.rows()->rows();
    // Three pairs with one differing field each: 3 lines for the pairs plus 3 for the fields makes
    // 6. A null diffId marks a pair's own line.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[0].diffId.isNull());
    EXPECT_EQ(rows[0].title, "One (site)");
    EXPECT_EQ(rows[0].fieldCount, "1 field");
    EXPECT_EQ(rows[1].fieldLabel, "Title");
    EXPECT_EQ(rows[1].localText, "One");
    EXPECT_EQ(rows[1].serverText, "One (site)");
    // Index 2 is the second pair's line. Its band is 1 although its row number is even, so the
    // banding does not alternate by row.
    EXPECT_EQ(rows[2].band, 1);

    // A library edit that ends a difference drops that pair, and only its rows go.
    QSignalSpy resets(rig.sheet.rows(), &QAbstractItemModel::modelReset);
    QSignalSpy removed(rig.sheet.rows(), &QAbstractItemModel::rowsRemoved);
    library::Track two = rig.localTrack(kSyncB);
    two.title = "Two (site)";
    // The checks follow without any waiting: the sheet has to recompute within this call.
    rig.lib.updateTrack(two);
    EXPECT_EQ(rig.sheet.itemCount(), 2);
    EXPECT_EQ(rig.sheet.headerText(), "2 tracks have differences");
    // The pair's line and its field row are neighbours and leave in a single removal. A model
    // reset would instead make an attached view discard what it knows about the remaining rows.
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    // A missing library value shows the dash.
    library::Track one = rig.localTrack(kSyncA);
    // Pair A now differs in title and genre, so its line is row 0, the title row 1 and the genre
    // row 2.
    one.genre.reset();
    rig.lib.updateTrack(one);
    EXPECT_EQ(rig.sheet.rows()->rows()[0].fieldCount, "2 fields");
    EXPECT_EQ(rig.sheet.rows()->rows()[2].fieldLabel, "Genre");
    EXPECT_EQ(rig.sheet.rows()->rows()[2].localText, QString(QChar(0x2014)));
    EXPECT_EQ(rig.sheet.rows()->rows()[2].serverText, "Ambient");

    // Dismissed, it stops following; shown again, it lists the stores as they are.
    rig.sheet.dismissed();
    library::Track three = rig.localTrack(kSyncC);
    three.title = "Three (site)";
    rig.lib.updateTrack(three);
    // C no longer differs, yet the count stays at 2 because the dismissed sheet has not
    // recomputed. After the next showing only A is left, as B's difference ended earlier.
    EXPECT_EQ(rig.sheet.itemCount(), 2);
    rig.sheet.present();
    EXPECT_EQ(rig.sheet.itemCount(), 1);
    EXPECT_EQ(rig.sheet.selectedIds(), (std::set<std::string>{"s1"}));
}

TEST(SyncReviewPresenter, EachShowingTicksWhatIsListedThenLaterPairsArriveUnticked) {
    const std::string two = catalogueAnswer(
        nlohmann::json::array({syncEntry("s1", "One (site)", kSyncA), syncEntry("s2", "Two", kSyncB)}), 2);
    // The rig's own fetch takes the first "next" answer, with s1 alone, and the fetch made later
    // in the test takes the second, with s1 and s2. That is how a pair arrives while the sheet is
    // already shown.
    SyncRig rig("on fetch_catalogue next " +
                nlohmann::json{{"data", {{"tracks", nlohmann::json::array({syncEntry("s1", "One (site)", kSyncA)})}, {"total", 1}}}}.dump() +
                "\non fetch_catalogue next " +
                nlohmann::json{{"data", {{"tracks", nlohmann::json::array({syncEntry("s1", "One (site)", kSyncA), syncEntry("s2", "Two (site)", kSyncB)})}, {"total", 2}}}}.dump() +
                "\n" + two);
    EXPECT_FALSE(rig.sheet.canRun());
    rig.sheet.present();
    EXPECT_EQ(rig.sheet.headerText(), "1 track has differences");
    EXPECT_EQ(rig.sheet.selectedIds(), (std::set<std::string>{"s1"}));
    EXPECT_TRUE(rig.sheet.canRun());
    rig.fetch();
    EXPECT_EQ(rig.sheet.itemCount(), 2);
    EXPECT_EQ(rig.sheet.selectedIds(), (std::set<std::string>{"s1"}));
    // Rows 0 and 1 belong to s1, so row 2 is the line of the newly arrived s2.
    EXPECT_FALSE(rig.sheet.rows()->rows()[2].selected);
    rig.sheet.setSelected("s1", false);
    EXPECT_FALSE(rig.sheet.canRun());
    rig.sheet.selectAll();
    EXPECT_EQ(rig.sheet.selectedIds(), (std::set<std::string>{"s1", "s2"}));
    EXPECT_TRUE(rig.sheet.rows()->rows()[2].selected);

    // A new showing starts afresh: push, every listed pair ticked, no result.
    rig.sheet.setDirection(SyncDirection::pullToLocal);
    // Together with the changed direction this leaves a state that present() has to clear, here
    // without a dismissed() in between.
    rig.sheet.setSelected("s2", false);
    rig.sheet.present();
    EXPECT_EQ(rig.sheet.direction(), SyncDirection::pushToServer);
    EXPECT_EQ(rig.sheet.selectedIds(), (std::set<std::string>{"s1", "s2"}));
    EXPECT_FALSE(rig.sheet.hasResult());
}

TEST(SyncReviewPresenter, NothingToSyncDisablesTheRun) {
    // The entry has the library's own title, genre and tempo, so it is not listed. Tracks B and C
    // have no published counterpart and are not listed either.
    SyncRig rig(catalogueAnswer(nlohmann::json::array({syncEntry("s1", "One", kSyncA)}), 1));
    rig.sheet.present();
    EXPECT_EQ(rig.sheet.itemCount(), 0);
    EXPECT_EQ(rig.sheet.headerText(), "0 tracks have differences");
    EXPECT_FALSE(rig.sheet.canRun());
    rig.sheet.run();
    EXPECT_FALSE(rig.sheet.isSyncing());
    // The zero below means something only once any push sent by run() would have arrived.
    rig.settleRequests();
    EXPECT_EQ(rig.sent("update_published_track"), 0u);
}

TEST(SyncReviewPresenter, APushRunSendsOnePairAtATime) {
    // With the hold line, the answer to a push is kept back until release(), so the test can look
    // at the run while one push is under way.
    SyncRig rig(kSyncThree + kSyncUpdated + "on update_published_track hold\n");
    rig.sheet.present();
    rig.sheet.run();
    EXPECT_TRUE(rig.sheet.isSyncing());
    EXPECT_FALSE(rig.sheet.canRun());
    // For n = 1 the push of s1 is held, a later request gets through and the push count is still
    // 1; only release() lets s1 return and s2 go out. The third release ends the run.
    for (std::size_t n = 1; n <= 3; ++n) {
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("update_published_track") == n; }));
        rig.settleRequests();
        EXPECT_EQ(rig.sent("update_published_track"), n) << "a second push before the first returned";
        EXPECT_TRUE(rig.sheet.isSyncing());
        rig.release();
    }
    rig.waitRunEnded(2);
    const auto sent = rig.paramsOfAll("update_published_track");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0]["track_id"], "s1");
    // A push sends the library's title, not the "One (site)" of the catalogue.
    EXPECT_EQ(sent[0]["title"], "One");
    EXPECT_EQ(sent[2]["track_id"], "s3");
    EXPECT_EQ(rig.sheet.syncResult(), 3);
    EXPECT_EQ(rig.sheet.resultText(), "Synced 3 tracks");
    // The run clears its ticks, and with none left the run is disabled again.
    EXPECT_TRUE(rig.sheet.selectedIds().empty());
    EXPECT_FALSE(rig.sheet.canRun());
    ASSERT_FALSE(rig.toasts.empty());
    EXPECT_EQ(rig.toasts.back(), (Toast{"Synced 3 tracks", ToastStyle::Success}));
}

TEST(SyncReviewPresenter, APullRunAppliesEveryPairInOneGo) {
    SyncRig rig(kSyncThree);
    rig.sheet.present();
    // The unticked pair must keep its library title and is the one still listed after the refresh.
    rig.sheet.setSelected("s2", false);
    rig.sheet.setDirection(SyncDirection::pullToLocal);
    EXPECT_EQ(rig.sheet.runText(), "Pull Selected to Local");
    EXPECT_EQ(rig.sheet.directionValue(), "Pull to local");
    rig.sheet.run();
    // Nothing suspends between the pulls: both are in before the button returns.
    EXPECT_EQ(rig.localTitle(kSyncA), "One (site)");
    EXPECT_EQ(rig.localTitle(kSyncB), "Two");
    EXPECT_EQ(rig.localTitle(kSyncC), "Three (site)");
    EXPECT_EQ(rig.sheet.syncResult(), 2);
    EXPECT_FALSE(rig.sheet.isSyncing());
    EXPECT_EQ(rig.toasts.back(), (Toast{"Synced 2 tracks", ToastStyle::Success}));
    rig.waitRunEnded(2);
    EXPECT_EQ(rig.sent("update_published_track"), 0u);
    EXPECT_EQ(rig.sheet.itemCount(), 1);
    EXPECT_EQ(rig.sheet.resultText(), "Synced 2 tracks");  // the label stays
}

TEST(SyncReviewPresenter, ADirectionSwitchedDuringAPushPullsThePairsNotYetReached) {
    SyncRig rig(kSyncThree + kSyncUpdated + "on update_published_track hold\n");
    rig.sheet.present();
    rig.sheet.run();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("update_published_track") == 1; }));
    // The switch comes while the push of s1 is still unanswered. The run reads the direction again
    // for each pair: s1 stays a push, s2 and s3 become pulls, so one push is sent and all three
    // count as applied.
    rig.sheet.setDirection(SyncDirection::pullToLocal);
    rig.release();
    rig.waitRunEnded(2);
    EXPECT_EQ(rig.sent("update_published_track"), 1u);
    EXPECT_EQ(rig.localTitle(kSyncA), "One");
    EXPECT_EQ(rig.localTitle(kSyncB), "Two (site)");
    EXPECT_EQ(rig.localTitle(kSyncC), "Three (site)");
    EXPECT_EQ(rig.sheet.syncResult(), 3);
}

TEST(SyncReviewPresenter, ARunGoesOnWhenItsSheetGoes) {
    SyncRig rig(kSyncThree + kSyncUpdated + "on update_published_track hold\n");
    // A separate presenter on the heap, so that it can be destroyed in the middle of its run while
    // the rig's store, library and bridge live on.
    auto sheet = std::make_unique<SyncReviewPresenter>();
    sheet->setStores(rig.store.get(), &rig.lib, rig.vm.get());
    sheet->present();
    sheet->run();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("update_published_track") == 1; }));
    sheet.reset();
    // Each release answers the push that is out and lets the next one go: s2 for n = 2, s3 for n =
    // 3. The release after the loop answers s3.
    for (std::size_t n = 2; n <= 3; ++n) {
        rig.release();
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("update_published_track") == n; }));
    }
    rig.release();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("fetch_catalogue") == 2; }));
    // With the sheet gone there is no isSyncing() to ask, so the notice is what shows that the run
    // got to its end.
    ASSERT_TRUE(bt::wait_until([&] {
        return !rig.toasts.empty() && rig.toasts.back().text == "Synced 3 tracks";
    }));
    rig.settleRequests();
    EXPECT_EQ(rig.sent("fetch_catalogue"), 2u);
}

// The end-of-run notice and label count what was applied, read from the stores;
// fewer than ticked is a warning.
TEST(SyncReviewPresenter, TheNoticeCountsWhatWasApplied) {
    struct Case {
        const char* name;
        std::string scenario;
        SyncDirection direction;
        std::function<void(SyncRig&)> before;  // after the showing, before the run
        int applied;
        std::vector<Toast> toasts;  // the run's, in order
        std::size_t fetches;        // counting the rig's own first one
    };
    // The @track_id part limits this answer to the push of s2; s1 and s3 still get the accepting
    // one, which makes 2 of 3 applied.
    const std::string refusedTwo =
        "on update_published_track@track_id=s2 error {\"code\":-1,\"message\":\"busy\"}\n";
    // Where the session is gone before the run or ends during it, no refresh follows and the count
    // stays at the rig's own 1. When the push of s1 ends the session, s2 and s3 are not applied
    // either, so the result is 0, and the sign-out notice comes before the error for the push.
    const Case cases[] = {
        {"all accepted", kSyncThree + kSyncUpdated, SyncDirection::pushToServer, [](SyncRig&) {}, 3,
         {{"Synced 3 tracks", ToastStyle::Success}}, 2},
        {"three ticked, one refused", kSyncThree + kSyncUpdated + refusedTwo, SyncDirection::pushToServer,
         [](SyncRig&) {}, 2,
         {{"Failed to update track metadata", ToastStyle::Error},
          {"Synced 2 tracks", ToastStyle::Warning}}, 2},
        {"not signed in", kSyncThree + kSyncUpdated, SyncDirection::pushToServer,
         [](SyncRig& r) { r.store->clearAuth(); }, 0, {{"Synced 0 tracks", ToastStyle::Warning}},
         1},
        {"a ticked pair whose library track went", kSyncThree, SyncDirection::pullToLocal,
         [](SyncRig& r) {
             auto removing = r.lib.removeTracks({kSyncB});
             // The removal runs asynchronously and has to be finished before the run starts. All
             // three pairs were ticked at the showing, so 2 applied is fewer than ticked and gives
             // a warning.
             ASSERT_TRUE(spin_until([&] { return removing.isFinished(); }));
         },
         2,
         {{"Synced 2 tracks", ToastStyle::Warning}}, 2},
        {"a refused push whose sign-in ended", kSyncThree + kSyncUpdated +
             "on update_published_track@track_id=s1 error {\"code\":-1,\"message\":\"HTTP 401\"}\n",
         SyncDirection::pushToServer, [](SyncRig&) {}, 0,
         {{"Signed out of velkor.studio \u2014 please sign in again", ToastStyle::Warning},
          {"Failed to update track metadata", ToastStyle::Error},
          {"Synced 0 tracks", ToastStyle::Warning}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig rig(c.scenario);
        rig.sheet.present();
        // Must come after present(), which sets the direction back to push.
        rig.sheet.setDirection(c.direction);
        c.before(rig);
        // Taken after the case's own preparation, so that notices raised by the setup are not
        // counted as the run's.
        const std::size_t toastsBefore = rig.toasts.size();
        rig.sheet.run();
        ASSERT_TRUE(bt::wait_until([&] { return !rig.sheet.isSyncing(); }));
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("fetch_catalogue") == c.fetches; }));
        // Where 1 fetch is expected, the wait above is satisfied at once; settling and then
        // comparing again is what would reveal a refresh that should not have been sent.
        rig.settleRequests();
        EXPECT_EQ(rig.sent("fetch_catalogue"), c.fetches);
        EXPECT_EQ(rig.sheet.syncResult(), c.applied);
        EXPECT_EQ(rig.sheet.resultText(), syncedText(c.applied));
        EXPECT_TRUE(rig.sheet.selectedIds().empty());
        const std::vector<Toast> run(rig.toasts.begin() + std::ptrdiff_t(toastsBefore),
                                     rig.toasts.end());
        EXPECT_EQ(run, c.toasts);
    }
}
