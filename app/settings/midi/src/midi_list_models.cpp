/*
 * Answers the views' questions about the pane's ports, maps and bindings from the records each
 * model holds. A snapshot's records enter through `apply`, which hands them to the model's
 * `KeyedRows`; that changes the rows and raises the row signals on the model. `rowCount` and
 * `data` then read the same rows, and `roleNames` gives the names by which QML asks for each role.
 * Nothing is cached beside the records, so a changed record shows as soon as its row is read
 * again.
 */
#include "velkor/settings/midi/midi_list_models.hpp"

#include "velkor/settings/midi/midi_params.hpp"

namespace velkor::settings_midi {

namespace {

QString text(const std::string& s) {
    return QString::fromStdString(s);
}
// An absent value becomes a null QString, which QML sees as an empty text, so a delegate can't
// tell absent from empty.
QString text(const std::optional<std::string>& s) {
    return s ? QString::fromStdString(*s) : QString();
}

// The record behind an index, or null for an invalid or out-of-range one: with 16 rows, row 15 is
// served and row 16 gives null. The pointer goes into the vector itself, so it holds only until
// the next `apply`.
template <class Rows>
const auto* rowAt(const Rows& rows, const QModelIndex& index) {
    const auto& all = rows.rows();
    // The cast gives both returns the same pointer type; a bare nullptr would not compile with the
    // deduced return type.
    if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(all.size()))
        return static_cast<decltype(&all.front())>(nullptr);
    return &all[static_cast<std::size_t>(index.row())];
}

}  // namespace

int MidiPortListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.rows().size());
}

QVariant MidiPortListModel::data(const QModelIndex& index, int role) const {
    const auto* p = rowAt(rows_, index);
    if (!p) return {};
    switch (role) {
        case nameRole:
            return text(p->name);
        case connectedRole:
            return p->connected;
        case sourceRole:
            return text(p->source);
        case mapRole:
            return text(p->map);
        case overrideRole:
            return text(p->override_);
        case unsupportedReasonRole:
            return text(p->unsupportedReason);
        case roleRole:
            return text(p->role);
        // Roles outside the enum, Qt's display role among them, give an invalid QVariant.
        default:
            return {};
    }
}

QHash<int, QByteArray> MidiPortListModel::roleNames() const {
    // These names are what delegates bind to, and a few differ from their enumerators: `roleRole`
    // is read as "portRole".
    return {{nameRole, "name"},         {connectedRole, "connected"},
            {sourceRole, "source"},     {mapRole, "map"},
            {overrideRole, "override"}, {unsupportedReasonRole, "unsupportedReason"},
            {roleRole, "portRole"}};
}

// Passes itself so that the rows can call the protected begin and end functions. With rows a, b, c
// and a snapshot of c, a, d: b is removed, c moves from row 1 to row 0, a stays and d is inserted
// at row 2.
bool MidiPortListModel::apply(std::vector<engine_client::StudioMidiPort> ports) {
    return rows_.apply(*this, std::move(ports));
}

int MidiMapListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.rows().size());
}

QVariant MidiMapListModel::data(const QModelIndex& index, int role) const {
    const auto* m = rowAt(rows_, index);
    if (!m) return {};
    switch (role) {
        case keyRole:
            return text(m->key);
        case nameRole:
            return text(m->name);
        case sourceRole:
            return text(m->source);
        case testedRole:
            return m->tested;
        case bindingCountRole:
            return m->bindingCount;
        case loadErrorRole:
            return text(m->loadError);
        default:
            return {};
    }
}

QHash<int, QByteArray> MidiMapListModel::roleNames() const {
    return {{keyRole, "key"},
            {nameRole, "name"},
            {sourceRole, "source"},
            {testedRole, "tested"},
            {bindingCountRole, "bindingCount"},
            {loadErrorRole, "loadError"}};
}

bool MidiMapListModel::apply(std::vector<engine_client::StudioMidiMap> maps) {
    return rows_.apply(*this, std::move(maps));
}

int MidiBindingListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.rows().size());
}

QVariant MidiBindingListModel::data(const QModelIndex& index, int role) const {
    const auto* b = rowAt(rows_, index);
    if (!b) return {};
    switch (role) {
        case idRole:
            return text(b->id);
        case labelRole:
            return text(b->label);
        case controlLabelRole:
            // Built from the match on each read; `dataChanged` is emitted without a role list, so
            // a changed match refreshes this text too.
            return text(controlLabel(b->match));
        case targetKindRole:
            // Made a std::string first, as `text` takes only that or an optional of it.
            return text(std::string(engine_client::raw_value(b->target.kind)));
        case targetNameRole:
            return text(b->target.name);
        case targetSummaryRole:
            return text(b->targetSummary);
        case instructionRole:
            return text(b->target.instruction);
        case enabledRole:
            return b->enabled;
        case portRole:
            return text(b->port);
        case suppressedByRoleRole:
            return b->suppressedByRole;
        default:
            return {};
    }
}

QHash<int, QByteArray> MidiBindingListModel::roleNames() const {
    // Here "bindingId" and "bindingEnabled" stand in for `id` and `enabled`, which already have a
    // meaning in a QML item.
    return {{idRole, "bindingId"},
            {labelRole, "label"},
            {controlLabelRole, "controlLabel"},
            {targetKindRole, "targetKind"},
            {targetNameRole, "targetName"},
            {targetSummaryRole, "targetSummary"},
            {instructionRole, "instruction"},
            {enabledRole, "bindingEnabled"},
            {portRole, "port"},
            {suppressedByRoleRole, "suppressedByRole"}};
}

bool MidiBindingListModel::apply(std::vector<engine_client::StudioMidiBinding> bindings) {
    return rows_.apply(*this, std::move(bindings));
}

}  // namespace velkor::settings_midi
