#pragma once
// The mixer dock's presenters: the strip row's sideways layout, the channel
// strips as a list model keyed by track, the master strip's texts, and the
// dock that reads the view model's snapshot and sends every edit through it.

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

// The strip row's offset: stored as last set, limited on every use.
struct StudioMixerStripLayout {
    double contentWidth = 0;
    double viewportWidth = 0;
    double scrollX = 0;
    double pitch = 183;  // a 173-point strip and the row's 10-point spacing

    double maxScroll() const;
    double clamped() const;
    bool canScrollLeft() const { return clamped() > 0.5; }
    bool canScrollRight() const { return clamped() < maxScroll() - 0.5; }
    double nudged(double direction) const;
};

// "+0.0 dB · LUFS pending", "-6.0 dB · -14.2 LUFS".
QString studio_collapsed_volume_readout(const engine_client::StudioMasterSnapshot& m);
// The master the dock shows before any snapshot.
engine_client::StudioMasterSnapshot studio_fallback_master();
QColor studio_stem_color(engine_client::StudioStemKind kind);

// One row per track, in the snapshot's order, identified by the track's id;
// an update changes only the roles that moved.
class StudioMixerStripsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the mixer dock")
  public:
    enum Role {
        TrackIdRole = Qt::UserRole + 1,
        NameRole,
        StemColorRole,
        MutedRole,
        SoloedRole,
        VolumeRole,
        PanRole,
        SendARole,
        SendBRole,
        EqRole,
        PeakRole,
        RmsRole,
    };
    explicit StudioMixerStripsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void update(const std::vector<engine_client::StudioTrackSnapshot>& tracks);
    const std::vector<engine_client::StudioTrackSnapshot>& tracks() const { return rows_; }

  private:
    std::vector<engine_client::StudioTrackSnapshot> rows_;
};

// The master strip's texts and colours from one master snapshot.
struct StudioMasterStripTexts {
    QString lufsIntegrated;
    QString lufsShortTerm;
    QString correlation;
    QString correlationSpoken;
    QString correlationColor;  // a token name
    QString gainReduction;
    QString gainReductionColor;
    QString truePeak;
    double truePeakRmsDB = 0;  // the true-peak bar sits 4 dB below its peak
    QString limiterHelp;
    QString limiterLabel;
    static StudioMasterStripTexts of(const engine_client::StudioMasterSnapshot& m);
};

class StudioMixerDock : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioMixerDockPresenter)
    Q_PROPERTY(
        velkor::studio::StudioViewModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged FINAL)
    Q_PROPERTY(
        QString collapsedVolumeReadout READ collapsedVolumeReadout NOTIFY masterChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioMixerStripsModel* strips READ strips CONSTANT FINAL)
    Q_PROPERTY(int refusals READ refusals NOTIFY refusalsChanged FINAL)
    // The strip row's measurement and offset.
    Q_PROPERTY(double stripsWidth READ stripsWidth WRITE setStripsWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(
        double viewportWidth READ viewportWidth WRITE setViewportWidth NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double scrollX READ scrollX WRITE setScrollX NOTIFY layoutChanged FINAL)
    Q_PROPERTY(double shownOffset READ shownOffset NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool canScrollLeft READ canScrollLeft NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool canScrollRight READ canScrollRight NOTIFY layoutChanged FINAL)
    // The master section.
    Q_PROPERTY(double masterVolumeDB READ masterVolumeDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(double masterPeakDB READ masterPeakDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(double masterRmsDB READ masterRmsDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(double masterTruePeakDB READ masterTruePeakDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(bool limiterEnabled READ limiterEnabled NOTIFY masterChanged FINAL)
    Q_PROPERTY(double limiterCeilingDB READ limiterCeilingDB NOTIFY masterChanged FINAL)
    Q_PROPERTY(double limiterReleaseMs READ limiterReleaseMs NOTIFY masterChanged FINAL)
    Q_PROPERTY(QVariantMap masterTexts READ masterTexts NOTIFY masterChanged FINAL)

  public:
    explicit StudioMixerDock(QObject* parent = nullptr);

    StudioViewModel* model() const { return model_; }
    void setModel(StudioViewModel* m);
    bool collapsed() const { return model_ ? model_->mixerCollapsed() : true; }
    QString collapsedVolumeReadout() const { return studio_collapsed_volume_readout(master_); }
    StudioMixerStripsModel* strips() const { return strips_; }
    int refusals() const { return refusals_; }
    const engine_client::StudioMasterSnapshot& master() const { return master_; }

    StudioMixerStripLayout layout() const { return {stripsWidth_, viewportWidth_, scrollX_}; }
    double stripsWidth() const { return stripsWidth_; }
    void setStripsWidth(double w);
    double viewportWidth() const { return viewportWidth_; }
    void setViewportWidth(double w);
    double scrollX() const { return scrollX_; }
    void setScrollX(double x);
    double shownOffset() const { return layout().clamped(); }
    bool canScrollLeft() const { return layout().canScrollLeft(); }
    bool canScrollRight() const { return layout().canScrollRight(); }

    double masterVolumeDB() const { return master_.volumeDB; }
    double masterPeakDB() const { return master_.meter.peakDB; }
    double masterRmsDB() const { return master_.meter.rmsDB; }
    double masterTruePeakDB() const { return master_.meter.truePeakDB; }
    bool limiterEnabled() const { return master_.limiterEnabled; }
    double limiterCeilingDB() const { return master_.limiterCeilingDBTP; }
    double limiterReleaseMs() const { return master_.limiterReleaseMs; }
    QVariantMap masterTexts() const;

    Q_INVOKABLE void toggleCollapsed();
    Q_INVOKABLE void nudge(double direction);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

    // A strip's edits, by the track's id text.
    Q_INVOKABLE void setPan(const QString& track, double pan);
    Q_INVOKABLE void setSend(const QString& track, const QString& bus, double amount);
    Q_INVOKABLE void setGain(const QString& track, double gainDB);
    Q_INVOKABLE void toggleMute(const QString& track);
    Q_INVOKABLE void toggleSolo(const QString& track);
    Q_INVOKABLE void commitEq(const QString& track, int band, double freqHz, double gainDB,
                              double q);
    // The master's edits; each limiter change keeps the other two values as shown.
    Q_INVOKABLE void setMasterGain(double gainDB);
    Q_INVOKABLE void toggleLimiter();
    Q_INVOKABLE void setCeiling(double db);
    Q_INVOKABLE void setRelease(double ms);

  signals:
    void modelChanged();
    void collapsedChanged();
    void masterChanged();
    void refusalsChanged();
    void layoutChanged();

  private:
    void adopt();
    const engine_client::StudioTrackSnapshot* track(const QString& id) const;

    QPointer<StudioViewModel> model_;
    StudioMixerStripsModel* strips_;
    engine_client::StudioMasterSnapshot master_;
    int refusals_ = 0;
    double stripsWidth_ = 0;
    double viewportWidth_ = 0;
    double scrollX_ = 0;
};

}  // namespace velkor::studio
