/*
 * Holds the rows of two model lists and serves them to Qt views through roles. Each list takes a
 * complete new set of rows in apply and works out what differs, so that views are told of as
 * little change as possible. MlxModelRows compares by position and resets when the count changes.
 * AvailableModelRows keeps its rows sorted and merges the new set in, announcing single removals,
 * insertions and changes.
 */
#include "velkor/settings/ai/model_rows.hpp"

#include <algorithm>

namespace velkor::settings::ai {

namespace {

QString statusName(MlxModelRowFace::Status s) {
    switch (s) {
        case MlxModelRowFace::Status::downloaded:
            return QStringLiteral("downloaded");
        case MlxModelRowFace::Status::downloading:
            return QStringLiteral("downloading");
        case MlxModelRowFace::Status::download:
            break;
    }
    // The download state ends up here, as would a value outside the enum.
    return QStringLiteral("download");
}

}  // namespace

int MlxModelRows::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant MlxModelRows::data(const QModelIndex& index, int role) const {
    // Views may ask with an invalid or outdated index; both get an empty QVariant instead of a
    // read past the end.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const MlxModelRowFace& r = rows_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return r.id;
        case Qt::DisplayRole:
        case NameRole:
            return r.name;
        case DescriptionRole:
            return r.description;
        case SizeRole:
            return r.size;
        case CapabilityRole:
            return r.capability;
        case OperatesRole:
            return r.operatesStudio;
        case RecommendedRole:
            return r.recommended;
        case StatusRole:
            return statusName(r.status);
        case ProgressLineRole:
            return r.progressLine;
        case ProgressIsTextRole:
            return r.progressIsText;
        default:
            return {};
    }
}

QHash<int, QByteArray> MlxModelRows::roleNames() const {
    // These names are what QML delegates bind to, so renaming one here breaks them without a
    // compile error. Qt::DisplayRole is not listed, though data answers it with the name.
    return {{IdRole, "modelId"},
            {NameRole, "name"},
            {DescriptionRole, "modelDescription"},
            {SizeRole, "sizeText"},
            {CapabilityRole, "capability"},
            {OperatesRole, "operatesStudio"},
            {RecommendedRole, "recommended"},
            {StatusRole, "status"},
            {ProgressLineRole, "progressLine"},
            {ProgressIsTextRole, "progressIsText"}};
}

void MlxModelRows::apply(std::vector<MlxModelRowFace> next) {
    if (rows_.size() != next.size()) {
        // Only the first fill changes the count: the list is fixed.
        beginResetModel();
        rows_ = std::move(next);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < next.size(); ++i) {
        // Rows are matched by position, not by id, and equal ones are skipped so that their
        // delegates are not refreshed.
        if (rows_[i] == next[i]) continue;
        rows_[i] = std::move(next[i]);
        // With no roles given, dataChanged means that every role of the row may have changed.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int AvailableModelRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant AvailableModelRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const AvailableModelRowFace& r = rows_[size_t(index.row())];
    switch (role) {
        case IdRole:
            return r.id;
        case Qt::DisplayRole:
        case NameRole:
            return r.name;
        case DescriptionRole:
            return r.description;
        case SizeRole:
            return r.size;
        case InstalledRole:
            return r.installed;
        case DownloadingRole:
            return r.isDownloading;
        case RecommendedRole:
            return r.recommended;
        case SelectedRole:
            return r.selected;
        case MemoryNeedRole:
            return r.memoryNeed;
        case ProgressLineRole:
            return r.progressLine;
        case ProgressIsTextRole:
            return r.progressIsText;
        case DownloadEnabledRole:
            return r.downloadEnabled;
        default:
            return {};
    }
}

QHash<int, QByteArray> AvailableModelRows::roleNames() const {
    return {
        {IdRole, "modelId"},    {NameRole, "name"},           {DescriptionRole, "modelDescription"},
        {SizeRole, "sizeText"}, {InstalledRole, "installed"}, {DownloadingRole, "isDownloading"},
        {RecommendedRole, "recommended"}, {SelectedRole, "selected"},
        {MemoryNeedRole, "memoryNeed"}, {ProgressLineRole, "progressLine"},
        {ProgressIsTextRole, "progressIsText"}, {DownloadEnabledRole, "downloadEnabled"}};
}

QStringList AvailableModelRows::ids() const {
    // The ids come out in row order, so a position in this list is also a row number.
    QStringList out;
    for (const auto& r : rows_)
        out << r.id;
    return out;
}

bool modelIdBefore(const QString& a, const QString& b) {
    // The comparison goes by character value, so capitals come before small letters: "Zeta" is
    // before "alpha". Equal ids give false both ways, which apply reads as the same row.
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

// Precondition: next is already sorted by the order in use, since only the held rows are checked.
// Example: with rows a, c and next b, c, the walk removes a, inserts b at 0 and then compares the
// two c rows for changes.
void AvailableModelRows::apply(const std::vector<AvailableModelRowFace>& next,
                               const ModelRowOrder& given) {
    // An empty order falls back to modelIdBefore. The const reference keeps the resulting
    // temporary alive until the method ends, which byId relies on.
    const ModelRowOrder& before = given ? given : ModelRowOrder(modelIdBefore);
    const auto byId = [&](const AvailableModelRowFace& a, const AvailableModelRowFace& b) {
        return before(a.id, b.id);
    };
    // The walk needs both lists in one order; rows held in another go first.
    if (!std::is_sorted(rows_.begin(), rows_.end(), byId) && !rows_.empty()) {
        // The last row is inclusive, hence the minus one; the test for empty rows above keeps it
        // from being -1.
        beginRemoveRows({}, 0, int(rows_.size()) - 1);
        rows_.clear();
        endRemoveRows();
    }
    // Both lists are sorted alike, so one walk over them finds every row
    // that went, came or changed; nothing moves.
    size_t i = 0, j = 0;
    while (i < rows_.size() || j < next.size()) {
        // The end tests come first so that neither list is read past its end. Once the held rows
        // run out, the rest of next is inserted; once next runs out, the remaining held rows are
        // removed.
        const int order = i == rows_.size()               ? 1
                          : j == next.size()              ? -1
                          : before(rows_[i].id, next[j].id) ? -1
                          : before(next[j].id, rows_[i].id) ? 1
                                                            : 0;
        if (order < 0) {
            // Qt requires the begin call before the data changes and the end call after it. i
            // stays put, because the next row moves into the freed place.
            beginRemoveRows({}, int(i), int(i));
            rows_.erase(rows_.begin() + qsizetype(i));
            endRemoveRows();
        } else if (order > 0) {
            beginInsertRows({}, int(i), int(i));
            rows_.insert(rows_.begin() + qsizetype(i), next[j]);
            endInsertRows();
            // i steps past the row just inserted, so it points at the same old row as before.
            ++i, ++j;
        } else {
            if (!(rows_[i] == next[j])) {
                rows_[i] = next[j];
                emit dataChanged(index(int(i)), index(int(i)));
            }
            ++i, ++j;
        }
    }
}

}  // namespace velkor::settings::ai
