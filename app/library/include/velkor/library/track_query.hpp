#pragma once
// The Library tab's track list: the library narrowed by a category choice and
// a search text, in one of eight orders. The one answer last computed is
// remembered, keyed by everything it depends on, so a redraw with unchanged
// choices only compares the key; the library store forgets it at each change.
//
// The store's state is read on the GUI thread; the remembered answer is
// process-wide under one lock, held only to compare or to store it. The
// answer points at the store's own records rather than copying them (a
// search keystroke over tens of thousands of matches has one frame): the
// pointers hold until the store next changes its tracks, when it forgets
// the answer and announces the change, so whoever keeps one asks again then.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velkor/library/library_store.hpp"
#include "velkor/library/track_list_choices.hpp"
#include "velkor/library/track.hpp"

namespace velkor::library {

// Two queries with equal keys have the same answer.
struct LibraryFilterKey {
    std::int64_t tracksRevision = 0;
    std::string searchText;  // as typed: neither lower-cased nor trimmed
    std::string filterTypeRaw;
    std::string selectedFilterValue;
    std::string ratingFilterRaw;
    std::string sortByRaw;
    bool operator==(const LibraryFilterKey&) const = default;
};

namespace LibraryTrackQuery {

// The store's records in the answer's order (valid until the store's next change).
using TrackRefs = std::vector<const Track*>;

using FilterType = TrackListChoices::FilterType;
using RatingFilter = TrackListChoices::RatingFilter;
using SortOption = TrackListChoices::SortOption;

// The tracks to show. The search text is one piece, matched in any letter
// case within one of title, caption, artist, album, genre and lyrics; the
// artist, album and genre choices match the whole text in any letter case;
// the rating choice counts only under the rating category. Every step keeps
// the library order, and every order is stable.
std::vector<Track> filteredTracks(LibraryStore& library, const std::string& searchText,
                                  FilterType filterType, const std::string& selectedFilterValue,
                                  RatingFilter ratingFilter, SortOption sortBy);

// The same answer, shared and pointing at the store's records rather than
// copying them (a hit costs the key's comparison only).
std::shared_ptr<const TrackRefs> filteredTracksShared(
    LibraryStore& library, const std::string& searchText, FilterType filterType,
    const std::string& selectedFilterValue, RatingFilter ratingFilter, SortOption sortBy);

// The records copied out (for a keeper that outlives the store's next change).
std::vector<Track> copiedTracks(const TrackRefs& tracks);

// How a list followed a change of the records: the positions it lost (in
// the list before), then those it gained and those whose record changed
// where it stands (in the list after), each ascending.
struct ListEdit {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> inserted;
    std::vector<std::size_t> changed;
    bool empty() const { return removed.empty() && inserted.empty() && changed.empty(); }
};

// The answer `previous` (for these choices, over the store's records at
// `change.fromRevision`, whose first record was at `previousBase`) carried
// over the store's latest change, `change`: the same list a computation
// afresh gives, made by looking at the records that went, came or changed
// only. It becomes the remembered answer, and `edit` says how it differs from
// `previous`. None when the change does not say what it changed or touches
// so many records that computing afresh costs less.
std::shared_ptr<const TrackRefs> followChange(
    LibraryStore& library, const TrackRefs& previous, const Track* previousBase,
    const TracksChange& change, const std::string& searchText, FilterType filterType,
    const std::string& selectedFilterValue, RatingFilter ratingFilter, SortOption sortBy,
    ListEdit& edit);

// Forgets the remembered answer (the store calls it at every change).
void resetMemo();

// Diagnostics since the process started, read under the memo's lock: the
// filtered lists computed (misses of the remembered answer) and the search
// texts built by any store.
std::int64_t _filterEvaluations();
std::int64_t _haystackBuilds();

// Tests: called with the key of every computation (every miss of the
// remembered answer), outside the lock. Set it while no query runs.
void setComputeHookForTesting(std::function<void(const LibraryFilterKey&)> hook);

// The steps of a computation, over the haystacks of the store.
namespace detail {
std::vector<const Track*> applyCategoryFilter(const std::vector<Track>& tracks,
                                              const LibrarySearchHaystacks& haystacks,
                                              FilterType filterType,
                                              const std::string& selectedFilterValue,
                                              RatingFilter ratingFilter);
// The name orders compare the haystack's title, or the track's own title
// lower-cased when the map has none for it.
void sort(std::vector<const Track*>& tracks, SortOption by,
          const LibrarySearchHaystacks& haystacks);
}  // namespace detail

}  // namespace LibraryTrackQuery

}  // namespace velkor::library
