/*
 * Two adapters over a list model of groups. One folds the list into rows of columns_ cells by
 * caching a row count and turning each source signal into row inserts, removals or dataChanged of
 * its own. The other follows a single source position, copies its values into fields, and emits
 * changed() once per read when something differs. It also keeps the artwork of the group it shows
 * held, taking and giving back the hold as its source, index or key changes. Both drop their old
 * connections before they take a new source.
 */
#include "velkor/library_browser/album_grid_rows.hpp"

#include "velkor/library_browser/album_grid_presenter.hpp"

#include <algorithm>

namespace velkor::library_browser {

void AlbumGridRows::setSource(QAbstractItemModel* source) {
    if (source == source_) return;
    // Slots that were never connected hold empty connections, for which disconnect does nothing,
    // so the first call needs no special case.
    for (auto& c : connections_)
        disconnect(c);
    source_ = source;
    if (source) {
        int i = 0;
        connections_[i++] = connect(source, &QAbstractItemModel::modelReset, this, &AlbumGridRows::reset);
        connections_[i++] = connect(source, &QAbstractItemModel::layoutChanged, this, [this] { reflow(0); });
        connections_[i++] = connect(source, &QAbstractItemModel::rowsInserted, this,
                                    [this](const QModelIndex&, int first, int) { reflow(first); });
        connections_[i++] = connect(source, &QAbstractItemModel::rowsRemoved, this,
                                    [this](const QModelIndex&, int first, int) { reflow(first); });
        connections_[i++] = connect(source, &QAbstractItemModel::rowsMoved, this,
                                    [this](const QModelIndex&, int start, int, const QModelIndex&, int to) {
                                        // A move shifts the groups between its two ends, so the
                                        // refresh has to begin at the lower one, whichever way the
                                        // group went.
                                        reflow(std::min(start, to));
                                    });
        connections_[i++] =
            connect(source, &QAbstractItemModel::dataChanged, this,
                    [this](const QModelIndex& from, const QModelIndex& to) {
                        // Group positions become row positions by integer division: with 4
                        // columns, a change to groups 5 to 9 touches rows 1 to 2. The clamp below
                        // keeps the range inside rows_, and with no rows last is -1, so nothing is
                        // emitted.
                        const int first = from.row() / columns_;
                        const int last = std::min(rows_ - 1, to.row() / columns_);
                        if (first <= last) emit dataChanged(index(first), index(last), {CellsRole});
                    });
        connections_[i++] = connect(source, &QObject::destroyed, this, [this] { reset(); });
    }
    reset();
    emit sourceChanged();
}

void AlbumGridRows::setColumns(int columns) {
    // At least one column, because columns_ is a divisor in reflow() and in the dataChanged
    // handler.
    columns = std::max(1, columns);
    if (columns == columns_) return;
    columns_ = columns;
    reset();
    emit columnsChanged();
}

int AlbumGridRows::groupCount() const {
    return source_ ? source_->rowCount() : 0;
}

void AlbumGridRows::reset() {
    beginResetModel();
    rows_ = rowsFor(groupCount());
    endResetModel();
}

// Rows are only added or removed at the end, since a change in the middle of the source merely
// shifts groups from one row to the next. The surviving rows from firstGroup's row onward are then
// refreshed. With 4 columns, firstGroup 5 and rows growing from 2 to 3, row 2 is inserted and row
// 1 refreshed; the new row needs no dataChanged.
void AlbumGridRows::reflow(int firstGroup) {
    const int before = rows_;
    const int now = rowsFor(groupCount());
    if (now > before) {
        beginInsertRows({}, before, now - 1);
        // rows_ must change between begin and end, as rowCount() reports it to the views.
        rows_ = now;
        endInsertRows();
    } else if (now < before) {
        beginRemoveRows({}, now, before - 1);
        rows_ = now;
        endRemoveRows();
    }
    const int first = std::max(0, firstGroup) / columns_;
    const int last = std::min(before, now) - 1;
    if (first <= last) emit dataChanged(index(first), index(last), {CellsRole});
}

int AlbumGridRows::rowCount(const QModelIndex& parent) const {
    // The cached count, not one worked out from the source, so views never see a new count before
    // the matching insert, remove or reset is announced.
    return parent.isValid() ? 0 : rows_;
}

QHash<int, QByteArray> AlbumGridRows::roleNames() const {
    return {{FirstRole, "first"}, {CellsRole, "cells"}};
}

QVariant AlbumGridRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_) return {};
    switch (role) {
        case FirstRole: return index.row() * columns_;
        case CellsRole: return cellsOf(index.row());
        default: return {};
    }
}

QVariantList AlbumGridRows::cellsOf(int row) const {
    QVariantList cells;
    if (!source_ || row < 0) return cells;
    const QHash<int, QByteArray> names = source_->roleNames();
    // The last row may be short: with 10 groups and 4 columns, row 2 covers groups 8 and 9 and
    // returns two cells.
    const int end = std::min(groupCount(), (row + 1) * columns_);
    for (int g = row * columns_; g < end; ++g) {
        const QModelIndex at = source_->index(g, 0);
        QVariantMap cell;
        for (auto it = names.begin(); it != names.end(); ++it)
            cell.insert(QString::fromUtf8(it.value()), source_->data(at, it.key()));
        // Inserted last, so it replaces a source role that is also named "index". The value is the
        // position in the source, not in the row.
        cell.insert(QStringLiteral("index"), g);
        cells.push_back(cell);
    }
    return cells;
}

AlbumGridCell::~AlbumGridCell() {
    // Gives back a hold that is still open, so each holdArtwork() is matched by a
    // releaseArtwork().
    hold(nullptr, {});
}

void AlbumGridCell::hold(AlbumGroupListModel* groups, const QString& key) {
    if (groups == heldBy_ && key == heldKey_) {
        // Same group at what may be a new position: no new hold is taken, but the row is updated
        // because the later release passes it on.
        heldRow_ = index_;
        return;
    }
    // The new one first, so a group shown again is never let go in between.
    if (groups) groups->holdArtwork(key);
    // Uses the remembered row, since setIndex() has already changed index_ by the time this runs.
    if (heldBy_) heldBy_->releaseArtwork(heldKey_, heldRow_);
    heldBy_ = groups;
    heldKey_ = key;
    heldRow_ = index_;
}

void AlbumGridCell::setSource(QAbstractItemModel* source) {
    if (source == source_) return;
    for (auto& c : connections_)
        disconnect(c);
    source_ = source;
    if (source) {
        // The order here is a contract with read(), which fetches values by position: value(0) is
        // albumKey, value(8) is artworkType.
        static const char* const names[] = {"albumKey", "displayName", "artistName",
                                            "countLine", "isSingle",    "isHovered",
                                            "isSelected", "imageURL",   "artworkType"};
        const QHash<int, QByteArray> byRole = source->roleNames();
        // Roles are looked up once per source, so the source must have its role names ready when
        // it is set. A name it lacks is stored as role -1.
        for (int n = 0; n < 9; ++n)
            roles_[n] = byRole.key(names[n], -1);
        auto again = [this] { read(); };
        int i = 0;
        connections_[i++] = connect(source, &QAbstractItemModel::modelReset, this, again);
        connections_[i++] = connect(source, &QAbstractItemModel::layoutChanged, this, again);
        connections_[i++] = connect(source, &QAbstractItemModel::rowsInserted, this,
                                    [this](const QModelIndex&, int first, int) {
                                        // Only changes at or before index_ can alter which group
                                        // sits there: at index 5, an insert at 7 is ignored and
                                        // one at 5 is not.
                                        if (first <= index_) read();
                                    });
        connections_[i++] = connect(source, &QAbstractItemModel::rowsRemoved, this,
                                    [this](const QModelIndex&, int first, int) {
                                        if (first <= index_) read();
                                    });
        connections_[i++] = connect(source, &QAbstractItemModel::rowsMoved, this,
                                    [this](const QModelIndex&, int start, int, const QModelIndex&, int to) {
                                        if (std::min(start, to) <= index_) read();
                                    });
        connections_[i++] = connect(source, &QAbstractItemModel::dataChanged, this,
                                    [this](const QModelIndex& from, const QModelIndex& to) {
                                        if (from.row() <= index_ && index_ <= to.row()) read();
                                    });
        connections_[i++] = connect(source, &QObject::destroyed, this, again);
    }
    read();
    emit sourceChanged();
}

void AlbumGridCell::setIndex(int index) {
    if (index == index_) return;
    index_ = index;
    read();
    emit indexChanged();
}

// An index out of range or a null source is a normal state: each value is then an empty QVariant,
// so the fields fall back to empty or false and any artwork is released.
void AlbumGridCell::read() {
    const bool valid = source_ && index_ >= 0 && index_ < source_->rowCount();
    const QModelIndex at = valid ? source_->index(index_, 0) : QModelIndex();
    auto value = [&](int n) { return valid ? source_->data(at, roles_[n]) : QVariant(); };
    // Validity counts as a difference too, so changed() fires even if a newly valid group has only
    // empty values.
    bool differs = valid != valid_;
    auto take = [&differs](auto& field, auto now) {
        if (field == now) return;
        field = std::move(now);
        differs = true;
    };
    valid_ = valid;
    take(albumKey_, value(0).toString());
    take(displayName_, value(1).toString());
    take(artistName_, value(2).toString());
    take(countLine_, value(3).toString());
    take(isSingle_, value(4).toBool());
    take(isHovered_, value(5).toBool());
    take(isSelected_, value(6).toBool());
    take(imageURL_, value(7).toUrl());
    take(artworkType_, value(8).toMap());
    // Runs after albumKey_ is updated and even when nothing differs, so that the held row keeps up
    // with index_. A source of another model type casts to null and holds no artwork.
    hold(valid ? qobject_cast<AlbumGroupListModel*>(source_.data()) : nullptr, valid ? albumKey_ : QString());
    if (differs) emit changed();
}

}  // namespace velkor::library_browser
