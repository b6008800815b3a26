#pragma once
// The "Library Organization" sheet's rules, without Quick: the artists, the
// albums of the chosen artist with their counts and the folder preview, all
// from the store's lists, re-read when its tracks change while the sheet is
// active (on screen) and once when it becomes active after a change; the two
// create forms' state; making an empty artist or album folder under the
// audio folder; organising every file; opening the audio folder.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "velkor/foundation/text_binding.hpp"
#include "velkor/library/library_store.hpp"

namespace velkor::library::view {

// The application's library as QML sees it: handed in, never made there.
struct LibraryStoreForeign {
    Q_GADGET
    QML_FOREIGN(velkor::library::LibraryStore)
    QML_NAMED_ELEMENT(LibraryStore)
    QML_UNCREATABLE("the application's one library")
};

// Rows keyed by name: an artist or album with its count text. The same
// names in the same order change only the rows that differ.
class OrganizerRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role { NameRole = Qt::UserRole + 1, DetailRole };
    struct Row {
        QString name;
        QString detail;
        bool operator==(const Row&) const = default;
    };
    explicit OrganizerRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return rows_; }
    void setRows(std::vector<Row> rows);

  private:
    std::vector<Row> rows_;
};

// The preview's lines: the text, whether it is drawn in the secondary
// colour (album lines), and the gap above it (4 before an artist's block,
// 2 inside one).
class FolderPreviewModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role { TextRole = Qt::UserRole + 1, SecondaryRole, GapRole };
    struct Line {
        QString text;
        bool secondary = false;
        int gap = 0;
        bool operator==(const Line&) const = default;
    };
    explicit FolderPreviewModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Line>& lines() const { return lines_; }
    void setLines(std::vector<Line> lines);

  private:
    std::vector<Line> lines_;
};

class ArtistAlbumManagerPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::library::LibraryStore* library READ library WRITE setLibrary NOTIFY
                   libraryChanged FINAL)
    // Whether the sheet is on screen; off screen a change of the store only
    // marks the lists stale (every change re-read all artists' albums).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    // The chosen artist; an empty text is an artist name of its own, so
    // "none" is `hasSelectedArtist` false.
    Q_PROPERTY(QString selectedArtist READ selectedArtist WRITE selectArtist NOTIFY
                   selectionChanged FINAL)
    Q_PROPERTY(bool hasSelectedArtist READ hasSelectedArtist NOTIFY selectionChanged FINAL)
    Q_PROPERTY(int selectedArtistRow READ selectedArtistRow NOTIFY selectedRowChanged FINAL)
    Q_PROPERTY(QString albumsTitle READ albumsTitle NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool showNewArtistSheet READ showNewArtistSheet WRITE setShowNewArtistSheet NOTIFY
                   showNewArtistSheetChanged FINAL)
    Q_PROPERTY(bool showNewAlbumSheet READ showNewAlbumSheet WRITE setShowNewAlbumSheet NOTIFY
                   showNewAlbumSheetChanged FINAL)
    // The artist the create-album form was opened for.
    Q_PROPERTY(QString albumSheetArtist READ albumSheetArtist NOTIFY showNewAlbumSheetChanged FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* newArtistName READ newArtistName CONSTANT FINAL)
    Q_PROPERTY(velkor::foundation::TextBinding* newAlbumName READ newAlbumName CONSTANT FINAL)
    Q_PROPERTY(velkor::library::view::OrganizerRowsModel* artists READ artists CONSTANT FINAL)
    Q_PROPERTY(velkor::library::view::OrganizerRowsModel* albums READ albums CONSTANT FINAL)
    Q_PROPERTY(velkor::library::view::FolderPreviewModel* preview READ preview CONSTANT FINAL)
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)
    Q_PROPERTY(QString noArtistText READ noArtistText CONSTANT FINAL)

  public:
    using Print = std::function<void(const std::string&)>;
    using OpenURL = std::function<bool(const QUrl&)>;

    explicit ArtistAlbumManagerPresenter(QObject* parent = nullptr);
    ~ArtistAlbumManagerPresenter() override;

    // Tests: the "[LibraryManager] " lines (standard output by default) and
    // the desktop's opening of a folder (QDesktopServices by default).
    void setPrint(Print print) { print_ = std::move(print); }
    void setOpenURL(OpenURL open) { openURL_ = std::move(open); }

    LibraryStore* library() const { return library_; }
    void setLibrary(LibraryStore* library);
    bool active() const { return active_; }
    void setActive(bool active);

    const QString& selectedArtist() const { return selectedArtist_; }
    bool hasSelectedArtist() const { return hasSelectedArtist_; }
    int selectedArtistRow() const;
    Q_INVOKABLE void selectArtist(const QString& name);
    Q_INVOKABLE void clearSelection();
    QString albumsTitle() const;

    bool showNewArtistSheet() const { return showNewArtistSheet_; }
    void setShowNewArtistSheet(bool show);
    bool showNewAlbumSheet() const { return showNewAlbumSheet_; }
    void setShowNewAlbumSheet(bool show);
    const QString& albumSheetArtist() const { return albumSheetArtist_; }

    foundation::TextBinding* newArtistName() { return &newArtistName_; }
    foundation::TextBinding* newAlbumName() { return &newAlbumName_; }
    OrganizerRowsModel* artists() { return &artists_; }
    OrganizerRowsModel* albums() { return &albums_; }
    FolderPreviewModel* preview() { return &preview_; }
    static QString fixedFontFamily();
    static QString noArtistText() { return QStringLiteral("Select an artist to see albums"); }

    // Audio/<typed name>/Singles, and Audio/<artist>/<typed album>: made
    // with their parents unless the name is empty or the folder would lie
    // outside the audio folder; the typed name is emptied either way.
    Q_INVOKABLE void createNewArtist();
    Q_INVOKABLE void createNewAlbum(const QString& artist);
    // The forms' two buttons: create (or not) and close.
    Q_INVOKABLE void saveNewArtist();
    Q_INVOKABLE void cancelNewArtist();
    Q_INVOKABLE void saveNewAlbum();
    Q_INVOKABLE void cancelNewAlbum();
    Q_INVOKABLE void organizeAllFiles();
    Q_INVOKABLE void showInFiles();

    // Reads the store's lists again (its change signal calls it).
    void refresh();

  signals:
    void libraryChanged();
    void activeChanged();
    void selectionChanged();
    void selectedRowChanged();
    void showNewArtistSheetChanged();
    void showNewAlbumSheetChanged();

  private:
    void print(const std::string& line) const;
    void refreshAlbums();
    void tracksDidChange();

    QPointer<LibraryStore> library_;
    QMetaObject::Connection tracksConnection_;
    bool active_ = true;
    bool stale_ = false;
    // The store's groups as the last refresh read them.
    std::vector<LibraryArtistGroup> groups_;
    QString selectedArtist_;
    bool hasSelectedArtist_ = false;
    bool showNewArtistSheet_ = false;
    bool showNewAlbumSheet_ = false;
    QString albumSheetArtist_;
    bool albumSheetHasArtist_ = false;
    foundation::TextBinding newArtistName_;
    foundation::TextBinding newAlbumName_;
    OrganizerRowsModel artists_;
    OrganizerRowsModel albums_;
    FolderPreviewModel preview_;
    Print print_;
    OpenURL openURL_;
    int lastSelectedRow_ = -1;
};

}  // namespace velkor::library::view
