#pragma once
// A list model of rows keyed by id, brought to a new list by removals,
// moves, insertions and changes in place (never a reset), so a view's
// delegate keeps its own state while its row stays.

#include <QAbstractListModel>

#include <algorithm>
#include <vector>

namespace velkor::stem_sessions {

// `Row` has a `key()` and `operator==`.
template <class Row>
class KeyedRowsModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }

  protected:
    void replaceRows(std::vector<Row> next) {
        auto inNext = [&](const Row& r) {
            return std::any_of(next.begin(), next.end(),
                               [&](const Row& n) { return n.key() == r.key(); });
        };
        for (int i = int(rows_.size()) - 1; i >= 0; --i) {
            if (inNext(rows_[size_t(i)])) continue;
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
        for (int i = 0; i < int(next.size()); ++i) {
            const Row& want = next[size_t(i)];
            if (i >= int(rows_.size()) || !(rows_[size_t(i)].key() == want.key())) {
                auto later = std::find_if(rows_.begin() + i, rows_.end(),
                                          [&](const Row& r) { return r.key() == want.key(); });
                if (later == rows_.end()) {
                    beginInsertRows({}, i, i);
                    rows_.insert(rows_.begin() + i, want);
                    endInsertRows();
                    continue;
                }
                const int from = int(later - rows_.begin());
                beginMoveRows({}, from, from, {}, i);
                Row moved = std::move(*later);
                rows_.erase(later);
                rows_.insert(rows_.begin() + i, std::move(moved));
                endMoveRows();
            }
            if (!(rows_[size_t(i)] == want)) {
                rows_[size_t(i)] = want;
                emit dataChanged(index(i), index(i));
            }
        }
    }

    std::vector<Row> rows_;
};

}  // namespace velkor::stem_sessions
