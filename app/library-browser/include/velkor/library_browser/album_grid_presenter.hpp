#pragma once
// The grid mode of the Library tab: the filtered list of its tab as album
// and single groups (one model row per group, keyed by the group key), the
// selected group's tracks (one row per track, keyed by id), and the grid's
// own selection and hover. Made when the tab turns to the grid and dropped
// when it leaves it, so both start empty each time. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "velkor/library_browser/album_grid.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"

namespace velkor::library_browser {

class AlbumGroupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        DisplayNameRole,
        ArtistNameRole,
        CountLineRole,
        IsSingleRole,
        IsHoveredRole,
        IsSelectedRole,
        ImageURLRole,
        ArtworkTypeRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // New groups, followed by rows: the rows of groups gone are removed and
    // those of new groups inserted, the rest kept with their artwork, and a
    // kept row is announced when its texts or its artwork's sources changed.
    // Rows are reset only when another library is read or when fewer than
    // half of them would be kept.
    void setGroups(std::vector<AlbumGrid::AlbumGroup> groups, const library::LibraryStore* library);
    // The same when only the groups of `touched` keys can differ (come, go,
    // or read other texts or artwork): the others keep their texts unread.
    void setGroups(std::vector<AlbumGrid::AlbumGroup> groups, const library::LibraryStore* library,
                   const QSet<QString>& touched);
    const std::vector<AlbumGrid::AlbumGroup>& groups() const { return groups_; }
    int rowOf(const std::optional<QString>& key) const;
    void announceMarks(int row);
    // Resets seen (tests).
    int resets() const { return resets_; }
    // Rows whose artwork is still being checked on the decode threads (tests).
    int artworkChecksUnderWay() const { return checksUnderWay_; }
    // A grid cell shows the group of `key` (`holdArtwork`) or no longer does
    // (`releaseArtwork`, with the row it had it at). When the last cell lets
    // go of a group whose check has not run yet, the check is dropped and the
    // next read asks again: a fast scroll binds rows for a frame and moves
    // on, and their checks, every one run in turn, kept the decode threads
    // busy for seconds after, the rows finally in view waiting behind them.
    void holdArtwork(const QString& key);
    void releaseArtwork(const QString& key, int row);

  private:
    // A row's artwork as far as it is known: until the check of its files
    // ends (`settled`), its generated art without an image. The check runs
    // on the decode threads when the first file is not decoded yet, and the
    // row's image is announced when it ends.
    struct ArtworkSlot {
        AlbumGrid::ArtworkSources sources;
        AlbumGrid::ArtworkChoice choice;
        bool settled = false;
        // Which check the slot waits for: a slot made again outdates it.
        std::uint64_t ticket = 0;
        // Set when no cell shows the group any more: the check, not begun, is skipped.
        std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
    };
    const AlbumGrid::ArtworkChoice& artwork(int row) const;
    // `hint`: the row the key was at when the check began, looked at first.
    void settleArtwork(const QString& key, std::uint64_t ticket, std::optional<QString> path, int hint);
    int rowOf(const QString& key, int hint) const;
    void forgetArtwork();
    void resetTo(std::vector<AlbumGrid::AlbumGroup> groups, std::vector<AlbumGrid::CellTexts> texts);
    void follow(std::vector<AlbumGrid::AlbumGroup> groups, const library::LibraryStore* library,
                const QSet<QString>* touched);
    // An edit of the list followed over the groups held: each group's
    // places moved by `toNew` (old place to new) onto `shown`, the groups at
    // `touchedRows` (ascending) given up for those of `made` (the touched
    // ones made again), a key made again keeping its row, the new ones put
    // where `order` places them. The signals and rows are those `follow`
    // gives for the same groups; false, with nothing changed, when a group
    // made again no longer keeps its place or the rows would be reset.
    bool followInPlace(const std::vector<std::int32_t>& toNew,
                       const std::vector<const library::Track*>& shown,
                       const std::vector<int>& touchedRows, std::vector<AlbumGrid::AlbumGroup>& made,
                       const AlbumGrid::GroupOrder& order);
    // A kept row's texts and artwork sources looked at again, announced where changed.
    void refreshKept(std::size_t row, AlbumGrid::CellTexts texts);
    std::vector<AlbumGrid::AlbumGroup> groups_;
    std::vector<AlbumGrid::CellTexts> texts_;
    mutable std::vector<std::optional<ArtworkSlot>> artwork_;
    mutable std::uint64_t lastTicket_ = 0;
    mutable int checksUnderWay_ = 0;
    // Cells showing each group, by key.
    QHash<QString, int> holders_;
    QPointer<const library::LibraryStore> library_;
    std::optional<QString> hovered_, selected_;
    int resets_ = 0;
    friend class AlbumGridPresenter;
};

class AlbumTrackListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
  public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        NumberRole,
        TitleRole,
        ArtistNameRole,
        DurationTextRole,
        IsCurrentRole,
        IsPlayingRole,
    };
    struct Row {
        const library::Track* track = nullptr;
        bool isCurrent = false;
        bool isPlaying = false;
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }
    int resets() const { return resets_; }

  private:
    std::vector<Row> rows_;
    int resets_ = 0;
};

class AlbumGridPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::library_browser::LibraryViewPresenter* browser READ browser WRITE
                   setBrowser NOTIFY browserChanged FINAL)
    Q_PROPERTY(velkor::library_browser::AlbumGroupListModel* groups READ groupModel CONSTANT FINAL)
    Q_PROPERTY(velkor::library_browser::AlbumTrackListModel* rows READ rowModel CONSTANT FINAL)
    Q_PROPERTY(bool showsList READ showsList NOTIFY listChanged FINAL)
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY listChanged FINAL)

  public:
    explicit AlbumGridPresenter(QObject* parent = nullptr);

    LibraryViewPresenter* browser() const { return browser_; }
    void setBrowser(LibraryViewPresenter* browser);
    AlbumGroupListModel* groupModel() { return &groups_; }
    AlbumTrackListModel* rowModel() { return &rows_; }
    const std::vector<AlbumGrid::AlbumGroup>& groups() const { return groups_.groups(); }

    const std::optional<QString>& selectedAlbum() const { return groups_.selected_; }
    const std::optional<QString>& hoveredAlbum() const { return groups_.hovered_; }
    // The selected group is among the groups: its tracks are listed.
    bool showsList() const { return listed_ >= 0; }
    QString listTitle() const;

    // The cell's artwork was clicked: its group selected, or unselected when it was.
    Q_INVOKABLE void select(int row);
    // The pointer entered the cell of `row`; left whatever cell it was over.
    Q_INVOKABLE void hover(int row);
    Q_INVOKABLE void unhover();
    // The cell's play button: the whole group from its first track.
    Q_INVOKABLE void playGroup(int row);
    // A listed track's button: pause when it plays, else the group from it.
    Q_INVOKABLE void playRow(const QString& trackId);

  signals:
    void browserChanged();
    void listChanged();

  private:
    void reconnect();
    void regroup();
    void refreshList();
    void setMark(std::optional<QString>& mark, std::optional<QString> key);

    QPointer<LibraryViewPresenter> browser_;
    std::vector<QMetaObject::Connection> connections_;
    AlbumGroupListModel groups_;
    AlbumTrackListModel rows_;
    AlbumGrid::SortKeys sortKeys_;
    // What the groups were made from: the same tracks in the same order
    // with the same albums give the same groups, their tracks read again.
    std::vector<QUuid> groupedIds_;
    std::vector<std::optional<std::string>> groupedAlbums_;
    // The browser's list generation grouped: the next one's edit starts from it.
    std::optional<std::uint64_t> groupedGeneration_;
    bool sameTracksAndAlbums(const std::vector<const library::Track*>& tracks) const;
    // The groups carried over the shown list's edit, of the list grouped
    // last: those of the records it names made again, the rest moved to
    // their tracks' new places. False, with nothing changed, when the edit
    // does not fit that list.
    bool followEdit(const std::vector<const library::Track*>& shown,
                    const library::LibraryTrackQuery::ListEdit& edit,
                    const library::LibraryStore* library);
    int listed_ = -1;
};

}  // namespace velkor::library_browser
