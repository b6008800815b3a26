/*
 * Runs track list queries against small libraries and compares the titles that come back, in
 * order. Specs become Tracks through make, a QueryRig puts them into a store, and filteredTracks
 * or filteredTracksShared answers for a search text, a filter, a rating choice and a sort order.
 * Other tests watch the work behind the answers: when one is remembered, when the search texts are
 * built, and which store's records it points at. The remembered answer, the compute hook and the
 * diagnostic counts are shared by all stores, so those counts are compared with a value read
 * beforehand and the hook is taken out again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "library_files_rig.hpp"
#include "library_query_rig.hpp"
#include "velkor/library/track_query.hpp"

namespace track_query_test {

using namespace library_query_rig;
using velkor::library::TrackListChoices;
using F = TrackListChoices::FilterType;
using R = TrackListChoices::RatingFilter;
using S = TrackListChoices::SortOption;
using Titles = std::vector<std::string>;
namespace Q = LibraryTrackQuery;

// The cases fill this by position, so the order of the fields matters. An optional left at nullopt
// is a field the track lacks, and an entry may stop early and keep the defaults for rating,
// duration and date.
struct Spec {
    std::string title;
    std::optional<std::string> artist, album, genre, lyrics;
    std::string caption;
    std::int64_t rating = 0;
    double duration = 60;
    double createdAt = 0;
};

// Starts from rec, which supplies whatever a Spec does not carry, such as the id, and then sets
// the remaining fields.
Track make(const Spec& s) {
    Track t = rec(s.title, s.artist, s.album);
    t.genre = s.genre;
    t.lyrics = s.lyrics;
    t.caption = s.caption;
    t.rating = s.rating;
    t.duration = s.duration;
    t.createdAt = {s.createdAt};
    return t;
}

std::vector<Track> make(const std::vector<Spec>& specs) {
    std::vector<Track> out;
    for (const auto& s : specs)
        out.push_back(make(s));
    return out;
}

// Newest first, as a loaded library is.
std::vector<Track> sampleLibrary() {
    // The dates fall from 900 to 300, so S::dateNewest gives the tracks in the order written here.
    // Later tests rely on the details: Nova in three letter cases beside Nova Band, ballad in
    // titles and in lyrics, and a last track without any optional field.
    const auto none = std::nullopt;
    return make({
        {"Midnight Drive", "Nova", "Live", "Synthwave", "I Love the night", "", 5, 200, 900},
        {"Glass", "Beloved", none, "Pop", none, "", 4, 180, 800},
        {"ballad", "Echo", none, "rock", none, "", 3, 240, 700},
        {"Rock Ballad Blues", "nova", "Live", "Blues", none, "", 0, 150, 600},
        {"Quiet", "NOVA", none, "Ambient", "just a  ballad", "", 1, 300, 500},
        {"Band Song", "Nova Band", none, "Rock", none, "a love letter", 2, 210, 400},
        {"Untitled", none, none, none, none, "", 0, 90, 300},
    });
}

// Counts computations through the hook; removes it when the test ends.
struct ComputeCounter {
    // Atomic because the hook runs on whichever thread computes the answer.
    std::atomic<int> count{0};
    ComputeCounter() {
        // The hook keeps a pointer to this counter, so it must not outlive it; the destructor
        // takes it out for that reason.
        Q::setComputeHookForTesting([this](const LibraryFilterKey&) { ++count; });
    }
    ~ComputeCounter() { Q::setComputeHookForTesting({}); }
};

// The selected text counts for artist, album and genre. Under the rating filter it is ignored: the
// unrated case passes Nova and still expects Untitled, which has no artist.
struct QueryCase {
    const char* name;
    std::string search;
    F filter;
    std::string selected;
    R rating;
    Titles expected;
};

TEST(TrackListQuery, CategorySearchAndRating) {
    const Titles all = {"Midnight Drive", "Glass",     "ballad",  "Rock Ballad Blues",
                        "Quiet",          "Band Song", "Untitled"};
    // A search is one unbroken piece of text. For "rock ballad" the track titled ballad with the
    // genre rock stays out, as the words lie in two fields. For " ballad" that track stays out
    // too, having no blank before the word, while Quiet comes in through its lyrics. An empty
    // selection filters nothing, but an unknown one finds nothing.
    const std::vector<QueryCase> cases = {
        {"empty search, all: the fresh library's order", "", F::all, "", R::all, all},
        {"lyrics with Love, the artist Beloved, a caption", "love", F::all, "", R::all,
         {"Midnight Drive", "Glass", "Band Song"}},
        {"the search ignores letter case", "LOVE", F::all, "", R::all,
         {"Midnight Drive", "Glass", "Band Song"}},
        {"one piece within one field", "rock ballad", F::all, "", R::all, {"Rock Ballad Blues"}},
        {"a word", "ballad", F::all, "", R::all, {"ballad", "Rock Ballad Blues", "Quiet"}},
        {"a leading blank is kept", " ballad", F::all, "", R::all, {"Rock Ballad Blues", "Quiet"}},
        {"nothing matches", "zzz", F::all, "", R::all, {}},
        {"artist Nova in any case, not Nova Band", "", F::artist, "Nova", R::all,
         {"Midnight Drive", "Rock Ballad Blues", "Quiet"}},
        {"artist with an empty selection", "", F::artist, "", R::all, all},
        {"artist choice and search together", "ballad", F::artist, "Nova", R::all,
         {"Rock Ballad Blues", "Quiet"}},
        {"the rating choice counts only under rating", "", F::artist, "Nova", R::five,
         {"Midnight Drive", "Rock Ballad Blues", "Quiet"}},
        {"unknown artist", "", F::artist, "Ghost", R::all, {}},
        {"album", "", F::album, "live", R::all, {"Midnight Drive", "Rock Ballad Blues"}},
        {"unknown album", "", F::album, "Ghost", R::all, {}},
        {"album with an empty selection", "", F::album, "", R::all, all},
        {"genre", "", F::genre, "ROCK", R::all, {"ballad", "Band Song"}},
        {"genre, rating choice ignored", "", F::genre, "rock", R::unrated, {"ballad", "Band Song"}},
        {"genre, empty selection, rating ignored", "", F::genre, "", R::fourPlus, all},
        {"rating all", "", F::rating, "", R::all, all},
        {"rating five", "", F::rating, "", R::five, {"Midnight Drive"}},
        {"rating four and more", "", F::rating, "", R::fourPlus, {"Midnight Drive", "Glass"}},
        {"rating three and more", "", F::rating, "", R::threePlus,
         {"Midnight Drive", "Glass", "ballad"}},
        {"unrated", "", F::rating, "Nova", R::unrated, {"Rock Ballad Blues", "Untitled"}},
        {"rating and search", "a", F::rating, "", R::unrated, {"Rock Ballad Blues"}},
    };
    QueryRig rig;
    rig.setTracks(sampleLibrary());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, c.search, c.filter, c.selected, c.rating,
                                             S::dateNewest)),
                  c.expected);
    }
}

TEST(TrackListQuery, EveryOrderIsStableOnTies) {
    // b and B tie on every key, as do a and A.
    const auto none = std::nullopt;
    // By date it is c and A that tie, both at 10, so the date orders keep c before A whichever way
    // they run.
    const std::vector<Track> tracks = make({
        {"b", none, none, none, none, "", 3, 10, 30},
        {"B", none, none, none, none, "", 3, 10, 30},
        {"a", none, none, none, none, "", 5, 20, 20},
        {"c", none, none, none, none, "", 1, 5, 10},
        {"A", none, none, none, none, "", 5, 20, 10},
    });
    // A descending order is not the ascending one reversed: Name (Z-A) still puts b before B, as
    // the library does. Turning the finished list round would give B before b.
    const std::vector<std::pair<S, Titles>> cases = {
        {S::dateNewest, {"b", "B", "a", "c", "A"}},
        {S::dateOldest, {"c", "A", "a", "b", "B"}},
        {S::nameAZ, {"a", "A", "b", "B", "c"}},
        {S::nameZA, {"c", "b", "B", "a", "A"}},
        {S::ratingHigh, {"a", "A", "b", "B", "c"}},
        {S::ratingLow, {"c", "b", "B", "a", "A"}},
        {S::durationLong, {"a", "A", "b", "B", "c"}},
        {S::durationShort, {"c", "b", "B", "a", "A"}},
    };
    // A sort order added later fails here until it has a row of its own in the table.
    ASSERT_EQ(cases.size(), TrackListChoices::allCases<S>().size());
    QueryRig rig;
    rig.setTracks(tracks);
    for (const auto& [order, expected] : cases) {
        SCOPED_TRACE(std::string(TrackListChoices::rawValue(order)));
        EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, "", F::all, "", R::all, order)), expected);
    }
}

TEST(TrackListQuery, NameOrdersComparePlainTextOfLowerCasedTitles) {
    // The two spellings of the accented e count as equal: decomposed comes first in both
    // directions because it stands first in the library. Both follow Zed, so the composed form is
    // what is compared; the plain letter e of the other would sort before z.
    const std::string composed = "\u00e9", decomposed = "e\u0301";
    QueryRig rig;
    rig.setTracks({rec("\U0001d49c"), rec("Zed"), rec(decomposed), rec("\uffee"), rec("apple"),
                   rec(composed)});
    // The last two titles tell code point order from UTF-16 order. U+FFEE is below U+1D49C as a
    // code point, but the latter's first UTF-16 unit, D835, is below FFEE and would put it first.
    EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, "", F::all, "", R::all, S::nameAZ)),
              (Titles{"apple", "Zed", decomposed, composed, "\uffee", "\U0001d49c"}));
    EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, "", F::all, "", R::all, S::nameZA)),
              (Titles{"\U0001d49c", "\uffee", decomposed, composed, "Zed", "apple"}));
}

TEST(TrackListQuery, SortTitleFallsBackToTheTrackOwnTitle) {
    const std::vector<Track> tracks = {rec("Zed"), rec("apple"), rec("B")};
    // The list holds pointers into tracks, so sorting moves the pointers alone and tracks has to
    // stay alive and unchanged in size.
    std::vector<const Track*> list = {&tracks[0], &tracks[1], &tracks[2]};
    // With no entries, each title is lower-cased for the comparison. By raw bytes the result would
    // be B, Zed, apple, since capitals come before small letters.
    Q::detail::sort(list, S::nameAZ, {});
    EXPECT_EQ((Titles{list[0]->title, list[1]->title, list[2]->title}),
              (Titles{"apple", "B", "Zed"}));

    // With an entry, its title is the one compared.
    LibrarySearchHaystacks haystacks;
    haystacks[tracks[1].id] = LibrarySearchHaystack::build(tracks[1]);
    // The entry is made to differ from the track's own title, which shows which one is read: zzz
    // sends apple behind Zed, while the two tracks without an entry still use their own titles.
    haystacks[tracks[1].id].title = "zzz";
    Q::detail::sort(list, S::nameAZ, haystacks);
    EXPECT_EQ((Titles{list[0]->title, list[1]->title, list[2]->title}),
              (Titles{"B", "Zed", "apple"}));
}

TEST(TrackListQuery, AnySearchTextOnlyNarrows) {
    QueryRig rig;
    rig.setTracks(sampleLibrary());
    const Titles all = titlesOf(rig.store.tracks());
    // Signs that mean something in patterns, queries or escapes, and bytes that are not valid
    // UTF-8, must be taken as plain text: they may find fewer tracks, but never fail, reorder or
    // repeat them.
    const std::vector<std::string> searches = {
        " ",    "  ",   "%",  "_",  "*",  ".*", "\\", "'",  "\"", "[a]",      "(",
        "?",    "\t",   "\n", ";",  "a%", "%a", "--", "\0", "ⓐ",  "\U0001f3b5", "\xff\xfe",
        "love ", " love", "e\u0301", "drop table tracks;"};
    for (const auto& s : searches) {
        SCOPED_TRACE(::testing::PrintToString(s));
        const Titles found =
            titlesOf(Q::filteredTracks(rig.store, s, F::all, "", R::all, S::dateNewest));
        // A subsequence of the whole list, each in it once.
        auto at = all.begin();
        for (const auto& t : found) {
            // The search goes on from the last hit, and stepping past it keeps one track from
            // matching twice. A title out of order is therefore not found and at reaches the end.
            at = std::find(at, all.end(), t);
            ASSERT_NE(at, all.end()) << t;
            ++at;
        }
    }
    // A single blank is not trimmed away. Quiet is found through its lyrics, the other three
    // through their titles, and the tracks without a blank in any field drop out.
    EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, " ", F::all, "", R::all, S::dateNewest)),
              (Titles{"Midnight Drive", "Rock Ballad Blues", "Quiet", "Band Song"}));
}

TEST(TrackListQuery, HaystacksAreLowerCasedOncePerChange) {
    Track t = rec("\u00c9COLE STRASSE", "NOVA", "Live \u00c0");
    t.caption = "Warm PADS";
    t.genre = "\u0394RUM";
    // The fields stand in the order title, caption, artist, album, genre, lyrics. Letters outside
    // ASCII are lowered too, and the missing lyrics become an empty text.
    EXPECT_EQ(LibrarySearchHaystack::build(t),
              (LibrarySearchHaystack{"\u00e9cole strasse", "warm pads", "nova", "live \u00e0",
                                     "\u03b4rum", ""}));

    QueryRig rig;
    Track first = rec("First"), twin = rec("Twin");
    twin.id = first.id;
    rig.setTracks({first, rec("Other"), twin});
    const std::int64_t builds = Q::_haystackBuilds();
    // The address is kept to show below that a second read returns the same object and does not
    // build another.
    const LibrarySearchHaystacks* built = &rig.store.searchHaystacks();
    // Three records give two entries, since first and twin share an id.
    EXPECT_EQ(built->size(), 2u);
    // A later record with the same id replaces an earlier one.
    EXPECT_EQ(built->at(first.id).title, "twin");
    EXPECT_EQ(&rig.store.searchHaystacks(), built);
    // Queries and keystrokes read the texts built once.
    for (const char* search : {"t", "tw", "twi", "Twin"})
        Q::filteredTracks(rig.store, search, F::all, "", R::all, S::nameAZ);
    EXPECT_EQ(Q::_haystackBuilds(), builds + 1);

    rig.store.addTrack(rec("NEW"));
    EXPECT_EQ(Q::_haystackBuilds(), builds + 1) << "built on first use after a change, not at it";
    const auto& rebuilt = rig.store.searchHaystacks();
    // Four records, three ids: the shared one, Other and the new track.
    ASSERT_EQ(rebuilt.size(), 3u);
    EXPECT_EQ(rebuilt.at(rig.store.tracks().front().id).title, "new");
    Q::filteredTracks(rig.store, "new", F::all, "", R::all, S::nameAZ);
    EXPECT_EQ(Q::_haystackBuilds(), builds + 2);

    // A query that reads no text (every track by date, or by rating) builds none.
    rig.store.addTrack(rec("Later"));
    for (const F filter : {F::all, F::rating})
        EXPECT_EQ(Q::filteredTracks(rig.store, "", filter, "", R::all, S::dateNewest).size(),
                  rig.store.tracks().size());
    EXPECT_EQ(Q::_haystackBuilds(), builds + 2);
    EXPECT_EQ(Q::filteredTracks(rig.store, "", F::artist, "", R::all, S::dateNewest).size(),
              rig.store.tracks().size());
    EXPECT_EQ(Q::_haystackBuilds(), builds + 2) << "an artist filter with no artist chosen";
    Q::filteredTracks(rig.store, "", F::all, "", R::all, S::nameZA);
    EXPECT_EQ(Q::_haystackBuilds(), builds + 3) << "a sort by title reads them";
}

TEST(TrackListQuery, OneAnswerIsRememberedUntilTheLibraryChanges) {
    QueryRig rig;
    rig.setTracks(sampleLibrary());
    ComputeCounter computed;
    // The filter and rating stay fixed, so two asks differ only in search text or order, and a
    // change in the count can be put down to one of these or to the store.
    auto ask = [&](const std::string& search, S order = S::dateNewest) {
        return titlesOf(Q::filteredTracks(rig.store, search, F::all, "", R::all, order));
    };

    const std::int64_t evaluations = Q::_filterEvaluations();
    const Titles first = ask("love");
    EXPECT_EQ(computed.count, 1);
    EXPECT_EQ(ask("love"), first);
    EXPECT_EQ(computed.count, 1);
    EXPECT_EQ(Q::_filterEvaluations(), evaluations + 1) << "the diagnostic count agrees";

    // Renaming a track raises the revision: the next query computes again.
    Track renamed = rig.store.tracks()[1];
    renamed.title = "Lovesick";
    rig.store.updateTrack(renamed);
    EXPECT_EQ(ask("love"), (Titles{"Midnight Drive", "Lovesick", "Band Song"}));
    EXPECT_EQ(computed.count, 2);

    // The key holds the text as typed.
    EXPECT_EQ(ask("Rock"), ask("rock"));
    EXPECT_EQ(computed.count, 4);

    // Only one answer: alternating choices compute each time.
    ask("rock", S::nameAZ);
    ask("rock", S::dateOldest);
    ask("rock", S::nameAZ);
    EXPECT_EQ(computed.count, 7);

    // Every other change and the reset itself forget the answer.
    ask("rock", S::nameAZ);
    EXPECT_EQ(computed.count, 7);
    rig.store.setRating(rig.store.tracks()[0].id, 1);
    ask("rock", S::nameAZ);
    EXPECT_EQ(computed.count, 8);
    Q::resetMemo();
    ask("rock", S::nameAZ);
    EXPECT_EQ(computed.count, 9);
    // The third track, ballad, matched through its genre rock. With it gone, two titles remain.
    library_files_rig::waitFor(rig.store.removeTrack(rig.store.tracks()[2]));
    EXPECT_EQ(ask("rock", S::nameAZ), (Titles{"Band Song", "Rock Ballad Blues"}));
    EXPECT_EQ(computed.count, 10);
}

// The six texts are searched as one joined text: a piece across two fields,
// or one holding the joining byte or what the lower-casing makes of it,
// finds nothing; a piece within any one field finds the track.
TEST(TrackListQuery, APieceNeverSpansTwoFields) {
    QueryRig rig;
    // No letter occurs twice, so a hit can come from one field only. The five pieces bc, de, fg,
    // hi and jk each cross one of the five borders between neighbouring fields.
    Track t = rec("ab");
    t.caption = "cd";
    t.artist = "ef";
    t.album = "gh";
    t.genre = "ij";
    t.lyrics = "kl";
    // A track that no search here may find; it would show up if a piece matched everything.
    Track plain = rec("zz");
    rig.setTracks({t, plain});
    struct Case {
        std::string search;
        Titles found;
    };
    // The literals with a byte before c are split in two because a hex escape takes in every hex
    // digit that follows, and c is one.
    for (const Case& c : std::vector<Case>{{"ab", {"ab"}},
                                           {"CD", {"ab"}},
                                           {"f", {"ab"}},
                                           {"kl", {"ab"}},
                                           {"bc", {}},
                                           {"de", {}},
                                           {"fg", {}},
                                           {"hi", {}},
                                           {"jk", {}},
                                           {"b\xff" "c", {}},
                                           {"\xff", {}},
                                           {"b\xc3\xbf" "c", {}},
                                           {"\xef\xbf\xbd", {}}})
        EXPECT_EQ(titlesOf(Q::filteredTracks(rig.store, c.search, F::all, "", R::all, S::dateNewest)),
                  c.found)
            << c.search;
}

// The answer points at the records of the store it was asked of: a second
// store with the same choices and as many changes gets its own, and each
// answer reads its store's records as they are.
TEST(TrackListQuery, AnAnswerPointsAtItsOwnStoresCurrentRecords) {
    // Checks addresses, not contents: each pointer has to lie between the store's first and last
    // record. With an empty store any pointer fails, while an empty answer passes.
    auto inStore = [](const LibraryStore& store, const Q::TrackRefs& answer) {
        return std::all_of(answer.begin(), answer.end(), [&](const Track* t) {
            return !store.tracks().empty() && t >= &store.tracks().front() &&
                   t <= &store.tracks().back();
        });
    };
    // Held by pointer so that this store can be destroyed halfway through while the second lives
    // on.
    auto first = std::make_unique<QueryRig>();
    QueryRig second;
    first->setTracks({rec("Love One"), rec("Love Two")});
    second.setTracks({rec("Love Three")});
    const auto a = Q::filteredTracksShared(first->store, "love", F::all, "", R::all, S::dateNewest);
    const auto b = Q::filteredTracksShared(second.store, "love", F::all, "", R::all, S::dateNewest);
    // The first answer is read after the second was asked for, so it has to survive being replaced
    // as the remembered one.
    EXPECT_EQ(titlesOf(Q::copiedTracks(*a)), (Titles{"Love One", "Love Two"}));
    EXPECT_EQ(titlesOf(Q::copiedTracks(*b)), (Titles{"Love Three"}));
    EXPECT_TRUE(inStore(first->store, *a));
    EXPECT_TRUE(inStore(second.store, *b));
    // From here on the pointers in a lead to records that are gone, so a must not be read again.
    first.reset();
    EXPECT_EQ(titlesOf(Q::filteredTracks(second.store, "love", F::all, "", R::all, S::dateNewest)),
              (Titles{"Love Three"}))
        << "the other store gone, this one's answer still reads";

    // Every kind of change, then the answer read again: an edit in place, a
    // new record in front (the store's records move), a removal.
    Track edited = second.store.tracks()[0];
    edited.title = "Love Three (Edit)";
    second.store.updateTrack(edited);
    EXPECT_EQ(titlesOf(Q::filteredTracks(second.store, "love", F::all, "", R::all, S::dateNewest)),
              (Titles{"Love Three (Edit)"}));
    for (int i = 0; i < 40; ++i) {
        Track t = rec("Love New " + std::to_string(i));
        // The dates rise from 100 to 139, so each new track is the newest and goes in front. Love
        // New 39 ends up first and the edited track last, 41 in all.
        t.createdAt.secondsSinceReferenceDate = 100 + i;
        second.store.addTrack(t);
    }
    const auto afterAdds =
        Q::filteredTracksShared(second.store, "love", F::all, "", R::all, S::dateNewest);
    ASSERT_EQ(afterAdds->size(), 41u);
    EXPECT_EQ((*afterAdds)[0]->title, "Love New 39");
    EXPECT_EQ(afterAdds->back()->title, "Love Three (Edit)");
    EXPECT_TRUE(inStore(second.store, *afterAdds));
    // The record in front is Love New 39, so 38 leads the 40 that remain. The store is asked again
    // because afterAdds belongs to the records before the removal.
    library_files_rig::waitFor(second.store.removeTrack(second.store.tracks()[0]));
    const auto afterRemoval =
        Q::filteredTracksShared(second.store, "love", F::all, "", R::all, S::dateNewest);
    ASSERT_EQ(afterRemoval->size(), 40u);
    EXPECT_EQ((*afterRemoval)[0]->title, "Love New 38");
    EXPECT_TRUE(inStore(second.store, *afterRemoval));
}

TEST(TrackListQuery, ConcurrentQueriesNeverAnswerForTheOtherKey) {
    QueryRig rig;
    rig.setTracks(sampleLibrary());
    rig.store.searchHaystacks();  // the store's state is built on this thread, as on the GUI thread
    const Titles love = {"Midnight Drive", "Glass", "Band Song"};
    const Titles nova = {"Midnight Drive", "Rock Ballad Blues", "Quiet"};

    // Both first queries miss and compute at once: each waits in the hook for the other.
    std::mutex m;
    std::condition_variable cv;
    // Guarded by m while the threads run; it is read without the lock only after both have been
    // joined.
    int waiting = 0;
    // An answer left from before could spare one thread its computation, and the two would then
    // not meet in the hook.
    Q::resetMemo();
    Q::setComputeHookForTesting([&](const LibraryFilterKey&) {
        std::unique_lock lock(m);
        // Once both have met, later computations pass straight through. The first thread raises
        // the number to 1 and waits, the second makes it 2 and wakes it.
        if (waiting >= 2) return;
        ++waiting;
        cv.notify_all();
        // The wait is limited, so a thread whose partner never computes goes on after 60 seconds
        // and does not hang the test.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return waiting >= 2; });
    });

    std::atomic<int> wrong{0};
    // Each thread repeats one fixed question 400 times. With room for a single remembered answer
    // the two keep replacing each other's, so an answer returned without its key being checked
    // would be counted as wrong.
    auto run = [&](bool byArtist) {
        for (int i = 0; i < 400; ++i) {
            const auto got =
                byArtist ? Q::filteredTracks(rig.store, "", F::artist, "nova", R::all, S::dateNewest)
                         : Q::filteredTracks(rig.store, "love", F::all, "", R::all, S::dateNewest);
            if (titlesOf(got) != (byArtist ? nova : love)) ++wrong;
        }
    };
    std::thread a(run, false), b(run, true);
    // Both threads have to end before the hook is removed and the results are read, as the hook
    // refers to the mutex, the condition variable and the number on this stack.
    a.join();
    b.join();
    Q::setComputeHookForTesting({});
    EXPECT_EQ(waiting, 2);
    EXPECT_EQ(wrong, 0);
}

TEST(LibraryViewChoices, CasesInOrderWithDistinctTexts) {
    // Generic over the three enums, and it keeps the order of allCases, so the checks below cover
    // order, number and wording together. A reordered or renamed choice fails.
    auto texts = [](const auto& cases) {
        std::vector<std::string> out;
        for (auto c : cases)
            out.emplace_back(TrackListChoices::rawValue(c));
        return out;
    };
    EXPECT_EQ(texts(TrackListChoices::allCases<F>()),
              (Titles{"All Tracks", "By Artist", "By Album", "By Genre", "By Rating"}));
    EXPECT_EQ(texts(TrackListChoices::allCases<R>()),
              (Titles{"All", "5\u2605", "4\u2605+", "3\u2605+", "Unrated"}));
    EXPECT_EQ(texts(TrackListChoices::allCases<S>()),
              (Titles{"Date (Newest)", "Date (Oldest)", "Name (A-Z)", "Name (Z-A)",
                      "Rating (High)", "Rating (Low)", "Duration (Long)", "Duration (Short)"}));
}

}  // namespace track_query_test
