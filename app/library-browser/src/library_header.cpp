/*
 * Feeds the library tab's header bar from the tab presenter's state and turns header actions into
 * calls on that presenter. The filter, sort, search and view choices stay in the tab; what this
 * code itself stores is the search focus flag and a cached Face, the bundle of values the header
 * shows. The tab's change signals lead to refresh(), which builds a new Face and announces it only
 * when it differs from the cached one. Pickers work by row number, and the same static text lists
 * fill them and resolve the chosen row.
 */
#include "velkor/library_browser/library_header.hpp"

#include <string_view>

#include "velkor/foundation/publishing_host.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/library_rescan.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using FilterType = LibraryView::FilterType;
using RatingFilter = LibraryView::RatingFilter;
using SortOption = LibraryView::SortOption;

LibraryHeaderPresenter::LibraryHeaderPresenter(LibraryViewPresenter& tab) : tab_(tab) {}

QString LibraryHeaderPresenter::headerCountText() const {
    return QString::number(tab_.filteredCount()) + " of " +
           QString::number(tab_.libraryTrackCount()) + " track(s)";
}

bool LibraryHeaderPresenter::canPlayAll() const {
    return tab_.filteredCount() > 0;
}

bool LibraryHeaderPresenter::showSync() const {
    return tab_.publisher_ && tab_.publisher_->authState().isAuthenticated();
}

QString LibraryHeaderPresenter::syncHelp() {
    return "Sync metadata between library and " + foundation::publishingHost();
}

// Rating choices are fixed, so their picker needs no values from the library. Artist, album and
// genre get a picker only once the library supplies at least one value.
LibraryHeaderPresenter::SecondPicker LibraryHeaderPresenter::secondPicker() const {
    if (tab_.filterType_ == FilterType::rating) return RatingPicker;
    if (tab_.filterType_ != FilterType::all && !tab_.availableFilterValues_.isEmpty())
        return ValuePicker;
    return NoPicker;
}

bool LibraryHeaderPresenter::showClear() const {
    return tab_.filterType_ != FilterType::all;
}

bool LibraryHeaderPresenter::showSearchClear() const {
    return !tab_.searchText_.isEmpty();
}

bool LibraryHeaderPresenter::canExport() const {
    return !tab_.exportCandidates().empty();
}

// Row 0 is the "All" entry, so value k sits at row k + 1. valuePickerIndex() and
// chooseFilterValue() both depend on that offset.
QStringList LibraryHeaderPresenter::valuePickerItems() const {
    return QStringList{"All " + tab_.filterTypeRaw()} + tab_.availableFilterValues_;
}

// With the values Jazz and Rock, an empty choice gives 0 and Rock gives 1 + 1 = 2. A chosen value
// that is no longer listed gives -1, so no row is marked instead of the "All" row.
int LibraryHeaderPresenter::valuePickerIndex() const {
    if (tab_.selectedFilterValue_.isEmpty()) return 0;
    const qsizetype at = tab_.availableFilterValues_.indexOf(tab_.selectedFilterValue_);
    return at < 0 ? -1 : int(at) + 1;
}

namespace {
template <class E>
QStringList choiceTexts() {
    QStringList out;
    for (E e : LibraryView::allCases<E>()) {
        // The view carries its own length and need not end in a zero byte, so the size is passed
        // along.
        const std::string_view raw = LibraryView::rawValue(e);
        out << QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    return out;
}
}  // namespace

QStringList LibraryHeaderPresenter::sortOptions() {
    return choiceTexts<SortOption>();
}
QStringList LibraryHeaderPresenter::filterTypes() {
    return choiceTexts<FilterType>();
}
QStringList LibraryHeaderPresenter::ratingFilters() {
    return choiceTexts<RatingFilter>();
}

int LibraryHeaderPresenter::sortIndex() const {
    return int(sortOptions().indexOf(tab_.sortByRaw()));
}

int LibraryHeaderPresenter::ratingIndex() const {
    return int(ratingFilters().indexOf(tab_.ratingFilterRaw()));
}

LibraryHeaderPresenter::Face LibraryHeaderPresenter::face() const {
    Face f;
    f.showSync = showSync();
    f.picker = secondPicker();
    f.showClear = showClear();
    f.showSearchClear = showSearchClear();
    f.canExport = canExport();
    f.valueItems = valuePickerItems();
    f.valueIndex = valuePickerIndex();
    return f;
}

void LibraryHeaderPresenter::refresh() {
    Face f = face();
    // One user action can fire several of the connected signals; the comparison keeps
    // headerChanged to real differences.
    if (f == face_) return;
    face_ = std::move(f);
    emit headerChanged();
}

void LibraryHeaderPresenter::playAll() {
    // Holding the shared list keeps it alive during the copy. The queue gets copies in the order
    // now shown.
    const auto shown = tab_.filteredTracksShared();
    if (tab_.queue_ && !shown->empty())
        tab_.queue_->playAll(library::LibraryTrackQuery::copiedTracks(*shown), 0);
}

void LibraryHeaderPresenter::shuffleAll() {
    const auto shown = tab_.filteredTracksShared();
    if (tab_.queue_ && !shown->empty())
        tab_.queue_->shuffleAll(library::LibraryTrackQuery::copiedTracks(*shown));
}

void LibraryHeaderPresenter::sync() {
    tab_.syncThenReview();
}

void LibraryHeaderPresenter::rescanLibrary() {
    if (tab_.library_) LibraryRescan::shared().request(tab_.library_);
}

void LibraryHeaderPresenter::autoOrganize() {
    // The store announces the whole run once, so the tab reads the library once.
    if (tab_.library_) tab_.library_->organizeAllTracks();
}

// setFilterType() resets the value and the rating itself, but returns early when the type is
// already all, so both are also cleared here.
void LibraryHeaderPresenter::clearFilter() {
    tab_.setFilterType(FilterType::all);
    tab_.setSelectedFilterValue(QString());
    tab_.setRatingFilter(RatingFilter::all);
}

void LibraryHeaderPresenter::chooseFilterValue(int index) {
    if (index <= 0) {
        tab_.setSelectedFilterValue(QString());
        return;
    }
    // With two values, row 3 tests 2 < 2 and is ignored, which covers a row left from a longer
    // list.
    if (index - 1 < tab_.availableFilterValues_.size())
        tab_.setSelectedFilterValue(tab_.availableFilterValues_[index - 1]);
}

void LibraryHeaderPresenter::chooseSort(int index) {
    const QStringList all = sortOptions();
    if (index >= 0 && index < all.size()) tab_.setSortByRaw(all[index]);
}

QString LibraryHeaderPresenter::searchText() const {
    return tab_.searchText();
}
void LibraryHeaderPresenter::setSearchText(const QString& v) {
    tab_.setSearchText(v);
}
QString LibraryHeaderPresenter::filterType() const {
    return tab_.filterTypeRaw();
}
void LibraryHeaderPresenter::setFilterType(const QString& v) {
    tab_.setFilterTypeRaw(v);
}
int LibraryHeaderPresenter::viewMode() const {
    return int(tab_.viewModeValue());
}
void LibraryHeaderPresenter::setViewMode(int m) {
    // The number is cast unchecked here; setViewModeValue() drops one outside its range.
    tab_.setViewModeValue(LibraryViewPresenter::ViewMode(m));
}
bool LibraryHeaderPresenter::selectionMode() const {
    return tab_.selectionMode();
}
void LibraryHeaderPresenter::setIsSearchFocused(bool v) {
    if (isSearchFocused_ == v) return;
    isSearchFocused_ = v;
    emit isSearchFocusedChanged();
}

void LibraryHeaderPresenter::exportFromHeader() {
    tab_.exportSheets_.beginExport(tab_.exportCandidates());
}

void LibraryHeaderPresenter::beginSelecting() {
    tab_.setSelectionMode(true);
}

void LibraryHeaderPresenter::endSelecting() {
    tab_.setSelectionMode(false);
    // Leaving selection mode does not drop the ticks by itself; kept, they would come back the
    // next time selecting starts.
    tab_.setSelectedTrackIds({});
}

void LibraryHeaderPresenter::manageArtistsAndAlbums() {
    tab_.dialogs_.setShowArtistAlbumManager(true);
}

void LibraryHeaderPresenter::newArtist() {
    tab_.artistAlbumSheets_.setShowNewArtist(true);
}

void LibraryHeaderPresenter::newAlbum() {
    tab_.artistAlbumSheets_.setShowNewAlbum(true);
}

void LibraryHeaderPresenter::chooseRating(int index) {
    const QStringList all = ratingFilters();
    if (index >= 0 && index < all.size()) tab_.setRatingFilterRaw(all[index]);
}

}  // namespace velkor::library_browser
