#pragma once
// A list model of rows keyed by id, brought to a new list by removals,
// moves, insertions and changes in place (never a reset), so a view's
// delegate keeps its own state while its row stays.

#include <vector>

#include "velkor/foundation/keyed_rows.hpp"

namespace velkor::stem_sessions::views {

// `Row` has a `key()` and `operator==`.
template <class Row>
class KeyedRowsModel : public foundation::KeyedListModel {
  public:
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    const std::vector<Row>& rows() const { return rows_; }

  protected:
    void replaceRows(std::vector<Row> next) {
        foundation::syncKeyedRows<Row>(
            *this, rows_, std::move(next), [](const Row& r) { return r.key(); },
            [](const Row& a, const Row& b) { return a == b; });
    }

    std::vector<Row> rows_;
};

}  // namespace velkor::stem_sessions::views
