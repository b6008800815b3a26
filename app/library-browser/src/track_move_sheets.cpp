/*
 * Keeps the state of the single move sheet, the batch move dialog and the batch delete
 * confirmation, and passes their answers to the library. Both kinds of move share one pair of
 * artist and album texts, so a move handed to the library or a cancel empties them for the next
 * use. The library reports on the files later, in a continuation, while selection and texts are
 * reset at once.
 */
#include "velkor/library_browser/track_move_sheets.hpp"

#include "velkor/foundation/app_log.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using FilesDone = library::LibraryStore::FilesDone;
namespace applog = foundation::AppLog;

TrackMoveSheetsPresenter::TrackMoveSheetsPresenter(LibraryViewPresenter& tab) : tab_(tab) {}

void TrackMoveSheetsPresenter::setShowMoveTrack(bool v) {
    if (showMoveTrack_ == v) return;
    showMoveTrack_ = v;
    emit showMoveTrackChanged();
}

void TrackMoveSheetsPresenter::setMoveToArtist(const QString& v) {
    if (moveToArtist_ == v) return;
    moveToArtist_ = v;
    emit moveToArtistChanged();
}

void TrackMoveSheetsPresenter::setMoveToAlbum(const QString& v) {
    if (moveToAlbum_ == v) return;
    moveToAlbum_ = v;
    emit moveToAlbumChanged();
}

void TrackMoveSheetsPresenter::setShowBatchMoveDialog(bool v) {
    if (showBatchMoveDialog_ == v) return;
    showBatchMoveDialog_ = v;
    emit showBatchMoveDialogChanged();
}

void TrackMoveSheetsPresenter::setShowBatchDeleteConfirmation(bool v) {
    if (showBatchDeleteConfirmation_ == v) return;
    showBatchDeleteConfirmation_ = v;
    emit showBatchDeleteConfirmationChanged();
}

void TrackMoveSheetsPresenter::setTrackToMove(std::optional<Track> t) {
    if (trackToMove_ == t) return;
    trackToMove_ = std::move(t);
    emit trackToMoveChanged();
}

QString TrackMoveSheetsPresenter::trackToMoveTitle() const {
    return trackToMove_ ? QString::fromStdString(trackToMove_->title) : QString();
}

namespace {
std::optional<std::string> fieldOrNone(const QString& v) {
    // Empty text means no artist or album, not one with an empty name; a single space still counts
    // as a name.
    return v.isEmpty() ? std::nullopt : std::optional(v.toStdString());
}
}  // namespace

void TrackMoveSheetsPresenter::batchDelete() {
    if (!tab_.library_) return;
    // The ids are copied out of the selection, so clearing it below does not affect the removal.
    tab_.library_
        ->removeTracks(
            std::vector<QUuid>(tab_.selectedTrackIds_.begin(), tab_.selectedTrackIds_.end()))
        .then(this, [this](const FilesDone& done) {
            LibraryViewPresenter::reportFileWork(done, "removed");
        });
    tab_.setSelectedTrackIds({});
}

void TrackMoveSheetsPresenter::moveTrack(const Track& track) {
    if (!tab_.library_) return;
    // The record as it is now: a rating or title changed while the sheet
    // was open is kept.
    tab_.library_->moveTracks({track.id}, fieldOrNone(moveToArtist_), fieldOrNone(moveToAlbum_))
        .then(this, [this](const FilesDone& done) {
            LibraryViewPresenter::reportFileWork(done, "moved");
        });
    // Reads the target texts, so it has to come before they are emptied below. With artist Nova
    // and no album the line ends in "Nova/".
    applog::info("Moved track '" + track.title + "' to " + moveToArtist_.toStdString() + "/" +
                 moveToAlbum_.toStdString());
    setTrackToMove(std::nullopt);
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
}

void TrackMoveSheetsPresenter::batchMoveTracks() {
    if (!tab_.library_) return;
    // The target is captured as text by value, because the fields it is built from are emptied
    // below and the continuation may run after that.
    tab_.library_
        ->moveTracks(
            std::vector<QUuid>(tab_.selectedTrackIds_.begin(), tab_.selectedTrackIds_.end()),
            fieldOrNone(moveToArtist_), fieldOrNone(moveToAlbum_))
        .then(this, [this, where = moveToArtist_.toStdString() + "/" +
                                   moveToAlbum_.toStdString()](const FilesDone& done) {
            // The success line is written only when reportFileWork returns true, and its count
            // comes from the result, not from the selection, which is cleared by then.
            if (!LibraryViewPresenter::reportFileWork(done, "moved")) return;
            applog::info("Batch moved " + std::to_string(done.tracks) + " track(s) to " + where);
        });
    tab_.setSelectedTrackIds({});
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
}

void TrackMoveSheetsPresenter::saveMoveTrack() {
    // moveTrack takes a reference and resets trackToMove_ before it ends, so it is given a copy
    // that outlives the reset.
    if (trackToMove_) moveTrack(Track(*trackToMove_));
    setShowMoveTrack(false);
}

void TrackMoveSheetsPresenter::cancelMoveTrack() {
    setTrackToMove(std::nullopt);
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
    setShowMoveTrack(false);
}

void TrackMoveSheetsPresenter::saveBatchMove() {
    // Has to run before anything empties the texts, since it reads the target from them.
    batchMoveTracks();
    setShowBatchMoveDialog(false);
}

void TrackMoveSheetsPresenter::cancelBatchMove() {
    // The selection is left alone, so the dialog can be opened again for the same tracks; a saved
    // move clears it.
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
    setShowBatchMoveDialog(false);
}

QVariant TrackMoveSheetsPresenter::trackToMoveFields() const {
    if (!trackToMove_) return {};
    QVariantMap m{{"title", QString::fromStdString(trackToMove_->title)}};
    // A missing artist or album gets no key at all, so a reader can tell it from an empty one.
    // With no track to move the result is an invalid QVariant, not an empty map.
    if (trackToMove_->artist) m.insert("artist", QString::fromStdString(*trackToMove_->artist));
    if (trackToMove_->album) m.insert("album", QString::fromStdString(*trackToMove_->album));
    return m;
}

}  // namespace velkor::library_browser
