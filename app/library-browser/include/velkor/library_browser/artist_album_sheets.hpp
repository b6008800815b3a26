/*
 * Holds the state behind the Library tab's dialogs for making, renaming and deleting artists and
 * albums: visibility flags, name drafts and the artist or album a dialog is about. QML binds to
 * the flags and drafts and can write them, while the targets are set from C++ and reach QML only
 * as read-only texts and has-flags derived from them. A dialog's save, confirm and cancel
 * callbacks take no arguments, whereas the delete and rename operations are given their names by
 * the caller. Flag, draft and target are separate fields, so a caller raising a dialog has to see
 * to each one it needs.
 */
#pragma once
// The Library tab's sheets and alerts of artists and albums: New Artist, New
// Album, the rename sheets and the delete alerts, with the names they edit,
// what each is for, and the operations they end in (through the library
// store, on its worker; the log lines follow once the files are done).
// Made by the tab's presenter, which raises them for the header's menu, the
// application menu and its column browser's commands. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace velkor::library_browser {

// The name alone is enough here, since the class below only takes and keeps a reference to it.
class LibraryViewPresenter;

class ArtistAlbumSheetsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Library tab's presenter")

    Q_PROPERTY(bool showNewArtist READ showNewArtist WRITE setShowNewArtist NOTIFY showNewArtistChanged FINAL)
    Q_PROPERTY(bool showNewAlbum READ showNewAlbum WRITE setShowNewAlbum NOTIFY showNewAlbumChanged FINAL)
    Q_PROPERTY(QString newArtistName READ newArtistName WRITE setNewArtistName NOTIFY newArtistNameChanged FINAL)
    Q_PROPERTY(QString newAlbumName READ newAlbumName WRITE setNewAlbumName NOTIFY newAlbumNameChanged FINAL)
    Q_PROPERTY(bool showEditArtist READ showEditArtist WRITE setShowEditArtist NOTIFY showEditArtistChanged FINAL)
    Q_PROPERTY(bool showEditAlbum READ showEditAlbum WRITE setShowEditAlbum NOTIFY showEditAlbumChanged FINAL)
    Q_PROPERTY(QString editedArtistName READ editedArtistName WRITE setEditedArtistName NOTIFY editedArtistNameChanged FINAL)
    Q_PROPERTY(QString editedAlbumName READ editedAlbumName WRITE setEditedAlbumName NOTIFY editedAlbumNameChanged FINAL)
    Q_PROPERTY(bool showDeleteArtistConfirmation READ showDeleteArtistConfirmation WRITE setShowDeleteArtistConfirmation NOTIFY showDeleteArtistConfirmationChanged FINAL)
    Q_PROPERTY(bool showDeleteAlbumConfirmation READ showDeleteAlbumConfirmation WRITE setShowDeleteAlbumConfirmation NOTIFY showDeleteAlbumConfirmationChanged FINAL)
    // What the sheets and alerts are built from.
    Q_PROPERTY(bool hasArtistToEdit READ hasArtistToEdit NOTIFY artistToEditChanged FINAL)
    Q_PROPERTY(QString artistToEditName READ artistToEditName NOTIFY artistToEditChanged FINAL)
    Q_PROPERTY(bool hasAlbumToEdit READ hasAlbumToEdit NOTIFY albumToEditChanged FINAL)
    Q_PROPERTY(QString albumToEditArtist READ albumToEditArtist NOTIFY albumToEditChanged FINAL)
    Q_PROPERTY(QString albumToEditAlbum READ albumToEditAlbum NOTIFY albumToEditChanged FINAL)
    Q_PROPERTY(QString deleteArtistMessage READ deleteArtistMessage NOTIFY artistToDeleteChanged FINAL)
    Q_PROPERTY(QString deleteAlbumMessage READ deleteAlbumMessage NOTIFY albumToDeleteChanged FINAL)

  public:
    // An album is named by its artist and title together, since two artists can have albums of the
    // same title: {"A", "Live"} and {"B", "Live"} are different albums. Equality compares both
    // strings exactly, so "Live" and "live" differ too.
    struct AlbumRef {
        std::string artist;
        std::string album;
        bool operator==(const AlbumRef&) const = default;
    };

    // The tab is kept by reference for this object's whole life, so it must outlive it. No QObject
    // parent is taken here.
    explicit ArtistAlbumSheetsPresenter(LibraryViewPresenter& tab);

    bool showNewArtist() const { return showNewArtist_; }
    void setShowNewArtist(bool v);
    bool showNewAlbum() const { return showNewAlbum_; }
    void setShowNewAlbum(bool v);
    QString newArtistName() const { return newArtistName_; }
    void setNewArtistName(const QString& v);
    QString newAlbumName() const { return newAlbumName_; }
    void setNewAlbumName(const QString& v);
    bool showEditArtist() const { return showEditArtist_; }
    void setShowEditArtist(bool v);
    bool showEditAlbum() const { return showEditAlbum_; }
    void setShowEditAlbum(bool v);
    QString editedArtistName() const { return editedArtistName_; }
    void setEditedArtistName(const QString& v);
    QString editedAlbumName() const { return editedAlbumName_; }
    void setEditedAlbumName(const QString& v);
    bool showDeleteArtistConfirmation() const { return showDeleteArtistConfirmation_; }
    void setShowDeleteArtistConfirmation(bool v);
    bool showDeleteAlbumConfirmation() const { return showDeleteAlbumConfirmation_; }
    void setShowDeleteAlbumConfirmation(bool v);

    // No value means no artist is chosen, which is not the same as an artist whose name is empty.
    // The reference is to the member itself: copy the value if it is still needed after the setter
    // runs.
    const std::optional<std::string>& artistToEdit() const { return artistToEdit_; }
    void setArtistToEdit(std::optional<std::string> a);
    const std::optional<AlbumRef>& albumToEdit() const { return albumToEdit_; }
    void setAlbumToEdit(std::optional<AlbumRef> a);
    // Kept apart from the artist to edit, so choosing one to delete leaves a rename's target as it
    // was.
    const std::optional<std::string>& artistToDelete() const { return artistToDelete_; }
    void setArtistToDelete(std::optional<std::string> a);
    const std::optional<AlbumRef>& albumToDelete() const { return albumToDelete_; }
    void setAlbumToDelete(std::optional<AlbumRef> a);

    // Tells apart what the name below cannot: with no target and with a target of "",
    // `artistToEditName` reads empty both times.
    bool hasArtistToEdit() const { return artistToEdit_.has_value(); }
    QString artistToEditName() const { return QString::fromStdString(artistToEdit_.value_or("")); }
    bool hasAlbumToEdit() const { return albumToEdit_.has_value(); }
    // Artist and title share one notify signal, so bindings to either are read again when the pair
    // changes. Without a target both are empty.
    QString albumToEditArtist() const {
        return albumToEdit_ ? QString::fromStdString(albumToEdit_->artist) : QString();
    }
    QString albumToEditAlbum() const {
        return albumToEdit_ ? QString::fromStdString(albumToEdit_->album) : QString();
    }
    // The alerts' messages, with the name between straight quotation marks.
    QString deleteArtistMessage() const;
    // QML reads this again only on `albumToDeleteChanged`, so a text that came to depend on
    // anything else would go stale in an open alert.
    QString deleteAlbumMessage() const;

    // The operations. Failures are log lines only.
    Q_INVOKABLE void createNewArtist();
    Q_INVOKABLE void createNewAlbum();
    Q_INVOKABLE void deleteArtist(const QString& artist);
    Q_INVOKABLE void deleteAlbum(const QString& artist, const QString& album);
    Q_INVOKABLE void renameArtist(const QString& from, const QString& to);
    // The artist is needed beside the old title to say which album is meant: ("A", "Live", "Live
    // 2") names the "Live" of A, not that of another artist.
    Q_INVOKABLE void renameAlbum(const QString& artist, const QString& from, const QString& to);
    // The sheets' and alerts' callbacks, in the frame's order of presentations.
    Q_INVOKABLE void saveNewArtist();
    Q_INVOKABLE void cancelNewArtist();
    Q_INVOKABLE void confirmDeleteArtist();
    Q_INVOKABLE void cancelDeleteArtist();
    Q_INVOKABLE void confirmDeleteAlbum();
    Q_INVOKABLE void cancelDeleteAlbum();
    Q_INVOKABLE void saveNewAlbum();
    Q_INVOKABLE void cancelNewAlbum();
    Q_INVOKABLE void saveEditArtist();
    Q_INVOKABLE void cancelEditArtist();
    Q_INVOKABLE void saveEditAlbum();
    Q_INVOKABLE void cancelEditAlbum();

  signals:
    void showNewArtistChanged();
    void showNewAlbumChanged();
    void newArtistNameChanged();
    void newAlbumNameChanged();
    void showEditArtistChanged();
    void showEditAlbumChanged();
    void editedArtistNameChanged();
    void editedAlbumNameChanged();
    void showDeleteArtistConfirmationChanged();
    void showDeleteAlbumConfirmationChanged();
    // Notifies both `hasArtistToEdit` and `artistToEditName`, so the target has to be stored
    // before this is emitted, or bindings read the old one.
    void artistToEditChanged();
    void albumToEditChanged();
    void artistToDeleteChanged();
    void albumToDeleteChanged();

  private:
    LibraryViewPresenter& tab_;
    bool showNewArtist_{false};
    bool showNewAlbum_{false};
    QString newArtistName_;
    QString newAlbumName_;
    bool showEditArtist_{false};
    bool showEditAlbum_{false};
    // The draft has its own field, so typing leaves the name being replaced readable in
    // `artistToEdit_`; a rename needs both the old name and the new.
    QString editedArtistName_;
    QString editedAlbumName_;
    bool showDeleteArtistConfirmation_{false};
    bool showDeleteAlbumConfirmation_{false};
    // Targets are std::string and drafts QString: the getters above convert with `fromStdString`,
    // which reads the bytes as UTF-8.
    std::optional<std::string> artistToEdit_;
    std::optional<AlbumRef> albumToEdit_;
    std::optional<std::string> artistToDelete_;
    std::optional<AlbumRef> albumToDelete_;
};

}  // namespace velkor::library_browser
