// A change of the records as the store describes it, and the track list
// carried over it: whatever the edit, the choices and the order, the list
// followed is the one computed afresh, and its edit turns the old list into
// the new one announcing every row whose record changed.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "library_query_rig.hpp"
#include "velkor/library/track_query.hpp"

using namespace library_query_rig;
namespace Q = velkor::library::LibraryTrackQuery;

namespace follow_test {

using F = LibraryView::FilterType;
using R = LibraryView::RatingFilter;
using S = LibraryView::SortOption;

const std::vector<std::string> kWords{"river", "Glass", "neon", "Rain", "orbit", "rain", "Écho"};
const std::vector<std::string> kArtists{"Nova", "nova", "Kai", "Echo Band"};
const std::vector<std::string> kGenres{"Jazz", "jazz", "Folk"};

// Few distinct values, so that every order has ties to keep in library order.
Track randomRecord(std::mt19937& rng) {
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    auto coin = [&] { return std::uniform_int_distribution<int>(0, 3)(rng) != 0; };
    Track t = rec(pick(kWords) + " " + pick(kWords));
    if (coin()) t.artist = pick(kArtists);
    if (coin()) t.album = pick(kWords);
    if (coin()) t.genre = pick(kGenres);
    if (coin()) t.lyrics = pick(kWords);
    t.rating = std::uniform_int_distribution<int>(0, 5)(rng);
    t.duration = double(std::uniform_int_distribution<int>(1, 4)(rng) * 30);
    t.createdAt.secondsSinceReferenceDate = double(std::uniform_int_distribution<int>(1, 5)(rng));
    return t;
}

// One record changed in one of the ways that move it in or out of a list.
Track edited(Track t, std::mt19937& rng) {
    const Track other = randomRecord(rng);
    switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0: t.title = other.title; break;
        case 1: t.artist = other.artist; break;
        case 2: t.genre = other.genre; t.lyrics = other.lyrics; break;
        case 3: t.createdAt = other.createdAt; break;
        default: t.duration = other.duration; t.rating = other.rating; break;
    }
    return t;
}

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
    ASSERT_EQ(c.removed.size(), c.removedIds.size());
    std::vector<Track> kept;
    for (std::size_t i = 0, r = 0; i < before.size(); ++i) {
        if (r < c.removed.size() && c.removed[r] == i) {
            EXPECT_EQ(before[i].id, c.removedIds[r]);
            ++r;
            continue;
        }
        kept.push_back(before[i]);
    }
    ASSERT_EQ(kept.size() + c.added.size(), after.size());
    for (std::size_t j = 0, a = 0, k = 0; j < after.size(); ++j) {
        if (a < c.added.size() && c.added[a] == j) {
            ++a;
            continue;
        }
        const bool updated = std::binary_search(c.updated.begin(), c.updated.end(), j);
        EXPECT_EQ(after[j].id, kept[k].id) << "at " << j;
        if (!updated) EXPECT_EQ(after[j], kept[k]) << "changed unannounced at " << j;
        ++k;
    }
}

// The edit turns the old list into the new one, and every row it leaves in
// place shows the record it showed before unless it is named as changed.
void expectEditTurns(const std::vector<QUuid>& before, const std::map<QUuid, Track>& recordsBefore,
                     const Q::TrackRefs& after, const Q::ListEdit& edit) {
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
        if (!changed) EXPECT_EQ(*after[j], recordsBefore.at(after[j]->id)) << "row " << j;
    }
    EXPECT_EQ(staying, kept);
}

struct Choices {
    const char* name;
    std::string search;
    F filter;
    std::string value;
    R rating;
};

struct EditKind {
    const char* name;
    std::function<void(QueryRig&, std::mt19937&)> act;
};

const Track& anyRecord(QueryRig& rig, std::mt19937& rng) {
    const auto& all = rig.store.tracks();
    return all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
}

std::vector<QUuid> someIds(QueryRig& rig, std::mt19937& rng, int n) {
    std::set<QUuid> ids;
    while (int(ids.size()) < n)
        ids.insert(anyRecord(rig, rng).id);
    return {ids.begin(), ids.end()};
}

const std::vector<EditKind>& editKinds() {
    static const std::vector<EditKind> kinds = {
        {"a rating", [](QueryRig& r, std::mt19937& g) {
             r.store.setRating(anyRecord(r, g).id, std::uniform_int_distribution<int>(0, 5)(g));
         }},
        {"one record edited", [](QueryRig& r, std::mt19937& g) {
             r.store.updateTrack(edited(anyRecord(r, g), g));
         }},
        {"a record added", [](QueryRig& r, std::mt19937& g) { r.store.addTrack(randomRecord(g)); }},
        {"a record removed", [](QueryRig& r, std::mt19937& g) {
             r.store.removeTrack(anyRecord(r, g));
         }},
        {"several removed", [](QueryRig& r, std::mt19937& g) {
             r.store.removeTracks(someIds(r, g, 4));
         }},
        {"several edited", [](QueryRig& r, std::mt19937& g) {
             std::vector<Track> batch;
             for (const QUuid& id : someIds(r, g, 5))
                 for (const Track& t : r.store.tracks())
                     if (t.id == id) batch.push_back(edited(t, g));
             r.store.updateTracks(batch);
         }},
        {"several given an artist", [](QueryRig& r, std::mt19937& g) {
             r.store.moveTracks(someIds(r, g, 3), kArtists[std::size_t(g() % kArtists.size())],
                                std::nullopt);
         }},
    };
    return kinds;
}

}  // namespace follow_test

using namespace follow_test;

TEST(TrackListFollow, EachStoreChangeSaysWhatWentCameAndChanged) {
    std::mt19937 rng(7);
    for (const EditKind& kind : editKinds()) {
        SCOPED_TRACE(kind.name);
        QueryRig rig;
        std::vector<Track> start;
        for (int i = 0; i < 30; ++i)
            start.push_back(randomRecord(rng));
        std::stable_sort(start.begin(), start.end(), [](const Track& a, const Track& b) {
            return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
        });
        rig.setTracks(start);
        for (int step = 0; step < 6; ++step) {
            const std::vector<Track> before = rig.store.tracks();
            const auto revision = rig.store.tracksRevision();
            QSignalSpy changed(&rig.store, &LibraryStore::tracksChanged);
            kind.act(rig, rng);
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
        for (S sort : LibraryView::allCases<S>()) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::string(LibraryView::rawValue(sort)));
            std::mt19937 rng(unsigned(followed + 1));
            QueryRig rig;
            std::vector<Track> start;
            for (int i = 0; i < 40; ++i)
                start.push_back(randomRecord(rng));
            std::stable_sort(start.begin(), start.end(), [](const Track& a, const Track& b) {
                return a.createdAt.secondsSinceReferenceDate > b.createdAt.secondsSinceReferenceDate;
            });
            rig.setTracks(start);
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
                const Track* base = rig.store.tracks().data();
                kind.act(rig, rng);
                Q::ListEdit edit;
                const auto next = Q::followChange(rig.store, *previous, base,
                                                  rig.store.lastTracksChange(), c.search, c.filter,
                                                  c.value, c.rating, sort, edit);
                ASSERT_TRUE(next);
                ++followed;
                // Remembered: the next read is the followed list itself.
                EXPECT_EQ(query(), next);
                expectEditTurns(previousIds, recordsBefore, *next, edit);
                Q::resetMemo();
                EXPECT_EQ(idsOf(*next), idsOf(*query()));
            }
        }
    EXPECT_GT(followed, 0);
}

TEST(TrackListFollow, AWholeChangeOrAStaleListIsNotFollowed) {
    QueryRig rig;
    rig.setTracks({rec("a"), rec("b")});
    const auto list = Q::filteredTracksShared(rig.store, "", F::all, "", R::all, S::dateNewest);
    Q::ListEdit edit;
    EXPECT_FALSE(Q::followChange(rig.store, *list, rig.store.tracks().data(),
                                 rig.store.lastTracksChange(), "", F::all, "", R::all,
                                 S::dateNewest, edit));
    // Many records touched at once: computing afresh costs less.
    std::vector<Track> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(rec("t" + std::to_string(i)));
    rig.setTracks(many);
    const auto all = Q::filteredTracksShared(rig.store, "", F::all, "", R::all, S::dateNewest);
    const Track* base = rig.store.tracks().data();
    std::vector<Track> renamed = rig.store.tracks();
    for (Track& t : renamed)
        t.title += " 2";
    rig.store.updateTracks(renamed);
    EXPECT_FALSE(Q::followChange(rig.store, *all, base, rig.store.lastTracksChange(), "", F::all,
                                 "", R::all, S::dateNewest, edit));
}
