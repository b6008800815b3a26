#pragma once
// The Catalogue section of the Publisher tab without Quick: its view state
// (filters, sort, view mode, the single and the batch selection, the dialogs'
// fields, the search focus), the derivations recomputed at every change of the
// store's catalogue, profiles or the filter, the load on appearance, the page
// link, and the store operations it starts. Each operation is a task that
// does not hold the presenter, so it runs on when the section closes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/player/audio_player.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/catalogue/catalogue_detail.hpp"
#include "velkor/publisher/catalogue/catalogue_list_model.hpp"
#include "velkor/publisher/catalogue/catalogue_model.hpp"
#include "velkor/publisher/catalogue/catalogue_toolbar.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::catalogue {

// The choices' enumerations for QML.
namespace CatalogueChoicesForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(velkor::publisher::catalogue::CatalogueChoices)
QML_NAMED_ELEMENT(CatalogueChoices)
}  // namespace CatalogueChoicesForeign

class CataloguePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's stores and bridge (QML hands them down).
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY storeChanged FINAL)
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged FINAL)
    Q_PROPERTY(QObject* backend READ backendObject WRITE setBackendObject NOTIFY backendChanged FINAL)
    // The application's one shared audio player (the rows' previews).
    Q_PROPERTY(QObject* player READ playerObject WRITE setPlayerObject NOTIFY playerChanged FINAL)
    // On screen: set by the view; each move to true is an appearance.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)

    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged FINAL)
    // The optional texts: a string, or null for none.
    Q_PROPERTY(QVariant catalogueArtistFilter READ catalogueArtistFilterValue WRITE
                   setCatalogueArtistFilterValue NOTIFY filterChanged FINAL)
    Q_PROPERTY(QVariant genreFilter READ genreFilterValue WRITE setGenreFilterValue NOTIFY
                   filterChanged FINAL)
    Q_PROPERTY(QVariant albumFilter READ albumFilterValue WRITE setAlbumFilterValue NOTIFY
                   filterChanged FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueChoices::CatalogueDateRange dateRangeFilter
                   READ dateRangeFilter WRITE setDateRangeFilter NOTIFY filterChanged FINAL)
    Q_PROPERTY(bool losslessOnly READ losslessOnly WRITE setLosslessOnly NOTIFY filterChanged FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueChoices::CatalogueSortOrder catalogueSortOrder
                   READ catalogueSortOrder WRITE setCatalogueSortOrder NOTIFY filterChanged FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueChoices::CatalogueViewMode viewMode READ
                   viewMode WRITE setViewMode NOTIFY viewModeChanged FINAL)

    // The single selection: a track id, or null.
    Q_PROPERTY(QVariant selectedTrackId READ selectedTrackIdValue WRITE setSelectedTrackIdValue
                   NOTIFY selectedTrackIdChanged FINAL)
    Q_PROPERTY(bool selectionMode READ selectionMode WRITE setSelectionMode NOTIFY
                   selectionModeChanged FINAL)
    // The batch selection, in id order.
    Q_PROPERTY(QStringList selectedTrackIds READ selectedTrackIdList NOTIFY
                   selectedTrackIdsChanged FINAL)
    // Moves at each change of the batch selection (the tick boxes' bindings read it).
    Q_PROPERTY(int tickRevision READ tickRevision NOTIFY selectedTrackIdsChanged FINAL)
    Q_PROPERTY(QStringList collapsedAlbums READ collapsedAlbumList NOTIFY collapsedAlbumsChanged FINAL)
    Q_PROPERTY(bool isSearchFocused READ isSearchFocused WRITE setIsSearchFocused NOTIFY
                   isSearchFocusedChanged FINAL)

    // The content: the empty state while the catalogue is empty, with only the
    // loading line while it loads.
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool showsLoading READ showsLoading NOTIFY contentChanged FINAL)
    // The detail panel: the selected id matches a track of the whole catalogue.
    Q_PROPERTY(bool showsDetailPanel READ showsDetailPanel NOTIFY detailChanged FINAL)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY detailChanged FINAL)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY derivedChanged FINAL)
    // The list's and the grid's rows, kept in step with the derivations.
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueListModel* listModel READ listModel CONSTANT FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueGridModel* gridModel READ gridModel CONSTANT FINAL)

    // The dialogs, each open while its field is set.
    Q_PROPERTY(bool hasEditingCatalogueTrack READ hasEditingCatalogueTrack NOTIFY
                   editingCatalogueTrackChanged FINAL)
    Q_PROPERTY(QString editingTitle READ editingTitle NOTIFY editingCatalogueTrackChanged FINAL)
    Q_PROPERTY(bool hasTrackToUnpublish READ hasTrackToUnpublish NOTIFY trackToUnpublishChanged FINAL)
    Q_PROPERTY(QString unpublishMessage READ unpublishMessage NOTIFY trackToUnpublishChanged FINAL)
    Q_PROPERTY(bool showBatchUnpublishConfirm READ showBatchUnpublishConfirm WRITE
                   setShowBatchUnpublishConfirm NOTIFY showBatchUnpublishConfirmChanged FINAL)
    Q_PROPERTY(QString batchUnpublishTitle READ batchUnpublishTitle NOTIFY selectedTrackIdsChanged FINAL)
    Q_PROPERTY(QString batchUnpublishMessage READ batchUnpublishMessage NOTIFY
                   selectedTrackIdsChanged FINAL)

    // The toolbar (catalogue_presenter_toolbar.cpp): its faces move together.
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueLoadStatus loadStatus READ loadStatus NOTIFY
                   toolbarChanged FINAL)
    Q_PROPERTY(bool showsArtistPicker READ showsArtistPicker NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(QStringList artistEntries READ artistEntryLabels NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(int artistIndex READ artistIndex NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(bool showsGenrePicker READ showsGenrePicker NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(QStringList genreEntries READ genreEntryLabels NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(int genreIndex READ genreIndex NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(bool showsAlbumPicker READ showsAlbumPicker NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(QStringList albumEntries READ albumEntryLabels NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(int albumIndex READ albumIndex NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(QStringList sortEntries READ sortEntries CONSTANT FINAL)
    Q_PROPERTY(QStringList dateEntries READ dateEntries CONSTANT FINAL)
    Q_PROPERTY(QStringList viewSymbols READ viewSymbols CONSTANT FINAL)
    Q_PROPERTY(QStringList viewEntries READ viewEntries CONSTANT FINAL)
    Q_PROPERTY(bool showsSelectionRow READ showsSelectionRow NOTIFY toolbarChanged FINAL)
    Q_PROPERTY(QString selectionCountText READ selectionCount NOTIFY toolbarChanged FINAL)
    // The detail panel's faces of the selected track (empty without one).
    Q_PROPERTY(velkor::publisher::catalogue::CatalogueDetailFaces detailFaces READ detailFaces
                   NOTIFY detailChanged FINAL)

  public:
    explicit CataloguePresenter(QObject* parent = nullptr);
    ~CataloguePresenter() override;

    PublisherStore* store() const { return store_; }
    void setStore(PublisherStore* store);
    void setLibrary(library::LibraryStore* library);
    void setBackend(backend::BackendViewModel* backend);
    QObject* storeObject() const { return store_; }
    void setStoreObject(QObject* o) { setStore(qobject_cast<PublisherStore*>(o)); }
    QObject* libraryObject() const { return library_; }
    void setLibraryObject(QObject* o) { setLibrary(qobject_cast<library::LibraryStore*>(o)); }
    QObject* backendObject() const { return backend_; }
    void setBackendObject(QObject* o) { setBackend(qobject_cast<backend::BackendViewModel*>(o)); }
    player::AudioPlayer* player() const { return player_; }
    void setPlayer(player::AudioPlayer* player);
    QObject* playerObject() const { return player_; }
    void setPlayerObject(QObject* o) { setPlayer(qobject_cast<player::AudioPlayer*>(o)); }
    backend::BackendViewModel* backend() const { return backend_; }
    library::LibraryStore* library() const { return library_; }
    // The moment, zone and locale the texts read.
    CatalogueClock clock() const { return clockNow(); }
    // The first catalogue track with this id (the whole catalogue), or null.
    const CatalogueTrack* catalogueTrack(const QString& trackId) const { return trackWithId(trackId); }

    // Tests: the moment, zone and locale the derivations read (else the system's).
    void setClockForTesting(std::function<QDateTime()> now, QTimeZone zone, QLocale locale);

    bool shown() const { return shown_; }
    void setShown(bool shown);

    const CatalogueFilter& filter() const { return filter_; }
    QString searchText() const { return filter_.searchText; }
    void setSearchText(const QString& text);
    void setCatalogueArtistFilter(std::optional<QString> v);
    void setGenreFilter(std::optional<QString> v);
    void setAlbumFilter(std::optional<QString> v);
    CatalogueDateRange dateRangeFilter() const { return filter_.dateRangeFilter; }
    void setDateRangeFilter(CatalogueDateRange v);
    bool losslessOnly() const { return filter_.losslessOnly; }
    void setLosslessOnly(bool v);
    CatalogueSortOrder catalogueSortOrder() const { return filter_.catalogueSortOrder; }
    void setCatalogueSortOrder(CatalogueSortOrder v);
    CatalogueViewMode viewMode() const { return filter_.viewMode; }
    void setViewMode(CatalogueViewMode v);

    const std::optional<QString>& selectedTrackId() const { return selectedTrackId_; }
    void setSelectedTrackId(std::optional<QString> id);
    bool selectionMode() const { return selectionMode_; }
    void setSelectionMode(bool on);
    const std::set<QString>& selectedTrackIds() const { return selectedTrackIds_; }
    void setSelectedTrackIds(std::set<QString> ids);
    int tickRevision() const { return tickRevision_; }
    const std::set<QString>& collapsedAlbums() const { return collapsedAlbums_; }
    void setCollapsedAlbums(std::set<QString> names);
    bool isSearchFocused() const { return isSearchFocused_; }
    void setIsSearchFocused(bool focused);

    bool showsEmptyState() const { return showsEmptyState_; }
    bool showsLoading() const { return showsLoading_; }
    // The first catalogue track with the selected id (the whole catalogue).
    const CatalogueTrack* detailTrack() const;
    bool showsDetailPanel() const { return detailTrack() != nullptr; }
    QString detailTitle() const;

    // The derivations, as of the last change.
    const std::vector<CatalogueTrack>& tracks() const { return tracks_; }
    const TrackRefs& filteredTracks() const { return filtered_; }
    const TrackRefs& sortedFilteredTracks() const { return sorted_; }
    const std::vector<CatalogueSection>& catalogueSections() const { return sections_; }
    std::vector<AlbumViewGroup> albumViewGroups() const;
    const std::vector<std::string>& availableGenres() const { return genres_; }
    const std::vector<std::string>& availableAlbums() const { return albums_; }
    int filteredCount() const { return int(filtered_.size()); }
    CatalogueListModel* listModel() { return &list_; }
    CatalogueGridModel* gridModel() { return &grid_; }
    // The profile name rows and the panel show for a track; none without.
    std::optional<std::string> profileNameOf(const CatalogueTrack& t) const;

    const std::optional<CatalogueTrack>& editingCatalogueTrack() const { return editing_; }
    bool hasEditingCatalogueTrack() const { return editing_.has_value(); }
    QString editingTitle() const;
    const std::optional<CatalogueTrack>& trackToUnpublish() const { return toUnpublish_; }
    bool hasTrackToUnpublish() const { return toUnpublish_.has_value(); }
    QString unpublishMessage() const;
    bool showBatchUnpublishConfirm() const { return showBatchConfirm_; }
    void setShowBatchUnpublishConfirm(bool shown);
    QString batchUnpublishTitle() const;
    QString batchUnpublishMessage() const;

    // The page link of the catalogue track with this id ("" for none).
    QString pageLinkOf(const QString& trackId) const;
    // The page link of a copy of a track (the edit sheet's).
    QString pageLinkFor(const CatalogueTrack& track) const { return trackPageLink(track, siteBase()); }

    // The empty state's "Load Catalogue": the catalogue alone.
    Q_INVOKABLE void loadCatalogue();
    // A click on a row, card or album row.
    Q_INVOKABLE void selectTrack(const QString& trackId);
    // A list row's tick box.
    Q_INVOKABLE void setTicked(const QString& trackId, bool ticked);
    Q_INVOKABLE bool isTicked(const QString& trackId) const {
        return selectedTrackIds_.contains(trackId);
    }
    // The actions every row, card and the panel hand on, by track id.
    Q_INVOKABLE void editTrack(const QString& trackId);
    Q_INVOKABLE void requestUnpublish(const QString& trackId);
    Q_INVOKABLE void importTrack(const QString& trackId);
    Q_INVOKABLE void updateLocalMetadata(const QString& trackId, const QUuid& localTrackId);
    // Opens the page link in the browser (http and https only).
    Q_INVOKABLE void openPageLink(const QString& trackId);
    // Puts the page link on the clipboard as it stands.
    Q_INVOKABLE void copyPageLink(const QString& trackId);
    // The edit sheet closing in any way.
    Q_INVOKABLE void closeEditSheet();
    // The edit sheet's save: the store's update with the edited copy.
    void saveEditedTrack(const CatalogueTrack& edited);
    // The single confirmation: Unpublish starts the store's task and clears the
    // field at once; Cancel or any other closing only clears it.
    Q_INVOKABLE void confirmUnpublish();
    Q_INVOKABLE void cancelUnpublish();
    // The batch confirmation's "Unpublish All": the ids as they are now, one
    // after another; the selection emptied and selection mode ended at the end.
    Q_INVOKABLE void confirmBatchUnpublish();

    // The end of a batch unpublish (its task calls it).
    void endBatch();

    // The toolbar (catalogue_presenter_toolbar.cpp).
    bool refreshEnabled() const { return toolbar_.refreshEnabled; }
    const CatalogueLoadStatus& loadStatus() const { return toolbar_.status; }
    bool showsArtistPicker() const { return toolbar_.showsArtist; }
    const CataloguePickerEntries& artistEntries() const { return toolbar_.artists; }
    QStringList artistEntryLabels() const { return pickerLabels(toolbar_.artists); }
    int artistIndex() const { return toolbar_.artistIndex; }
    bool showsGenrePicker() const { return toolbar_.genres.size() > 1; }
    const CataloguePickerEntries& genreEntries() const { return toolbar_.genres; }
    QStringList genreEntryLabels() const { return pickerLabels(toolbar_.genres); }
    int genreIndex() const { return toolbar_.genreIndex; }
    bool showsAlbumPicker() const { return toolbar_.albums.size() > 1; }
    const CataloguePickerEntries& albumEntries() const { return toolbar_.albums; }
    QStringList albumEntryLabels() const { return pickerLabels(toolbar_.albums); }
    int albumIndex() const { return toolbar_.albumIndex; }
    static QStringList sortEntries();
    static QStringList dateEntries();
    static QStringList viewSymbols();
    static QStringList viewEntries();
    bool showsSelectionRow() const { return selectionMode_ && !selectedTrackIds_.empty(); }
    QString selectionCount() const { return selectionCountText(selectedTrackIds_.size()); }
    const CatalogueDetailFaces& detailFaces() const { return detailFaces_; }

    // Refresh: the store's fetch with the section's bridge and library, unawaited.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void clearSearch();
    // A picker's choice by its entry's index.
    Q_INVOKABLE void pickArtist(int index);
    Q_INVOKABLE void pickGenre(int index);
    Q_INVOKABLE void pickAlbum(int index);
    Q_INVOKABLE void pickSortOrder(int index);
    Q_INVOKABLE void pickDateRange(int index);
    Q_INVOKABLE void pickViewMode(int index);
    // Every track passing the filters now, in place of the selection.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    // One unawaited import per selected track of the catalogue, in its order.
    Q_INVOKABLE void importSelected();
    // Raises the batch confirmation; nothing else.
    Q_INVOKABLE void requestBatchUnpublish();
    // How many pickers stay in the row (catalogue_toolbar.hpp's rule).
    Q_INVOKABLE int keptPickers(double spare, const QVariantList& widths, double spacing,
                                double overflowWidth) const;

  signals:
    void storeChanged();
    void libraryChanged();
    void backendChanged();
    void playerChanged();
    void shownChanged();
    void searchTextChanged();
    void filterChanged();
    void viewModeChanged();
    void selectedTrackIdChanged();
    void selectionModeChanged();
    void selectedTrackIdsChanged();
    void collapsedAlbumsChanged();
    void isSearchFocusedChanged();
    void contentChanged();
    void detailChanged();
    // The derivations were recomputed.
    void derivedChanged();
    void editingCatalogueTrackChanged();
    void trackToUnpublishChanged();
    void showBatchUnpublishConfirmChanged();
    // "Find in Catalogue" while shown: the search field takes the focus.
    void searchFocusRequested();
    void toolbarChanged();

  private:
    QVariant catalogueArtistFilterValue() const;
    void setCatalogueArtistFilterValue(const QVariant& v);
    QVariant genreFilterValue() const;
    void setGenreFilterValue(const QVariant& v);
    QVariant albumFilterValue() const;
    void setAlbumFilterValue(const QVariant& v);
    QVariant selectedTrackIdValue() const;
    void setSelectedTrackIdValue(const QVariant& v);
    QStringList selectedTrackIdList() const;
    QStringList collapsedAlbumList() const;

    void follow();
    void catalogueMoved();
    void recompute();
    void updateContent();
    void updateDetail();
    void setFilterField(std::optional<QString>& field, std::optional<QString> v);
    const CatalogueTrack* trackWithId(const QString& trackId) const;
    CatalogueClock clockNow() const;
    QString siteBase() const;
    void updateToolbar();

    QPointer<PublisherStore> store_;
    QPointer<library::LibraryStore> library_;
    QPointer<backend::BackendViewModel> backend_;
    QPointer<player::AudioPlayer> player_;
    std::vector<QMetaObject::Connection> watches_;
    QMetaObject::Connection notificationWatch_;
    std::function<QDateTime()> now_;
    QTimeZone zone_;
    QLocale locale_;
    bool shown_ = false;

    CatalogueFilter filter_;
    std::optional<QString> selectedTrackId_;
    bool selectionMode_ = false;
    std::set<QString> selectedTrackIds_;
    std::set<QString> collapsedAlbums_;
    bool isSearchFocused_ = false;
    int tickRevision_ = 0;
    std::optional<CatalogueTrack> editing_;
    std::optional<CatalogueTrack> toUnpublish_;
    bool showBatchConfirm_ = false;

    // The store's lists as of the last change; the derivations point into them.
    std::vector<CatalogueTrack> tracks_;
    std::vector<ArtistProfile> profiles_;
    TrackRefs filtered_;
    TrackRefs sorted_;
    std::vector<CatalogueSection> sections_;
    std::vector<std::string> genres_;
    std::vector<std::string> albums_;
    CatalogueListModel list_;
    CatalogueGridModel grid_;
    bool showsEmptyState_ = true;
    bool showsLoading_ = false;
    bool showedDetail_ = false;
    QString detailTitle_;

    // The toolbar's faces as last published.
    struct ToolbarFaces {
        bool refreshEnabled = true;
        CatalogueLoadStatus status;
        bool showsArtist = false;
        CataloguePickerEntries artists;
        int artistIndex = 0;
        CataloguePickerEntries genres;
        int genreIndex = 0;
        CataloguePickerEntries albums;
        int albumIndex = 0;
        bool selectionRow = false;
        QString selectionCount;
        bool operator==(const ToolbarFaces&) const = default;
    };
    ToolbarFaces toolbar_;
    CatalogueDetailFaces detailFaces_;
};

}  // namespace velkor::publisher::catalogue
