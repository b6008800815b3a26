#pragma once
// The detail sheet's credit rows: the working copy's credits as a list keyed
// by credit id. `sync` takes the list after an edit and tells the view only
// what changed: rows removed, rows inserted, or a row's fields changed; a
// new track's list, in another order, is a reset.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QUuid>

#include <vector>

#include "velkor/library/track.hpp"

namespace velkor::library::dialogs {

class CreditsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the detail sheet's presenter owns its credit rows")

  public:
    enum Role {
        CreditIdRole = Qt::UserRole + 1,
        NameRole,
        DisplayNameRole,
        RoleKeyRole,
        // The role key's place among the offered keys, -1 for any other text.
        RoleIndexRole,
    };

    explicit CreditsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void sync(const std::vector<Credit>& credits);
    const std::vector<Credit>& rows() const { return rows_; }

    // The 13 role keys in the order offered, and each as the picker shows it.
    static const QStringList& roleKeys();
    static QStringList roleLabels();
    // "co-creator" → "Co-Creator": the first letter of every word upper case.
    static QString roleLabel(const QString& key);

  private:
    std::vector<Credit> rows_;
};

}  // namespace velkor::library::dialogs
