#pragma once
// The MIDI pane's three lists, keyed by port name, map key and binding id.
// Each snapshot is applied as removals, moves, inserts and `dataChanged` of
// the rows whose record changed, never a reset, so a row (and a focused
// field in it) lives as long as its key; afterwards the rows are the
// snapshot's list in its order.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <string>
#include <unordered_set>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::settings_midi {

// A list of records in the engine's order, kept in step with `apply`.
template <class Record, auto Key>
class KeyedRows {
  public:
    const std::vector<Record>& rows() const { return rows_; }

    // Brings the rows to `next` (a repeated key after its first row is left
    // out) through the model's row signals; true when anything changed.
    // `Model` names this class a friend, for its row signals.
    template <class Model>
    bool apply(Model& model, std::vector<Record> next) {
        dropRepeatedKeys(next);
        std::unordered_set<std::string> wanted;
        for (const Record& r : next)
            wanted.insert(r.*Key);
        bool changed = false;
        for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i)
            if (!wanted.count(rows_[i].*Key)) {
                model.beginRemoveRows({}, i, i);
                rows_.erase(rows_.begin() + i);
                model.endRemoveRows();
                changed = true;
            }
        for (int i = 0; i < static_cast<int>(next.size()); ++i) {
            const int at = find(next[i].*Key, i);
            if (at < 0) {
                model.beginInsertRows({}, i, i);
                rows_.insert(rows_.begin() + i, next[i]);
                model.endInsertRows();
                changed = true;
                continue;
            }
            if (at != i) {
                model.beginMoveRows({}, at, at, {}, i);
                Record moved = std::move(rows_[at]);
                rows_.erase(rows_.begin() + at);
                rows_.insert(rows_.begin() + i, std::move(moved));
                model.endMoveRows();
                changed = true;
            }
            if (!(rows_[i] == next[i])) {
                rows_[i] = next[i];
                emit model.dataChanged(model.index(i), model.index(i));
                changed = true;
            }
        }
        return changed;
    }

  private:
    int find(const std::string& key, int from) const {
        for (int j = from; j < static_cast<int>(rows_.size()); ++j)
            if (rows_[j].*Key == key) return j;
        return -1;
    }
    static void dropRepeatedKeys(std::vector<Record>& next) {
        std::unordered_set<std::string> seen;
        std::erase_if(next, [&](const Record& r) { return !seen.insert(r.*Key).second; });
    }

    std::vector<Record> rows_;
};

class MidiPortListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the MIDI pane's presenter")
    template <class, auto>
    friend class KeyedRows;

  public:
    enum Role {
        nameRole = Qt::UserRole + 1,
        connectedRole,
        sourceRole,
        mapRole,
        overrideRole,
        unsupportedReasonRole,
        roleRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool apply(std::vector<engine_client::StudioMidiPort> ports);
    const std::vector<engine_client::StudioMidiPort>& ports() const { return rows_.rows(); }

  private:
    KeyedRows<engine_client::StudioMidiPort, &engine_client::StudioMidiPort::name> rows_;
};

class MidiMapListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the MIDI pane's presenter")
    template <class, auto>
    friend class KeyedRows;

  public:
    enum Role {
        keyRole = Qt::UserRole + 1,
        nameRole,
        sourceRole,
        testedRole,
        bindingCountRole,
        loadErrorRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool apply(std::vector<engine_client::StudioMidiMap> maps);
    const std::vector<engine_client::StudioMidiMap>& maps() const { return rows_.rows(); }

  private:
    KeyedRows<engine_client::StudioMidiMap, &engine_client::StudioMidiMap::key> rows_;
};

class MidiBindingListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the MIDI pane's presenter")
    template <class, auto>
    friend class KeyedRows;

  public:
    enum Role {
        idRole = Qt::UserRole + 1,
        labelRole,
        controlLabelRole,
        targetKindRole,
        targetNameRole,
        targetSummaryRole,
        instructionRole,
        enabledRole,
        portRole,
        suppressedByRoleRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool apply(std::vector<engine_client::StudioMidiBinding> bindings);
    const std::vector<engine_client::StudioMidiBinding>& bindings() const { return rows_.rows(); }

  private:
    KeyedRows<engine_client::StudioMidiBinding, &engine_client::StudioMidiBinding::id> rows_;
};

}  // namespace velkor::settings_midi
