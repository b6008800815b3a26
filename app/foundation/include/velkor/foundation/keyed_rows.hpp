#pragma once
// Brings a list model's rows to a new list keyed by id, never by a reset:
// rows whose id left are removed, rows that came are inserted where they
// stand, a row that moved is moved, and a row whose content changed gets
// one `dataChanged`. So one changed row redraws one row, and a view keeps
// its delegates and their state.

#include <QAbstractListModel>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace velkor::foundation {

// `keyOf(row)` gives a row's key, compared by ==; `same(a, b)` tells rows
// whose content need not be redrawn. `Model` is a `KeyedListModel` (below),
// whose public begin/end calls the walk makes.
template <class Row, class Model, class KeyOf>
void syncKeyedRows(Model& model, std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf,
                   const std::function<bool(const Row&, const Row&)>& same) {
    const auto inNext = [&next, &keyOf](const Row& r) {
        return std::any_of(next.begin(), next.end(),
                           [&](const Row& n) { return keyOf(n) == keyOf(r); });
    };
    // Removals first, each block of neighbours at once, from the end.
    for (int i = int(rows.size()) - 1; i >= 0;) {
        if (inNext(rows[std::size_t(i)])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !inNext(rows[std::size_t(first - 1)]))
            --first;
        model.beginRemoveRowsFor(first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        model.endRemoveRowsFor();
        i = first - 1;
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        Row& want = next[i];
        if (i < rows.size() && keyOf(rows[i]) == keyOf(want)) {
            if (!same(rows[i], want)) {
                rows[i] = std::move(want);
                model.rowChanged(int(i));
            }
            continue;
        }
        const auto later =
            std::find_if(rows.begin() + std::ptrdiff_t(std::min(i, rows.size())), rows.end(),
                         [&](const Row& r) { return keyOf(r) == keyOf(want); });
        if (later != rows.end()) {
            const int from = int(later - rows.begin());
            model.beginMoveRowsFor(from, int(i));
            Row moved = std::move(*later);
            rows.erase(later);
            rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(moved));
            model.endMoveRowsFor();
            if (!same(rows[i], want)) {
                rows[i] = std::move(want);
                model.rowChanged(int(i));
            }
            continue;
        }
        model.beginInsertRowsFor(int(i));
        rows.insert(rows.begin() + std::ptrdiff_t(i), std::move(want));
        model.endInsertRowsFor();
    }
}

// The base of the keyed models: the begin/end calls the walk makes.
class KeyedListModel : public QAbstractListModel {
  public:
    using QAbstractListModel::QAbstractListModel;
    void beginRemoveRowsFor(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemoveRowsFor() { endRemoveRows(); }
    void beginInsertRowsFor(int row) { beginInsertRows({}, row, row); }
    void endInsertRowsFor() { endInsertRows(); }
    void beginMoveRowsFor(int from, int to) { beginMoveRows({}, from, from, {}, to); }
    void endMoveRowsFor() { endMoveRows(); }
    void rowChanged(int row) { emit dataChanged(index(row), index(row)); }
};

}  // namespace velkor::foundation
