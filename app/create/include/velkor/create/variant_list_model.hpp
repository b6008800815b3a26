#pragma once
// The workspace's version cards as a list model keyed by version id: a run
// appends its cards in one insertion, a changed card is one `dataChanged` of
// its row, never a reset. GUI thread only.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "velkor/generation/params/session_records.hpp"

namespace velkor::create {

class VariantListModel : public QAbstractListModel {
    Q_OBJECT
    // Named to QML as the type the presenters' and the cards' properties carry; made only in C++.
    QML_ELEMENT
    QML_UNCREATABLE("The workspace's list of versions is made by its presenter.")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayLabelRole,
        TitleRole,
        NoteRole,
        RatingRole,
        BpmRole,
        KeyRole,
        DurationRole,
        StatusRole,  // "queued", "generating", "ready", "failed"
        ProgressRole,
        FailureMessageRole,
        AudioPathRole,
        GeneratedByRole,
    };

    using QAbstractListModel::QAbstractListModel;

    const std::vector<generation::params::Variant>& variants() const { return variants_; }
    int count() const { return int(variants_.size()); }
    const generation::params::Variant& at(int row) const { return variants_[std::size_t(row)]; }
    // The row of the first card with that id.
    std::optional<int> rowOf(const std::string& id) const;

    void append(std::vector<generation::params::Variant> cards);
    // Changes the card in place; its row is signalled only when it really changed.
    void update(int row, const std::function<void(generation::params::Variant&)>& mutate);
    // Moves the card at `from` so that it sits at `to` afterwards: one move of
    // the row, so a view keeps the card's delegate. Out of range: nothing.
    void move(int from, int to);
    // Removes every card with that id.
    void removeAll(const std::string& id);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();
    // After every change of any card or of the list.
    void changed();

  private:
    void reindex();

    std::vector<generation::params::Variant> variants_;
    // Id to the row of its first card, so a sync over many jobs does not scan the list per job.
    std::unordered_map<std::string, int> rows_;
};

// "queued", "generating", "ready", "failed".
const char* statusName(const generation::params::VariantStatus& s);

}  // namespace velkor::create
