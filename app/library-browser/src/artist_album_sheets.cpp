/*
 * Keeps the state of the dialogs that create, rename and delete artists and albums, and carries
 * out what they confirm. The setters pass through assign, which stores a value and emits its
 * signal when it differs. The save and confirm methods start the matching action and hide the
 * dialog; the cancel methods drop the state without acting. Deletes and renames go to the library
 * store first, and a continuation then deals with the folders on disk. That continuation can run
 * after the dialog has closed, so it carries its own copies of the names.
 */
#include "velkor/library_browser/artist_album_sheets.hpp"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

#include "velkor/foundation/app_log.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_folders.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

using FilesDone = library::LibraryStore::FilesDone;
namespace applog = foundation::AppLog;

ArtistAlbumSheetsPresenter::ArtistAlbumSheetsPresenter(LibraryViewPresenter& tab) : tab_(tab) {}

namespace {
// The value is stored before the signal goes out, so a slot that reads the property back sees the
// new one. An equal value emits nothing, which also ends a two-way binding after one round. The
// result tells whether the field changed; the setters here ignore it.
template <class T>
bool assign(ArtistAlbumSheetsPresenter* self, T& field, T value,
            void (ArtistAlbumSheetsPresenter::*changed)()) {
    if (field == value) return false;
    field = std::move(value);
    emit(self->*changed)();
    return true;
}
}  // namespace

void ArtistAlbumSheetsPresenter::setShowNewArtist(bool v) {
    assign(this, showNewArtist_, v, &ArtistAlbumSheetsPresenter::showNewArtistChanged);
}
void ArtistAlbumSheetsPresenter::setShowNewAlbum(bool v) {
    assign(this, showNewAlbum_, v, &ArtistAlbumSheetsPresenter::showNewAlbumChanged);
}
void ArtistAlbumSheetsPresenter::setNewArtistName(const QString& v) {
    assign(this, newArtistName_, v, &ArtistAlbumSheetsPresenter::newArtistNameChanged);
}
void ArtistAlbumSheetsPresenter::setNewAlbumName(const QString& v) {
    assign(this, newAlbumName_, v, &ArtistAlbumSheetsPresenter::newAlbumNameChanged);
}
void ArtistAlbumSheetsPresenter::setShowEditArtist(bool v) {
    assign(this, showEditArtist_, v, &ArtistAlbumSheetsPresenter::showEditArtistChanged);
}
void ArtistAlbumSheetsPresenter::setShowEditAlbum(bool v) {
    assign(this, showEditAlbum_, v, &ArtistAlbumSheetsPresenter::showEditAlbumChanged);
}
void ArtistAlbumSheetsPresenter::setEditedArtistName(const QString& v) {
    assign(this, editedArtistName_, v, &ArtistAlbumSheetsPresenter::editedArtistNameChanged);
}
void ArtistAlbumSheetsPresenter::setEditedAlbumName(const QString& v) {
    assign(this, editedAlbumName_, v, &ArtistAlbumSheetsPresenter::editedAlbumNameChanged);
}
void ArtistAlbumSheetsPresenter::setShowDeleteArtistConfirmation(bool v) {
    assign(this, showDeleteArtistConfirmation_, v,
           &ArtistAlbumSheetsPresenter::showDeleteArtistConfirmationChanged);
}
void ArtistAlbumSheetsPresenter::setShowDeleteAlbumConfirmation(bool v) {
    assign(this, showDeleteAlbumConfirmation_, v,
           &ArtistAlbumSheetsPresenter::showDeleteAlbumConfirmationChanged);
}
// The target is taken by value and moved on, so a caller can hand over a temporary. std::nullopt
// means that nothing is being edited.
void ArtistAlbumSheetsPresenter::setArtistToEdit(std::optional<std::string> a) {
    assign(this, artistToEdit_, std::move(a), &ArtistAlbumSheetsPresenter::artistToEditChanged);
}
void ArtistAlbumSheetsPresenter::setAlbumToEdit(std::optional<AlbumRef> a) {
    assign(this, albumToEdit_, std::move(a), &ArtistAlbumSheetsPresenter::albumToEditChanged);
}
void ArtistAlbumSheetsPresenter::setArtistToDelete(std::optional<std::string> a) {
    assign(this, artistToDelete_, std::move(a), &ArtistAlbumSheetsPresenter::artistToDeleteChanged);
}
void ArtistAlbumSheetsPresenter::setAlbumToDelete(std::optional<AlbumRef> a) {
    assign(this, albumToDelete_, std::move(a), &ArtistAlbumSheetsPresenter::albumToDeleteChanged);
}

// Does nothing for an empty name or without a library. The name field is emptied at the end, so a
// second call without new typing returns at once.
void ArtistAlbumSheetsPresenter::createNewArtist() {
    const QString name = newArtistName_;
    if (name.isEmpty() || !tab_.library_) return;
    // The store makes it, and only inside the audio folder (links resolved).
    if (childFolder(tab_.library_->fileStore().audioDirectory(), name)) {
        const auto created = tab_.library_->createArtist(name);
        if (created.outcome != library::LibraryStore::FolderCreated::made)
            applog::error("Failed to create artist directory for '" + name.toStdString() +
                          "': The folder \"" + created.folder.toStdString() +
                          "\" could not be created.");
    }
    applog::info("Created artist: " + name.toStdString());
    setNewArtistName(QString());
}

void ArtistAlbumSheetsPresenter::createNewAlbum() {
    const QString album = newAlbumName_;
    if (album.isEmpty() || !tab_.library_) return;
    // The artist comes from newArtistName_, the field createNewArtist reads too. While that field
    // is empty, an album "Demos" goes under "Unknown Artist".
    const QString artist =
        newArtistName_.isEmpty() ? QStringLiteral("Unknown Artist") : newArtistName_;
    // The album is resolved against the artist folder found one step earlier, so createAlbum is
    // reached only when both names gave a child folder.
    if (auto artistFolder = childFolder(tab_.library_->fileStore().audioDirectory(), artist))
        if (childFolder(*artistFolder, album)) tab_.library_->createAlbum(artist, album);
    applog::info("Created album: " + album.toStdString() + " for " + artist.toStdString());
    setNewAlbumName(QString());
}

// Removes the tracks first and the folder in the continuation, so the folder is touched after the
// store has reported on the removal.
void ArtistAlbumSheetsPresenter::deleteArtist(const QString& artist) {
    if (!tab_.library_) return;
    tab_.library_->removeTracks(LibraryViewPresenter::idsOf(tab_.tracksOf(artist, std::nullopt)))
        .then(this, [this, artist, store = QPointer(tab_.library_)](const FilesDone& done) {
            // The QPointer turns null if the store was destroyed while the work ran. A false
            // report ends the step here: the folder stays and no deletion is logged.
            if (!store || !LibraryViewPresenter::reportFileWork(done, "removed")) return;
            // An artist for whom childFolder gives nothing still counts as deleted, since the
            // track removal has been reported by now; just the folder step is skipped.
            if (auto folder = childFolder(store->fileStore().audioDirectory(), artist))
                LibraryViewPresenter::removeFolderSparingTracks(*store, *folder);
            applog::info("Deleted artist '" + artist.toStdString() + "' and " +
                         std::to_string(done.tracks) + " track(s)");
        });
}

// Same order as deleteArtist, narrowed to one album: tracksOf gets the album name as well, and the
// folder handed over for removal is the album's, not the artist's.
void ArtistAlbumSheetsPresenter::deleteAlbum(const QString& artist, const QString& album) {
    if (!tab_.library_) return;
    tab_.library_->removeTracks(LibraryViewPresenter::idsOf(tab_.tracksOf(artist, album)))
        .then(this, [this, artist, album, store = QPointer(tab_.library_)](const FilesDone& done) {
            if (!store || !LibraryViewPresenter::reportFileWork(done, "removed")) return;
            if (auto artistFolder = childFolder(store->fileStore().audioDirectory(), artist))
                if (auto folder = childFolder(*artistFolder, album))
                    LibraryViewPresenter::removeFolderSparingTracks(*store, *folder);
            applog::info("Deleted album '" + album.toStdString() + "' by '" + artist.toStdString() +
                         "' and " + std::to_string(done.tracks) + " track(s)");
        });
}

// Renames through the store, then settles the folders in the continuation. An empty or unchanged
// name returns at once and leaves artistToEdit_ and the typed name as they were.
void ArtistAlbumSheetsPresenter::renameArtist(const QString& from, const QString& to) {
    if (to.isEmpty() || to == from || !tab_.library_) return;
    // Asked before the rename starts, so merge describes the library as it was: true when a known
    // artist already matches the new name under sameName.
    const auto artists = tab_.library_->getAllArtists();
    const bool merge = std::any_of(artists.begin(), artists.end(), [&](const std::string& a) {
        return sameName(QString::fromStdString(a), to);
    });
    tab_.library_->renameArtist(from.toStdString(), to.toStdString())
        .then(
            this, [this, from, to, merge, store = QPointer(tab_.library_)](const FilesDone& moved) {
                if (!store || !LibraryViewPresenter::reportFileWork(moved, "moved")) return;
                const QString audio = store->fileStore().audioDirectory();
                const auto oldFolder = childFolder(audio, from);
                // In a merge the target artist exists already, so the old folder is a leftover to
                // clear, not one to rename. The return keeps the check below for plain renames.
                if (merge) {
                    if (oldFolder)
                        LibraryViewPresenter::removeFolderSparingTracks(*store, *oldFolder);
                    applog::info("Merged artist '" + from.toStdString() +
                                 "' into existing artist '" + to.toStdString() + "'");
                    return;
                }
                // The error below needs the store to report no folder rename and the old folder to
                // be still a directory. An artist who had no folder on disk is therefore renamed
                // without an error.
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
    // saveEditArtist passes editedArtistName_ itself as "to", by reference, so emptying the field
    // empties "to" as well. This has to stay after the last use of "to" in this method; the
    // continuation reads its own copy.
    setEditedArtistName(QString());
}

void ArtistAlbumSheetsPresenter::renameAlbum(const QString& artist, const QString& from,
                                             const QString& to) {
    if (to.isEmpty() || to == from || !tab_.library_) return;
    // Just this artist's albums are compared, so a rename to "Live" is no merge when a different
    // artist has a "Live".
    const auto albums = tab_.library_->getAllAlbums(artist.toStdString());
    const bool merge = std::any_of(albums.begin(), albums.end(), [&](const std::string& a) {
        return sameName(QString::fromStdString(a), to);
    });
    tab_.library_->renameAlbum(artist.toStdString(), from.toStdString(), to.toStdString())
        .then(this, [this, artist, from, to, merge,
                     store = QPointer(tab_.library_)](const FilesDone& done) {
            if (!store || !LibraryViewPresenter::reportFileWork(done, "moved")) return;
            const auto artistFolder = childFolder(store->fileStore().audioDirectory(), artist);
            // Without an artist folder there is no old album folder either, and a merge then does
            // nothing but write its log line.
            const auto oldFolder = artistFolder ? childFolder(*artistFolder, from) : std::nullopt;
            if (merge) {
                if (oldFolder) LibraryViewPresenter::removeFolderSparingTracks(*store, *oldFolder);
                applog::info("Merged album '" + from.toStdString() + "' into existing album '" +
                             to.toStdString() + "' for artist '" + artist.toStdString() + "'");
            } else {
                applog::info("Renamed album '" + from.toStdString() + "' to '" + to.toStdString() +
                             "' for artist '" + artist.toStdString() + "'");
            }
        });
    setAlbumToEdit(std::nullopt);
    // As in renameArtist, "to" can refer to editedAlbumName_, so the field is emptied last.
    setEditedAlbumName(QString());
}

void ArtistAlbumSheetsPresenter::saveNewArtist() {
    createNewArtist();
    setShowNewArtist(false);
}

void ArtistAlbumSheetsPresenter::cancelNewArtist() {
    setNewArtistName(QString());
    setShowNewArtist(false);
}

// deleteArtist gets a QString of its own, not a view of the target, so clearing artistToDelete_
// right afterwards does not disturb a removal still under way. Without a target the dialog just
// closes.
void ArtistAlbumSheetsPresenter::confirmDeleteArtist() {
    if (artistToDelete_) deleteArtist(QString::fromStdString(*artistToDelete_));
    setArtistToDelete(std::nullopt);
    setShowDeleteArtistConfirmation(false);
}

void ArtistAlbumSheetsPresenter::cancelDeleteArtist() {
    setArtistToDelete(std::nullopt);
    setShowDeleteArtistConfirmation(false);
}

void ArtistAlbumSheetsPresenter::confirmDeleteAlbum() {
    // Artist and album travel as a pair, because an album name alone would not tell two artists'
    // albums apart.
    if (albumToDelete_)
        deleteAlbum(QString::fromStdString(albumToDelete_->artist),
                    QString::fromStdString(albumToDelete_->album));
    setAlbumToDelete(std::nullopt);
    setShowDeleteAlbumConfirmation(false);
}

void ArtistAlbumSheetsPresenter::cancelDeleteAlbum() {
    setAlbumToDelete(std::nullopt);
    setShowDeleteAlbumConfirmation(false);
}

void ArtistAlbumSheetsPresenter::saveNewAlbum() {
    createNewAlbum();
    setShowNewAlbum(false);
}

void ArtistAlbumSheetsPresenter::cancelNewAlbum() {
    setNewAlbumName(QString());
    setShowNewAlbum(false);
}

// renameArtist clears the target and the typed name itself once it has started the work, so hiding
// the sheet is what remains to do here.
void ArtistAlbumSheetsPresenter::saveEditArtist() {
    if (artistToEdit_) renameArtist(QString::fromStdString(*artistToEdit_), editedArtistName_);
    setShowEditArtist(false);
}

// No rename runs on this path, so the target and the typed name are cleared here.
void ArtistAlbumSheetsPresenter::cancelEditArtist() {
    setArtistToEdit(std::nullopt);
    setEditedArtistName(QString());
    setShowEditArtist(false);
}

void ArtistAlbumSheetsPresenter::saveEditAlbum() {
    if (albumToEdit_)
        renameAlbum(QString::fromStdString(albumToEdit_->artist),
                    QString::fromStdString(albumToEdit_->album), editedAlbumName_);
    setShowEditAlbum(false);
}

void ArtistAlbumSheetsPresenter::cancelEditAlbum() {
    setAlbumToEdit(std::nullopt);
    setEditedAlbumName(QString());
    setShowEditAlbum(false);
}

QString ArtistAlbumSheetsPresenter::deleteArtistMessage() const {
    return "This will permanently delete the artist \"" +
           QString::fromStdString(artistToDelete_.value_or("")) + "\" and all associated tracks.";
}

// With no target set the quoted name comes out empty; the check keeps the empty optional from
// being read.
QString ArtistAlbumSheetsPresenter::deleteAlbumMessage() const {
    return "This will permanently delete the album \"" +
           QString::fromStdString(albumToDelete_ ? albumToDelete_->album : std::string()) +
           "\" and all its tracks.";
}

}  // namespace velkor::library_browser
