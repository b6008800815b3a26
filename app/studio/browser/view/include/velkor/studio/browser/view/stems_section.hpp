#pragma once
// The Stems section: the project's audio tracks with solo, mute and a level
// in 1 dB steps, or the note saying why there is nothing to list. Rows are
// keyed by track id; every value comes from the view model's snapshot.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {
class StudioViewModel;
}

namespace velkor::studio::browser {

std::vector<engine_client::StudioTrackSnapshot> stem_tracks(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot);
std::optional<std::string> stems_empty_reason(
    const std::optional<engine_client::StudioProjectSnapshot>& snapshot);
// The level a step asks for, or nothing when it would not move the level.
std::optional<double> stem_level_step(double levelDB, double stepDB);

class StudioStemsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* viewModel READ viewModelObject WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QString emptyReason READ emptyReason NOTIFY rowsChanged)

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        KindRole,
        SoloedRole,
        MutedRole,
        LevelTextRole,
        DownEnabledRole,
        UpEnabledRole,
        AccessibleRole
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject* viewModelObject() const;
    void setViewModel(QObject* vm);
    QString emptyReason() const;

    Q_INVOKABLE void toggleSolo(int row);
    Q_INVOKABLE void toggleMute(int row);
    Q_INVOKABLE void step(int row, double stepDB);

  signals:
    void viewModelChanged();
    void rowsChanged();

  private:
    void refresh();
    QPointer<studio::StudioViewModel> vm_;
    QMetaObject::Connection connection_;
    std::vector<engine_client::StudioTrackSnapshot> rows_;
};

}  // namespace velkor::studio::browser
