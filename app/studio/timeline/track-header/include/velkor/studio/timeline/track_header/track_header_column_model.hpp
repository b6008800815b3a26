#pragma once
// The rows of the track header column: one entry per row of the arrangement's
// row list, identified by its position. A new list updates the rows in place
// (dataChanged only where a row changed) and inserts or removes only at the
// end, so a header's own state, such as an unfinished rename, stays with its
// position. Every action names the track it was shown for; a track that is
// gone changes nothing.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

class StudioTrackHeaderColumnModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    // The studio view model, or an object that carries one in its
    // `viewModel` property (the studio root presenter).
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged FINAL)
    Q_PROPERTY(double scrollY READ scrollY NOTIFY scrollYChanged FINAL)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY hasSnapshotChanged FINAL)
    // Asked for files when a sampler or drum rack is added.
    Q_PROPERTY(velkor::studio::StudioSoundPicker* soundPicker READ soundPicker WRITE setSoundPicker
                   NOTIFY soundPickerChanged FINAL)

  public:
    enum Role { KindRole = Qt::UserRole + 1, RowYRole, RowHeightRole, TrackIdRole, HeaderRole };

    explicit StudioTrackHeaderColumnModel(QObject* parent = nullptr);
    ~StudioTrackHeaderColumnModel() override;

    QObject* source() const { return source_; }
    void setSource(QObject* source);
    StudioViewModel* viewModel() const { return model_; }
    void setViewModel(StudioViewModel* model);
    double scrollY() const;
    bool hasSnapshot() const;
    StudioSoundPicker* soundPicker() const { return soundPicker_; }
    void setSoundPicker(StudioSoundPicker* picker);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The volume knob's leading edge in a sliver of that width.
    Q_INVOKABLE double knobX(double volumeDB, double width) const;

    // Row actions. `trackId` is the track the header showed.
    Q_INVOKABLE void rename(const QString& trackId, const QString& name);
    Q_INVOKABLE void toggleMute(const QString& trackId);
    Q_INVOKABLE void toggleSolo(const QString& trackId);
    Q_INVOKABLE void toggleArm(const QString& trackId);
    Q_INVOKABLE void toggleTakeLane(const QString& trackId);
    Q_INVOKABLE void openInstrumentPanel(const QString& trackId);
    Q_INVOKABLE void clearLane(const QString& trackId, const QString& target);
    Q_INVOKABLE void hideLane(const QString& trackId, const QString& target);
    // A menu entry chosen: its action and argument, and for a toggle its new state.
    Q_INVOKABLE void trigger(const QString& trackId, const QString& action, const QString& argument,
                             bool checked = false);

    // The file questions; the sound picker's when unset. Tests answer here.
    std::function<std::optional<std::string>(const std::string& prompt)> pickOne;
    std::function<std::vector<std::string>(const std::string& prompt)> pickMany;

    // Rebuilds the rows from the view model; runs on every published change.
    void refresh();

  signals:
    void sourceChanged();
    void scrollYChanged();
    void hasSnapshotChanged();
    void soundPickerChanged();

  private:
    struct Row {
        QString kind;
        double y = 0;
        double height = 0;
        QString trackId;
        QVariantMap header;
        bool operator==(const Row&) const = default;
    };
    std::vector<Row> buildRows() const;
    std::optional<std::string> askOne(const std::string& prompt);
    std::vector<std::string> askMany(const std::string& prompt);

    QPointer<QObject> source_;
    QPointer<StudioViewModel> model_;
    QPointer<StudioSoundPicker> soundPicker_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<Row> rows_;
    bool hadSnapshot_ = false;
};

}  // namespace velkor::studio
