#pragma once
// The transport bar's faces: every icon, spoken label and value, help id,
// active and enabled state of its buttons, the master meter and the engine
// chip, computed from the studio view model, so the QML only draws them.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/root_presenter.hpp"
#include "velkor/studio/window/transport_readouts.hpp"
#include "velkor/studio/window/transport_volume.hpp"

namespace velkor::studio {

// One control's face as the view draws and speaks it.
struct StudioControlFace {
    std::string symbol;  // icon name of the theme's set, or the face's shape
    std::string title;   // text on a labelled face
    std::string label;   // spoken label
    std::string value;   // spoken value, when the control has one
    std::string help;    // help id
    bool active = false;
    bool enabled = true;
    bool dimmed = false;
    bool operator==(const StudioControlFace&) const = default;
    QVariantMap toMap() const;
};

// The engine status chip's texts of an optional snapshot.
namespace StudioEngineChip {
std::optional<std::string> clickSegment(const std::optional<StudioProjectSnapshot>& s);
std::string text(const std::optional<StudioProjectSnapshot>& s);
std::string spokenValue(const std::optional<StudioProjectSnapshot>& s);
}  // namespace StudioEngineChip

// The master meter slot's spoken value.
namespace StudioMasterMeter {
std::string spokenValue(const std::optional<StudioProjectSnapshot>& s);
}

// The metronome click levels, in menu order.
struct StudioClickLevel {
    const char* name;
    double levelDB;
};
inline constexpr std::array<StudioClickLevel, 3> kStudioClickLevels = {
    {{"Quiet", -10.0}, {"Normal", 0.0}, {"Loud", 6.0}}};

// The snap menu's cases, in menu order, and the grid each snaps to.
namespace StudioSnapControl {
inline constexpr std::array<StudioSnapMode, 4> kModes = {
    StudioSnapMode::off, StudioSnapMode::bar, StudioSnapMode::beat, StudioSnapMode::division};
std::string label(StudioSnapMode m);
// Ticks between grid lines; none for `off`. Numbers below 1 count as 1.
std::optional<int64_t> gridTicks(StudioSnapMode m, const engine_client::StudioTimeSignature& ts);
}  // namespace StudioSnapControl

// Every face of the bar for the view model's present state.
struct StudioTransportFaces {
    StudioControlFace returnToStart, rewind, playPause, forward, stop, record, metronome,
        clickLevel, loop, meter, engine, exportButton, generate, snap, follow;
    int countInRemaining = 0;  // shown on the record face during a count-in
    bool hasMeterReading = false;
    double peakDB = -120, rmsDB = -120;
    double masterVolumeDB = 0;
    std::string chipText;
    bool operator==(const StudioTransportFaces&) const = default;
};
StudioTransportFaces studioTransportFaces(const StudioViewModel& model);

class StudioTransportBarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's root presenter, whose view model the bar shows.
    Q_PROPERTY(
        velkor::studio::StudioRootPresenter* root READ root WRITE setRoot NOTIFY rootChanged FINAL)
    Q_PROPERTY(QVariant returnToStart READ returnToStart NOTIFY changed FINAL)
    Q_PROPERTY(QVariant rewind READ rewind NOTIFY changed FINAL)
    Q_PROPERTY(QVariant playPause READ playPause NOTIFY changed FINAL)
    Q_PROPERTY(QVariant forward READ forward NOTIFY changed FINAL)
    Q_PROPERTY(QVariant stop READ stop NOTIFY changed FINAL)
    Q_PROPERTY(QVariant record READ record NOTIFY changed FINAL)
    Q_PROPERTY(QVariant metronome READ metronome NOTIFY changed FINAL)
    Q_PROPERTY(QVariant clickLevel READ clickLevel NOTIFY changed FINAL)
    Q_PROPERTY(QVariant loop READ loop NOTIFY changed FINAL)
    Q_PROPERTY(QVariant meter READ meter NOTIFY changed FINAL)
    Q_PROPERTY(QVariant engine READ engine NOTIFY changed FINAL)
    Q_PROPERTY(QVariant exportButton READ exportButton NOTIFY changed FINAL)
    Q_PROPERTY(QVariant generate READ generate NOTIFY changed FINAL)
    Q_PROPERTY(QVariant snap READ snap NOTIFY changed FINAL)
    Q_PROPERTY(QVariant follow READ follow NOTIFY changed FINAL)
    Q_PROPERTY(int countInRemaining READ countInRemaining NOTIFY changed FINAL)
    Q_PROPERTY(bool hasMeterReading READ hasMeterReading NOTIFY changed FINAL)
    Q_PROPERTY(double peakDB READ peakDB NOTIFY changed FINAL)
    Q_PROPERTY(double rmsDB READ rmsDB NOTIFY changed FINAL)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed FINAL)
    // [{name, checked}] of the click-level menu, in menu order.
    Q_PROPERTY(QVariantList clickLevels READ clickLevels NOTIFY changed FINAL)
    // The snap menu's labels in order, and the index of the current case.
    Q_PROPERTY(QStringList snapLabels READ snapLabels CONSTANT FINAL)
    Q_PROPERTY(int snapIndex READ snapIndex WRITE setSnapIndex NOTIFY changed FINAL)
    Q_PROPERTY(bool followPlayhead READ followPlayhead WRITE setFollowPlayhead NOTIFY changed FINAL)
    Q_PROPERTY(velkor::studio::StudioTransportVolumeControl* volume READ volume CONSTANT FINAL)
    // The readouts over the same view model; none without one.
    Q_PROPERTY(velkor::studio::StudioReadoutsPresenter* readouts READ readouts NOTIFY
                   readoutsChanged FINAL)
    Q_PROPERTY(bool generatePopover READ generatePopover WRITE setGeneratePopover NOTIFY
                   generatePopoverChanged FINAL)
    Q_PROPERTY(QString generateExplanation READ generateExplanation CONSTANT FINAL)
    Q_PROPERTY(QString generateHint READ generateHint CONSTANT FINAL)

  public:
    explicit StudioTransportBarPresenter(QObject* parent = nullptr);
    // Over a view model the caller keeps alive (tests; the root sets it otherwise).
    explicit StudioTransportBarPresenter(StudioViewModel* model, QObject* parent = nullptr);
    ~StudioTransportBarPresenter() override;

    StudioRootPresenter* root() const { return root_; }
    void setRoot(StudioRootPresenter* r);
    void setModel(StudioViewModel* model);
    const StudioTransportFaces& faces() const { return faces_; }

    QVariant returnToStart() const { return faces_.returnToStart.toMap(); }
    QVariant rewind() const { return faces_.rewind.toMap(); }
    QVariant playPause() const { return faces_.playPause.toMap(); }
    QVariant forward() const { return faces_.forward.toMap(); }
    QVariant stop() const { return faces_.stop.toMap(); }
    QVariant record() const { return faces_.record.toMap(); }
    QVariant metronome() const { return faces_.metronome.toMap(); }
    QVariant clickLevel() const { return faces_.clickLevel.toMap(); }
    QVariant loop() const { return faces_.loop.toMap(); }
    QVariant meter() const { return faces_.meter.toMap(); }
    QVariant engine() const { return faces_.engine.toMap(); }
    QVariant exportButton() const { return faces_.exportButton.toMap(); }
    QVariant generate() const { return faces_.generate.toMap(); }
    QVariant snap() const { return faces_.snap.toMap(); }
    QVariant follow() const { return faces_.follow.toMap(); }
    int countInRemaining() const { return faces_.countInRemaining; }
    bool hasMeterReading() const { return faces_.hasMeterReading; }
    double peakDB() const { return faces_.peakDB; }
    double rmsDB() const { return faces_.rmsDB; }
    QString chipText() const { return QString::fromStdString(faces_.chipText); }
    QVariantList clickLevels() const;
    QStringList snapLabels() const;
    int snapIndex() const;
    void setSnapIndex(int i);
    bool followPlayhead() const;
    void setFollowPlayhead(bool v);
    StudioTransportVolumeControl* volume() const { return volume_.get(); }
    StudioReadoutsPresenter* readouts() const { return readouts_.get(); }
    bool generatePopover() const { return generatePopover_; }
    void setGeneratePopover(bool v);
    static QString generateExplanation();
    static QString generateHint();

    // The buttons' actions, each handed to the view model.
    Q_INVOKABLE void pressReturnToStart();
    Q_INVOKABLE void pressRewind();
    Q_INVOKABLE void pressPlayPause();
    Q_INVOKABLE void pressForward();
    Q_INVOKABLE void pressStop();
    Q_INVOKABLE void pressRecord();
    Q_INVOKABLE void pressMetronome();
    Q_INVOKABLE void chooseClickLevel(int index);
    Q_INVOKABLE void pressLoop();
    Q_INVOKABLE void pressExport();
    Q_INVOKABLE void pressGenerate();

  signals:
    void rootChanged();
    void changed();
    void generatePopoverChanged();
    void readoutsChanged();

  private:
    void refresh();

    QPointer<StudioRootPresenter> root_;
    StudioViewModel* model_ = nullptr;
    std::unique_ptr<StudioTransportVolumeControl> volume_;
    std::unique_ptr<StudioReadoutsPresenter> readouts_;
    std::vector<QMetaObject::Connection> connections_;
    StudioTransportFaces faces_;
    bool generatePopover_ = false;
};

}  // namespace velkor::studio
