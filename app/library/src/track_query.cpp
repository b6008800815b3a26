// The track list query with its one remembered answer, and the store's
// search texts behind it.
#include "velkor/library/track_query.hpp"

#include <QString>

#include <string.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "velkor/library/text_order.hpp"

namespace velkor::library {

namespace {

// Once per text per library change; most library texts are plain ASCII,
// whose full lower case needs no trip through UTF-16.
std::string lowerText(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    unsigned char seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = (unsigned char)utf8[i];
        seen |= c;
        out[i] = char(unsigned(c - 'A') < 26u ? c + ('a' - 'A') : c);
    }
    if (seen < 0x80) return out;
    const QByteArray lower = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).toLower().toUtf8();
    return std::string(lower.constData(), std::size_t(lower.size()));
}

std::string lowerOptional(const std::optional<std::string>& v) {
    return v ? lowerText(*v) : std::string();
}

// Process-wide, made on first use. The answer is kept behind a pointer so
// that a hit copies it out after the lock is released.
struct QueryMemo {
    std::mutex lock;
    std::optional<LibraryFilterKey> key;
    std::shared_ptr<const LibraryTrackQuery::TrackRefs> result;
    std::int64_t filterEvaluations = 0;
    std::int64_t haystackBuilds = 0;
};

QueryMemo& queryMemo() {
    static QueryMemo memo;
    return memo;
}

std::function<void(const LibraryFilterKey&)>& computeHook() {
    static std::function<void(const LibraryFilterKey&)> hook;
    return hook;
}

const LibrarySearchHaystack* haystackOf(const LibrarySearchHaystacks& haystacks, const Track& t) {
    auto it = haystacks.find(t.id);
    return it == haystacks.end() ? nullptr : &it->second;
}

// The lower-cased texts hold valid UTF-8 only (other text comes back from
// the UTF-16 trip repaired), so the separator is in no field and no needle.
std::string joinedText(const LibrarySearchHaystack& h) {
    std::string out;
    out.reserve(h.title.size() + h.caption.size() + h.artist.size() + h.album.size() +
                h.genre.size() + h.lyrics.size() + 5);
    for (const std::string* field : {&h.title, &h.caption, &h.artist, &h.album, &h.genre, &h.lyrics}) {
        if (field != &h.title) out.push_back('\xff');
        out += *field;
    }
    return out;
}

bool containsText(const std::string& joined, std::string_view needle) {
    // glibc's memmem (two-way) rather than a scan for the first byte and a compare at each.
    return ::memmem(joined.data(), joined.size(), needle.data(), needle.size()) != nullptr;
}

bool keptByRating(std::int64_t rating, LibraryTrackQuery::RatingFilter filter) {
    using R = LibraryTrackQuery::RatingFilter;
    switch (filter) {
        case R::all: return true;
        case R::five: return rating == 5;
        case R::fourPlus: return rating >= 4;
        case R::threePlus: return rating >= 3;
        case R::unrated: return rating == 0;
    }
    return true;
}

// A track with its name order's key, composed once per sort rather than at
// each comparison.
struct TitleKeyed {
    const Track* track;
    std::string key;
};

void sortByTitle(std::vector<const Track*>& tracks, bool ascending,
                 const LibrarySearchHaystacks& haystacks) {
    std::vector<TitleKeyed> keyed;
    keyed.reserve(tracks.size());
    for (const Track* t : tracks) {
        const LibrarySearchHaystack* h = haystackOf(haystacks, *t);
        keyed.push_back({t, plainTextSortKey(h ? h->title : lowerText(t->title))});
    }
    if (ascending)
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const TitleKeyed& a, const TitleKeyed& b) { return a.key < b.key; });
    else
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const TitleKeyed& a, const TitleKeyed& b) { return b.key < a.key; });
    for (std::size_t i = 0; i < tracks.size(); ++i)
        tracks[i] = keyed[i].track;
}

template <class Before>
void stableSortBy(std::vector<const Track*>& tracks, Before before) {
    std::stable_sort(tracks.begin(), tracks.end(),
                     [&](const Track* a, const Track* b) { return before(*a, *b); });
}

}  // namespace

LibrarySearchHaystack LibrarySearchHaystack::build(const Track& track) {
    return {lowerText(track.title),      lowerText(track.caption),
            lowerOptional(track.artist), lowerOptional(track.album),
            lowerOptional(track.genre),  lowerOptional(track.lyrics)};
}

const std::vector<std::string>& LibraryStore::searchTextsInOrder() {
    searchHaystacks();
    return searchTextsInOrder_;
}

const LibrarySearchHaystacks& LibraryStore::searchHaystacks() {
    if (searchHaystacks_) return *searchHaystacks_;
    LibrarySearchHaystacks map;
    map.reserve(tracks_.size());
    // A later record with the same id replaces an earlier one.
    for (const Track& t : tracks_)
        map.insert_or_assign(t.id, LibrarySearchHaystack::build(t));
    searchHaystacks_ = std::move(map);
    searchTextsInOrder_.clear();
    searchTextsInOrder_.reserve(tracks_.size());
    for (const Track& t : tracks_)
        searchTextsInOrder_.push_back(joinedText(searchHaystacks_->at(t.id)));
    {
        QueryMemo& memo = queryMemo();
        std::lock_guard guard(memo.lock);
        ++memo.haystackBuilds;
    }
    return *searchHaystacks_;
}

namespace LibraryTrackQuery {

std::vector<Track> filteredTracks(LibraryStore& library, const std::string& searchText,
                                  FilterType filterType, const std::string& selectedFilterValue,
                                  RatingFilter ratingFilter, SortOption sortBy) {
    return copiedTracks(*filteredTracksShared(library, searchText, filterType, selectedFilterValue,
                                              ratingFilter, sortBy));
}

std::vector<Track> copiedTracks(const TrackRefs& tracks) {
    std::vector<Track> out;
    out.reserve(tracks.size());
    for (const Track* t : tracks)
        out.push_back(*t);
    return out;
}

std::shared_ptr<const TrackRefs> filteredTracksShared(
    LibraryStore& library, const std::string& searchText, FilterType filterType,
    const std::string& selectedFilterValue, RatingFilter ratingFilter, SortOption sortBy) {
    LibraryFilterKey key{library.tracksRevision(),
                         searchText,
                         std::string(LibraryView::rawValue(filterType)),
                         selectedFilterValue,
                         std::string(LibraryView::rawValue(ratingFilter)),
                         std::string(LibraryView::rawValue(sortBy))};
    const std::vector<Track>& tracks = library.tracks();

    QueryMemo& memo = queryMemo();
    std::shared_ptr<const TrackRefs> remembered;
    {
        std::lock_guard guard(memo.lock);
        if (memo.key == key) remembered = memo.result;
    }
    if (remembered) return remembered;
    // The lower-cased texts only when this query reads them: the list as
    // shown by date after a change (a delete, a rating) builds none of them.
    const bool byValue = !selectedFilterValue.empty() &&
                         (filterType == FilterType::artist || filterType == FilterType::album ||
                          filterType == FilterType::genre);
    const bool byTitle = sortBy == SortOption::nameAZ || sortBy == SortOption::nameZA;
    static const LibrarySearchHaystacks none;
    static const std::vector<std::string> noTexts;
    const bool needsTexts = !searchText.empty() || byValue || byTitle;
    const LibrarySearchHaystacks& haystacks = needsTexts ? library.searchHaystacks() : none;
    const std::vector<std::string>& inOrder = needsTexts ? library.searchTextsInOrder() : noTexts;
    {
        std::lock_guard guard(memo.lock);
        ++memo.filterEvaluations;
    }

    if (const auto& hook = computeHook()) hook(key);
    std::vector<const Track*> kept = detail::applyCategoryFilter(
        tracks, haystacks, filterType, selectedFilterValue, ratingFilter);
    const std::string needle = lowerText(searchText);
    if (!needle.empty())
        std::erase_if(kept, [&](const Track* t) {
            return !containsText(inOrder[std::size_t(t - tracks.data())], needle);
        });
    detail::sort(kept, sortBy, haystacks);

    auto stored = std::make_shared<const TrackRefs>(std::move(kept));
    {
        std::lock_guard guard(memo.lock);
        memo.key = std::move(key);
        memo.result = stored;
    }
    return stored;
}

void resetMemo() {
    QueryMemo& memo = queryMemo();
    std::lock_guard guard(memo.lock);
    memo.key.reset();
    memo.result.reset();
}

std::int64_t _filterEvaluations() {
    QueryMemo& memo = queryMemo();
    std::lock_guard guard(memo.lock);
    return memo.filterEvaluations;
}

std::int64_t _haystackBuilds() {
    QueryMemo& memo = queryMemo();
    std::lock_guard guard(memo.lock);
    return memo.haystackBuilds;
}

void setComputeHookForTesting(std::function<void(const LibraryFilterKey&)> hook) {
    computeHook() = std::move(hook);
}

namespace detail {

std::vector<const Track*> applyCategoryFilter(const std::vector<Track>& tracks,
                                              const LibrarySearchHaystacks& haystacks,
                                              FilterType filterType,
                                              const std::string& selectedFilterValue,
                                              RatingFilter ratingFilter) {
    std::vector<const Track*> kept;
    kept.reserve(tracks.size());
    auto keepAll = [&] {
        for (const Track& t : tracks)
            kept.push_back(&t);
    };
    std::string LibrarySearchHaystack::* field = nullptr;
    switch (filterType) {
        case FilterType::all: keepAll(); return kept;
        case FilterType::rating:
            for (const Track& t : tracks)
                if (keptByRating(t.rating, ratingFilter)) kept.push_back(&t);
            return kept;
        case FilterType::artist: field = &LibrarySearchHaystack::artist; break;
        case FilterType::album: field = &LibrarySearchHaystack::album; break;
        case FilterType::genre: field = &LibrarySearchHaystack::genre; break;
    }
    if (selectedFilterValue.empty() || !field) {
        keepAll();
        return kept;
    }
    const std::string wanted = lowerText(selectedFilterValue);
    for (const Track& t : tracks) {
        const LibrarySearchHaystack* h = haystackOf(haystacks, t);
        if (h && h->*field == wanted) kept.push_back(&t);
    }
    return kept;
}

void sort(std::vector<const Track*>& tracks, SortOption by,
          const LibrarySearchHaystacks& haystacks) {
    auto created = [](const Track& t) { return t.createdAt.secondsSinceReferenceDate; };
    switch (by) {
        case SortOption::dateNewest:
            return stableSortBy(tracks, [&](const Track& a, const Track& b) {
                return created(a) > created(b);
            });
        case SortOption::dateOldest:
            return stableSortBy(tracks, [&](const Track& a, const Track& b) {
                return created(a) < created(b);
            });
        case SortOption::nameAZ: return sortByTitle(tracks, true, haystacks);
        case SortOption::nameZA: return sortByTitle(tracks, false, haystacks);
        case SortOption::ratingHigh:
            return stableSortBy(tracks,
                                [](const Track& a, const Track& b) { return a.rating > b.rating; });
        case SortOption::ratingLow:
            return stableSortBy(tracks,
                                [](const Track& a, const Track& b) { return a.rating < b.rating; });
        case SortOption::durationLong:
            return stableSortBy(
                tracks, [](const Track& a, const Track& b) { return a.duration > b.duration; });
        case SortOption::durationShort:
            return stableSortBy(
                tracks, [](const Track& a, const Track& b) { return a.duration < b.duration; });
    }
}

}  // namespace detail

}  // namespace LibraryTrackQuery

}  // namespace velkor::library
