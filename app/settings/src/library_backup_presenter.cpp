/*
 * Lists the library's backups, makes a new one on demand and restores a chosen one after a
 * question. The texts and rows are built from backups_, a copy of the store's list that is read
 * again by refresh(), after a manual backup and after a successful restore. A restore runs from
 * requestRestore(), which only notes the URL, to confirmRestore() or cancelRestore(). The store is
 * not owned and may be null, in which case the methods that need it return without doing anything.
 * State changes are announced by the one signal changed().
 */
#include "velkor/settings/library_backup_presenter.hpp"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::settings {

LibraryBackupPresenter::LibraryBackupPresenter(QObject* parent) : QObject(parent) {}

// Does not read the backups of the new library; refresh() does that.
void LibraryBackupPresenter::setLibrary(library::LibraryStore* library) {
    if (library_ == library) return;
    library_ = library;
    emit changed();
}

QString LibraryBackupPresenter::dateText(const QDateTime& date) {
    return foundation::dateText(date, foundation::DateStyle::medium, foundation::TimeStyle::short_);
}

// The full url goes along with each row because requestRestore() needs it to find the backup
// again; fileName is only its last part, for display.
QVariantList LibraryBackupPresenter::backupRows() const {
    QVariantList rows;
    for (const library::LibraryBackup& b : backups_)
        rows.append(QVariantMap{
            {"dateText", dateText(b.date)},
            {"trackCountText", QString::number(b.trackCount) + " track(s)"},
            {"fileName", QFileInfo(b.url).fileName()},
            {"url", b.url},
        });
    return rows;
}

QString LibraryBackupPresenter::countText() const {
    return QString::number(backups_.size()) + " backup(s)";
}

// Gives date and track count when the pending URL is in the list. With nothing pending, or a URL
// the list does not hold, the general wording is used.
QString LibraryBackupPresenter::restoreConfirmationMessage() const {
    if (!pendingRestoreURL_.isEmpty())
        for (const library::LibraryBackup& b : backups_)
            if (b.url == pendingRestoreURL_)
                return "This will replace your current library with the backup from " +
                       dateText(b.date) + " containing " + QString::number(b.trackCount) +
                       " track(s). A backup of your current library will be created first. "
                       "Continue?";
    return "This will replace your current library with the selected backup. A backup of your "
           "current library will be created first. Continue?";
}

void LibraryBackupPresenter::refresh() {
    if (!library_) return;
    backups_ = library_->listBackups();
    emit changed();
}

void LibraryBackupPresenter::performManualBackup() {
    if (!library_) return;
    // An error from an earlier restore would otherwise stay beside the new message.
    restoreError_.clear();
    const std::optional<QString> newest = library_->manualBackup();
    lastBackupMessage_ =
        newest ? "Backup created: " + QFileInfo(*newest).fileName() : QString("Backup created");
    // Read after the backup is made, so that the list includes it.
    backups_ = library_->listBackups();
    emit changed();
}

void LibraryBackupPresenter::openBackupFolder() {
    if (!library_) return;
    const QString folder = library_->fileStore().baseDirectory() + "/Backups";
    // A folder that cannot be made is opened anyway; the file manager says why.
    QDir().mkpath(folder);
    foundation::openUrl(QUrl::fromLocalFile(folder));
}

// Nothing is restored yet. A second request simply replaces the first URL.
void LibraryBackupPresenter::requestRestore(const QString& url) {
    pendingRestoreURL_ = url;
    showRestoreConfirmation_ = true;
    emit changed();
}

void LibraryBackupPresenter::cancelRestore() {
    pendingRestoreURL_.clear();
    showRestoreConfirmation_ = false;
    emit changed();
}

void LibraryBackupPresenter::confirmRestore() {
    // The flag is lowered before the restore, because performRestore() emits changed() itself and
    // the question must already count as closed by then.
    const QString url = pendingRestoreURL_;
    showRestoreConfirmation_ = false;
    if (!url.isEmpty()) performRestore(url);
    pendingRestoreURL_.clear();
    emit changed();
}

// The success message and the new list are set only if restoreFromBackup() returns without
// throwing; an exception becomes the error text instead.
void LibraryBackupPresenter::performRestore(const QString& url) {
    if (!library_) return;
    restoreError_.clear();
    try {
        library_->restoreFromBackup(url);
        lastBackupMessage_ = "Library restored successfully";
        backups_ = library_->listBackups();
    } catch (const std::exception& e) {
        restoreError_ = "Restore failed: " + QString::fromStdString(e.what());
    }
    emit changed();
}

}  // namespace velkor::settings
