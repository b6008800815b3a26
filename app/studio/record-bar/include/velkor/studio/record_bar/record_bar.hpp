#pragma once
// The record bar's faces: which of its fifteen items are present, every
// text, colour role, opacity, enabled state, help id and spoken label,
// derived from the studio view model so the QML only lays them out; and the
// presenter that keeps them current, owns the meter's and the scope's
// display state and forwards each control's press to the view model.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/studio/record_bar/input_meter.hpp"

namespace velkor::studio {

class StudioViewModel;

struct StudioRecordBarMenuEntry {
    std::string title;
    bool checked = false;
    bool operator==(const StudioRecordBarMenuEntry&) const = default;
};

struct StudioCountInChip {
    int beats = 0;
    std::string title;  // "Off", "1", "2", "4"
    std::string label;  // "Count-in off", "Count-in 2 beats"
    bool selected = false;
    bool operator==(const StudioCountInChip&) const = default;
};

// The count-in choices, in order; three beats is not offered.
inline constexpr int kStudioCountInChoices[4] = {0, 1, 2, 4};

// Everything but the moving levels. Colour roles are token names ("bad" is
// the record colour).
struct StudioRecordBarControls {
    bool shown = false;
    // The present items in row order: "micNotice", "record", "armed", "punch",
    // "micOpen", "device", "channel", "listen", "divider", "meter",
    // "channelMeters", "scope", "capture", "timer", "buildAround".
    std::vector<std::string> items;
    bool recording = false;
    int countInRemaining = 0;
    double topLineOpacity = 0.35;

    std::string micMessage;
    std::string micHint;

    bool recordShowsStop = false;
    double recordDiscOpacity = 1.0;
    bool recordEnabled = true;
    std::string recordHelp;
    std::string recordLabel;

    std::string armedTrackID;
    std::string stateWord;
    std::string trackName;
    std::string othersText;  // "+1" with two armed tracks, else empty
    std::string armedLabel;

    std::string punchText;
    std::string punchLabel;

    std::string micOpenText;
    std::string micOpenLabel;

    std::string deviceTitle;
    bool deviceEnabled = true;
    bool deviceSeparator = false;
    std::vector<StudioRecordBarMenuEntry> deviceEntries;  // "System Default" first

    std::string channelTitle;  // "In 1"
    std::string channelValue;  // "Input 1"
    bool channelEnabled = true;
    std::vector<StudioRecordBarMenuEntry> channelEntries;

    std::string listenTextRole = "dim";
    bool listenLit = false;
    bool listenEnabled = true;
    std::string listenLabel;

    std::vector<StudioCountInChip> countInChips;
    bool countInEnabled = true;
    std::string loopTitle = "Loop";
    bool loopOn = false;
    bool loopEnabled = false;

    std::optional<engine_client::Uuid> buildAroundClip;

    bool has(const std::string& item) const;
    bool operator==(const StudioRecordBarControls&) const = default;
};

// What moves with every meter reading.
struct StudioRecordBarLevels {
    bool meterActive = false;
    StudioInputLevelReading reading;
    std::string meterSpoken = "no signal";
    std::vector<double> channelHeights;  // one per channel while shown
    double scopeLevel = 0;
    bool scopeActive = false;
    std::string timerText = "0:00.0";
    bool operator==(const StudioRecordBarLevels&) const = default;
};

StudioRecordBarControls studio_record_bar_controls(const StudioViewModel& model);
StudioRecordBarLevels studio_record_bar_levels(const StudioViewModel& model);
// The punch chip's text of a region: "PUNCH bar 5", "PUNCH bars 5-8".
std::string studio_punch_text(const StudioViewModel& model, int64_t startTicks, int64_t endTicks);
// The clip build-around offers: the latest start, ties to the first in order.
std::optional<engine_client::Uuid> studio_build_around_clip(
    const engine_client::StudioTrackSnapshot& track);

class StudioRecordBarPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The studio view model, or an object whose `viewModel` property holds it
    // (the window's root presenter).
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(bool shown READ shown NOTIFY changed FINAL)
    Q_PROPERTY(QStringList items READ items NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap faces READ faces NOTIFY changed FINAL)
    Q_PROPERTY(QVariantMap levels READ levels NOTIFY levelsChanged FINAL)
    // Whether the user asked for reduced motion (the view's transitions stand still).
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY changed FINAL)
    // Set by the view while the scope is on screen in an exposed window.
    Q_PROPERTY(
        bool scopeRunning READ scopeRunning WRITE setScopeRunning NOTIFY scopeRunningChanged FINAL)

  public:
    explicit StudioRecordBarPresenter(QObject* parent = nullptr);
    ~StudioRecordBarPresenter() override;

    QObject* model() const { return modelObject_; }
    void setModel(QObject* model);
    void setViewModel(StudioViewModel* model);

    bool shown() const { return controls_.shown; }
    QStringList items() const;
    QVariantMap faces() const;
    QVariantMap levels() const;
    const StudioRecordBarControls& controls() const { return controls_; }
    const StudioRecordBarLevels& levelFaces() const { return levels_; }
    const StudioInputLevelState& levelState() const { return levelState_; }
    const StudioScopeHistory& scope() const { return scope_; }
    bool scopeRunning() const { return scopeRunning_; }
    bool reduceMotion() const;
    void setScopeRunning(bool v);
    // Counts of emitted changes, for the poll benchmark and the tests.
    int controlsUpdates() const { return controlsUpdates_; }
    int levelsUpdates() const { return levelsUpdates_; }

    Q_INVOKABLE void pressRecord();
    // 0 is "System Default", n the snapshot's n-th device.
    Q_INVOKABLE void chooseDevice(int entry);
    Q_INVOKABLE void chooseChannel(int channel);
    Q_INVOKABLE void pressListen();
    Q_INVOKABLE void chooseCountIn(int beats);
    Q_INVOKABLE void toggleLoop();
    Q_INVOKABLE void pressClipLamp();
    Q_INVOKABLE void pressBuildAround();
    Q_INVOKABLE void openMicrophoneSettings();

  public slots:
    // Recomputes the faces; emits only what changed.
    void refresh();

  signals:
    void modelChanged();
    void changed();
    void levelsChanged();
    void scopeChanged();
    void scopeRunningChanged();

  private:
    void scheduleScopeTick();
    void stopScopeTicks();
    void scopeTick();

    QObject* modelObject_ = nullptr;
    QPointer<StudioViewModel> model_;
    std::vector<QMetaObject::Connection> connections_;
    StudioRecordBarControls controls_;
    StudioRecordBarLevels levels_;
    StudioInputLevelState levelState_;
    StudioScopeHistory scope_;
    bool scopeRunning_ = false;
    foundation::TimerId scopeTimer_ = 0;
    foundation::Scheduler* scopeScheduler_ = nullptr;
    int controlsUpdates_ = 0;
    int levelsUpdates_ = 0;
};

}  // namespace velkor::studio
