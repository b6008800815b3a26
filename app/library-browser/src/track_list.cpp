/*
 * Carries out the actions of a track row by passing them to the tab's queue, player, library,
 * sheets or coordinator. Rows name their track by id text, which most actions first resolve
 * through shownTrack, doing nothing when it finds no track. Selection, rating and row commands
 * need only an id that parses, and deleteRows takes list positions instead. No state is kept here:
 * all of it belongs to the tab and its parts.
 */
#include "velkor/library_browser/track_list.hpp"

#include <QUuid>

#include <set>

#include "velkor/foundation/app_log.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using foundation::AppLog::error;

TrackListPresenter::TrackListPresenter(LibraryViewPresenter& tab) : tab_(tab) {}

void TrackListPresenter::toggleSelection(const QString& trackId) {
    const QUuid id(trackId);
    if (id.isNull()) return;
    std::set<QUuid> ids = tab_.selectedTrackIds_;
    // erase returns 0 when the id was not selected, and only then is it added.
    if (!ids.erase(id)) ids.insert(id);
    tab_.setSelectedTrackIds(std::move(ids));
}

void TrackListPresenter::play(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t || !tab_.queue_) return;
    // The whole filtered list goes to the queue along with the chosen track, not that track alone.
    tab_.queue_->playTrack(*t, library::LibraryTrackQuery::copiedTracks(*tab_.filteredTracksShared()));
    tab_.setSelectedTrack(*t);
}

void TrackListPresenter::pause() {
    if (tab_.player_) tab_.player_->pause();
}

void TrackListPresenter::stop() {
    if (tab_.player_) tab_.player_->stop();
    // Unlike pause, stop also drops the selected track, even when there is no player.
    tab_.setSelectedTrack(std::nullopt);
}

void TrackListPresenter::edit(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t) return;
    // The track goes in before the sheet is shown, so the sheet already has its copy when the flag
    // signals.
    tab_.detailSheet_.setTrackToEdit(*t);
    tab_.detailSheet_.setShowEditSheet(true);
}

void TrackListPresenter::exportTrack(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t) return;
    tab_.exportSheets_.setExportTracks({*t});
    tab_.exportSheets_.setShowExportSheet(true);
}

void TrackListPresenter::duplicate(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t || !tab_.library_) return;
    QString name;
    try {
        // The file is copied before any record is made, so a failed copy adds nothing to the
        // library.
        name = tab_.library_->fileStore().copyAudioFile(QString::fromStdString(t->audioFileName));
    } catch (const std::exception& e) {
        error(std::string("Failed to copy audio file: ") + e.what());
        return;
    }
    // Fields are carried over one by one, so a Track field not assigned here is not copied. The id
    // and creation date are new, and the file name is the one the copy received.
    Track copy;
    copy.id = QUuid::createUuid();
    copy.title = t->title + " (Copy)";
    copy.caption = t->caption;
    copy.duration = t->duration;
    copy.rating = t->rating;
    copy.bpm = t->bpm;
    copy.key = t->key;
    copy.artist = t->artist;
    copy.album = t->album;
    copy.genre = t->genre;
    copy.lyrics = t->lyrics;
    copy.audioFileName = name.toStdString();
    copy.createdAt = library::LibraryDate::now();
    tab_.library_->addTrack(copy);
}

void TrackListPresenter::deleteTrack(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (t && tab_.library_) tab_.library_->removeTrack(*t);
}

void TrackListPresenter::setRating(const QString& trackId, int rating) {
    const QUuid id(trackId);
    if (!id.isNull() && tab_.library_) tab_.library_->setRating(id, rating);
}

void TrackListPresenter::autoName(const QString& trackId) {
    if (auto t = tab_.shownTrack(trackId)) tab_.runAutoName(*t);
}

void TrackListPresenter::sendToCreate(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t || !tab_.coordinator_) return;
    // Set before the tab switch, so the parameters are already waiting when Create is selected.
    tab_.coordinator_->setPendingParameters(LibraryViewPresenter::createParameters(*t));
    tab_.coordinator_->setSelectedTab(handoff::AppTab::Create);
}

void TrackListPresenter::moveTrack(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t) return;
    tab_.trackMoveSheets_.setTrackToMove(*t);
    // A missing artist or album is shown as empty text, which the move turns back into no value.
    tab_.trackMoveSheets_.setMoveToArtist(QString::fromStdString(t->artist.value_or("")));
    tab_.trackMoveSheets_.setMoveToAlbum(QString::fromStdString(t->album.value_or("")));
    tab_.trackMoveSheets_.setShowMoveTrack(true);
}

void TrackListPresenter::openInStudio(const QString& trackId) {
    auto t = tab_.shownTrack(trackId);
    if (!t || !tab_.coordinator_) return;
    // Without a library the folder comes from the shared file store.
    const QString folder = tab_.library_ ? tab_.library_->fileStore().audioDirectory()
                                    : library::FileStore::shared().audioDirectory();
    tab_.coordinator_->openInStudio(*t, folder);
}

void TrackListPresenter::separateIntoStems(const QString& trackId) {
    if (auto t = tab_.shownTrack(trackId)) tab_.beginStemSplit(*t);
}

void TrackListPresenter::deleteRows(const std::vector<int>& positions) {
    if (!tab_.library_) return;
    const auto shared = tab_.filteredTracksShared();
    const std::vector<const Track*>& list = *shared;
    // Positions are all turned into ids before anything is removed, as a removal could shift the
    // later ones. The set drops repeats and the range check skips strays: 2, 0, 2, 9 in a list of
    // five gives the ids at 0 and 2.
    std::set<int> ordered(positions.begin(), positions.end());
    std::vector<QUuid> doomed;
    for (int p : ordered)
        if (p >= 0 && std::size_t(p) < list.size()) doomed.push_back(list[std::size_t(p)]->id);
    tab_.library_->removeTracks(doomed);
}

void TrackListPresenter::rowCommand(const QString& name, const QString& trackId) {
    const QUuid id(trackId);
    if (!id.isNull()) tab_.takeTrackCommand(name, {{"trackId", QVariant::fromValue(id)}});
}

}  // namespace velkor::library_browser
