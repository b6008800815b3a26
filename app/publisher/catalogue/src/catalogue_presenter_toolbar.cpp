// The section's toolbar: its faces, the pickers' choices by index, Refresh,
// the selection's buttons and the batch actions.

#include "velkor/foundation/main_task.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"

namespace velkor::publisher::catalogue {

namespace {

// Neither awaited nor cancelled by the toolbar: each runs to its end.
foundation::MainTask catToolbarRun(QFuture<void> operation) {
    // The future is taken by value, so the coroutine keeps it alive after the caller's temporary
    // is gone.
    co_await operation;
}

// Lists the raw values in the order of allCases. catToolbarCase reads an index by the same order,
// so the position of an entry is also the index that picks it.
template <class E>
QStringList catToolbarRawValues() {
    QStringList out;
    for (E e : allCases<E>())
        out << rawValue(e);
    return out;
}

template <class E>
std::optional<E> catToolbarCase(int index) {
    const auto cases = allCases<E>();
    // An index outside the list, such as -1 for no choice, gives nullopt, and the pick methods
    // then leave the setting as it is.
    if (index < 0 || std::size_t(index) >= cases.size()) return std::nullopt;
    return cases[std::size_t(index)];
}

// The outer optional is empty when the index fits no entry. The inner one is the entry's own
// value, empty for an "All ..." entry, so picking index 0 clears the filter while picking -1
// changes nothing.
std::optional<std::optional<QString>> catToolbarPicked(const CataloguePickerEntries& entries,
                                                       int index) {
    if (index < 0 || std::size_t(index) >= entries.size()) return std::nullopt;
    return entries[std::size_t(index)].value;
}

}  // namespace

// Builds a complete new set of faces from the store, the lists and the filter, then compares it
// with the current one.
void CataloguePresenter::updateToolbar() {
    ToolbarFaces f;
    const CatalogueLoadState state = store_ ? store_->catalogueState() : CatalogueLoadState{};
    f.refreshEnabled = state.kind != CatalogueLoadState::Kind::loading;
    f.status = catalogueLoadStatus(state, filtered_.size());
    f.showsArtist = catalogue::showsArtistPicker(profiles_.size());
    f.artists = artistPickerEntries(profiles_);
    f.artistIndex = pickerIndexOf(f.artists, filter_.catalogueArtistFilter);
    f.genres = genrePickerEntries(genres_);
    f.genreIndex = pickerIndexOf(f.genres, filter_.genreFilter);
    f.albums = albumPickerEntries(albums_);
    f.albumIndex = pickerIndexOf(f.albums, filter_.albumFilter);
    f.selectionRow = showsSelectionRow();
    f.selectionCount = selectionCount();
    // Equal faces end here, so repeated calls without a visible change send no signal.
    if (f == toolbar_) return;
    // Stored before the signal, so a slot that reads the toolbar finds the new faces.
    toolbar_ = std::move(f);
    emit toolbarChanged();
}

QStringList CataloguePresenter::sortEntries() {
    return catToolbarRawValues<CatalogueSortOrder>();
}

QStringList CataloguePresenter::dateEntries() {
    return catToolbarRawValues<CatalogueDateRange>();
}

// Follows the same allCases order as viewEntries, so a symbol and a label at one index belong to
// the same mode.
QStringList CataloguePresenter::viewSymbols() {
    QStringList out;
    for (CatalogueViewMode m : allCases<CatalogueViewMode>())
        out << symbolName(m);
    return out;
}

QStringList CataloguePresenter::viewEntries() {
    return catToolbarRawValues<CatalogueViewMode>();
}

void CataloguePresenter::refresh() {
    // Repeats the loading test behind refreshEnabled, so a call that comes in during a load starts
    // no second fetch.
    if (!store_ || store_->catalogueState().kind == CatalogueLoadState::Kind::loading) return;
    catToolbarRun(store_->fetchCatalogue(backend_, library_));
}

void CataloguePresenter::clearSearch() {
    setSearchText(QString());
}

// The index is looked up in the entries last put in toolbar_, not in profiles_, because those are
// the ones it was chosen from.
void CataloguePresenter::pickArtist(int index) {
    if (const auto v = catToolbarPicked(toolbar_.artists, index)) setCatalogueArtistFilter(*v);
}

void CataloguePresenter::pickGenre(int index) {
    if (const auto v = catToolbarPicked(toolbar_.genres, index)) setGenreFilter(*v);
}

void CataloguePresenter::pickAlbum(int index) {
    if (const auto v = catToolbarPicked(toolbar_.albums, index)) setAlbumFilter(*v);
}

void CataloguePresenter::pickSortOrder(int index) {
    if (const auto v = catToolbarCase<CatalogueSortOrder>(index)) setCatalogueSortOrder(*v);
}

void CataloguePresenter::pickDateRange(int index) {
    if (const auto v = catToolbarCase<CatalogueDateRange>(index)) setDateRangeFilter(*v);
}

void CataloguePresenter::pickViewMode(int index) {
    if (const auto v = catToolbarCase<CatalogueViewMode>(index)) setViewMode(*v);
}

void CataloguePresenter::selectAll() {
    // Holds the filtered tracks alone, so a track the filter hides is not part of the new
    // selection.
    std::set<QString> ids;
    for (const CatalogueTrack* t : filtered_)
        ids.insert(QString::fromStdString(t->trackId));
    setSelectedTrackIds(std::move(ids));
}

void CataloguePresenter::deselectAll() {
    setSelectedTrackIds({});
}

// Takes the selected tracks from the store's whole list, so one that the filter now hides is
// imported too. batchImportTracks returns copies, which keeps this loop valid if the store's list
// changes as imports start.
void CataloguePresenter::importSelected() {
    if (!store_) return;
    // Started one after another without waiting, so they run side by side; the
    // store skips a track whose import is under way or done.
    for (const CatalogueTrack& t : batchImportTracks(store_->catalogueTracks(), selectedTrackIds_))
        catToolbarRun(store_->importCatalogueTrack(t, backend_, library_));
}

// Only raises the confirmation; nothing is unpublished here.
void CataloguePresenter::requestBatchUnpublish() {
    setShowBatchUnpublishConfirm(true);
}

int CataloguePresenter::keptPickers(double spare, const QVariantList& widths, double spacing,
                                    double overflowWidth) const {
    std::vector<double> w;
    // A value that is no number converts to 0 and then takes up just its spacing.
    for (const QVariant& v : widths)
        w.push_back(v.toDouble());
    return keptPickerCount(spare, w, spacing, overflowWidth);
}

}  // namespace velkor::publisher::catalogue
