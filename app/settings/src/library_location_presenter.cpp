/*
 * Shows where the library lies and how large it is, and moves it to another folder or back to the
 * default one. A move goes from the folder chooser through chosen() and confirmMove() to
 * performMove(); a reset joins at performMove() with the default directory. Measuring and moving
 * are handed to postLibraryWork(), and their results come back as queued calls on the application
 * object, which check that the presenter still exists. isMoving_ admits one move at a time. Around
 * a move the store is saved before the files are relocated, then saved again and reloaded from the
 * new place.
 */
#include "velkor/settings/library_location_presenter.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QUrl>

#include <exception>

#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/settings/library_workers.hpp"

namespace velkor::settings {

namespace {
// Appended to the folder the user picks, so the library gets a folder of its own: picking
// /mnt/audio leads to /mnt/audio/VelkorMusicStudio.
constexpr const char* kFolderName = "VelkorMusicStudio";
}

// The relocation is a replaceable function. Whatever stands in for it must report failure by
// throwing, as performMove() looks at nothing else.
LibraryLocationPresenter::LibraryLocationPresenter(QObject* parent) : QObject(parent) {
    relocate_ = [](library::FileStore& files, const QString& destination) {
        files.relocateLibrary(destination);
    };
}

// Only the path is filled in here; the size and the custom flag wait for refreshInfo().
void LibraryLocationPresenter::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    library_ = library;
    if (library_) currentPath_ = library_->fileStore().baseDirectory();
    emit changed();
}

// Counts in powers of 1000 with one decimal, so 1500000 bytes read as "1.5 MB" in an English
// locale.
QString LibraryLocationPresenter::sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString LibraryLocationPresenter::moveConfirmationMessage() const {
    if (pendingNewURL_.isEmpty()) return {};
    return "This will move your entire audio library (" + librarySize_ + ") to:\n\n" +
           pendingNewURL_ +
           "\n\nThe app will use the new location immediately. This may take a while for large "
           "libraries.";
}

QString LibraryLocationPresenter::resetConfirmationMessage() const {
    // Names the folder that contains the default directory, not the directory itself.
    QString where =
        library_ ? QFileInfo(library_->fileStore().defaultDirectory()).path() : QString();
    const QString home = QDir::homePath();
    // The slash keeps a neighbour apart: with the home /home/user, /home/user/Music becomes
    // ~/Music, while /home/user2/Music stays as it is.
    if (where == home || where.startsWith(home + "/")) where = "~" + where.mid(home.size());
    return "This will move your library back to the default location in " + where +
           ". All files will be moved from the current custom location.";
}

// Path and custom flag are announced at once and the size later with a second changed(), since
// walking a large library takes time.
void LibraryLocationPresenter::refreshInfo() {
    if (!library_) return;
    library::FileStore& files = library_->fileStore();
    currentPath_ = files.baseDirectory();
    // Any stored path counts as custom; its value is not compared with the default.
    isCustomLocation_ =
        foundation::app_defaults().stringValue(library::FileStore::customPathKey).has_value();
    emit changed();
    // The walk follows no link at the top, so it starts from the resolved folder.
    QPointer<LibraryLocationPresenter> self(this);
    // The path is copied into the job, so the walk reads no member of the presenter.
    postLibraryWork(LibraryWorker::size, [self, base = currentPath_] {
        const QString folder = library::FileStore::resolvedPath(base);
        const QString text =
            sizeText(generation::models::GenerationModelStore::directorySize(folder.toStdString()));
        // Dropped when the pane has gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                // Tested here and not in the job, so that the check and the use happen together in
                // the application object's thread.
                if (!self) return;
                self->librarySize_ = text;
                emit self->changed();
            },
            Qt::QueuedConnection);
    });
}

// The answer arrives in a callback that may outlive the presenter, hence the guarded pointer. A
// cancelled choice changes nothing.
void LibraryLocationPresenter::chooseNewLocation() {
    QPointer<LibraryLocationPresenter> self(this);
    chooser_.ask(
        "Choose Library Location", currentPath_, [self](const foundation::FolderChoice& choice) {
            if (!self) return;
            if (choice.outcome != foundation::FolderChoice::Outcome::chosen || !choice.folder)
                return;
            self->chosen(*choice.folder);
        });
}

void LibraryLocationPresenter::chosen(const QString& folder) {
    if (!library_) return;
    // Cleaning removes a doubled slash, as when the chosen folder ends in one.
    const QString destination = QDir::cleanPath(folder + "/" + kFolderName);
    // By the folder it names, not its spelling: a link to the current folder's
    // parent leads to the current folder too.
    if (library::FileStore::resolvedPath(destination) ==
        library::FileStore::resolvedPath(library_->fileStore().baseDirectory())) {
        moveError_ = "That's already the current library location.";
        emit changed();
        return;
    }
    // Nothing is moved until confirmMove(); until then the destination is only kept for the
    // question.
    pendingNewURL_ = destination;
    showMoveConfirmation_ = true;
    emit changed();
}

void LibraryLocationPresenter::cancelMove() {
    pendingNewURL_.clear();
    showMoveConfirmation_ = false;
    emit changed();
}

void LibraryLocationPresenter::confirmMove() {
    // Copied first, because the member is cleared before performMove() emits changed(); the
    // question is then already gone for whoever listens.
    const QString destination = pendingNewURL_;
    showMoveConfirmation_ = false;
    pendingNewURL_.clear();
    if (!destination.isEmpty()) performMove(destination);
    emit changed();
}

void LibraryLocationPresenter::requestReset() {
    showResetConfirmation_ = true;
    emit changed();
}

void LibraryLocationPresenter::cancelReset() {
    showResetConfirmation_ = false;
    emit changed();
}

void LibraryLocationPresenter::confirmReset() {
    showResetConfirmation_ = false;
    // Takes the same way as a chosen move, so the guard against a second move and the saving apply
    // here too.
    if (library_) performMove(library_->fileStore().defaultDirectory());
    emit changed();
}

void LibraryLocationPresenter::showInFiles() {
    // The folder itself, nothing selected in it.
    if (!currentPath_.isEmpty()) foundation::openUrl(QUrl::fromLocalFile(currentPath_));
}

// A call during a running move is ignored without a message.
void LibraryLocationPresenter::performMove(const QString& destination) {
    if (!library_ || isMoving_) return;
    isMoving_ = true;
    moveError_.clear();
    moveSuccess_.clear();
    moveProgress_ = "Moving audio files...";
    emit changed();
    // An edit still waiting for the store's delayed save goes into the copied file.
    library_->saveNow();
    // The wait stands between the save and the posted job, so that no write is still going on when
    // the files are relocated.
    library_->waitForSaves();
    // Store and presenter are guarded separately: if only the presenter has gone, the store is
    // still reloaded from its new folder.
    QPointer<library::LibraryStore> store(library_);
    QPointer<LibraryLocationPresenter> self(this);
    library::FileStore* files = &library_->fileStore();
    postLibraryWork(LibraryWorker::relocate,
                    [store, self, files, destination, relocate = relocate_] {
                        // An exception must not leave the job, so it travels back as a text. The
                        // separate flag is needed because that text may be empty.
                        QString error;
                        bool failed = false;
                        try {
                            relocate(*files, destination);
                        } catch (const std::exception& e) {
                            failed = true;
                            error = QString::fromStdString(e.what());
                        }
                        QMetaObject::invokeMethod(
                            QCoreApplication::instance(),
                            [store, self, destination, error, failed] {
                                // After a failure the store is neither saved nor reloaded here and
                                // keeps what it has in memory.
                                if (!failed && store) {
                                    // Edits made during the move are written into the new folder
                                    // before it is read back.
                                    store->saveNow();
                                    store->load();
                                }
                                // Comes after the reload, so the success message appears only when
                                // the store has read its new folder.
                                if (self) self->moveFinished(destination, error, failed);
                            },
                            Qt::QueuedConnection);
                    });
}

// Ends the state that performMove() began, on success and on failure alike; without this no
// further move could start.
void LibraryLocationPresenter::moveFinished(const QString& destination, const QString& error,
                                            bool failed) {
    isMoving_ = false;
    moveProgress_.clear();
    if (failed) {
        moveError_ = "Move failed: " + error;
        emit changed();
        return;
    }
    moveSuccess_ = "Library moved successfully to " + destination;
    emit changed();
    // Only a successful move changes the folder, so only then are path, custom flag and size read
    // again.
    refreshInfo();
}

}  // namespace velkor::settings
