/*
 * Holds the version cards in order and serves them to Qt views, with a map from card id to row
 * beside them for quick lookup. Each mutator returns without a signal when there is nothing to do.
 * Otherwise it reports the change through the Qt model signals and ends with changed(), preceded
 * by countChanged() where the number of cards altered. Moving and removing rebuild the map from
 * scratch, append extends it, and update leaves it alone.
 */
#include "velkor/create/variant_list_model.hpp"

#include <algorithm>

namespace velkor::create {

using generation::params::Variant;
using generation::params::VariantStatus;

// The case numbers are positions of the alternatives in the variant, so reordering those
// alternatives would silently change the names. Any index past 2 reads as queued.
const char* statusName(const VariantStatus& s) {
    switch (s.value.index()) {
        case 0: return "generating";
        case 1: return "failed";
        case 2: return "ready";
        default: return "queued";
    }
}

std::optional<int> VariantListModel::rowOf(const std::string& id) const {
    if (auto it = rows_.find(id); it != rows_.end()) return it->second;
    return std::nullopt;
}

void VariantListModel::append(std::vector<Variant> cards) {
    // An empty batch would announce a last row before the first one, which Qt does not accept.
    if (cards.empty()) return;
    const int first = count();
    beginInsertRows({}, first, first + int(cards.size()) - 1);
    for (auto& c : cards) {
        // The count is read before the push, so it is the new card's own row. An id already in the
        // map keeps its earlier row, and the id is copied before the card is moved from.
        rows_.emplace(c.id, count());
        variants_.push_back(std::move(c));
    }
    endInsertRows();
    emit countChanged();
    emit changed();
}

void VariantListModel::update(int row, const std::function<void(Variant&)>& mutate) {
    if (row < 0 || row >= count()) return;
    // mutate gets a reference into the vector, so it must not add or remove cards of this model.
    Variant& card = variants_[std::size_t(row)];
    Variant before = card;
    mutate(card);
    card.id = before.id;  // the key of the row never changes
    // Compared after the id is put back, so a mutation that touched only the id counts as no
    // change.
    if (card == before) return;
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
    emit changed();
}

void VariantListModel::move(int from, int to) {
    if (from < 0 || to < 0 || from >= count() || to >= count() || from == to) return;
    // Qt names the row the moved one goes before, counted before the move.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // With A B C D, moving 0 to 2 gives B C A D, and moving 2 to 0 gives C A B D.
    auto b = variants_.begin();
    if (to > from)
        std::rotate(b + from, b + from + 1, b + to + 1);
    else
        std::rotate(b + to, b + from, b + from + 1);
    // Done before endMoveRows, so a slot on rowsMoved already finds the new rows through rowOf.
    reindex();
    endMoveRows();
    emit changed();
}

void VariantListModel::removeAll(const std::string& id) {
    if (!rows_.count(id)) return;
    // From the end, so each removal leaves the rows still to visit in place.
    for (int row = count() - 1; row >= 0; --row) {
        if (variants_[std::size_t(row)].id != id) continue;
        beginRemoveRows({}, row, row);
        variants_.erase(variants_.begin() + row);
        endRemoveRows();
    }
    reindex();
    emit countChanged();
    emit changed();
}

void VariantListModel::reindex() {
    rows_.clear();
    // Rows are visited in ascending order and emplace keeps the first entry, so a repeated id maps
    // to its lowest row.
    for (int row = 0; row < count(); ++row) rows_.emplace(variants_[std::size_t(row)].id, row);
}

void VariantListModel::clear() {
    if (variants_.empty()) return;
    beginRemoveRows({}, 0, count() - 1);
    variants_.clear();
    rows_.clear();
    endRemoveRows();
    emit countChanged();
    emit changed();
}

int VariantListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, and cards have no children.
    return parent.isValid() ? 0 : count();
}

QVariant VariantListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const Variant& v = at(index.row());
    switch (role) {
        case IdRole: return QString::fromStdString(v.id);
        case DisplayLabelRole: return QString::fromStdString(v.displayLabel);
        case TitleRole: return QString::fromStdString(v.title);
        case NoteRole: return QString::fromStdString(v.note);
        case RatingRole: return qint64(v.rating);
        case BpmRole: return v.bpm;
        case KeyRole: return QString::fromStdString(v.key);
        case DurationRole: return v.duration;
        case StatusRole: return QString::fromLatin1(statusName(v.status));
        // Only the generating state carries progress; in the other states the role still yields a
        // number.
        case ProgressRole:
            if (const auto* g = std::get_if<VariantStatus::generating>(&v.status.value))
                return g->progress;
            return 0.0;
        case FailureMessageRole:
            if (const auto* f = std::get_if<VariantStatus::failed>(&v.status.value))
                return QString::fromStdString(f->message);
            return QString();
        case AudioPathRole: return v.audioPath ? QString::fromStdString(*v.audioPath) : QString();
        case GeneratedByRole:
            return v.generatedBy ? QString::fromStdString(*v.generatedBy) : QString();
        default: return {};
    }
}

QHash<int, QByteArray> VariantListModel::roleNames() const {
    return {{IdRole, "variantId"},         {DisplayLabelRole, "displayLabel"},
            {TitleRole, "title"},          {NoteRole, "note"},
            {RatingRole, "rating"},        {BpmRole, "bpm"},
            {KeyRole, "musicalKey"},       {DurationRole, "duration"},
            {StatusRole, "status"},        {ProgressRole, "progress"},
            {FailureMessageRole, "failureMessage"}, {AudioPathRole, "audioPath"},
            {GeneratedByRole, "generatedBy"}};
}

}  // namespace velkor::create
