#pragma once
// The "Library Location" pane's state and actions, without Quick: the data
// folder in force with its size and badge, the folder in the file manager,
// and a confirmed move of the whole library into a chosen folder's
// "VelkorMusicStudio" or back to the default folder. The size walk and the
// move run on the settings library's worker threads; the move's outcome on
// the GUI thread (the library saved into the new folder, then read back)
// runs whether or not the pane still exists.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "velkor/foundation/folder_chooser.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::settings {

class LibraryLocationPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's LibraryStore, handed in by the pane.
    Q_PROPERTY(QObject* library READ library WRITE setLibraryObject NOTIFY changed FINAL)
    Q_PROPERTY(velkor::foundation::FolderChooser* chooser READ chooser CONSTANT FINAL)
    Q_PROPERTY(QString currentPath READ currentPath NOTIFY changed FINAL)
    Q_PROPERTY(bool isCustomLocation READ isCustomLocation NOTIFY changed FINAL)
    Q_PROPERTY(QString librarySize READ librarySize NOTIFY changed FINAL)
    Q_PROPERTY(bool isMoving READ isMoving NOTIFY changed FINAL)
    // Empty while there is none.
    Q_PROPERTY(QString moveProgress READ moveProgress NOTIFY changed FINAL)
    Q_PROPERTY(QString moveError READ moveError NOTIFY changed FINAL)
    Q_PROPERTY(QString moveSuccess READ moveSuccess NOTIFY changed FINAL)
    Q_PROPERTY(bool showMoveConfirmation READ showMoveConfirmation NOTIFY changed FINAL)
    Q_PROPERTY(QString pendingNewURL READ pendingNewURL NOTIFY changed FINAL)
    Q_PROPERTY(bool showResetConfirmation READ showResetConfirmation NOTIFY changed FINAL)
    Q_PROPERTY(QString moveConfirmationMessage READ moveConfirmationMessage NOTIFY changed FINAL)
    Q_PROPERTY(QString resetConfirmationMessage READ resetConfirmationMessage NOTIFY changed FINAL)

  public:
    // Runs on "velkor-relocate"; throws like FileStore::relocateLibrary.
    using Relocate = std::function<void(library::FileStore& files, const QString& destination)>;

    explicit LibraryLocationPresenter(QObject* parent = nullptr);

    library::LibraryStore* library() const { return library_; }
    void setLibrary(library::LibraryStore* library);
    void setLibraryObject(QObject* library) {
        setLibrary(qobject_cast<library::LibraryStore*>(library));
    }
    foundation::FolderChooser* chooser() { return &chooser_; }
    // Tests: what the move runs in place of the file store's relocation.
    void setRelocate(Relocate relocate) { relocate_ = std::move(relocate); }

    QString currentPath() const { return currentPath_; }
    bool isCustomLocation() const { return isCustomLocation_; }
    QString librarySize() const { return librarySize_; }
    bool isMoving() const { return isMoving_; }
    QString moveProgress() const { return moveProgress_; }
    QString moveError() const { return moveError_; }
    QString moveSuccess() const { return moveSuccess_; }
    bool showMoveConfirmation() const { return showMoveConfirmation_; }
    QString pendingNewURL() const { return pendingNewURL_; }
    bool showResetConfirmation() const { return showResetConfirmation_; }
    QString moveConfirmationMessage() const;
    QString resetConfirmationMessage() const;

    // The pane came on screen, or a move succeeded.
    Q_INVOKABLE void refreshInfo();
    Q_INVOKABLE void chooseNewLocation();
    Q_INVOKABLE void cancelMove();
    Q_INVOKABLE void confirmMove();
    Q_INVOKABLE void requestReset();
    Q_INVOKABLE void cancelReset();
    Q_INVOKABLE void confirmReset();
    Q_INVOKABLE void showInFiles();
    void performMove(const QString& destination);

    // The size text of a byte count: decimal units, "0 bytes" for none.
    static QString sizeText(qint64 bytes);

  signals:
    void changed();

  private:
    void chosen(const QString& folder);
    void moveFinished(const QString& destination, const QString& error, bool failed);

    QPointer<library::LibraryStore> library_;
    foundation::FolderChooser chooser_;
    Relocate relocate_;
    QString currentPath_;
    bool isCustomLocation_ = false;
    QString librarySize_ = "Calculating...";
    bool isMoving_ = false;
    QString moveProgress_;
    QString moveError_;
    QString moveSuccess_;
    bool showMoveConfirmation_ = false;
    QString pendingNewURL_;
    bool showResetConfirmation_ = false;
};

}  // namespace velkor::settings
