#pragma once
// The flat list's rows: one per track of the filtered list, keyed by track
// id, with what each row shows of the tab's state (selected, playing, ticked,
// published, being analysed). A new list with the same ids in the same order
// signals only the rows that changed, one track more or less is one insertion
// or removal, anything else (a new search, another order) resets; a change of
// the store's records that the list followed arrives as its edit, row by row.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/library/track.hpp"
#include "velkor/library/track_query.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::library_browser {

// This Qt's own modules do not describe the item-model bases to the QML tooling.
struct BrowserItemModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
struct BrowserListModelForeign {
    Q_GADGET
    QML_FOREIGN(QAbstractListModel)
    QML_ANONYMOUS
};

class FilteredTrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,  // upper-case UUID text
        TrackRole,                       // the row's track as a map of its shown fields
        TitleRole,
        IsSelectedRole,
        IsPlayingRole,
        SelectionModeRole,
        IsCheckedRole,
        IsPublishedRole,
        PublishedTrackRole,  // {trackId, studioTrackId}, or null
        IsAnalyzingRole,
        AudioURLRole,
    };
    // One row: a track of the list the model holds, and its marks. `id` and
    // `shown` (a digest of the fields the row shows) are filled by `setRows`:
    // the list points at the store's records, which change in place or go
    // away, so a later `setRows` compares the rows it replaces by these
    // rather than through their pointers.
    struct Row {
        const library::Track* track = nullptr;
        QUuid id;
        std::size_t shown = 0;
        bool isSelected = false;
        bool isPlaying = false;
        bool selectionMode = false;
        bool isChecked = false;
        bool isPublished = false;
        // Shared, so that a row stays small to move (a list of tens of
        // thousands shifts them all at an insertion in front).
        std::shared_ptr<const publisher::CatalogueTrack> publishedTrack;
        bool isAnalyzing = false;
        bool samePublished(const Row& o) const {
            return publishedTrack == o.publishedTrack ||
                   (publishedTrack && o.publishedTrack && *publishedTrack == *o.publishedTrack);
        }
        bool operator==(const Row& o) const {
            return id == o.id && shown == o.shown && isSelected == o.isSelected && isPlaying == o.isPlaying &&
                   selectionMode == o.selectionMode && isChecked == o.isChecked &&
                   isPublished == o.isPublished && samePublished(o) &&
                   isAnalyzing == o.isAnalyzing;
        }
    };
    // The store's records in list order (the track query's answer).
    using TrackList = std::shared_ptr<const std::vector<const library::Track*>>;
    // What the last `setRows` did, for tests and benchmarks.
    // `moved`: rows removed and inserted in several places at once.
    enum class Change { none, rowsChanged, inserted, removed, moved, reset };

    explicit FilteredTrackListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Row>& rows() const { return rows_; }
    // `rows` point at the records of `tracks`, which the model keeps while it
    // shows them; the owner calls again when the store changes its tracks.
    // With `byRows` (a change of the store's records under the same choices),
    // rows that went and came are announced as removals and insertions, as
    // long as the rows kept stay in their order; else any change beyond one
    // row more or less is a reset.
    void setRows(TrackList tracks, std::vector<Row> rows, bool byRows = false);
    // A change of the store's records followed by the list (see
    // `LibraryTrackQuery::followChange`): `tracks` is the list after it,
    // `edit` how it differs from the rows shown, and `inserted` and `changed`
    // the rows at `edit.inserted` and `edit.changed`, in order. The rows that
    // went are removed and those that came inserted, range by range, and the
    // changed ones announced; every other row stays as it was.
    void applyEdit(TrackList tracks, const library::LibraryTrackQuery::ListEdit& edit,
                   std::vector<Row> inserted, std::vector<Row> changed);
    // Whether the rows are those of this list.
    bool shows(const TrackList& tracks) const { return tracks_ == tracks; }
    // Every row's marks worked out again by `marks` over the same records,
    // and the rows whose marks changed announced.
    void updateMarks(const std::function<void(Row&)>& marks);
    // The audio folder the rows' file URLs are made in.
    void setAudioFolder(const QString& folder) { audioFolder_ = folder; }
    Change lastChange() const { return lastChange_; }
    // How often every row was handed in at once (`setRows`): each such pass
    // costs the length of the list, so tests count them.
    int _wholePasses() const { return wholePasses_; }

    // "m:ss" of whole seconds; a length that is not finite or below 0 reads 0:00.
    static QString durationText(double seconds);

  private:
    bool removeAndInsert(std::vector<Row>& rows, const std::vector<QUuid>& after);

    TrackList tracks_;
    std::vector<Row> rows_;
    QString audioFolder_;
    Change lastChange_ = Change::none;
    int wholePasses_ = 0;
};

}  // namespace velkor::library_browser
