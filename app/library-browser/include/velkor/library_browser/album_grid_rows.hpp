#pragma once
// The grid's groups as rows of `columns` cells, for a list view of rows that
// reuses a row scrolled away for one scrolling in: its cells are given the
// new groups instead of being made again (a grid view of cells makes every
// cell scrolling in anew). Each row holds the source rows of its groups, one
// map per cell with the source's role names and the group's `index`. The
// rows follow the source's signals: a group changed announces its row; a
// group come or gone announces every row from its own to the end (the cells
// after it shift) and the rows added or taken at the end. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>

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

}  // namespace velkor::library_browser
