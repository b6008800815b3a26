/*
 * Keeps a flat list of session summaries in step with the store by applying small row changes
 * instead of a model reset, so views can keep selection and scroll position. The store's documents
 * go in through sync, which reduces them to entries and edits the held rows until they match.
 * Views then read those entries through the roles, where counts and dates become text.
 */
#include "velkor/stem_sessions/views/stem_session_list_model.hpp"

#include <algorithm>

#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/id_text.hpp"

namespace velkor::stem_sessions::views {

QString StemSessionListModel::stemCountText(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" stem") : QStringLiteral(" stems"));
}

// First drops rows that are gone, then fixes positions from the top. Holding A, B, C and given C,
// A, D: B is removed, C moves from row 1 to row 0, A already fits, and D is inserted at row 2. Ids
// must be unique, as no leftover rows are trimmed at the end.
void StemSessionListModel::sync(const std::vector<store::StemSessionDocument>& sessions) {
    std::vector<Entry> next;
    next.reserve(sessions.size());
    for (const store::StemSessionDocument& d : sessions)
        next.push_back({d.id, d.name, int(d.stems.size()), d.updatedAt});
    const auto inNext = [&](const QUuid& id) {
        return std::any_of(next.begin(), next.end(), [&](const Entry& e) { return e.id == id; });
    };
    // Rows gone from the store, from the bottom up.
    for (int row = int(rows_.size()) - 1; row >= 0; --row) {
        if (inNext(rows_[size_t(row)].id)) continue;
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }
    // Then each position in the store's order: the row already there, one
    // moved up from further down, or a new one.
    for (int row = 0; row < int(next.size()); ++row) {
        const Entry& want = next[size_t(row)];
        // Rows above this one already match the store. An entry in the right place is rewritten
        // just when its content differs, so unchanged rows raise no signal.
        if (row < int(rows_.size()) && rows_[size_t(row)].id == want.id) {
            if (rows_[size_t(row)] != want) {
                rows_[size_t(row)] = want;
                const QModelIndex at = index(row);
                emit dataChanged(at, at);
            }
            continue;
        }
        // The search can start at this row because earlier ones are settled. A match lies further
        // down, since this row was just ruled out, so the move is always upwards and its target is
        // valid for beginMoveRows.
        const auto found = std::find_if(rows_.begin() + row, rows_.end(),
                                        [&](const Entry& e) { return e.id == want.id; });
        if (found == rows_.end()) {
            beginInsertRows({}, row, row);
            rows_.insert(rows_.begin() + row, want);
            endInsertRows();
            continue;
        }
        const int from = int(found - rows_.begin());
        beginMoveRows({}, from, from, {}, row);
        // Copied out first, because erasing invalidates the iterator and destroys the entry.
        Entry moved = *found;
        rows_.erase(found);
        rows_.insert(rows_.begin() + row, moved);
        endMoveRows();
        // A session can change place and content in one update, and the move signal tells views
        // nothing about content, so that is announced separately.
        if (moved != want) {
            rows_[size_t(row)] = want;
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        }
    }
}

int StemSessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant StemSessionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Entry& e = rows_[size_t(index.row())];
    switch (role) {
        case SessionIDRole:
            return foundation::idText(e.id);
        case Qt::DisplayRole:
        case NameRole:
            return e.name;
        case StemCountTextRole:
            return stemCountText(e.stemCount);
        case UpdatedTextRole:
            return foundation::dateText(e.updatedAt, foundation::DateStyle::medium,
                                        foundation::TimeStyle::omitted);
        default:
            return {};
    }
}

QHash<int, QByteArray> StemSessionListModel::roleNames() const {
    return {{SessionIDRole, "sessionID"},
            {NameRole, "name"},
            {StemCountTextRole, "stemCountText"},
            {UpdatedTextRole, "updatedText"}};
}

}  // namespace velkor::stem_sessions::views
