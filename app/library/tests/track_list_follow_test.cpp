// A change of the records as the store describes it, and the track list
// carried over it: whatever the edit, the choices and the order, the list
// followed is the one computed afresh, and its edit turns the old list into
// the new one announcing every row whose record changed.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "library_query_rig.hpp"
#include "velkor/library/track_query.hpp"

using namespace library_query_rig;
namespace Q = velkor::library::LibraryTrackQuery;

namespace follow_test {

using F = TrackListChoices::FilterType;
using R = TrackListChoices::RatingFilter;
using S = TrackListChoices::SortOption;

// The ids are copied while the pointers still lead to live records; an edit can move the store's
// records, so an older list is compared by these ids.
std::vector<QUuid> idsOf(const Q::TrackRefs& list) {
    std::vector<QUuid> out;
    for (const Track* t : list)
        out.push_back(t->id);
    return out;
}

// The records before a change turned into the records after by its description:
// every record that stays keeps its value unless named as updated.
void expectDescribes(const std::vector<Track>& before, const std::vector<Track>& after,
                     const TracksChange& c) {
    ASSERT_FALSE(c.whole);
    ASSERT_TRUE(std::is_sorted(c.removed.begin(), c.removed.end()));
    ASSERT_TRUE(std::is_sorted(c.added.begin(), c.added.end()));
    ASSERT_TRUE(std::is_sorted(c.updated.begin(), c.updated.end()));
    // The two removal lists run in parallel: entry r gives the old index and the id of one record.
    // Indexes in removed count in before, those in added and updated count in after.
    ASSERT_EQ(c.removed.size(), c.removedIds.size());
    std::vector<Track> kept;
    // One pass is enough because removed is sorted: r moves on only when its index is met. With
    // before A, B, C and removed {1}, kept becomes A, C.
    for (std::size_t i = 0, r = 0; i < before.size(); ++i) {
        if (r < c.removed.size() && c.removed[r] == i) {
            EXPECT_EQ(before[i].id, c.removedIds[r]);
            ++r;
            continue;
        }
        kept.push_back(before[i]);
    }
    ASSERT_EQ(kept.size() + c.added.size(), after.size());
    // Each place in after is either an added one or the next kept record, in the old order. With
    // kept A, C and added {0}, after has to read N, A, C: place 0 is skipped, places 1 and 2 are
    // held against kept[0] and kept[1].
    for (std::size_t j = 0, a = 0, k = 0; j < after.size(); ++j) {
        if (a < c.added.size() && c.added[a] == j) {
            ++a;
            continue;
        }
        const bool updated = std::binary_search(c.updated.begin(), c.updated.end(), j);
        EXPECT_EQ(after[j].id, kept[k].id) << "at " << j;
        // Naming a record that did not change is allowed; only a difference left unnamed fails.
        if (!updated) EXPECT_EQ(after[j], kept[k]) << "changed unannounced at " << j;
        ++k;
    }
}

// The edit turns the old list into the new one, and every row it leaves in
// place shows the record it showed before unless it is named as changed.
void expectEditTurns(const std::vector<QUuid>& before, const std::map<QUuid, Track>& recordsBefore,
                     const Q::TrackRefs& after, const Q::ListEdit& edit) {
    // The binary searches below need sorted lists. Removed rows count in the old list, inserted
    // and changed rows in the new one.
    ASSERT_TRUE(std::is_sorted(edit.removed.begin(), edit.removed.end()));
    ASSERT_TRUE(std::is_sorted(edit.inserted.begin(), edit.inserted.end()));
    ASSERT_TRUE(std::is_sorted(edit.changed.begin(), edit.changed.end()));
    std::vector<QUuid> kept;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (!std::binary_search(edit.removed.begin(), edit.removed.end(), i)) kept.push_back(before[i]);
    std::vector<QUuid> staying;
    for (std::size_t j = 0; j < after.size(); ++j) {
        const bool inserted = std::binary_search(edit.inserted.begin(), edit.inserted.end(), j);
        const bool changed = std::binary_search(edit.changed.begin(), edit.changed.end(), j);
        ASSERT_FALSE(inserted && changed) << j;
        if (inserted) continue;
        staying.push_back(after[j]->id);
        // at() throws for an id the store did not hold before the edit, so a new record passed off
        // as a staying row fails too.
        if (!changed) EXPECT_EQ(*after[j], recordsBefore.at(after[j]->id)) << "row " << j;
    }
    // Rows that stay must keep their order, so a row that moves has to be both removed and
    // inserted. From A, B, C to B, C, A one such edit is removed {0} and inserted {2}, and both
    // sides here read B, C.
    EXPECT_EQ(staying, kept);
}

struct Choices {
    const char* name;
    std::string search;
    F filter;
    std::string value;
    R rating;
};

}  // namespace follow_test

using namespace follow_test;

TEST(TrackListFollow, EachStoreChangeSaysWhatWentCameAndChanged) {
    std::mt19937 rng(7);
    for (const EditKind& kind : editKinds()) {
        SCOPED_TRACE(kind.name);
        QueryRig rig;
        rig.setTracks(randomLibrary(rng, 30));
        for (int step = 0; step < 6; ++step) {
            const std::vector<Track> before = rig.store.tracks();
            // Revision and spy are taken before the edit: fromRevision has to be the one the edit
            // started from, and a new spy for each step counts from zero, so a second signal from
            // one edit fails.
            const auto revision = rig.store.tracksRevision();
            QSignalSpy changed(&rig.store, &LibraryStore::tracksChanged);
            kind.act(rig.store, rng);
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(rig.store.lastTracksChange().fromRevision, revision);
            expectDescribes(before, rig.store.tracks(), rig.store.lastTracksChange());
        }
    }
}

TEST(TrackListFollow, AReadOfTheFilesIsAWholeChange) {
    QueryRig rig;
    rig.setTracks({rec("a"), rec("b")});
    EXPECT_TRUE(rig.store.lastTracksChange().whole);
}

TEST(TrackListFollow, AfterEditsTheFollowedListIsTheOneComputedAfresh) {
    // Seven choices by eight sort orders by 24 edits give 1344 followed lists when nothing fails.
    const std::vector<Choices> choices = {
        {"everything", "", F::all, "", R::all},
        {"four stars and more", "", F::rating, "", R::fourPlus},
        {"unrated", "", F::rating, "", R::unrated},
        {"an artist in any letter case", "", F::artist, "NOVA", R::all},
        {"a genre", "", F::genre, "jazz", R::all},
        {"a search", "rai", F::all, "", R::all},
        {"a search within an artist", "o", F::artist, "nova", R::all},
    };
    int followed = 0;
    for (const Choices& c : choices)
        for (S sort : TrackListChoices::allCases<S>()) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(TrackListChoices::rawValue(sort)));
            // The count grows by 24 with each combination, so the seeds run 1, 25, 49 and so on:
            // every combination edits its own library, and a failure can be repeated.
            std::mt19937 rng(unsigned(followed + 1));
            QueryRig rig;
            rig.setTracks(randomLibrary(rng, 40));
            auto query = [&] {
                return Q::filteredTracksShared(rig.store, c.search, c.filter, c.value, c.rating, sort);
            };
            for (int step = 0; step < 24; ++step) {
                const EditKind& kind = editKinds()[std::size_t(step) % editKinds().size()];
                SCOPED_TRACE(kind.name);
                const auto previous = query();
                const std::vector<QUuid> previousIds = idsOf(*previous);
                std::map<QUuid, Track> recordsBefore;
                for (const Track& t : rig.store.tracks())
                    recordsBefore.emplace(t.id, t);
                // This is the start of the records the old list points into. The edit can move
                // them, so the address has to be read first.
                const Track* base = rig.store.tracks().data();
                kind.act(rig.store, rng);
                Q::ListEdit edit;
                const auto next = Q::followChange(rig.store, *previous, base,
                                                  rig.store.lastTracksChange(), c.search, c.filter,
                                                  c.value, c.rating, sort, edit);
                ASSERT_TRUE(next);
                ++followed;
                // Remembered: the next read is the followed list itself.
                EXPECT_EQ(query(), next);
                expectEditTurns(previousIds, recordsBefore, *next, edit);
                // Without the reset the query would hand back the followed list just remembered,
                // and the next line would compare it with itself.
                Q::resetMemo();
                EXPECT_EQ(idsOf(*next), idsOf(*query()));
            }
        }
    EXPECT_GT(followed, 0);
}

// The search texts after each kind of edit, built again only for the
// records it named, are the ones a store reading the same records builds.
TEST(TrackListFollow, TheSearchTextsFollowAnEditAsTheyWouldBeBuiltAfresh) {
    std::mt19937 rng(7);
    QueryRig rig;
    rig.setTracks(randomLibrary(rng, 40));
    for (int step = 0; step < 3 * int(editKinds().size()); ++step) {
        const EditKind& kind = editKinds()[std::size_t(step) % editKinds().size()];
        SCOPED_TRACE(kind.name);
        // The texts are read before the count is taken, so a rise can come only from the edit or
        // from the two reads after it.
        rig.store.searchTextsInOrder();
        const std::int64_t builds = Q::_haystackBuilds();
        kind.act(rig.store, rng);
        const LibrarySearchHaystacks held = rig.store.searchHaystacks();
        const std::vector<std::string> texts = rig.store.searchTextsInOrder();
        EXPECT_EQ(Q::_haystackBuilds(), builds) << "carried over, not built again";

        QueryRig fresh;
        // The second store gets the same records through an encoded file, so nothing is carried
        // over into its texts. Its order may differ from the edited store's, hence the texts are
        // matched by id.
        writeRigFile(fresh.files.libraryURL(), encodeLibrary(rig.store.tracks()));
        fresh.store.load();
        ASSERT_EQ(fresh.store.tracks().size(), rig.store.tracks().size());
        std::map<QUuid, std::string> freshTexts;
        for (std::size_t i = 0; i < fresh.store.tracks().size(); ++i)
            freshTexts[fresh.store.tracks()[i].id] = fresh.store.searchTextsInOrder()[i];
        EXPECT_EQ(held, fresh.store.searchHaystacks());
        ASSERT_EQ(texts.size(), rig.store.tracks().size());
        for (std::size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i], freshTexts[rig.store.tracks()[i].id]) << "record " << i;
    }
}

TEST(TrackListFollow, AWholeChangeOrAStaleListIsNotFollowed) {
    QueryRig rig;
    rig.setTracks({rec("a"), rec("b")});
    const auto list = Q::filteredTracksShared(rig.store, "", F::all, "", R::all, S::dateNewest);
    Q::ListEdit edit;
    // setTracks leaves a whole change behind, so the result is empty and a caller has to query
    // instead.
    EXPECT_FALSE(Q::followChange(rig.store, *list, rig.store.tracks().data(),
                                 rig.store.lastTracksChange(), "", F::all, "", R::all,
                                 S::dateNewest, edit));
    // Many records touched at once: computing afresh costs less.
    std::vector<Track> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(rec("t" + std::to_string(i)));
    rig.setTracks(many);
    const auto all = Q::filteredTracksShared(rig.store, "", F::all, "", R::all, S::dateNewest);
    // List and base both belong to the time before the edit, as in a call that is followed. What
    // differs is the size of the edit: all 300 titles change in one call, t0 becoming t0 2.
    const Track* base = rig.store.tracks().data();
    std::vector<Track> renamed = rig.store.tracks();
    for (Track& t : renamed)
        t.title += " 2";
    rig.store.updateTracks(renamed);
    EXPECT_FALSE(Q::followChange(rig.store, *all, base, rig.store.lastTracksChange(), "", F::all,
                                 "", R::all, S::dateNewest, edit));
}
