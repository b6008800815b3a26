#pragma once
// The Library tab's state and its row actions, without Quick. Each tab (the
// main window's and the pop-out window's) makes its own presenter over the
// application's stores. Every list of tracks the tab shows comes from one
// filtered list, read through the track query's remembered answer at each
// change of the library or of the five query choices; the flat list's model
// follows it. Views never change the library: each control calls one
// operation here, which goes through the library store, the player, the
// listening queue, the back end, the publisher or the cross-tab coordinator.
// Each section of the tab's view (the header bar, the track rows, the batch
// toolbar, the export dialog, the detail sheet, the sheets of artists,
// albums and moves, the file progress, the tab's other dialogs) has a
// presenter of its own, made here over this one's state and handed to its
// view as a constant property.
// While it exists it answers the named notifications of the application menu
// (see `handleNotification`), and its own rows' commands, each straight from
// the row (`takeTrackCommand`, `takeArtistCommand`, `takeAlbumCommand`). GUI
// thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/file_chooser.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/dialogs/export_view_presenter.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/player/playback_queue.hpp"
#include "velkor/library/track.hpp"
#include "velkor/library_browser/artist_album_sheets.hpp"
#include "velkor/library_browser/file_progress.hpp"
#include "velkor/library_browser/filtered_track_list_model.hpp"
#include "velkor/library_browser/library_header.hpp"
#include "velkor/library_browser/track_move_sheets.hpp"
#include "velkor/library_browser/track_list.hpp"
#include "velkor/library_browser/batch_toolbar.hpp"
#include "velkor/library_browser/export_sheets.hpp"
#include "velkor/library_browser/track_detail_sheet.hpp"
#include "velkor/library_browser/tab_dialogs.hpp"
#include "velkor/library_browser/library_view.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/run/stem_separation_run.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The application's stores, handed in by the window.
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY storesChanged FINAL)
    // The same store typed, for the sheets that take it.
    Q_PROPERTY(velkor::library::LibraryStore* libraryStore READ libraryStore NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::player::AudioPlayer* player READ player WRITE setPlayer NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(velkor::player::PlaybackQueue* playbackQueue READ playbackQueue WRITE
                   setPlaybackQueue NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* studioCoordinator READ studioCoordinatorObject WRITE
                   setStudioCoordinatorObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* publisherStore READ publisherStoreObject WRITE setPublisherStoreObject
                   NOTIFY storesChanged FINAL)

    // The state whose values QML reads and writes as they are.
    Q_PROPERTY(QString selectedFilterValue READ selectedFilterValue WRITE setSelectedFilterValue NOTIFY selectedFilterValueChanged FINAL)
    Q_PROPERTY(bool selectionMode READ selectionMode WRITE setSelectionMode NOTIFY selectionModeChanged FINAL)
    // The sheets and alert over tracks' places: Move Track, the batch move and delete.
    Q_PROPERTY(velkor::library_browser::TrackMoveSheetsPresenter* trackMoveSheets READ
                   trackMoveSheets CONSTANT FINAL)
    // An operation on files under way for 0.5 s: its progress dialog's own presenter.
    Q_PROPERTY(velkor::library_browser::FileProgressPresenter* fileProgress READ fileProgress
                   CONSTANT FINAL)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    // The three choices by their texts (what the pickers show); a text that
    // is not one of a choice's is refused.
    Q_PROPERTY(QString filterType READ filterTypeRaw WRITE setFilterTypeRaw NOTIFY filterTypeChanged FINAL)
    Q_PROPERTY(QString ratingFilter READ ratingFilterRaw WRITE setRatingFilterRaw NOTIFY
                   ratingFilterChanged FINAL)
    Q_PROPERTY(QString sortBy READ sortByRaw WRITE setSortByRaw NOTIFY sortByChanged FINAL)
    Q_PROPERTY(ViewMode viewMode READ viewModeValue WRITE setViewModeValue NOTIFY viewModeChanged FINAL)

    // The state held as records, as the views read it.
    Q_PROPERTY(QString selectedTrackId READ selectedTrackIdText NOTIFY selectedTrackChanged FINAL)
    Q_PROPERTY(QString analyzingTrackId READ analyzingTrackIdText NOTIFY analyzingTrackIdChanged FINAL)

    // What the track area shows, worked out at each change.
    Q_PROPERTY(TrackArea trackArea READ trackArea NOTIFY trackAreaChanged FINAL)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filteredChanged FINAL)
    Q_PROPERTY(int libraryTrackCount READ libraryTrackCount NOTIFY filteredChanged FINAL)
    Q_PROPERTY(QString noMatchesReason READ noMatchesReasonText NOTIFY filteredChanged FINAL)
    // "3 of 12 tracks"; empty for an empty library (no count line then).
    Q_PROPERTY(QString countText READ countText NOTIFY filteredChanged FINAL)
    Q_PROPERTY(QStringList availableFilterValues READ availableFilterValuesShown NOTIFY
                   availableFilterValuesChanged FINAL)

    // The header bar's own presenter, and the sheets and alerts of artists and albums'.
    Q_PROPERTY(velkor::library_browser::ArtistAlbumSheetsPresenter* artistAlbumSheets READ
                   artistAlbumSheets CONSTANT FINAL)
    Q_PROPERTY(velkor::library_browser::LibraryHeaderPresenter* header READ header CONSTANT FINAL)
    // The track rows' own presenter: the flat list's model and the rows' actions.
    Q_PROPERTY(velkor::library_browser::TrackListPresenter* trackList READ trackList CONSTANT FINAL)
    // The batch toolbar's, and the export dialog's with its result alert.
    Q_PROPERTY(velkor::library_browser::BatchToolbarPresenter* batchToolbar READ batchToolbar CONSTANT FINAL)
    Q_PROPERTY(velkor::library_browser::ExportSheetsPresenter* exportSheets READ exportSheets CONSTANT FINAL)
    // The track detail sheet: shown while a track is to edit, over its own presenter.
    Q_PROPERTY(velkor::library_browser::TrackDetailSheetPresenter* detailSheet READ detailSheet CONSTANT FINAL)
    // The manager, the catalogue review and Import Audio's open panel.
    Q_PROPERTY(velkor::library_browser::TabDialogsPresenter* dialogs READ dialogs CONSTANT FINAL)

  public:
    using FilterType = LibraryView::FilterType;
    using RatingFilter = LibraryView::RatingFilter;
    using SortOption = LibraryView::SortOption;
    using LibraryViewMode = LibraryView::LibraryViewMode;
    using Track = library::Track;

    enum ViewMode { Flat, Hierarchical, Grid };
    Q_ENUM(ViewMode)
    // Loading: the library is still being read and holds nothing yet.
    enum TrackArea { EmptyLibrary, ColumnBrowser, AlbumGrid, FlatList, NoMatches, Loading };
    Q_ENUM(TrackArea)
    enum SelectionDirection { Up, Down };
    Q_ENUM(SelectionDirection)

    using AlbumRef = ArtistAlbumSheetsPresenter::AlbumRef;

    explicit LibraryViewPresenter(QObject* parent = nullptr);
    ~LibraryViewPresenter() override;

    // Made in QML, the stores handed in one by one are connected, and the
    // list read, once when the object is complete.
    void classBegin() override;
    void componentComplete() override;

    // Stores (none owned).
    void setStores(library::LibraryStore* library, player::AudioPlayer* player,
                   player::PlaybackQueue* queue, backend::BackendViewModel* backend,
                   handoff::StudioCoordinator* coordinator, publisher::PublisherStore* publisher);
    QObject* libraryObject() const { return library_; }
    library::LibraryStore* libraryStore() const { return library_; }
    void setLibraryObject(QObject* o);
    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* p);
    player::PlaybackQueue* playbackQueue() const { return queue_; }
    void setPlaybackQueue(player::PlaybackQueue* q);
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o);
    QObject* studioCoordinatorObject() const { return coordinator_; }
    void setStudioCoordinatorObject(QObject* o);
    QObject* publisherStoreObject() const { return publisher_; }
    void setPublisherStoreObject(QObject* o);

    QString selectedFilterValue() const { return selectedFilterValue_; }
    void setSelectedFilterValue(const QString& v);
    bool selectionMode() const { return selectionMode_; }
    void setSelectionMode(bool v);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& v);

    FilterType filterType() const { return filterType_; }
    void setFilterType(FilterType f);
    RatingFilter ratingFilter() const { return ratingFilter_; }
    void setRatingFilter(RatingFilter r);
    SortOption sortBy() const { return sortBy_; }
    void setSortBy(SortOption s);
    LibraryViewMode viewMode() const { return viewMode_; }
    void setViewMode(LibraryViewMode m);
    QString filterTypeRaw() const;
    void setFilterTypeRaw(const QString& raw);
    QString ratingFilterRaw() const;
    void setRatingFilterRaw(const QString& raw);
    QString sortByRaw() const;
    void setSortByRaw(const QString& raw);
    ViewMode viewModeValue() const { return ViewMode(int(viewMode_)); }
    void setViewModeValue(ViewMode m);

    const std::optional<Track>& selectedTrack() const { return selectedTrack_; }
    void setSelectedTrack(std::optional<Track> t);
    QString selectedTrackIdText() const;
    const std::set<QUuid>& selectedTrackIds() const { return selectedTrackIds_; }
    void setSelectedTrackIds(std::set<QUuid> ids);
    const std::optional<QUuid>& analyzingTrackId() const { return analyzingTrackId_; }
    void setAnalyzingTrackId(std::optional<QUuid> id);
    QString analyzingTrackIdText() const;

    // The tracks to show: the library narrowed by the category, the rating
    // and the search, in the chosen order (the query's remembered answer
    // while nothing changed). Empty without a library.
    std::vector<Track> filteredTracks() const;
    // The same without a copy.
    FilteredTrackListModel::TrackList filteredTracksShared() const;
    // The values the value picker offers for the current category: the whole
    // library's, each exact text once, in code-point order of its NFC form.
    std::vector<std::string> availableFilterValues() const;
    QStringList availableFilterValuesList() const;
    // The same as last worked out (at each change of the category or the library).
    QStringList availableFilterValuesShown() const { return availableFilterValues_; }
    // Why a non-empty library shows nothing.
    QString noMatchesReason() const;
    QString noMatchesReasonText() const { return noMatchesReason_; }

    TrackArea trackArea() const { return trackArea_; }
    int filteredCount() const { return int(shownTracks().size()); }
    int libraryTrackCount() const;
    // The filtered list as the flat list shows it now: the library's own
    // records, valid until the library next changes its tracks.
    const std::vector<const Track*>& shownTracks() const;
    // How the shown list came from the one before it, when it followed a
    // store change by the records it names; null when it was read anew.
    const library::LibraryTrackQuery::ListEdit* shownListEdit() const {
        return shownEdit_ ? &*shownEdit_ : nullptr;
    }
    // One more at each `shownListChanged`: a follower that saw the list
    // before knows the edit starts from the list it holds.
    std::uint64_t shownListGeneration() const { return shownGeneration_; }

    // Moves the current track one row, without wrapping; with none (or one
    // the list hides) Down takes the first row and Up the last.
    Q_INVOKABLE void moveSelection(SelectionDirection direction);
    // The track area's Return key: the current track into the detail sheet.
    Q_INVOKABLE void openCurrentTrack();
    // The track area's Delete key: the ticked tracks behind a confirmation,
    // else the current track removed at once with its file.
    Q_INVOKABLE void deleteCurrentTrack();
    // Files dropped on the track area: the local WAV, MP3, FLAC, M4A, AAC and
    // AIFF files are copied into the audio folder off the GUI thread, then
    // the folder is scanned; other items are skipped. Returns at once.
    Q_INVOKABLE void handleFileDrop(const QList<QUrl>& urls);
    // The tab came on screen: the published catalogue is loaded when signed
    // in and nothing was loaded, failed or is loading yet.
    Q_INVOKABLE void appeared();
    QString countText() const;

    // The header bar (its face and its own actions there).
    LibraryHeaderPresenter* header() { return &header_; }
    const LibraryHeaderPresenter* header() const { return &header_; }
    TrackListPresenter* trackList() { return &trackList_; }
    BatchToolbarPresenter* batchToolbar() { return &batchToolbar_; }
    ExportSheetsPresenter* exportSheets() { return &exportSheets_; }
    const ExportSheetsPresenter* exportSheets() const { return &exportSheets_; }
    TrackDetailSheetPresenter* detailSheet() { return &detailSheet_; }
    const TrackDetailSheetPresenter* detailSheet() const { return &detailSheet_; }
    TabDialogsPresenter* dialogs() { return &dialogs_; }
    const TabDialogsPresenter* dialogs() const { return &dialogs_; }
    const TrackListPresenter* trackList() const { return &trackList_; }
    ArtistAlbumSheetsPresenter* artistAlbumSheets() { return &artistAlbumSheets_; }
    const ArtistAlbumSheetsPresenter* artistAlbumSheets() const { return &artistAlbumSheets_; }
    FileProgressPresenter* fileProgress() { return &fileProgress_; }
    TrackMoveSheetsPresenter* trackMoveSheets() { return &trackMoveSheets_; }
    const TrackMoveSheetsPresenter* trackMoveSheets() const { return &trackMoveSheets_; }
    // What Export would export: the ticked tracks in library order while
    // ticking, else the current track, else nothing.
    std::vector<Track> exportCandidates() const;

    // One notification of the application menu or the tray: "ShowNewArtist",
    // "ShowNewAlbum" and "FocusLibrarySearch" for every tab, the import for
    // the first tab with a library.
    void handleNotification(const QString& name, const QVariantMap& userInfo);
    // This tab's own rows' track commands ("PublishTrack", "StageForPublish",
    // "UnpublishTrack", "UpdatePublishedTrack" and "AnalyzeWithEngineer" with
    // "trackId" as a QUuid) and drops ("MoveTrackToArtist" with "trackId" as
    // text and "artist", "MoveTrackToAlbum" with "album" too). A payload
    // lacking a required key, or holding a value of another type, changes
    // nothing; so does an id no track has.
    void takeTrackCommand(const QString& name, const QVariantMap& userInfo);
    // This tab's column browser's artist commands, with the same payload
    // rules: "RenameArtist" and "DeleteArtist" raise this tab's sheet or
    // confirmation for "artist"; "SetArtistPhoto" stores the photo at "url"
    // (none removes it).
    void takeArtistCommand(const QString& name, const QVariantMap& userInfo);
    // Its album commands: "RenameAlbum" and "DeleteAlbum" raise this tab's
    // sheet or confirmation for "artist" and "album"; "SetAlbumArtwork"
    // stores the picture at "url" (none removes it).
    void takeAlbumCommand(const QString& name, const QVariantMap& userInfo);

    // The empty library's two buttons. Import Audio asks the import chooser
    // for audio files; the chosen ones are copied into the audio folder on
    // the GUI thread (a taken name keeps the file there), then the folder is
    // scanned for every file no track names, the notice shown and the new
    // tracks described by the back end.
    Q_INVOKABLE void openStudio();
    Q_INVOKABLE void importAudioFiles();
    // The open panel's filters: every audio type, then WAV, MP3 and FLAC.
    static QStringList importNameFilters();
    // Whether a drop takes a file of this extension (any case).
    static bool dropAccepts(const QString& extension);
    // One back-end listen per track, all at once, each filling what the
    // library's current record of that id lacks; nothing without a connected
    // back end. Returns at once.
    void extractMetadataForTracks(const std::vector<Track>& tracks);
    // Where the import notice goes (the shared toasts unless set; not owned).
    void setToastManager(foundation::ToastManager* toasts) { toasts_ = toasts; }

    // To the Stems tab, which says why when no split can start; else the
    // track's file split there.
    void beginStemSplit(const Track& track);
    // The store a split fills (not owned).
    void setStemSessionStore(stem_sessions::store::StemSessionStore* store) {
        stemSessionStore_ = store;
    }
    // What a track hands the Create tab: whole seconds and a whole tempo; a
    // length that is not finite gives 0 seconds, such a tempo none.
    static backend::BackendViewModel::MusicParameters createParameters(const Track& track);
    // The row's audio file.
    QUrl audioURL(const Track& track) const;


  signals:
    void storesChanged();
    void selectedFilterValueChanged();
    void selectionModeChanged();
    void searchTextChanged();
    void filterTypeChanged();
    void ratingFilterChanged();
    void sortByChanged();
    void viewModeChanged();
    void selectedTrackChanged();
    void selectedTrackIdsChanged();
    void analyzingTrackIdChanged();
    void trackAreaChanged();
    void filteredChanged();
    void availableFilterValuesChanged();
    // The list `shownTracks` returns is another one (the album grid regroups).
    void shownListChanged();

  private:
    // The library's tracks whose artist (and album) equal these under
    // canonical equivalence, in library order.
    std::vector<Track> tracksOf(const QString& artist, const std::optional<QString>& album) const;
    static std::vector<QUuid> idsOf(const std::vector<Track>& tracks);
    // Removes a folder and what it holds except the audio files of the
    // library's tracks and the folders on their way.
    static void removeFolderSparingTracks(const library::LibraryStore& store,
                                          const QString& folder);
    // A log line when an operation on files was cancelled, or files could not
    // be `verb` (each says how many were); whether it ran to its end.
    static bool reportFileWork(const library::LibraryStore::FilesDone& done, const char* verb);
    void connectStores();
    // The filtered list read again, and everything that follows from it.
    void refresh();
    // The store's latest change carried into the filtered list and its rows
    // by the records it names; false, with nothing done, when it cannot be.
    bool followStoreChange();
    // The list the tab shows from now on, with the records it was read over
    // and, when it followed a change, how it differs from the one before.
    void takeFiltered(FilteredTrackListModel::TrackList list,
                      std::optional<library::LibraryTrackQuery::ListEdit> edit = std::nullopt);
    // The track area and the counts after a new list, signalled on a real change.
    void announceFiltered();
    // The rows' marks (selected, playing, ticked, published) read again.
    void refreshRows();
    // What every row's marks are worked out from, read once per pass.
    struct RowMarks {
        bool playing = false;
        std::string playingName;
        bool anyChecked = false;
        bool anyPublished = false;
    };
    RowMarks rowMarks() const;
    FilteredTrackListModel::Row row(const RowMarks& marks, const Track& t) const;
    void mark(const RowMarks& marks, const Track& t, FilteredTrackListModel::Row& r) const;
    // Only the marks read again, over the rows as they are.
    void refreshMarks();
    std::optional<Track> shownTrack(const QString& trackId) const;
    foundation::MainTask runAutoName(Track asGiven);
    static foundation::MainTask runAutoNameAll(QPointer<backend::BackendViewModel> backend,
                                               QPointer<library::LibraryStore> library,
                                               std::vector<Track> copies);
    static backend::TrackNameRequest trackNameRequest(const Track& t);
    static void applyTrackName(library::LibraryStore* library, const QUuid& id,
                               const backend::TrackName& answer);
    std::optional<Track> libraryTrack(const QUuid& id) const;
    void refreshAvailableFilterValues();
    // The header reads the query choices, the stores and the shown list; the
    // artist and album sheets work through the store and the file helpers.
    friend class LibraryHeaderPresenter;
    friend class ArtistAlbumSheetsPresenter;
    friend class FileProgressPresenter;
    friend class TrackMoveSheetsPresenter;
    friend class TrackListPresenter;
    friend class BatchToolbarPresenter;
    friend class ExportSheetsPresenter;
    friend class TrackDetailSheetPresenter;
    // Sync: the catalogue loaded first when nothing was tried yet, then the review.
    void syncThenReview();
    void publishTrack(const QUuid& id);
    void stageForPublish(const QUuid& id);
    void unpublishTrack(const QUuid& id);
    void updatePublishedTrack(const QUuid& id);
    void moveDroppedTrack(const QUuid& id, const QString& artist,
                          const std::optional<QString>& album);
    void analyzeWithEngineer(const QUuid& id);

    QPointer<library::LibraryStore> library_;
    QPointer<player::AudioPlayer> player_;
    QPointer<player::PlaybackQueue> queue_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<handoff::StudioCoordinator> coordinator_;
    QPointer<publisher::PublisherStore> publisher_;
    QPointer<stem_sessions::store::StemSessionStore> stemSessionStore_;
    std::vector<QMetaObject::Connection> storeConnections_;
    // Between classBegin and componentComplete: the stores wait to be connected.
    bool beingMade_{false};

    QString selectedFilterValue_;
    bool selectionMode_{false};
    QString searchText_;
    FilterType filterType_ = FilterType::all;
    RatingFilter ratingFilter_ = RatingFilter::all;
    SortOption sortBy_ = SortOption::dateNewest;
    LibraryViewMode viewMode_ = LibraryViewMode::hierarchical;
    std::optional<Track> selectedTrack_;
    std::set<QUuid> selectedTrackIds_;
    std::optional<QUuid> analyzingTrackId_;
    QPointer<foundation::ToastManager> toasts_;

    FilteredTrackListModel::TrackList filtered_;
    // The store's tracks revision and first record when `filtered_` was read.
    std::int64_t filteredRevision_ = 0;
    const Track* filteredBase_ = nullptr;
    std::optional<library::LibraryTrackQuery::ListEdit> shownEdit_;
    std::uint64_t shownGeneration_ = 0;
    TrackArea trackArea_ = EmptyLibrary;
    // What `filteredChanged` announces, as last announced.
    int shownCount_ = 0;
    int libraryCount_ = 0;
    QString noMatchesReason_;
    // While a refresh answers a change of the store's records.
    bool storeChanged_ = false;
    QStringList availableFilterValues_;
    LibraryHeaderPresenter header_{*this};
    ArtistAlbumSheetsPresenter artistAlbumSheets_{*this};
    FileProgressPresenter fileProgress_{*this};
    TrackMoveSheetsPresenter trackMoveSheets_{*this};
    TrackListPresenter trackList_{*this};
    BatchToolbarPresenter batchToolbar_{*this};
    ExportSheetsPresenter exportSheets_{*this};
    TrackDetailSheetPresenter detailSheet_{*this};
    TabDialogsPresenter dialogs_;
};

}  // namespace velkor::library_browser
