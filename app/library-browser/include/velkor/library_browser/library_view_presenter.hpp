#pragma once
// The Library tab's state and its row actions, without Quick. Each tab (the
// main window's and the pop-out window's) makes its own presenter over the
// application's stores. Every list of tracks the tab shows comes from one
// filtered list, read through the track query's remembered answer at each
// change of the library or of the five query choices; the flat list's model
// follows it. Views never change the library: each control calls one
// operation here, which goes through the library store, the player, the
// listening queue, the back end, the publisher or the cross-tab coordinator.
// While it exists it answers the named notifications of the application menu
// and the library's rows (see `handleNotification`), and its own column
// browser's artist and album commands (`takeArtistCommand`,
// `takeAlbumCommand`). GUI thread only.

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
#include "velkor/library/audio_player.hpp"
#include "velkor/library/dialogs/export_view_presenter.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library/playback_queue.hpp"
#include "velkor/library/track.hpp"
#include "velkor/library_browser/artist_album_sheets.hpp"
#include "velkor/library_browser/file_progress.hpp"
#include "velkor/library_browser/filtered_track_list_model.hpp"
#include "velkor/library_browser/library_header.hpp"
#include "velkor/library_browser/track_move_sheets.hpp"
#include "velkor/library_browser/library_view.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/stem_sessions/stem_separation_run.hpp"

namespace velkor::library_browser {

class LibraryViewPresenter : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)

    // The application's stores, handed in by the window.
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY storesChanged FINAL)
    // The same store typed, for the sheets that take it.
    Q_PROPERTY(velkor::library::LibraryStore* libraryStore READ libraryStore NOTIFY storesChanged FINAL)
    Q_PROPERTY(velkor::library::AudioPlayer* player READ player WRITE setPlayer NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(velkor::library::PlaybackQueue* playbackQueue READ playbackQueue WRITE
                   setPlaybackQueue NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* studioCoordinator READ studioCoordinatorObject WRITE
                   setStudioCoordinatorObject NOTIFY storesChanged FINAL)
    Q_PROPERTY(QObject* publisherStore READ publisherStoreObject WRITE setPublisherStoreObject
                   NOTIFY storesChanged FINAL)

    // The state whose values QML reads and writes as they are.
    Q_PROPERTY(bool showEditSheet READ showEditSheet WRITE setShowEditSheet NOTIFY showEditSheetChanged FINAL)
    Q_PROPERTY(QString selectedFilterValue READ selectedFilterValue WRITE setSelectedFilterValue NOTIFY selectedFilterValueChanged FINAL)
    Q_PROPERTY(bool showArtistAlbumManager READ showArtistAlbumManager WRITE setShowArtistAlbumManager NOTIFY showArtistAlbumManagerChanged FINAL)
    Q_PROPERTY(bool selectionMode READ selectionMode WRITE setSelectionMode NOTIFY selectionModeChanged FINAL)
    Q_PROPERTY(bool showExportSheet READ showExportSheet WRITE setShowExportSheet NOTIFY showExportSheetChanged FINAL)
    Q_PROPERTY(bool showExportAlert READ showExportAlert WRITE setShowExportAlert NOTIFY showExportAlertChanged FINAL)
    Q_PROPERTY(QString exportAlertMessage READ exportAlertMessage WRITE setExportAlertMessage NOTIFY exportAlertMessageChanged FINAL)
    // An operation on files under way for 0.5 s: its progress dialog's own presenter.
    // The sheets and alert over tracks' places: Move Track, the batch move and delete.
    Q_PROPERTY(velkor::library_browser::TrackMoveSheetsPresenter* trackMoveSheets READ
                   trackMoveSheets CONSTANT FINAL)
    Q_PROPERTY(velkor::library_browser::FileProgressPresenter* fileProgress READ fileProgress
                   CONSTANT FINAL)
    Q_PROPERTY(bool showSyncReview READ showSyncReview WRITE setShowSyncReview NOTIFY showSyncReviewChanged FINAL)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    Q_PROPERTY(bool isSearchFocused READ isSearchFocused WRITE setIsSearchFocused NOTIFY isSearchFocusedChanged FINAL)
    // The three choices by their texts (what the pickers show); a text that
    // is not one of a choice's is refused.
    Q_PROPERTY(QString filterType READ filterTypeRaw WRITE setFilterTypeRaw NOTIFY filterTypeChanged FINAL)
    Q_PROPERTY(QString ratingFilter READ ratingFilterRaw WRITE setRatingFilterRaw NOTIFY
                   ratingFilterChanged FINAL)
    Q_PROPERTY(QString sortBy READ sortByRaw WRITE setSortByRaw NOTIFY sortByChanged FINAL)
    Q_PROPERTY(ViewMode viewMode READ viewModeValue WRITE setViewModeValue NOTIFY viewModeChanged FINAL)

    // The state held as records, as the views read it.
    Q_PROPERTY(QString selectedTrackId READ selectedTrackIdText NOTIFY selectedTrackChanged FINAL)
    Q_PROPERTY(QString trackToEditTitle READ trackToEditTitle NOTIFY trackToEditChanged FINAL)
    // The track detail sheet: shown while a track is to edit, over its own presenter.
    Q_PROPERTY(bool hasTrackToEdit READ hasTrackToEdit NOTIFY trackToEditChanged FINAL)
    Q_PROPERTY(velkor::library::dialogs::TrackDetailPresenter* trackDetail READ trackDetail
                   CONSTANT FINAL)
    Q_PROPERTY(int selectedTrackCount READ selectedTrackCount NOTIFY selectedTrackIdsChanged FINAL)
    // The batch toolbar shows in selection mode with at least one tick.
    Q_PROPERTY(bool showBatchToolbar READ showBatchToolbar NOTIFY batchToolbarChanged FINAL)
    Q_PROPERTY(int exportTrackCount READ exportTrackCount NOTIFY exportTracksChanged FINAL)
    Q_PROPERTY(QString analyzingTrackId READ analyzingTrackIdText NOTIFY analyzingTrackIdChanged FINAL)
    // Import Audio's open panel asks this; the view's FileChooserDialog answers it.
    Q_PROPERTY(velkor::foundation::FileChooser* importChooser READ importChooser CONSTANT FINAL)
    // The export dialog's state, started afresh each time the sheet opens.
    Q_PROPERTY(velkor::library::ExportViewPresenter* exportDialog READ exportDialog CONSTANT FINAL)

    // What the track area shows, worked out at each change.
    Q_PROPERTY(TrackArea trackArea READ trackArea NOTIFY trackAreaChanged FINAL)
    Q_PROPERTY(velkor::library_browser::FilteredTrackListModel* tracks READ trackModel CONSTANT FINAL)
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
    void setStores(library::LibraryStore* library, library::AudioPlayer* player,
                   library::PlaybackQueue* queue, backend::BackendViewModel* backend,
                   handoff::StudioCoordinator* coordinator, publisher::PublisherStore* publisher);
    QObject* libraryObject() const { return library_; }
    library::LibraryStore* libraryStore() const { return library_; }
    void setLibraryObject(QObject* o);
    library::AudioPlayer* player() const { return player_; }
    void setPlayer(library::AudioPlayer* p);
    library::PlaybackQueue* playbackQueue() const { return queue_; }
    void setPlaybackQueue(library::PlaybackQueue* q);
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o);
    QObject* studioCoordinatorObject() const { return coordinator_; }
    void setStudioCoordinatorObject(QObject* o);
    QObject* publisherStoreObject() const { return publisher_; }
    void setPublisherStoreObject(QObject* o);

    bool showEditSheet() const { return showEditSheet_; }
    void setShowEditSheet(bool v);
    QString selectedFilterValue() const { return selectedFilterValue_; }
    void setSelectedFilterValue(const QString& v);
    bool showArtistAlbumManager() const { return showArtistAlbumManager_; }
    void setShowArtistAlbumManager(bool v);
    bool selectionMode() const { return selectionMode_; }
    void setSelectionMode(bool v);
    bool showExportSheet() const { return showExportSheet_; }
    void setShowExportSheet(bool v);
    bool showExportAlert() const { return showExportAlert_; }
    void setShowExportAlert(bool v);
    QString exportAlertMessage() const { return exportAlertMessage_; }
    void setExportAlertMessage(const QString& v);
    bool showSyncReview() const { return showSyncReview_; }
    void setShowSyncReview(bool v);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& v);
    bool isSearchFocused() const { return isSearchFocused_; }
    void setIsSearchFocused(bool v);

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
    const std::optional<Track>& trackToEdit() const { return trackToEdit_; }
    void setTrackToEdit(std::optional<Track> t);
    QString trackToEditTitle() const;
    bool hasTrackToEdit() const { return trackToEdit_.has_value(); }
    // The detail sheet's presenter: a new track to edit (another id) is a new
    // presentation of it. Its answers come here (track_detail_sheet.cpp):
    // Save stores the sheet's copy and files it; Export, Delete and Recreate
    // act on the library's current record with the sheet's track id (the
    // track as opened once it has left the library); Delete, Recreate and the
    // sheet's own closing end the presentation.
    library::dialogs::TrackDetailPresenter* trackDetail() { return &trackDetail_; }
    void saveTrackDetail(const Track& edited);
    void exportTrackDetail();
    void deleteTrackDetail();
    void recreateTrackDetail();
    Q_INVOKABLE void closeTrackDetail();
    const std::set<QUuid>& selectedTrackIds() const { return selectedTrackIds_; }
    void setSelectedTrackIds(std::set<QUuid> ids);
    int selectedTrackCount() const { return int(selectedTrackIds_.size()); }
    bool showBatchToolbar() const { return selectionMode_ && !selectedTrackIds_.empty(); }
    const std::vector<Track>& exportTracks() const { return exportTracks_; }
    void setExportTracks(std::vector<Track> tracks);
    int exportTrackCount() const { return int(exportTracks_.size()); }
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
    FilteredTrackListModel* trackModel() { return &model_; }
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
    ArtistAlbumSheetsPresenter* artistAlbumSheets() { return &artistAlbumSheets_; }
    const ArtistAlbumSheetsPresenter* artistAlbumSheets() const { return &artistAlbumSheets_; }
    FileProgressPresenter* fileProgress() { return &fileProgress_; }
    TrackMoveSheetsPresenter* trackMoveSheets() { return &trackMoveSheets_; }
    const TrackMoveSheetsPresenter* trackMoveSheets() const { return &trackMoveSheets_; }
    // Export, Select and Done: the header's, shared with the batch toolbar
    // and the rows' selection.
    Q_INVOKABLE void exportFromHeader();
    Q_INVOKABLE void beginSelecting();
    Q_INVOKABLE void endSelecting();
    // What Export would export: the ticked tracks in library order while
    // ticking, else the current track, else nothing.
    std::vector<Track> exportCandidates() const;
    void beginExport(const std::vector<Track>& tracks);

    // One notification of the application menu or the library's rows. A
    // payload lacking a required key, or holding a value of another type,
    // changes nothing; so does an id no track has.
    void handleNotification(const QString& name, const QVariantMap& userInfo);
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
    // The export run for one request of the dialog: each track converted by
    // the back end in turn into the destination (home's "Music" without one),
    // then the result alert in place of the dialog. Returns at once; the run
    // is not tied to the dialog.
    void runExport(const library::ExportRequest& request);
    foundation::FileChooser* importChooser() { return &importChooser_; }
    library::ExportViewPresenter* exportDialog() { return &exportDialog_; }
    // Where the import notice goes (the shared toasts unless set; not owned).
    void setToastManager(foundation::ToastManager* toasts) { toasts_ = toasts; }

    // The row actions, each for the track of that id in the list as shown.
    Q_INVOKABLE void toggleSelection(const QString& trackId);
    Q_INVOKABLE void play(const QString& trackId);
    Q_INVOKABLE void pause();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void edit(const QString& trackId);
    Q_INVOKABLE void exportTrack(const QString& trackId);
    Q_INVOKABLE void duplicate(const QString& trackId);
    Q_INVOKABLE void deleteTrack(const QString& trackId);
    Q_INVOKABLE void setRating(const QString& trackId, int rating);
    Q_INVOKABLE void autoName(const QString& trackId);
    Q_INVOKABLE void sendToCreate(const QString& trackId);
    Q_INVOKABLE void moveTrack(const QString& trackId);
    Q_INVOKABLE void openInStudio(const QString& trackId);
    Q_INVOKABLE void separateIntoStems(const QString& trackId);
    // The list's delete action: positions in the list as shown, each resolved
    // before anything is removed; positions outside it are ignored.
    void deleteRows(const std::vector<int>& positions);

    // To the Stems tab, which says why when no split can start; else the
    // track's file split there.
    void beginStemSplit(const Track& track);
    // The store a split fills (not owned).
    void setStemSessionStore(stem_sessions::StemSessionStore* store) { stemSessionStore_ = store; }
    // What a track hands the Create tab: whole seconds and a whole tempo; a
    // length that is not finite gives 0 seconds, such a tempo none.
    static backend::BackendViewModel::MusicParameters createParameters(const Track& track);
    // The row's audio file.
    QUrl audioURL(const Track& track) const;

    // ---- the batch toolbar (library_management.cpp) ----
    // The batch toolbar's callbacks but "Auto-name All": the ticks become
    // exactly the shown tracks, or none (the mode stays); move and delete
    // open their sheet and confirmation; export hands the ticked tracks over.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    Q_INVOKABLE void moveAll();
    Q_INVOKABLE void deleteAll();
    Q_INVOKABLE void exportAll();
    // "Auto-name All": the ticked tracks' copies titled one by one by the back
    // end; the ticks are emptied at once, the mode stays.
    Q_INVOKABLE void autoNameAll();

  signals:
    void storesChanged();
    void showEditSheetChanged();
    void selectedFilterValueChanged();
    void showArtistAlbumManagerChanged();
    void selectionModeChanged();
    void showExportSheetChanged();
    void showExportAlertChanged();
    void exportAlertMessageChanged();
    void showSyncReviewChanged();
    void searchTextChanged();
    void isSearchFocusedChanged();
    void filterTypeChanged();
    void ratingFilterChanged();
    void sortByChanged();
    void viewModeChanged();
    void selectedTrackChanged();
    void trackToEditChanged();
    void selectedTrackIdsChanged();
    void batchToolbarChanged();
    void exportTracksChanged();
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
    void connectTrackDetail();
    Track trackToEditNow() const;
    void refreshAvailableFilterValues();
    // The header reads the query choices, the stores and the shown list; the
    // artist and album sheets work through the store and the file helpers.
    friend class LibraryHeaderPresenter;
    friend class ArtistAlbumSheetsPresenter;
    friend class FileProgressPresenter;
    friend class TrackMoveSheetsPresenter;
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
    QPointer<library::AudioPlayer> player_;
    QPointer<library::PlaybackQueue> queue_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<handoff::StudioCoordinator> coordinator_;
    QPointer<publisher::PublisherStore> publisher_;
    QPointer<stem_sessions::StemSessionStore> stemSessionStore_;
    std::vector<QMetaObject::Connection> storeConnections_;
    // Between classBegin and componentComplete: the stores wait to be connected.
    bool beingMade_{false};

    bool showEditSheet_{false};
    QString selectedFilterValue_;
    bool showArtistAlbumManager_{false};
    bool selectionMode_{false};
    bool showExportSheet_{false};
    bool showExportAlert_{false};
    QString exportAlertMessage_;
    bool batchToolbarShown_{false};
    bool showSyncReview_{false};
    QString searchText_;
    bool isSearchFocused_{false};
    FilterType filterType_ = FilterType::all;
    RatingFilter ratingFilter_ = RatingFilter::all;
    SortOption sortBy_ = SortOption::dateNewest;
    LibraryViewMode viewMode_ = LibraryViewMode::hierarchical;
    std::optional<Track> selectedTrack_;
    std::optional<Track> trackToEdit_;
    std::set<QUuid> selectedTrackIds_;
    std::vector<Track> exportTracks_;
    std::optional<QUuid> analyzingTrackId_;
    foundation::FileChooser importChooser_;
    library::ExportViewPresenter exportDialog_;
    QPointer<foundation::ToastManager> toasts_;

    FilteredTrackListModel::TrackList filtered_;
    // The store's tracks revision and first record when `filtered_` was read.
    std::int64_t filteredRevision_ = 0;
    const Track* filteredBase_ = nullptr;
    std::optional<library::LibraryTrackQuery::ListEdit> shownEdit_;
    TrackArea trackArea_ = EmptyLibrary;
    // What `filteredChanged` announces, as last announced.
    int shownCount_ = 0;
    int libraryCount_ = 0;
    QString noMatchesReason_;
    // While a refresh answers a change of the store's records.
    bool storeChanged_ = false;
    QStringList availableFilterValues_;
    FilteredTrackListModel model_;
    library::dialogs::TrackDetailPresenter trackDetail_;
    LibraryHeaderPresenter header_{*this};
    ArtistAlbumSheetsPresenter artistAlbumSheets_{*this};
    FileProgressPresenter fileProgress_{*this};
    TrackMoveSheetsPresenter trackMoveSheets_{*this};
};

}  // namespace velkor::library_browser
