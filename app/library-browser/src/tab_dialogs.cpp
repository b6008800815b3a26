/*
 * Holds the open flags of two tab dialogs; a setter signals only on a real change, so writing the
 * same value emits nothing.
 */
#include "velkor/library_browser/tab_dialogs.hpp"

namespace velkor::library_browser {

void TabDialogsPresenter::setShowArtistAlbumManager(bool v) {
    if (showArtistAlbumManager_ == v) return;
    showArtistAlbumManager_ = v;
    emit showArtistAlbumManagerChanged();
}

void TabDialogsPresenter::setShowSyncReview(bool v) {
    if (showSyncReview_ == v) return;
    showSyncReview_ = v;
    emit showSyncReviewChanged();
}

}  // namespace velkor::library_browser
