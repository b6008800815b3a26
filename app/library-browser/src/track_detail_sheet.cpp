// The track detail sheet as the Library tab presents it: the sheet's four
// answers and its closing. The sheet edits the copy it opened with, while
// the library's record may change under it (a Save that moved the file, the
// other window's tab moving or deleting the track): everything but Save
// acts on the record as it is now.

#include "velkor/library_browser/track_detail_sheet.hpp"

#include <algorithm>

#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::dialogs::TrackDetailPresenter;
using library::Track;

TrackDetailSheetPresenter::TrackDetailSheetPresenter(LibraryViewPresenter& tab) : tab_(tab) {
    trackDetail_.setActive(false);
    connect(&trackDetail_, &TrackDetailPresenter::saved, this,
            &TrackDetailSheetPresenter::saveTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::exportRequested, this,
            &TrackDetailSheetPresenter::exportTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::deleteRequested, this,
            &TrackDetailSheetPresenter::deleteTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::sendToStudioRequested, this,
            &TrackDetailSheetPresenter::recreateTrackDetail);
    connect(&trackDetail_, &TrackDetailPresenter::closeRequested, this,
            &TrackDetailSheetPresenter::closeTrackDetail);
}

void TrackDetailSheetPresenter::setShowEditSheet(bool v) {
    if (showEditSheet_ == v) return;
    showEditSheet_ = v;
    emit showEditSheetChanged();
}

void TrackDetailSheetPresenter::setTrackToEdit(std::optional<Track> t) {
    if (trackToEdit_ == t) return;
    // The sheet is keyed by the track's id: another id is a new presentation.
    const bool presents = t && (!trackToEdit_ || trackToEdit_->id != t->id);
    trackToEdit_ = std::move(t);
    // The sheet reads the library's names only while it shows.
    trackDetail_.setActive(trackToEdit_.has_value());
    if (presents) trackDetail_.present(*trackToEdit_);
    emit trackToEditChanged();
}

QString TrackDetailSheetPresenter::trackToEditTitle() const {
    return trackToEdit_ ? QString::fromStdString(trackToEdit_->title) : QString();
}

Track TrackDetailSheetPresenter::trackToEditNow() const {
    const auto current = tab_.libraryTrack(trackToEdit_->id);
    return current ? *current : *trackToEdit_;
}

// The sheet's copy, stored whole and filed by its artist, album and title;
// only its file name is the library's current one, since the file may have
// moved since the sheet opened. A track that has left the library is not
// brought back and no folder is made for it.
void TrackDetailSheetPresenter::saveTrackDetail(const Track& edited) {
    const auto current = tab_.libraryTrack(edited.id);
    if (!current) return;
    Track kept = edited;
    kept.audioFileName = current->audioFileName;
    tab_.library_->updateTrack(kept);
    tab_.library_->organizeTrack(kept);
}

void TrackDetailSheetPresenter::exportTrackDetail() {
    if (trackToEdit_) tab_.exportSheets_.beginExport({trackToEditNow()});
}

// A track that has left the library takes its file along only when no
// track of the library names that file now.
void TrackDetailSheetPresenter::deleteTrackDetail() {
    if (!trackToEdit_) return;
    if (tab_.library_) {
        const Track doomed = trackToEditNow();
        const auto& tracks = tab_.library_->tracks();
        const bool gone = std::none_of(tracks.begin(), tracks.end(),
                                       [&](const Track& t) { return t.id == doomed.id; });
        const bool fileTaken =
            gone && std::any_of(tracks.begin(), tracks.end(), [&](const Track& t) {
                return t.audioFileName == doomed.audioFileName;
            });
        if (!fileTaken) tab_.library_->removeTrack(doomed);
    }
    closeTrackDetail();
}

void TrackDetailSheetPresenter::recreateTrackDetail() {
    if (!trackToEdit_) return;
    if (tab_.coordinator_) {
        tab_.coordinator_->setPendingParameters(LibraryViewPresenter::createParameters(trackToEditNow()));
        tab_.coordinator_->setSelectedTab(handoff::AppTab::Create);
    }
    closeTrackDetail();
}

void TrackDetailSheetPresenter::closeTrackDetail() {
    setTrackToEdit(std::nullopt);
    setShowEditSheet(false);
}

}  // namespace velkor::library_browser
