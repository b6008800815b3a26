#pragma once
// What the two move sheets show, without Quick: the artists and albums they
// offer, the current and the new location, and the state of their two rows
// (picker or new-name line). The chosen artist and album are the caller's
// bindings; this object writes them only when the person picks an entry or
// creates a name. The lists are read from the store afresh on every change
// of the chosen artist or of the library's tracks, never kept across one;
// while the sheet is off screen such a change only marks them stale, and they
// are read once when it shows.
// One presenter belongs to one presented sheet: `reset()` starts it over.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <string>

#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::library::dialogs {

// The store as the move sheets' input type (the organisation sheet's module
// names it too; both names are the one C++ type).
struct DialogsLibraryStoreForeign {
    Q_GADGET
    QML_FOREIGN(velkor::library::LibraryStore)
    QML_NAMED_ELEMENT(LibraryStore)
    QML_UNCREATABLE("the application's one library")
};

class MoveTrackSheetPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::library::LibraryStore* library READ library WRITE setLibrary NOTIFY
                   libraryChanged FINAL)
    // Whether the sheet is on screen.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* selectedArtist READ selectedArtist WRITE
                   setSelectedArtist NOTIFY selectedArtistChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* selectedAlbum READ selectedAlbum WRITE
                   setSelectedAlbum NOTIFY selectedAlbumChanged FINAL)
    Q_PROPERTY(
        QStringList availableArtists READ availableArtists NOTIFY availableArtistsChanged FINAL)
    Q_PROPERTY(QStringList availableAlbumsForSelectedArtist READ availableAlbumsForSelectedArtist
                   NOTIFY availableAlbumsChanged FINAL)
    Q_PROPERTY(QString artistText READ artistText NOTIFY choiceChanged FINAL)
    Q_PROPERTY(QString albumText READ albumText NOTIFY choiceChanged FINAL)
    Q_PROPERTY(int artistIndex READ artistIndex NOTIFY choiceChanged FINAL)
    Q_PROPERTY(int albumIndex READ albumIndex NOTIFY choiceChanged FINAL)
    Q_PROPERTY(bool albumPickerEnabled READ albumPickerEnabled NOTIFY choiceChanged FINAL)
    Q_PROPERTY(QString newLocationText READ newLocationText NOTIFY choiceChanged FINAL)
    Q_PROPERTY(QString trackTitle READ trackTitle NOTIFY trackChanged FINAL)
    Q_PROPERTY(QString currentLocationText READ currentLocationText NOTIFY trackChanged FINAL)
    Q_PROPERTY(bool showNewArtistField READ showNewArtistField NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool showNewAlbumField READ showNewAlbumField NOTIFY rowsChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* newArtistName READ newArtistName CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* newAlbumName READ newAlbumName CONSTANT FINAL)
    Q_PROPERTY(bool canCreateArtist READ canCreateArtist NOTIFY rowsChanged FINAL)
    Q_PROPERTY(bool canCreateAlbum READ canCreateAlbum NOTIFY rowsChanged FINAL)

  public:
    // The names under which the store files a track without artist or album.
    static constexpr const char* unknownArtist = "Unknown Artist";
    static constexpr const char* singles = "Singles";

    explicit MoveTrackSheetPresenter(QObject* parent = nullptr);

    LibraryStore* library() const { return library_; }
    void setLibrary(LibraryStore* library);
    bool active() const { return active_; }
    void setActive(bool active);
    foundation::TextBinding* selectedArtist() const { return artist_; }
    void setSelectedArtist(foundation::TextBinding* binding);
    foundation::TextBinding* selectedAlbum() const { return album_; }
    void setSelectedAlbum(foundation::TextBinding* binding);

    const QStringList& availableArtists() const { return artists_; }
    const QStringList& availableAlbumsForSelectedArtist() const { return albums_; }
    QString artistText() const;
    QString albumText() const;
    // The entry of the picker that carries the binding's value, else -1 (the
    // box then shows the value itself).
    int artistIndex() const { return int(artists_.indexOf(artistText())); }
    int albumIndex() const { return int(albums_.indexOf(albumText())); }
    bool albumPickerEnabled() const { return !artistText().isEmpty(); }
    QString newLocationText() const;

    // The track of the single sheet: only its title, artist and album.
    void setTrack(const Track& track);
    // The same from QML: {title, artist, album}; an artist or album that is
    // missing, null or undefined is absent, an empty text is a name.
    Q_INVOKABLE void setTrackFields(const QVariantMap& fields);
    const QString& trackTitle() const { return title_; }
    QString currentLocationText() const;

    bool showNewArtistField() const { return showNewArtist_; }
    bool showNewAlbumField() const { return showNewAlbum_; }
    foundation::TextBinding* newArtistName() { return &newArtist_; }
    foundation::TextBinding* newAlbumName() { return &newAlbum_; }
    bool canCreateArtist() const;
    bool canCreateAlbum() const;

    // A picker's entry chosen: its name into the binding.
    Q_INVOKABLE void chooseArtist(const QString& name);
    Q_INVOKABLE void chooseAlbum(const QString& name);
    // The plus buttons, and the new-name lines' Cancel and Create.
    Q_INVOKABLE void openNewArtist();
    Q_INVOKABLE void cancelNewArtist();
    Q_INVOKABLE void createNewArtist();
    Q_INVOKABLE void openNewAlbum();
    Q_INVOKABLE void cancelNewAlbum();
    Q_INVOKABLE void createNewAlbum();
    // A new presentation: pickers shown, new names empty, lists read again.
    Q_INVOKABLE void reset();
    // Reads both lists from the store again.
    Q_INVOKABLE void refresh();

  signals:
    void libraryChanged();
    void activeChanged();
    void selectedArtistChanged();
    void selectedAlbumChanged();
    void availableArtistsChanged();
    void availableAlbumsChanged();
    void choiceChanged();
    void trackChanged();
    void rowsChanged();

  private:
    bool refreshAlbums();  // true when the list changed
    void setRows(bool artist, bool album);
    QPointer<LibraryStore> library_;
    QPointer<foundation::TextBinding> artist_;
    QPointer<foundation::TextBinding> album_;
    QMetaObject::Connection libraryConn_, artistConn_, albumConn_;
    QStringList artists_, albums_;
    QString title_;
    std::optional<QString> trackArtist_, trackAlbum_;
    bool showNewArtist_ = false, showNewAlbum_ = false;
    foundation::TextBinding newArtist_, newAlbum_;
    bool active_ = true;
    // A change came while off screen: the lists are read when it shows.
    bool stale_ = false;
};

}  // namespace velkor::library::dialogs
