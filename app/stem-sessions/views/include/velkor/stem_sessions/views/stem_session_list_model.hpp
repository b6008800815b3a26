#pragma once
// The Stems tab's list of sessions, keyed by session id in the store's
// order: each entry's name, its stem count ("1 stem", "4 stems") and the day
// it last changed. A new list from the store moves, inserts, removes and
// updates rows; it never resets the model.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <vector>

#include "velkor/stem_sessions/store/stem_session_models.hpp"

namespace velkor::stem_sessions::views {

class StemSessionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Stems tab's presenter")

  public:
    enum Role { SessionIDRole = Qt::UserRole + 1, NameRole, StemCountTextRole, UpdatedTextRole };

    struct Entry {
        QUuid id;
        QString name;
        int stemCount = 0;
        QDateTime updatedAt;
        bool operator==(const Entry&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    // "0 stems", "1 stem", "2 stems".
    static QString stemCountText(int count);

    void sync(const std::vector<store::StemSessionDocument>& sessions);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Entry>& entries() const { return rows_; }

  private:
    std::vector<Entry> rows_;
};

}  // namespace velkor::stem_sessions::views
