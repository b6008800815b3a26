/*
 * Serves a list of credits to views through item-model roles, along with the fixed role keys and
 * their labels. New data comes in through sync(), which edits rows_ row by row where it can, so a
 * view can keep its state for the rows that stay. The order of roleKeys() ties the two halves
 * together: RoleIndexRole and roleLabels() both follow it.
 */
#include "velkor/library/dialogs/credits_model.hpp"

#include <algorithm>

namespace velkor::library::dialogs {

CreditsModel::CreditsModel(QObject* parent) : QAbstractListModel(parent) {}

int CreditsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CreditsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Credit& c = rows_[std::size_t(index.row())];
    switch (role) {
        case CreditIdRole: return c.id.toString(QUuid::WithoutBraces);
        case NameRole: return QString::fromStdString(c.name);
        case DisplayNameRole: return QString::fromStdString(c.displayName);
        case RoleKeyRole: return QString::fromStdString(c.role);
        // A role that is not among roleKeys() gives -1; "lyricist" gives 1.
        case RoleIndexRole: return int(roleKeys().indexOf(QString::fromStdString(c.role)));
        default: return {};
    }
}

QHash<int, QByteArray> CreditsModel::roleNames() const {
    return {{CreditIdRole, "creditId"},
            {NameRole, "name"},
            {DisplayNameRole, "displayName"},
            {RoleKeyRole, "roleKey"},
            {RoleIndexRole, "roleIndex"}};
}

// With rows A, B, C and new credits B, D, C, row A is removed, B stays, D is inserted at row 1 and
// C then matches at row 2.
void CreditsModel::sync(const std::vector<Credit>& credits) {
    const auto has = [](const std::vector<Credit>& list, const QUuid& id) {
        return std::ranges::any_of(list, [&](const Credit& c) { return c.id == id; });
    };
    // Rows whose id went, from the back so the rows before keep their places.
    for (int i = int(rows_.size()) - 1; i >= 0; --i)
        if (!has(credits, rows_[std::size_t(i)].id)) {
            beginRemoveRows({}, i, i);
            rows_.erase(rows_.begin() + i);
            endRemoveRows();
        }
    // What stays must keep its order among the new list; otherwise start over.
    std::vector<QUuid> kept;
    for (const Credit& c : credits)
        if (has(rows_, c.id)) kept.push_back(c.id);
    // Rows A, B against credits B, A fail here, as does an id found once in rows_ but twice in
    // credits. The loop below can therefore take an id mismatch to mean a new credit.
    if (!std::ranges::equal(kept, rows_, {}, {}, &Credit::id)) {
        beginResetModel();
        rows_ = credits;
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < credits.size(); ++i) {
        const int row = int(i);
        if (i >= rows_.size() || rows_[i].id != credits[i].id) {
            beginInsertRows({}, row, row);
            rows_.insert(rows_.begin() + row, credits[i]);
            endInsertRows();
        } else if (!(rows_[i] == credits[i])) {
            rows_[i] = credits[i];
            emit dataChanged(index(row), index(row));
        }
    }
}

const QStringList& CreditsModel::roleKeys() {
    static const QStringList keys{"producer", "lyricist", "co-creator", "inspiration",
                                  "engineer", "writer", "composer", "arranger",
                                  "vocalist", "mixing", "mastering", "instrumentalist",
                                  "featuring"};
    return keys;
}

QStringList CreditsModel::roleLabels() {
    QStringList out;
    for (const QString& k : roleKeys())
        out << roleLabel(k);
    return out;
}

// Raises the first letter and each letter right after a hyphen or space: "co-creator" becomes
// "Co-Creator".
QString CreditsModel::roleLabel(const QString& key) {
    QString out = key;
    bool start = true;
    for (QChar& ch : out) {
        if (start && ch.isLetter()) ch = ch.toUpper();
        start = ch == '-' || ch == ' ';
    }
    return out;
}

}  // namespace velkor::library::dialogs
