/*
 * Decides when the toolbar for ticked tracks shows and passes its actions to the tab, which holds
 * the selection, the dialogs and the header. selectionChanged has to be called after the selection
 * or its mode changes, because it compares with the remembered shown_ and signals just the flips.
 */
#include "velkor/library_browser/batch_toolbar.hpp"

#include <QUuid>

#include <set>
#include <vector>

#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::Track;

BatchToolbarPresenter::BatchToolbarPresenter(LibraryViewPresenter& tab) : tab_(tab) {}

bool BatchToolbarPresenter::showBatchToolbar() const {
    return tab_.selectionMode() && !tab_.selectedTrackIds().empty();
}

int BatchToolbarPresenter::selectedTrackCount() const {
    return int(tab_.selectedTrackIds().size());
}

void BatchToolbarPresenter::selectionChanged() {
    if (showBatchToolbar() == shown_) return;
    shown_ = showBatchToolbar();
    emit batchToolbarChanged();
}

// Replaces the selection, so ticked tracks outside the current filter drop out of it.
void BatchToolbarPresenter::selectAll() {
    std::set<QUuid> shown;
    for (const Track* t : *tab_.filteredTracksShared()) shown.insert(t->id);
    tab_.setSelectedTrackIds(std::move(shown));
}

void BatchToolbarPresenter::deselectAll() { tab_.setSelectedTrackIds({}); }

void BatchToolbarPresenter::moveAll() {
    tab_.trackMoveSheets_.setShowBatchMoveDialog(true);
}

void BatchToolbarPresenter::deleteAll() {
    tab_.trackMoveSheets_.setShowBatchDeleteConfirmation(true);
}

void BatchToolbarPresenter::exportAll() { tab_.header()->exportFromHeader(); }

void BatchToolbarPresenter::autoNameAll() {
    // Copies, in library order, taken before the selection is cleared below; without a library the
    // list stays empty.
    std::vector<Track> ticked;
    if (tab_.library_)
        for (const Track& t : tab_.library_->tracks())
            if (tab_.selectedTrackIds_.count(t.id)) ticked.push_back(t);
    LibraryViewPresenter::runAutoNameAll(tab_.backend_, tab_.library_, std::move(ticked));
    tab_.setSelectedTrackIds({});
}

}  // namespace velkor::library_browser
