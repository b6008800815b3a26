#pragma once
// The grid's groups as rows of `columns` cells, for a list view of rows that
// reuses a row scrolled away for one scrolling in: its cells are given the
// new groups instead of being made again (a grid view of cells makes every
// cell scrolling in anew). Each row holds its first group's place (the
// view's cells read their groups through `AlbumGridCell`) and the source rows
// of its groups, one map per cell with the source's role names and the
// group's `index`. The rows follow the source's signals: a group changed
// announces its row; a group come or gone announces every row from its own
// to the end (the cells after it shift) and the rows added or taken at the
// end. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace velkor::library_browser {

class AlbumGridRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
  public:
    enum Role {
        // The source row of the row's first cell.
        FirstRole = Qt::UserRole + 1,
        // One map per cell, in order (the last row may hold fewer).
        CellsRole,
    };
    using QAbstractListModel::QAbstractListModel;

    QAbstractItemModel* source() const { return source_; }
    void setSource(QAbstractItemModel* source);
    // At least 1.
    int columns() const { return columns_; }
    void setColumns(int columns);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The maps of row `row`'s cells.
    QVariantList cellsOf(int row) const;

  signals:
    void sourceChanged();
    void columnsChanged();

  private:
    int rowsFor(int groups) const { return (groups + columns_ - 1) / columns_; }
    int groupCount() const;
    // Rows added or taken at the end for the source's count now, and every
    // kept row from the one holding `firstGroup` announced.
    void reflow(int firstGroup);
    void reset();

    QPointer<QAbstractItemModel> source_;
    QMetaObject::Connection connections_[8];
    int columns_ = 1;
    // Rows announced so far (the source has already changed when its
    // signals arrive, so the count is kept, not read from it).
    int rows_ = 0;
};

// One cell's group read straight from the group model by its place: what
// a row's cell shows, as plain properties. A cell rebound on reuse is given
// another `index` and reads that group; no map per cell is made for the
// script engine, whose garbage a fast scroll otherwise collects mid-frame.
// It follows the source's signals itself (a change of its group, a group
// come, gone or moved before it, a reset). Past the source's end it is not
// `valid` and its texts are empty. GUI thread only.
class AlbumGroupListModel;

class AlbumGridCell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged FINAL)
    Q_PROPERTY(bool valid READ valid NOTIFY changed FINAL)
    Q_PROPERTY(QString albumKey READ albumKey NOTIFY changed FINAL)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed FINAL)
    Q_PROPERTY(QString artistName READ artistName NOTIFY changed FINAL)
    Q_PROPERTY(QString countLine READ countLine NOTIFY changed FINAL)
    Q_PROPERTY(bool isSingle READ isSingle NOTIFY changed FINAL)
    Q_PROPERTY(bool isHovered READ isHovered NOTIFY changed FINAL)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY changed FINAL)
    Q_PROPERTY(QUrl imageURL READ imageURL NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap artworkType READ artworkType NOTIFY changed FINAL)
  public:
    using QObject::QObject;
    ~AlbumGridCell() override;

    QAbstractItemModel* source() const { return source_; }
    void setSource(QAbstractItemModel* source);
    // The source row shown; any value past either end shows nothing.
    int index() const { return index_; }
    void setIndex(int index);

    bool valid() const { return valid_; }
    const QString& albumKey() const { return albumKey_; }
    const QString& displayName() const { return displayName_; }
    const QString& artistName() const { return artistName_; }
    const QString& countLine() const { return countLine_; }
    bool isSingle() const { return isSingle_; }
    bool isHovered() const { return isHovered_; }
    bool isSelected() const { return isSelected_; }
    const QUrl& imageURL() const { return imageURL_; }
    const QVariantMap& artworkType() const { return artworkType_; }

  signals:
    void sourceChanged();
    void indexChanged();
    // Any of the group's values differ from those read before.
    void changed();

  private:
    // The group at `index_` read again, `changed` only when it differs.
    void read();
    // A group model's group shown is held there (its artwork check stays
    // wanted), and let go when the cell shows another or goes.
    void hold(AlbumGroupListModel* groups, const QString& key);

    QPointer<QAbstractItemModel> source_;
    QMetaObject::Connection connections_[8];
    // The source's role of each value, looked up once per source.
    int roles_[9] = {};
    int index_ = -1;
    bool valid_ = false;
    QString albumKey_;
    QString displayName_;
    QString artistName_;
    QString countLine_;
    bool isSingle_ = false;
    bool isHovered_ = false;
    bool isSelected_ = false;
    QUrl imageURL_;
    QVariantMap artworkType_;
    QPointer<AlbumGroupListModel> heldBy_;
    QString heldKey_;
    int heldRow_ = -1;
};

}  // namespace velkor::library_browser
