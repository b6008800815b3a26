#pragma once
// The "Library Backup" pane's state and actions, without Quick: the store's
// backups as rows, a backup on demand, the backups folder in the file
// manager and a confirmed restore. All of it on the GUI thread, the store's
// file work included.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <vector>

#include "velkor/library/library_store.hpp"

namespace velkor::settings {

class LibraryBackupPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's LibraryStore, handed in by the pane.
    Q_PROPERTY(QObject* library READ library WRITE setLibraryObject NOTIFY changed FINAL)
    // One map per backup, newest first: dateText, trackCountText, fileName, url.
    Q_PROPERTY(QVariantList backups READ backupRows NOTIFY changed FINAL)
    Q_PROPERTY(QString countText READ countText NOTIFY changed FINAL)
    // Empty while there is none.
    Q_PROPERTY(QString lastBackupMessage READ lastBackupMessage NOTIFY changed FINAL)
    Q_PROPERTY(bool messageIsError READ messageIsError NOTIFY changed FINAL)
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY changed FINAL)
    Q_PROPERTY(bool showRestoreConfirmation READ showRestoreConfirmation NOTIFY changed FINAL)
    Q_PROPERTY(QString pendingRestoreURL READ pendingRestoreURL NOTIFY changed FINAL)
    Q_PROPERTY(
        QString restoreConfirmationMessage READ restoreConfirmationMessage NOTIFY changed FINAL)

  public:
    explicit LibraryBackupPresenter(QObject* parent = nullptr);

    library::LibraryStore* library() const { return library_; }
    void setLibrary(library::LibraryStore* library);
    void setLibraryObject(QObject* library) {
        setLibrary(qobject_cast<library::LibraryStore*>(library));
    }

    const std::vector<library::LibraryBackup>& backups() const { return backups_; }
    QVariantList backupRows() const;
    QString countText() const;
    QString lastBackupMessage() const { return lastBackupMessage_; }
    bool messageIsError() const { return lastBackupMessage_.contains("Error"); }
    QString restoreError() const { return restoreError_; }
    bool showRestoreConfirmation() const { return showRestoreConfirmation_; }
    QString pendingRestoreURL() const { return pendingRestoreURL_; }
    QString restoreConfirmationMessage() const;

    // The pane came on screen: the list is read again.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void performManualBackup();
    Q_INVOKABLE void openBackupFolder();
    // A row's "Restore": asks for confirmation.
    Q_INVOKABLE void requestRestore(const QString& url);
    Q_INVOKABLE void cancelRestore();
    Q_INVOKABLE void confirmRestore();
    void performRestore(const QString& url);

    // A backup's date as the rows and the confirmation write it.
    static QString dateText(const QDateTime& date);

  signals:
    void changed();

  private:
    QPointer<library::LibraryStore> library_;
    std::vector<library::LibraryBackup> backups_;
    QString lastBackupMessage_;
    bool showRestoreConfirmation_ = false;
    QString pendingRestoreURL_;
    QString restoreError_;
};

}  // namespace velkor::settings
