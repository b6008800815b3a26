// The track detail sheet as the Library tab presents it: the sheet's four
// answers and its closing. The sheet edits the copy it opened with, while
// the library's record may change under it (a Save that moved the file, the
// other window's tab moving or deleting the track): everything but Save
// acts on the record as it is now.

#include <algorithm>

#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::dialogs::TrackDetailPresenter;

void LibraryViewPresenter::connectTrackDetail() {
    connect(&trackDetail_, &TrackDetailPresenter::saved, this,
            &LibraryViewPresenter::saveTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::exportRequested, this,
            &LibraryViewPresenter::exportTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::deleteRequested, this,
            &LibraryViewPresenter::deleteTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::sendToStudioRequested, this,
            &LibraryViewPresenter::recreateTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::closeRequested, this,
            &LibraryViewPresenter::closeTrackDetail);
}

Track LibraryViewPresenter::trackToEditNow() const {
    const auto current = libraryTrack(trackToEdit_->id);
    return current ? *current : *trackToEdit_;
}

// The sheet's copy, stored whole and filed by its artist, album and title;
// only its file name is the library's current one, since the file may have
// moved since the sheet opened. A track that has left the library is not
// brought back and no folder is made for it.
void LibraryViewPresenter::saveTrackDetail(const Track& edited) {
    const auto current = libraryTrack(edited.id);
    if (!current) return;
    Track kept = edited;
    kept.audioFileName = current->audioFileName;
    library_->updateTrack(kept);
    library_->organizeTrack(kept);
}

void LibraryViewPresenter::exportTrackDetail() {
    if (trackToEdit_) beginExport({trackToEditNow()});
}

// A track that has left the library takes its file along only when no
// track of the library names that file now.
void LibraryViewPresenter::deleteTrackDetail() {
    if (!trackToEdit_) return;
    if (library_) {
        const Track doomed = trackToEditNow();
        const auto& tracks = library_->tracks();
        const bool gone = std::none_of(tracks.begin(), tracks.end(),
                                       [&](const Track& t) { return t.id == doomed.id; });
        const bool fileTaken =
            gone && std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
                return t.audioFileName == doomed.audioFileName;
            });
        if (!fileTaken) library_->removeTrack(doomed);
    }
    closeTrackDetail();
}

void LibraryViewPresenter::recreateTrackDetail() {
    if (!trackToEdit_) return;
    if (coordinator_) {
        coordinator_->setPendingParameters(createParameters(trackToEditNow()));
        coordinator_->setSelectedTab(handoff::AppTab::Create);
    }
    closeTrackDetail();
}

void LibraryViewPresenter::closeTrackDetail() {
    setTrackToEdit(std::nullopt);
    setShowEditSheet(false);
}

}  // namespace velkor::library_browser
