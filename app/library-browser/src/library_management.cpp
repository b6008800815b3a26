// The Library tab's operations on artists, albums and the placement of
// tracks, the batch toolbar's hand-overs, and the callbacks of the sheets
// and alerts.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>

#include <algorithm>
#include <set>

#include "velkor/foundation/app_log.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_folders.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using library::Track;
using FilesDone = library::LibraryStore::FilesDone;
namespace applog = foundation::AppLog;

void removeFolderExcept(const QString& folder, const std::function<bool(const QString&)>& keep) {
    if (!QFileInfo(folder).isDir()) return;
    std::vector<QString> dirs;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink())
            dirs.push_back(path);
        else if (!keep(path))
            QFile::remove(path);
    }
    // Deepest first; a folder still holding a kept file stays.
    std::sort(dirs.begin(), dirs.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& d : dirs) QDir().rmdir(d);
    QDir().rmdir(folder);
}

std::vector<Track> LibraryViewPresenter::tracksOf(const QString& artist,
                                                  const std::optional<QString>& album) const {
    std::vector<Track> out;
    if (!library_) return out;
    const std::string artistName = artist.toStdString();
    const std::optional<std::string> albumName =
        album ? std::optional(album->toStdString()) : std::nullopt;
    for (const Track& t : library_->tracks()) {
        if (!t.artist || !library::sameStoredName(*t.artist, artistName)) continue;
        if (albumName && (!t.album || !library::sameStoredName(*t.album, *albumName))) continue;
        out.push_back(t);
    }
    return out;
}

std::vector<QUuid> LibraryViewPresenter::idsOf(const std::vector<Track>& tracks) {
    std::vector<QUuid> ids;
    ids.reserve(tracks.size());
    for (const Track& t : tracks) ids.push_back(t.id);
    return ids;
}

void LibraryViewPresenter::removeFolderSparingTracks(const library::LibraryStore& store,
                                                     const QString& folder) {
    // A file the organise step could not move out, or one a refresh imported
    // from inside this folder, is still a track's audio: it stays.
    std::set<QString> audio;
    const QString base = store.fileStore().audioDirectory();
    // A name that does not hold the folder's own name cannot lie in it.
    const std::string last = QFileInfo(folder).fileName().toStdString();
    for (const Track& t : store.tracks())
        if (t.audioFileName.find(last) != std::string::npos)
            audio.insert(QDir::cleanPath(base + "/" + QString::fromStdString(t.audioFileName)));
    removeFolderExcept(folder, [&](const QString& path) { return audio.count(path) > 0; });
}

void LibraryViewPresenter::createNewArtist() {
    const QString name = newArtistName_;
    if (name.isEmpty() || !library_) return;
    // The store makes it, and only inside the audio folder (links resolved).
    if (childFolder(library_->fileStore().audioDirectory(), name)) {
        const auto created = library_->createArtist(name);
        if (created.outcome != library::LibraryStore::FolderCreated::made)
            applog::error("Failed to create artist directory for '" + name.toStdString() +
                          "': The folder \"" + created.folder.toStdString() +
                          "\" could not be created.");
    }
    applog::info("Created artist: " + name.toStdString());
    setNewArtistName(QString());
}

void LibraryViewPresenter::createNewAlbum() {
    const QString album = newAlbumName_;
    if (album.isEmpty() || !library_) return;
    const QString artist = newArtistName_.isEmpty() ? QStringLiteral("Unknown Artist") : newArtistName_;
    if (auto artistFolder = childFolder(library_->fileStore().audioDirectory(), artist))
        if (childFolder(*artistFolder, album)) library_->createAlbum(artist, album);
    applog::info("Created album: " + album.toStdString() + " for " + artist.toStdString());
    setNewAlbumName(QString());
}

bool LibraryViewPresenter::reportFileWork(const FilesDone& done, const char* verb) {
    const std::string count = std::to_string(done.files) + " of " + std::to_string(done.asked) +
                              " file(s) " + verb;
    if (done.cancelled) applog::info("Cancelled: " + count);
    if (done.failed > 0)
        applog::error(std::to_string(done.failed) + " file(s) could not be " + verb + "; " + count);
    return !done.cancelled;
}

void LibraryViewPresenter::deleteArtist(const QString& artist) {
    if (!library_) return;
    library_->removeTracks(idsOf(tracksOf(artist, std::nullopt)))
        .then(this, [this, artist, store = QPointer(library_)](const FilesDone& done) {
            if (!store || !reportFileWork(done, "removed")) return;
            if (auto folder = childFolder(store->fileStore().audioDirectory(), artist))
                removeFolderSparingTracks(*store, *folder);
            applog::info("Deleted artist '" + artist.toStdString() + "' and " +
                         std::to_string(done.tracks) + " track(s)");
        });
}

void LibraryViewPresenter::deleteAlbum(const QString& artist, const QString& album) {
    if (!library_) return;
    library_->removeTracks(idsOf(tracksOf(artist, album)))
        .then(this, [this, artist, album, store = QPointer(library_)](const FilesDone& done) {
            if (!store || !reportFileWork(done, "removed")) return;
            if (auto artistFolder = childFolder(store->fileStore().audioDirectory(), artist))
                if (auto folder = childFolder(*artistFolder, album))
                    removeFolderSparingTracks(*store, *folder);
            applog::info("Deleted album '" + album.toStdString() + "' by '" +
                         artist.toStdString() + "' and " + std::to_string(done.tracks) +
                         " track(s)");
        });
}

void LibraryViewPresenter::batchDelete() {
    if (!library_) return;
    library_
        ->removeTracks(std::vector<QUuid>(selectedTrackIds_.begin(), selectedTrackIds_.end()))
        .then(this, [this](const FilesDone& done) { reportFileWork(done, "removed"); });
    setSelectedTrackIds({});
}

namespace {
std::optional<std::string> fieldOrNone(const QString& v) {
    return v.isEmpty() ? std::nullopt : std::optional(v.toStdString());
}
}  // namespace

void LibraryViewPresenter::moveTrack(const Track& track) {
    if (!library_) return;
    // The record as it is now: a rating or title changed while the sheet
    // was open is kept.
    library_->moveTracks({track.id}, fieldOrNone(moveToArtist_), fieldOrNone(moveToAlbum_))
        .then(this, [this](const FilesDone& done) { reportFileWork(done, "moved"); });
    applog::info("Moved track '" + track.title + "' to " + moveToArtist_.toStdString() + "/" +
              moveToAlbum_.toStdString());
    setTrackToMove(std::nullopt);
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
}

void LibraryViewPresenter::batchMoveTracks() {
    if (!library_) return;
    library_
        ->moveTracks(std::vector<QUuid>(selectedTrackIds_.begin(), selectedTrackIds_.end()),
                     fieldOrNone(moveToArtist_), fieldOrNone(moveToAlbum_))
        .then(this, [this, where = moveToArtist_.toStdString() + "/" + moveToAlbum_.toStdString()](
                        const FilesDone& done) {
            if (!reportFileWork(done, "moved")) return;
            applog::info("Batch moved " + std::to_string(done.tracks) + " track(s) to " + where);
        });
    setSelectedTrackIds({});
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
}

void LibraryViewPresenter::renameArtist(const QString& from, const QString& to) {
    if (to.isEmpty() || to == from || !library_) return;
    const auto artists = library_->getAllArtists();
    const bool merge = std::any_of(artists.begin(), artists.end(), [&](const std::string& a) {
        return sameName(QString::fromStdString(a), to);
    });
    library_->renameArtist(from.toStdString(), to.toStdString())
        .then(this, [this, from, to, merge, store = QPointer(library_)](const FilesDone& moved) {
            if (!store || !reportFileWork(moved, "moved")) return;
            const QString audio = store->fileStore().audioDirectory();
            const auto oldFolder = childFolder(audio, from);
            if (merge) {
                if (oldFolder) removeFolderSparingTracks(*store, *oldFolder);
                applog::info("Merged artist '" + from.toStdString() + "' into existing artist '" +
                             to.toStdString() + "'");
                return;
            }
            const auto newFolder = childFolder(audio, to);
            // The store renames the folder when the new name is free; one still
            // there could not go (a folder of that name was there already).
            if (!moved.folderRenamed && oldFolder && newFolder && QFileInfo(*oldFolder).isDir())
                applog::error("Failed to rename artist folder from '" + from.toStdString() +
                              "' to '" + to.toStdString() + "': The folder \"" +
                              oldFolder->toStdString() + "\" could not be moved to \"" +
                              newFolder->toStdString() + "\".");
            applog::info("Renamed artist '" + from.toStdString() + "' to '" + to.toStdString() +
                         "'");
        });
    setArtistToEdit(std::nullopt);
    setEditedArtistName(QString());
}

void LibraryViewPresenter::renameAlbum(const QString& artist, const QString& from,
                                       const QString& to) {
    if (to.isEmpty() || to == from || !library_) return;
    const auto albums = library_->getAllAlbums(artist.toStdString());
    const bool merge = std::any_of(albums.begin(), albums.end(), [&](const std::string& a) {
        return sameName(QString::fromStdString(a), to);
    });
    library_->renameAlbum(artist.toStdString(), from.toStdString(), to.toStdString())
        .then(this, [this, artist, from, to, merge,
                     store = QPointer(library_)](const FilesDone& done) {
            if (!store || !reportFileWork(done, "moved")) return;
            const auto artistFolder = childFolder(store->fileStore().audioDirectory(), artist);
            const auto oldFolder = artistFolder ? childFolder(*artistFolder, from) : std::nullopt;
            if (merge) {
                if (oldFolder) removeFolderSparingTracks(*store, *oldFolder);
                applog::info("Merged album '" + from.toStdString() + "' into existing album '" +
                             to.toStdString() + "' for artist '" + artist.toStdString() + "'");
            } else {
                applog::info("Renamed album '" + from.toStdString() + "' to '" +
                             to.toStdString() + "' for artist '" + artist.toStdString() + "'");
            }
        });
    setAlbumToEdit(std::nullopt);
    setEditedAlbumName(QString());
}

// ---- the progress of the operations on files ----

bool LibraryViewPresenter::showFileProgress() const {
    if (!library_) return false;
    const auto work = library_->fileWork();
    return work.running && work.seconds >= fileProgressDelay;
}

QString LibraryViewPresenter::fileProgressText() const {
    if (!library_) return {};
    const auto work = library_->fileWork();
    if (!work.running) return {};
    return QString(work.removing ? "Deleting audio files... " : "Moving audio files... ") +
           QString::number(work.done) + " of " + QString::number(work.total);
}

bool LibraryViewPresenter::fileProgressCancellable() const {
    if (!showFileProgress()) return false;
    const auto work = library_->fileWork();
    if (work.seconds >= fileCancelAfter || work.done == 0) return true;
    // What the whole will take at the pace so far.
    return work.seconds * double(work.total) / double(work.done) > fileCancelAfter;
}

void LibraryViewPresenter::cancelFileWork() {
    if (library_) library_->cancelFileWork();
}

// ---- the batch toolbar ----

void LibraryViewPresenter::selectAll() {
    std::set<QUuid> shown;
    for (const Track* t : *filteredTracksShared()) shown.insert(t->id);
    setSelectedTrackIds(std::move(shown));
}

void LibraryViewPresenter::deselectAll() { setSelectedTrackIds({}); }

void LibraryViewPresenter::moveAll() { setShowBatchMoveDialog(true); }

void LibraryViewPresenter::deleteAll() { setShowBatchDeleteConfirmation(true); }

void LibraryViewPresenter::exportAll() { exportFromHeader(); }

// ---- the presentations' callbacks ----

void LibraryViewPresenter::saveNewArtist() {
    createNewArtist();
    setShowNewArtist(false);
}

void LibraryViewPresenter::cancelNewArtist() {
    setNewArtistName(QString());
    setShowNewArtist(false);
}

void LibraryViewPresenter::confirmDeleteArtist() {
    if (artistToDelete_) deleteArtist(QString::fromStdString(*artistToDelete_));
    setArtistToDelete(std::nullopt);
    setShowDeleteArtistConfirmation(false);
}

void LibraryViewPresenter::cancelDeleteArtist() {
    setArtistToDelete(std::nullopt);
    setShowDeleteArtistConfirmation(false);
}

void LibraryViewPresenter::confirmDeleteAlbum() {
    if (albumToDelete_)
        deleteAlbum(QString::fromStdString(albumToDelete_->artist),
                    QString::fromStdString(albumToDelete_->album));
    setAlbumToDelete(std::nullopt);
    setShowDeleteAlbumConfirmation(false);
}

void LibraryViewPresenter::cancelDeleteAlbum() {
    setAlbumToDelete(std::nullopt);
    setShowDeleteAlbumConfirmation(false);
}

void LibraryViewPresenter::saveNewAlbum() {
    createNewAlbum();
    setShowNewAlbum(false);
}

void LibraryViewPresenter::cancelNewAlbum() {
    setNewAlbumName(QString());
    setShowNewAlbum(false);
}

void LibraryViewPresenter::saveMoveTrack() {
    if (trackToMove_) moveTrack(Track(*trackToMove_));
    setShowMoveTrack(false);
}

void LibraryViewPresenter::cancelMoveTrack() {
    setTrackToMove(std::nullopt);
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
    setShowMoveTrack(false);
}

void LibraryViewPresenter::saveBatchMove() {
    batchMoveTracks();
    setShowBatchMoveDialog(false);
}

void LibraryViewPresenter::cancelBatchMove() {
    setMoveToArtist(QString());
    setMoveToAlbum(QString());
    setShowBatchMoveDialog(false);
}

void LibraryViewPresenter::saveEditArtist() {
    if (artistToEdit_) renameArtist(QString::fromStdString(*artistToEdit_), editedArtistName_);
    setShowEditArtist(false);
}

void LibraryViewPresenter::cancelEditArtist() {
    setArtistToEdit(std::nullopt);
    setEditedArtistName(QString());
    setShowEditArtist(false);
}

void LibraryViewPresenter::saveEditAlbum() {
    if (albumToEdit_)
        renameAlbum(QString::fromStdString(albumToEdit_->artist),
                    QString::fromStdString(albumToEdit_->album), editedAlbumName_);
    setShowEditAlbum(false);
}

void LibraryViewPresenter::cancelEditAlbum() {
    setAlbumToEdit(std::nullopt);
    setEditedAlbumName(QString());
    setShowEditAlbum(false);
}

QVariant LibraryViewPresenter::trackToMoveFields() const {
    if (!trackToMove_) return {};
    QVariantMap m{{"title", QString::fromStdString(trackToMove_->title)}};
    if (trackToMove_->artist) m.insert("artist", QString::fromStdString(*trackToMove_->artist));
    if (trackToMove_->album) m.insert("album", QString::fromStdString(*trackToMove_->album));
    return m;
}

QString LibraryViewPresenter::deleteArtistMessage() const {
    return "This will permanently delete the artist \"" +
           QString::fromStdString(artistToDelete_.value_or("")) + "\" and all associated tracks.";
}

QString LibraryViewPresenter::deleteAlbumMessage() const {
    return "This will permanently delete the album \"" +
           QString::fromStdString(albumToDelete_ ? albumToDelete_->album : std::string()) +
           "\" and all its tracks.";
}

}  // namespace velkor::library_browser
