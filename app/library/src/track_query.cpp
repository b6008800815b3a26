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

#include "erase_at.hpp"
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
    const auto less = [&](const Track* a, const Track* b) { return before(*a, *b); };
    // The library is kept newest first, so the tab's first order is mostly
    // there already: a stable sort leaves a list in order as it is.
    if (std::is_sorted(tracks.begin(), tracks.end(), less)) return;
    std::stable_sort(tracks.begin(), tracks.end(), less);
}

bool isTitleOrder(LibraryTrackQuery::SortOption by) {
    using S = LibraryTrackQuery::SortOption;
    return by == S::nameAZ || by == S::nameZA;
}

// Whether `a` goes before `b` in one of the orders that compare a field
// (the name orders compare their keys: `titleKey`).
bool fieldBefore(LibraryTrackQuery::SortOption by, const Track& a, const Track& b) {
    using S = LibraryTrackQuery::SortOption;
    auto created = [](const Track& t) { return t.createdAt.secondsSinceReferenceDate; };
    switch (by) {
        case S::dateNewest: return created(a) > created(b);
        case S::dateOldest: return created(a) < created(b);
        case S::ratingHigh: return a.rating > b.rating;
        case S::ratingLow: return a.rating < b.rating;
        case S::durationLong: return a.duration > b.duration;
        case S::durationShort: return a.duration < b.duration;
        case S::nameAZ:
        case S::nameZA: break;
    }
    return false;
}

std::string titleKey(const Track& t) {
    return plainTextSortKey(lowerText(t.title));
}

// The field a value choice compares, or none.
std::string LibrarySearchHaystack::* valueField(LibraryTrackQuery::FilterType f) {
    using F = LibraryTrackQuery::FilterType;
    switch (f) {
        case F::artist: return &LibrarySearchHaystack::artist;
        case F::album: return &LibrarySearchHaystack::album;
        case F::genre: return &LibrarySearchHaystack::genre;
        case F::all:
        case F::rating: break;
    }
    return nullptr;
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

bool LibraryStore::followSearchTexts(const TracksChange& change) {
    if (!searchHaystacks_ || change.whole) return false;
    LibrarySearchHaystacks& map = *searchHaystacks_;
    std::vector<std::string>& texts = searchTextsInOrder_;
    // Two records of one id share a haystack, the later one's: built afresh.
    if (texts.size() != map.size()) return false;
    const std::size_t named = change.removed.size() + change.added.size() + change.updated.size();
    if (named * 4 > tracks_.size() + 4) return false;
    if (texts.size() - change.removed.size() + change.added.size() != tracks_.size()) return false;
    if (!change.removed.empty()) {
        if (change.removed.back() >= texts.size()) return false;
        eraseAt(texts, change.removed);
        for (const QUuid& id : change.removedIds)
            map.erase(id);
    }
    if (!change.added.empty()) {
        std::vector<std::string> merged;
        merged.reserve(tracks_.size());
        std::size_t a = 0, k = 0;
        for (std::size_t j = 0; j < tracks_.size(); ++j) {
            if (a < change.added.size() && change.added[a] == j) {
                ++a;
                const Track& t = tracks_[j];
                merged.push_back(
                    joinedText(map.insert_or_assign(t.id, LibrarySearchHaystack::build(t)).first->second));
            } else {
                if (k >= texts.size()) return false;
                merged.push_back(std::move(texts[k++]));
            }
        }
        if (a != change.added.size() || k != texts.size()) return false;
        texts = std::move(merged);
    }
    for (std::size_t at : change.updated) {
        if (at >= tracks_.size()) return false;
        const Track& t = tracks_[at];
        texts[at] = joinedText(map.insert_or_assign(t.id, LibrarySearchHaystack::build(t)).first->second);
    }
    return map.size() == tracks_.size();
}

namespace LibraryTrackQuery {

namespace {

LibraryFilterKey keyOf(const LibraryStore& library, const std::string& searchText,
                       FilterType filterType, const std::string& selectedFilterValue,
                       RatingFilter ratingFilter, SortOption sortBy) {
    return {library.tracksRevision(),
            searchText,
            std::string(TrackListChoices::rawValue(filterType)),
            selectedFilterValue,
            std::string(TrackListChoices::rawValue(ratingFilter)),
            std::string(TrackListChoices::rawValue(sortBy))};
}

void remember(LibraryFilterKey key, std::shared_ptr<const TrackRefs> answer) {
    QueryMemo& memo = queryMemo();
    std::lock_guard guard(memo.lock);
    memo.key = std::move(key);
    memo.result = std::move(answer);
}

}  // namespace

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
    LibraryFilterKey key =
        keyOf(library, searchText, filterType, selectedFilterValue, ratingFilter, sortBy);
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
    remember(std::move(key), stored);
    return stored;
}

namespace {

// One list's choices applied to single records, and its order made total:
// the sorts are stable over library order, so ties go by position.
struct FollowedChoices {
    const std::vector<Track>& tracks;
    std::string needle;
    FilterType filterType;
    std::string wanted;  // the value choice lower-cased, empty for none
    RatingFilter ratingFilter;
    SortOption sortBy;

    std::size_t position(const Track* t) const { return std::size_t(t - tracks.data()); }
    bool kept(const Track& t) const {
        if (filterType == FilterType::rating && !keptByRating(t.rating, ratingFilter)) return false;
        if (wanted.empty() && needle.empty()) return true;
        const LibrarySearchHaystack h = LibrarySearchHaystack::build(t);
        if (auto field = valueField(filterType); field && !wanted.empty() && h.*field != wanted)
            return false;
        return needle.empty() || containsText(joinedText(h), needle);
    }
    // A record with what its order compares, looked at once.
    struct Keyed {
        const Track* track;
        std::string title;  // the name orders' key
    };
    Keyed keyed(const Track* t) const { return {t, isTitleOrder(sortBy) ? titleKey(*t) : std::string()}; }
    bool before(const Keyed& a, const Keyed& b) const {
        bool first = false, second = false;
        if (isTitleOrder(sortBy)) {
            const bool ascending = sortBy == SortOption::nameAZ;
            first = ascending ? a.title < b.title : b.title < a.title;
            second = ascending ? b.title < a.title : a.title < b.title;
        } else {
            first = fieldBefore(sortBy, *a.track, *b.track);
            second = fieldBefore(sortBy, *b.track, *a.track);
        }
        if (first || second) return first;
        return position(a.track) < position(b.track);
    }
};

}  // namespace

std::shared_ptr<const TrackRefs> followChange(
    LibraryStore& library, const TrackRefs& previous, const Track* previousBase,
    const TracksChange& change, const std::string& searchText, FilterType filterType,
    const std::string& selectedFilterValue, RatingFilter ratingFilter, SortOption sortBy,
    ListEdit& edit) {
    edit = {};
    const std::vector<Track>& tracks = library.tracks();
    const std::size_t touched = change.added.size() + change.updated.size();
    if (change.whole || !previousBase || touched > std::max<std::size_t>(64, tracks.size() / 4))
        return nullptr;
    const std::size_t before = tracks.size() + change.removed.size() - change.added.size();
    const bool byValue = !selectedFilterValue.empty() && valueField(filterType);
    const FollowedChoices choices{tracks,
                                  lowerText(searchText),
                                  filterType,
                                  byValue ? lowerText(selectedFilterValue) : std::string(),
                                  ratingFilter,
                                  sortBy};
    // Where a record of the old list stands now: the removed ones taken out,
    // then the added ones put in (an added record at `added[j]` goes in
    // before every kept record from `added[j] - j` on).
    std::vector<std::size_t> addedAt(change.added.size());
    for (std::size_t j = 0; j < change.added.size(); ++j)
        addedAt[j] = change.added[j] - j;
    auto now = [&](std::size_t was) -> std::optional<std::size_t> {
        const auto gone = std::lower_bound(change.removed.begin(), change.removed.end(), was);
        if (gone != change.removed.end() && *gone == was) return std::nullopt;
        const std::size_t kept = was - std::size_t(gone - change.removed.begin());
        return kept + std::size_t(std::upper_bound(addedAt.begin(), addedAt.end(), kept) -
                                  addedAt.begin());
    };
    auto isUpdated = [&](std::size_t at) {
        return std::binary_search(change.updated.begin(), change.updated.end(), at);
    };

    // The old list's records where they stand now, and of those the changed
    // ones (each with its place among them and in the old list): a change
    // names few records, and the rest are only carried over.
    std::vector<const Track*> kept;
    kept.reserve(previous.size());
    struct Updated {
        std::size_t at;    // in `kept`
        std::size_t from;  // in `previous`
    };
    std::vector<Updated> updated;
    std::vector<char> updatedShown(change.updated.size(), 0);
    const bool shifted = !change.removed.empty() || !change.added.empty();
    for (std::size_t k = 0; k < previous.size(); ++k) {
        const std::ptrdiff_t was = previous[k] - previousBase;
        if (was < 0 || std::size_t(was) >= before) return nullptr;
        std::size_t at = std::size_t(was);
        if (shifted) {
            const auto moved = now(at);
            if (!moved) {
                edit.removed.push_back(k);
                continue;
            }
            at = *moved;
        }
        if (at >= tracks.size()) return nullptr;
        if (!change.updated.empty() && isUpdated(at)) {
            updated.push_back({kept.size(), k});
            updatedShown[std::size_t(std::lower_bound(change.updated.begin(), change.updated.end(), at) -
                                     change.updated.begin())] = 1;
        }
        kept.push_back(&tracks[at]);
    }

    // A changed record stays where it is while it is still kept and still
    // in order between its neighbours (the nearest record before it that
    // stays, the nearest unchanged one after it); else it goes, and comes
    // back in wherever it now belongs.
    std::vector<FollowedChoices::Keyed> comingIn;
    std::vector<char> stays(updated.size(), 0);
    std::size_t staying = 0;
    // The first unchanged record after each changed one.
    std::vector<std::size_t> nextFixed(updated.size());
    for (std::size_t u = updated.size(); u-- > 0;)
        nextFixed[u] = u + 1 < updated.size() && updated[u + 1].at == updated[u].at + 1
                           ? nextFixed[u + 1]
                           : updated[u].at + 1;
    constexpr std::size_t none = std::size_t(-1);
    std::size_t previousStayed = none;  // of the changed record before, if next to it
    for (std::size_t u = 0; u < updated.size(); ++u) {
        const std::size_t k = updated[u].at;
        // The nearest record before that stays: the one before when unchanged.
        std::size_t prior = k == 0 ? none : k - 1;
        if (u > 0 && updated[u - 1].at + 1 == k) prior = stays[u - 1] ? k - 1 : previousStayed;
        previousStayed = prior;
        const Track& t = *kept[k];
        if (!choices.kept(t)) {
            edit.removed.push_back(updated[u].from);
            continue;
        }
        const auto self = choices.keyed(&t);
        const std::size_t next = nextFixed[u];
        const bool inOrder =
            (prior == none || choices.before(choices.keyed(kept[prior]), self)) &&
            (next == kept.size() || choices.before(self, choices.keyed(kept[next])));
        if (inOrder) {
            stays[u] = 1;
            ++staying;
        } else {
            edit.removed.push_back(updated[u].from);
            comingIn.push_back(self);
        }
    }
    for (std::size_t j = 0; j < change.updated.size(); ++j)
        if (!updatedShown[j] && change.updated[j] < tracks.size() &&
            choices.kept(tracks[change.updated[j]]))
            comingIn.push_back(choices.keyed(&tracks[change.updated[j]]));
    for (std::size_t at : change.added) {
        if (at >= tracks.size()) return nullptr;
        if (choices.kept(tracks[at])) comingIn.push_back(choices.keyed(&tracks[at]));
    }
    std::sort(edit.removed.begin(), edit.removed.end());

    // The records that stayed, and where the changed ones among them are.
    std::vector<std::size_t> stayedChanged;  // positions in `stayed`
    stayedChanged.reserve(staying);
    std::vector<const Track*> stayed;
    if (staying == updated.size()) {
        stayed = std::move(kept);
        for (const Updated& c : updated) stayedChanged.push_back(c.at);
    } else {
        stayed.reserve(kept.size() - (updated.size() - staying));
        std::size_t from = 0;
        for (std::size_t u = 0; u < updated.size(); ++u) {
            const std::size_t k = updated[u].at;
            stayed.insert(stayed.end(), kept.begin() + std::ptrdiff_t(from), kept.begin() + std::ptrdiff_t(k));
            from = k + 1;
            if (!stays[u]) continue;
            stayedChanged.push_back(stayed.size());
            stayed.push_back(kept[k]);
        }
        stayed.insert(stayed.end(), kept.begin() + std::ptrdiff_t(from), kept.end());
    }

    // The records coming in, in order, each put before the first that stayed
    // and goes after it.
    std::sort(comingIn.begin(), comingIn.end(),
              [&](const auto& a, const auto& b) { return choices.before(a, b); });
    std::shared_ptr<TrackRefs> out;
    if (comingIn.empty()) {
        edit.changed = std::move(stayedChanged);
        out = std::make_shared<TrackRefs>(std::move(stayed));
    } else {
        out = std::make_shared<TrackRefs>();
        out->reserve(stayed.size() + comingIn.size());
        std::size_t from = 0, changedNext = 0;
        auto copyStayed = [&](std::size_t upTo) {
            for (; changedNext < stayedChanged.size() && stayedChanged[changedNext] < upTo; ++changedNext)
                edit.changed.push_back(out->size() + stayedChanged[changedNext] - from);
            out->insert(out->end(), stayed.begin() + std::ptrdiff_t(from),
                        stayed.begin() + std::ptrdiff_t(upTo));
            from = upTo;
        };
        for (const auto& c : comingIn) {
            const auto at = std::partition_point(
                stayed.begin() + std::ptrdiff_t(from), stayed.end(),
                [&](const Track* t) { return choices.before(choices.keyed(t), c); });
            copyStayed(std::size_t(at - stayed.begin()));
            edit.inserted.push_back(out->size());
            out->push_back(c.track);
        }
        copyStayed(stayed.size());
    }

    std::shared_ptr<const TrackRefs> stored = std::move(out);
    remember(keyOf(library, searchText, filterType, selectedFilterValue, ratingFilter, sortBy),
             stored);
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
    if (filterType == FilterType::rating) {
        for (const Track& t : tracks)
            if (keptByRating(t.rating, ratingFilter)) kept.push_back(&t);
        return kept;
    }
    std::string LibrarySearchHaystack::* field = valueField(filterType);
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
    // Each order's comparison made with its order fixed, so the choice folds away.
    auto sortIn = [&]<SortOption By>() {
        stableSortBy(tracks, [](const Track& a, const Track& b) { return fieldBefore(By, a, b); });
    };
    switch (by) {
        case SortOption::nameAZ: return sortByTitle(tracks, true, haystacks);
        case SortOption::nameZA: return sortByTitle(tracks, false, haystacks);
        case SortOption::dateNewest: return sortIn.operator()<SortOption::dateNewest>();
        case SortOption::dateOldest: return sortIn.operator()<SortOption::dateOldest>();
        case SortOption::ratingHigh: return sortIn.operator()<SortOption::ratingHigh>();
        case SortOption::ratingLow: return sortIn.operator()<SortOption::ratingLow>();
        case SortOption::durationLong: return sortIn.operator()<SortOption::durationLong>();
        case SortOption::durationShort: return sortIn.operator()<SortOption::durationShort>();
    }
}

}  // namespace detail

}  // namespace LibraryTrackQuery

}  // namespace velkor::library
