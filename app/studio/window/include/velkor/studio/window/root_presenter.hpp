#pragma once
// The studio root view's C++ half: it owns the view model and the
// controllers for one window, computes the pane layout, and runs the fixed
// sequence of each appearance (polling, saver, hooks, notices, hand-offs,
// launch arguments). QML lays out what it publishes.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/handoff/studio_coordinator.hpp"
#include "velkor/studio/export/export_dialog.hpp"
#include "velkor/studio/keyboard/keyboard_controller.hpp"
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/routing/routing_controller.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/frame_hud.hpp"
#include "velkor/studio/window/launch_arguments.hpp"
#include "velkor/studio/window/notices.hpp"
#include "velkor/studio/window/pane_sizing.hpp"
#include "velkor/studio/window/root_layout.hpp"
#include "velkor/studio/window/save_indicator.hpp"
#include "velkor/studio/window/song_chooser.hpp"

namespace velkor::studio {

// Everything process-wide the presenter reaches, so tests hand in their own.
struct StudioRootSeams {
    engine_client::StudioEngineChoice choice;  // the factory's when no engine is given
    std::shared_ptr<engine_client::StudioNoteEngineProtocol> noteEngine;
    foundation::Scheduler* scheduler = nullptr;
    StudioProjectSaver* saver = nullptr;
    StudioPaneSizes* paneSizes = nullptr;
    foundation::UserDefaults* defaults = nullptr;
    foundation::ToastManager* toasts = nullptr;
    StudioProjectRecoveryReporter* recovery = nullptr;
    StudioSilentPreviewReporter* silentPreview = nullptr;
    std::optional<QStringList> arguments;  // the process's when none
    // Who takes a hand-off once its slot is emptied: the view model's
    // landing and stem import when none is given.
    std::function<void(engine_client::StudioLandingRequest)> land;
    std::function<void(engine_client::StudioStemImportRequest)> importStemSession;
    // Asks for the song to split; the window's file dialog when none is given.
    std::function<std::optional<std::filesystem::path>()> songChooser;
};

class StudioRootPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::handoff::StudioCoordinator* coordinator READ coordinator WRITE setCoordinator
                   NOTIFY coordinatorChanged FINAL)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(double workspaceWidth READ workspaceWidth WRITE setWorkspaceWidth NOTIFY
                   layoutChanged FINAL)
    Q_PROPERTY(double workspaceHeight READ workspaceHeight WRITE setWorkspaceHeight NOTIFY
                   layoutChanged FINAL)
    // {paneID: {visible, available, size}} for the seven panes.
    Q_PROPERTY(QVariantMap panes READ panes NOTIFY layoutChanged FINAL)
    Q_PROPERTY(velkor::studio::StudioPaneSizes* paneSizes READ paneSizes CONSTANT FINAL)
    Q_PROPERTY(
        velkor::studio::StudioSaveIndicatorModel* saveIndicator READ saveIndicator CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioPianoRollController* pianoRoll READ pianoRoll CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioKeyboardController* keyboard READ keyboard CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioRoutingController* routing READ routing CONSTANT FINAL)
    Q_PROPERTY(velkor::studio::StudioSongChooser* songChooser READ songChooser CONSTANT FINAL)
    Q_PROPERTY(bool browserCollapsed READ browserCollapsed WRITE setBrowserCollapsed NOTIFY
                   layoutChanged FINAL)
    Q_PROPERTY(bool inspectorCollapsed READ inspectorCollapsed WRITE setInspectorCollapsed NOTIFY
                   layoutChanged FINAL)
    Q_PROPERTY(
        bool mixerCollapsed READ mixerCollapsed WRITE setMixerCollapsed NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool routingShown READ routingShown WRITE setRoutingShown NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool copilotOpen READ copilotOpen WRITE setCopilotOpen NOTIFY layoutChanged FINAL)
    Q_PROPERTY(bool hudVisible READ hudVisible WRITE setHudVisible NOTIFY hudChanged FINAL)
    Q_PROPERTY(double hudRightInset READ hudRightInset NOTIFY layoutChanged FINAL)
    Q_PROPERTY(QString hudFrameLine READ hudFrameLine NOTIFY hudChanged FINAL)
    Q_PROPERTY(QString hudDrawCostLine READ hudDrawCostLine NOTIFY hudChanged FINAL)
    Q_PROPERTY(bool hudSweepRunning READ hudSweepRunning NOTIFY hudChanged FINAL)
    Q_PROPERTY(QString hudSweepLine READ hudSweepLine NOTIFY hudChanged FINAL)
    Q_PROPERTY(QString hudSweepDrawCostLine READ hudSweepDrawCostLine NOTIFY hudChanged FINAL)
    Q_PROPERTY(bool showCoachMarks READ showCoachMarks WRITE setShowCoachMarks NOTIFY
                   coachMarksChanged FINAL)
    Q_PROPERTY(QString positionText READ positionText NOTIFY snapshotChanged FINAL)
    Q_PROPERTY(QString projectName READ projectName NOTIFY snapshotChanged FINAL)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY snapshotChanged FINAL)
    Q_PROPERTY(double masterPeakDB READ masterPeakDB NOTIFY snapshotChanged FINAL)
    Q_PROPERTY(double masterRmsDB READ masterRmsDB NOTIFY snapshotChanged FINAL)
    // The view model, for the areas' own items (the arrangement canvas, the mixer dock).
    Q_PROPERTY(velkor::studio::StudioViewModel* viewModel READ viewModel CONSTANT FINAL)
    // The assistant dock's controller, over this studio's engine and view model.
    Q_PROPERTY(QObject* copilot READ copilot CONSTANT FINAL)
    // The sheets, overlays and alerts over the studio.
    Q_PROPERTY(bool landing READ landing NOTIFY landingChanged FINAL)
    Q_PROPERTY(QString landingError READ landingError NOTIFY landingChanged FINAL)
    Q_PROPERTY(bool separating READ separating NOTIFY separationChanged FINAL)
    Q_PROPERTY(QString separationStatus READ separationStatus NOTIFY separationChanged FINAL)
    Q_PROPERTY(QString separationError READ separationError NOTIFY separationChanged FINAL)
    Q_PROPERTY(bool exportSheetShown READ exportSheetShown WRITE setExportSheetShown NOTIFY
                   exportSheetChanged FINAL)
    Q_PROPERTY(QObject* exportDialog READ exportDialogObject NOTIFY exportSheetChanged FINAL)
    Q_PROPERTY(bool instrumentSheetShown READ instrumentSheetShown WRITE setInstrumentSheetShown
                   NOTIFY instrumentSheetChanged FINAL)
    Q_PROPERTY(QString instrumentTrackID READ instrumentTrackID NOTIFY instrumentSheetChanged FINAL)
    // The command palette over the studio; Escape in it clears the flag.
    Q_PROPERTY(
        bool paletteShown READ paletteShown WRITE setPaletteShown NOTIFY paletteChanged FINAL)

  public:
    // Over the process's engine, saver, stores and arguments.
    explicit StudioRootPresenter(QObject* parent = nullptr);
    explicit StudioRootPresenter(StudioRootSeams seams, QObject* parent = nullptr);
    ~StudioRootPresenter() override;

    handoff::StudioCoordinator* coordinator() const { return coordinator_; }
    void setCoordinator(handoff::StudioCoordinator* c);
    bool shown() const { return shown_; }
    // Becoming shown runs the appearance sequence; becoming hidden the disappearance.
    void setShown(bool s);

    double workspaceWidth() const { return workspace_.width; }
    double workspaceHeight() const { return workspace_.height; }
    void setWorkspaceWidth(double w);
    void setWorkspaceHeight(double h);
    QVariantMap panes() const;
    StudioRootLayout layout() const;
    StudioPaneVisibility visibility() const;

    StudioPaneSizes* paneSizes() const { return paneSizes_; }
    StudioSaveIndicatorModel* saveIndicator() const { return saveIndicator_.get(); }
    StudioPianoRollController* pianoRoll() const { return pianoRoll_.get(); }
    StudioKeyboardController* keyboard() const { return keyboard_.get(); }
    StudioRoutingController* routing() const { return routing_.get(); }
    StudioSongChooser* songChooser() const { return songChooser_.get(); }
    StudioViewModel& model() const { return *model_; }
    StudioViewModel* viewModel() const { return model_.get(); }
    QObject* copilot() const;

    bool browserCollapsed() const { return model_->browserCollapsed(); }
    void setBrowserCollapsed(bool v) { model_->setBrowserCollapsed(v); }
    bool inspectorCollapsed() const { return model_->inspectorCollapsed(); }
    void setInspectorCollapsed(bool v) { model_->setInspectorCollapsed(v); }
    bool mixerCollapsed() const { return model_->mixerCollapsed(); }
    void setMixerCollapsed(bool v) { model_->setMixerCollapsed(v); }
    bool routingShown() const { return model_->routingShown(); }
    void setRoutingShown(bool v) { model_->setRoutingShown(v); }
    bool copilotOpen() const;
    void setCopilotOpen(bool v);

    bool hudVisible() const { return model_->frameStats().hudVisible(); }
    void setHudVisible(bool v) { model_->frameStats().setHudVisible(v); }
    double hudRightInset() const;
    StudioFrameHUDLines hud() const;
    QString hudFrameLine() const { return hud().frameLine; }
    QString hudDrawCostLine() const { return hud().drawCostLine; }
    bool hudSweepRunning() const { return hud().sweepRunning; }
    QString hudSweepLine() const { return hud().sweepLine; }
    QString hudSweepDrawCostLine() const { return hud().sweepDrawCostLine; }

    bool showCoachMarks() const { return showCoachMarks_; }
    void setShowCoachMarks(bool v);
    QString positionText() const;
    QString projectName() const;
    int trackCount() const;
    double masterPeakDB() const {
        return model_->snapshot() ? model_->snapshot()->master.meter.peakDB : -120;
    }
    double masterRmsDB() const {
        return model_->snapshot() ? model_->snapshot()->master.meter.rmsDB : -120;
    }

    bool announcedEngineFallback() const { return announcedEngineFallback_; }

    // Sheets, overlays and alerts (sheets.cpp).
    bool landing() const { return model_->landing(); }
    QString landingError() const;
    bool separating() const { return model_->separating(); }
    // The card's text: the view model's status, else the long explanation.
    QString separationStatus() const;
    QString separationError() const;
    Q_INVOKABLE void dismissLandingError() { model_->dismissLandingError(); }
    Q_INVOKABLE void dismissSeparationError() { model_->dismissSeparationError(); }
    Q_INVOKABLE void chooseSongAndSeparate() { model_->chooseSongAndSeparate(); }
    bool paletteShown() const { return model_->paletteShown(); }
    void setPaletteShown(bool v) { model_->setPaletteShown(v); }
    bool exportSheetShown() const { return model_->exportSheetShown(); }
    void setExportSheetShown(bool v) { model_->setExportSheetShown(v); }
    // A fresh one for every presentation, kept until the next one.
    StudioExportDialog* exportDialog() const { return exportDialog_.get(); }
    QObject* exportDialogObject() const { return exportDialog_.get(); }
    // Reads whether a track's editor is open; false closes it, true does nothing.
    bool instrumentSheetShown() const { return model_->instrumentPanelTrackID().has_value(); }
    void setInstrumentSheetShown(bool v);
    QString instrumentTrackID() const;
    // The Play/Pause rule: play without a snapshot or while stopped, else pause.
    void toggleTransport();

  signals:
    void coordinatorChanged();
    void shownChanged();
    void layoutChanged();
    void hudChanged();
    void coachMarksChanged();
    void snapshotChanged();
    void landingChanged();
    void separationChanged();
    void exportSheetChanged();
    void instrumentSheetChanged();
    void paletteChanged();
    // The piano roll opened on a clip made for editing, and slides in.
    void pianoRollSlidIn();

  private:
    void appear();
    void disappear();
    void installPreviewHook();
    void installTransportHook();
    void installMenuBridge();
    void installSeparation();
    void openAudioForStudio();
    void announceEngineFallbackIfNeeded();
    void handleLaunchArguments();
    void takeHandOffs();
    void onSelectedTabChanged();
    void applyBarSelection(StudioBarSelection bars);
    void watchSheetsAndClips();
    void onSnapshotForSheets();
    void onEditableClipMaybeChanged();
    void onNewMidiClip();
    void presentExportSheet();
    foundation::MainTask after(double seconds, std::function<void()> action);
    foundation::MainTask runHudRefresh();
    foundation::MainTask runPreview(std::optional<engine_client::Uuid> trackID, uint8_t pitch,
                                    int velocity, engine_client::StudioNoteAuditionGate gate);
    foundation::Scheduler& scheduler() const {
        return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
    }
    foundation::UserDefaults& defaults() const {
        return seams_.defaults ? *seams_.defaults : foundation::app_defaults();
    }
    foundation::ToastManager& toasts() const {
        return seams_.toasts ? *seams_.toasts : foundation::ToastManager::shared();
    }

    StudioRootSeams seams_;
    StudioProjectSaver* saver_;
    StudioPaneSizes* paneSizes_;
    std::unique_ptr<StudioViewModel> model_;
    std::unique_ptr<QObject> copilot_;  // made on first use: the dock's first showing
    std::unique_ptr<StudioPianoRollController> pianoRoll_;
    std::unique_ptr<StudioKeyboardController> keyboard_;
    std::unique_ptr<StudioRoutingController> routing_;
    std::unique_ptr<StudioSaveIndicatorModel> saveIndicator_;
    std::unique_ptr<StudioSongChooser> songChooser_ = std::make_unique<StudioSongChooser>();
    QPointer<handoff::StudioCoordinator> coordinator_;
    QMetaObject::Connection tabConnection_;
    QMetaObject::Connection landingConnection_;
    QMetaObject::Connection stemConnection_;
    StudioWorkspaceSize workspace_;
    bool shown_ = false;
    bool wasStudioTab_ = false;
    bool showCoachMarks_ = false;
    bool announcedEngineFallback_ = false;
    foundation::MainTask hudTask_;
    // The sheets' and clips' handlers: the values last seen, so each runs on a change only.
    std::unique_ptr<StudioExportDialog> exportDialog_;
    std::optional<engine_client::Uuid> lastEditableClip_;
    std::optional<int> lastHardwareSeq_;
};

}  // namespace velkor::studio
