#pragma once
// The Library tab's column browser: artists, the chosen artist's albums and
// the chosen album's tracks over the tab's filtered list (read through the
// same remembered answer as the tab), with its own choice of artist and album.
// The grouping is plain functions over the filtered list; the presenter holds
// the choice and feeds three list models keyed by name and by id.

#include <QAbstractListModel>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/foundation/file_chooser.hpp"
#include "velkor/library/track.hpp"
#include "velkor/library_browser/library_view.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library { class LibraryStore; }

namespace velkor::library_browser {

class LibraryViewPresenter;

// "%d:%02d" of the whole seconds (truncated toward zero, no hours field); a
// non-finite or negative value reads "0:00", one beyond the 64-bit range is
// clamped.
QString formatDuration(double seconds);
// The tempo truncated toward zero and " BPM"; non-finite reads "0 BPM".
QString tempoText(double bpm);

// The counts lines of the artist and album rows: "3 track(s) • 1 album(s)".
QString artistCountsText(qint64 trackCount, qint64 albumCount);
QString albumCountsText(qint64 trackCount);
// The first character of a name upper-cased (empty for an empty name).
QString nameInitial(const QString& name);

using TrackRefs = std::vector<const library::Track*>;

// Whether a track belongs to the artist entry / album entry of that name
// ("Working Files" and "Unsorted" stand for a missing or empty field).
bool inArtistGroup(const library::Track& t, const std::string& artist);
bool inAlbumGroup(const library::Track& t, const std::string& album);

// The artist entries of the list, each exact name once, "Working Files" when
// a track has none, in plain code-point order of the NFC forms.
std::vector<std::string> filteredArtists(const TrackRefs& tracks);
// One artist's album entries, "Unsorted" when one of its tracks has none.
std::vector<std::string> filteredAlbums(const TrackRefs& tracks, const std::string& artist);
// The tracks of one artist and album, stably sorted by `sortBy`.
TrackRefs getTracksForAlbum(const TrackRefs& tracks, const std::string& artist,
                            const std::string& album, LibraryView::SortOption sortBy);

struct ColumnSelection {
    std::optional<std::string> artist;
    std::optional<std::string> album;
    bool operator==(const ColumnSelection&) const = default;
};
// A choice that left its list replaced by the list's first entry (or none);
// never a choice where there was none.
ColumnSelection revalidateSelection(ColumnSelection s, const TrackRefs& tracks);
// The first artist and its first album when nothing is chosen.
ColumnSelection firstAppearance(ColumnSelection s, const TrackRefs& tracks);

// Names (artists or albums) in column order, keyed by the name: a new list
// arrives as removals and insertions; the summary rows re-read on
// `refreshAll` (the library changed) by `dataChanged`, and only the rows a
// view shows ask for them.
class NameListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role { NameRole = Qt::UserRole + 1, RevisionRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setNames(const std::vector<std::string>& names);
    void refreshAll();
    const std::vector<std::string>& names() const { return names_; }

  private:
    std::vector<std::string> names_;
    int revision_ = 0;
};

// The track column: copies of the records keyed by id.
class ColumnTrackModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role { IdRole = Qt::UserRole + 1, TrackRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setTracks(std::vector<library::Track> tracks);
    const std::vector<library::Track>& tracks() const { return tracks_; }
    // Which change the last `setTracks` made (for tests).
    enum class Change { none, rowsChanged, removed, inserted, reset };
    Change lastChange() const { return lastChange_; }

  private:
    std::vector<library::Track> tracks_;
    Change lastChange_ = Change::none;
};

class ColumnBrowserPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::library_browser::LibraryViewPresenter* browser READ browser WRITE setBrowser
                   NOTIFY browserChanged FINAL)
    // Whether the columns are on screen; off screen a change of the library's
    // tracks only marks them stale, and they are read once when shown again.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    // Empty while none is chosen (no entry has an empty name).
    Q_PROPERTY(QString selectedArtist READ selectedArtistText NOTIFY selectionChanged FINAL)
    Q_PROPERTY(QString selectedAlbum READ selectedAlbumText NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool hasArtist READ hasArtist NOTIFY selectionChanged FINAL)
    Q_PROPERTY(bool hasAlbum READ hasAlbum NOTIFY selectionChanged FINAL)
    Q_PROPERTY(ColumnFocus focusedColumn READ focusedColumn NOTIFY focusedColumnChanged FINAL)
    Q_PROPERTY(QObject* artistModel READ artistModelObject CONSTANT FINAL)
    Q_PROPERTY(QObject* albumModel READ albumModelObject CONSTANT FINAL)
    Q_PROPERTY(QObject* trackModel READ trackModelObject CONSTANT FINAL)
    Q_PROPERTY(bool noTracks READ noTracks NOTIFY tracksShownChanged FINAL)
    // Raised when a track row's marks (playing, selected, published,
    // analysing) may have changed; the rows' bindings read it.
    Q_PROPERTY(int marksRevision READ marksRevision NOTIFY marksChanged FINAL)
    Q_PROPERTY(QString siteName READ siteName CONSTANT FINAL)
    // The rows' picture picker; a `FileChooserDialog` in the view answers it.
    Q_PROPERTY(velkor::foundation::FileChooser* pictureChooser READ pictureChooser CONSTANT FINAL)
  public:
    enum class ColumnFocus { artists, albums, tracks };
    Q_ENUM(ColumnFocus)

    explicit ColumnBrowserPresenter(QObject* parent = nullptr);
    ~ColumnBrowserPresenter() override;

    LibraryViewPresenter* browser() const { return browser_; }
    void setBrowser(LibraryViewPresenter* b);
    bool active() const { return active_; }
    void setActive(bool active);

    const ColumnSelection& selection() const { return sel_; }
    QString selectedArtistText() const;
    QString selectedAlbumText() const;
    bool hasArtist() const { return sel_.artist.has_value(); }
    bool hasAlbum() const { return sel_.album.has_value(); }
    ColumnFocus focusedColumn() const { return focus_; }
    NameListModel* artistModel() { return &artists_; }
    NameListModel* albumModel() { return &albums_; }
    ColumnTrackModel* trackModel() { return &tracks_; }
    QObject* artistModelObject() { return &artists_; }
    QObject* albumModelObject() { return &albums_; }
    QObject* trackModelObject() { return &tracks_; }
    bool noTracks() const { return tracks_.rowCount() == 0; }

    // The tab's filtered list for the tab's five query values.
    TrackRefs filteredLibraryTracks() const;
    // Revalidations run since creation (for tests: one per changed query value).
    int revalidations() const { return revalidations_; }

    // The browser's root became visible in an exposed window.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void chooseArtist(const QString& name);
    Q_INVOKABLE void chooseAlbum(const QString& name);
    Q_INVOKABLE void revalidateSelection();
    // The track rows' actions that differ from the flat list's.
    Q_INVOKABLE void selectTrack(const QString& trackId);
    Q_INVOKABLE void playTrack(const QString& trackId);
    Q_INVOKABLE bool isTrackPlaying(const QString& trackId) const;
    // The drag's file: the audio folder joined with the track's file name.
    Q_INVOKABLE QString trackAudioURL(const QString& trackId) const;
    Q_INVOKABLE bool isTrackPublished(const QString& trackId) const;
    Q_INVOKABLE bool isTrackSelected(const QString& trackId) const;
    Q_INVOKABLE bool isTrackAnalyzing(const QString& trackId) const;
    int marksRevision() const { return marksRevision_; }
    static QString siteName();
    // What an artist or album row shows of the store's summary: "name",
    // "countsText", "initial", "hasPicture" and "picturePath" (the artwork
    // file, empty without a picture).
    Q_INVOKABLE QVariantMap artistRow(const QString& name) const;
    Q_INVOKABLE QVariantMap albumRow(const QString& album) const;
    // The file a track row's artwork shows: its own artwork name when set
    // (the file is not looked at), else the chosen album's; empty for none.
    Q_INVOKABLE QString trackArtworkPath(const QString& trackId) const;

    // A track row's five menu commands go to this browser's own tab as
    // `trackCommand`, with "trackId" as a QUuid; other names are refused.
    Q_INVOKABLE void postTrackCommand(const QString& name, const QString& trackId);
    // A drop's text goes to the tab unchecked as "MoveTrackToArtist" or
    // "MoveTrackToAlbum" (the tab's handler reads it).
    Q_INVOKABLE void dropOnArtist(const QString& text, const QString& artist);
    Q_INVOKABLE void dropOnAlbum(const QString& text, const QString& artist, const QString& album);
    // "RenameArtist", "DeleteArtist" and "SetArtistPhoto" (the picture removed:
    // no "url") go to this browser's own tab as `artistCommand`; the album
    // row's three ("RenameAlbum", "DeleteAlbum", "SetAlbumArtwork") likewise
    // as `albumCommand`. Other names are refused.
    Q_INVOKABLE void postArtistCommand(const QString& name, const QString& artist);
    Q_INVOKABLE void postAlbumCommand(const QString& name, const QString& artist,
                                      const QString& album);
    // The rows' "Change Photo..." / "Change Album Art...": one JPEG, PNG or
    // HEIC file asked for, then "SetArtistPhoto" / "SetAlbumArtwork" to the
    // tab, as above, with its URL under "url"; a cancelled picker sends
    // nothing.
    Q_INVOKABLE void changeArtistPhoto(const QString& artist);
    Q_INVOKABLE void changeAlbumArtwork(const QString& artist, const QString& album);
    foundation::FileChooser* pictureChooser() { return &pictureChooser_; }
    static QStringList pictureNameFilters();

  signals:
    // An artist row's command with its user info, for this browser's tab
    // alone (`setBrowser` connects it to the tab's `takeArtistCommand`), so
    // another window's Library tab neither hears nor repeats it.
    void artistCommand(const QString& name, const QVariantMap& info);
    // The same for an album row's commands (`takeAlbumCommand`).
    void albumCommand(const QString& name, const QVariantMap& info);
    // The same for a track row's menu commands and the drops (`takeTrackCommand`).
    void trackCommand(const QString& name, const QVariantMap& info);
    void browserChanged();
    void activeChanged();
    void selectionChanged();
    void focusedColumnChanged();
    void tracksShownChanged();
    void marksChanged();

  private:
    struct Query {
        QString search, filterType, filterValue, rating, sort;
    };
    Query currentQuery() const;
    void queryMaybeChanged();
    void setSelection(ColumnSelection s);
    void setFocus(ColumnFocus f);
    void refreshLists(bool libraryChanged);
    const library::Track* columnTrack(const QString& trackId) const;
    void insertPicture(QVariantMap& m, bool present, const std::optional<std::string>& fileName) const;
    struct ArtistCounts {
        qint64 tracks = 0, albums = 0;
    };
    const std::unordered_map<std::string, ArtistCounts>& artistCounts() const;

    QPointer<LibraryViewPresenter> browser_;
    QPointer<library::LibraryStore> library_;
    std::vector<QMetaObject::Connection> connections_;
    ColumnSelection sel_;
    ColumnFocus focus_ = ColumnFocus::artists;
    Query last_;
    int revalidations_ = 0;
    int marksRevision_ = 0;
    bool active_ = true;
    // The library's tracks changed while off screen.
    bool stale_ = false;
    // Dropped whenever the library's tracks change.
    mutable std::optional<std::unordered_map<std::string, ArtistCounts>> artistCounts_;
    // The selected album's picture file for its track rows: each row would
    // otherwise walk the whole library for it. Dropped whenever the lists,
    // the selection, the records or the album metadata change.
    mutable std::optional<std::optional<std::string>> albumArtwork_;
    NameListModel artists_;
    NameListModel albums_;
    ColumnTrackModel tracks_;
    foundation::FileChooser pictureChooser_;
};

}  // namespace velkor::library_browser
