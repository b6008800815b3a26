#pragma once
// The one object behind the studio window: the adopted project snapshot, the
// editing state between gestures, the poll loop that adopts newer snapshots,
// and the road of every edit to the engine. GUI thread only.

#include <QFuture>
#include <QObject>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/backend/stem_separating.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/studio/instruments/instrument_preset.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/project_saver.hpp"
#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {

using engine_client::StudioCommandResult;
using engine_client::StudioEngineCommand;
using engine_client::StudioEngineProtocol;
using engine_client::StudioProjectSnapshot;
using engine_client::StudioTakeBrowserItem;
using engine_client::StudioTickRange;

// Reports a refused command: the log line, then the caller's text as a
// five-second warning.
namespace StudioRefusal {
void say(const std::string& text, const std::optional<std::string>& engineDetail,
         const StudioEngineCommand& command);
}

// The undo shortcut as the platform writes it, for texts that name it
// ("Ctrl+Z" on Linux).
std::string studio_undo_key_text();

// Where a dropped sound lands: the nearest grid line counted from `anchor`
// (a tie takes the earlier line), never before 0. A beat unit of 0 or less
// snaps nothing.
int64_t sound_drop_ticks(int64_t ticks, const engine_client::StudioTimeSignature& signature,
                         StudioSnapMode mode, int64_t anchor);

// The generic refusal of drags, mixer, transport and recording edits.
inline constexpr const char* kNothingAltered =
    "Velkor's could not make that change. Nothing was altered.";

struct StudioViewModelSeams {
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    engine_client::UuidSource uuids;             // random when empty
    StudioProjectSaver* saver = nullptr;         // the shared saver when null
    // Recording and played notes: asked before any input is opened (always
    // granted when null); the worker whose core keeps and discards played
    // notes (`engine` itself when it is one).
    std::shared_ptr<engine_client::StudioMicrophonePermission> microphonePermission;
    engine_client::AsyncStudioEngine* performanceEngine = nullptr;
};

class StudioViewModel final : public QObject {
    Q_OBJECT
  public:
    explicit StudioViewModel(std::shared_ptr<StudioEngineProtocol> engine,
                             StudioViewModelSeams seams = {});
    ~StudioViewModel() override;

    // ---- stores kept for the view model's lifetime ----
    StudioEngineProtocol& engine() const { return *engine_; }
    StudioWaveformTileStore& tiles() { return tiles_; }
    StudioMidiNoteStore& midiNotes() { return midiNotes_; }
    StudioFrameStats& frameStats() { return frameStats_; }

    // ---- polling ----
    void startPolling();
    bool isPolling() const { return static_cast<bool>(pollTask_); }
    // Adopts the engine's current snapshot whatever its revision, then
    // refreshes the takes list.
    QFuture<void> adoptFresh();

    // ---- commands ----
    void undo();
    void redo();
    // Several commands as one undo step; spans of this view model never overlap.
    QFuture<StudioCommandResult> transacted(std::string reason,
                                            std::vector<StudioEngineCommand> commands);
    std::string mintTimelineID(const std::string& prefix);
    // The common send path: marks the overrides to await a newer revision,
    // sends, and reports a refusal with `refusalSays`.
    void send(StudioEngineCommand command, std::string refusalSays = kNothingAltered);
    // The view model's own id source, saver and clock, for commands built
    // outside it (the command palette's).
    engine_client::Uuid mintUuid() { return uuids_(); }
    StudioProjectSaver& projectSaver() const { return *saver_; }
    double uptimeNow() const { return scheduler().uptime(); }

    // ---- viewport and drags ----
    void zoom(double factor, double anchorPx);
    void pan(double dxPx, double dyPx, double contentHeight, double viewportHeight);
    void zoomToFitViewport();
    void reveal(int64_t ticks);
    int64_t effectiveScrollTicks(double now, double viewportWidth) const;
    void endDrag();
    void cancelDrag();

    // ---- transport, loop, metronome, project settings ----
    void play();
    void stop();
    void pause(double viewportWidth);
    void seek(int64_t ticks);
    void returnToStart();
    void nudgePlayhead(int bars);
    void setLoop(int64_t startTicks, int64_t endTicks);
    void clearLoop();
    void toggleLoop();
    std::optional<StudioTickRange> effectiveLoopRegion() const;
    int64_t playheadTicks(double now);
    void toggleMetronome();
    void setTempo(double bpm);
    void setTimeSig(int numerator, int denominator);
    void setKey(const std::string& key);
    StudioBarGrid barGrid() const;
    std::string barLabel(int64_t ticks) const;
    std::optional<std::string> loopDescription(
        const engine_client::StudioTimeSignature& ignored = {}) const;
    int64_t projectLengthTicks() const;

    // ---- published state ----
    const std::optional<StudioProjectSnapshot>& snapshot() const { return snapshot_; }
    void setSnapshot(std::optional<StudioProjectSnapshot> s);
    const StudioSelection& selection() const { return selection_; }
    void setSelection(StudioSelection s);
    bool reviseArmed() const { return reviseArmed_; }
    void setReviseArmed(bool v);
    double pxPerTick() const { return pxPerTick_; }
    void setPxPerTick(double v);
    int64_t scrollTicks() const { return scrollTicks_; }
    void setScrollTicks(int64_t v);
    double scrollY() const { return scrollY_; }
    void setScrollY(double v);
    StudioSnapMode snapMode() const { return snapMode_; }
    void setSnapMode(StudioSnapMode v);
    bool followPlayhead() const { return followPlayhead_; }
    void setFollowPlayhead(bool v);
    bool browserCollapsed() const { return browserCollapsed_; }
    void setBrowserCollapsed(bool v);
    bool inspectorCollapsed() const { return inspectorCollapsed_; }
    void setInspectorCollapsed(bool v);
    bool mixerCollapsed() const { return mixerCollapsed_; }
    void setMixerCollapsed(bool v);
    bool routingShown() const { return routingShown_; }
    void setRoutingShown(bool v);
    bool paletteShown() const { return paletteShown_; }
    void setPaletteShown(bool v);
    const std::optional<std::string>& paletteSeed() const { return paletteSeed_; }
    void setPaletteSeed(std::optional<std::string> v);
    bool exportSheetShown() const { return exportSheetShown_; }
    void setExportSheetShown(bool v);
    const std::set<Uuid>& expandedTakeLanes() const { return expandedTakeLanes_; }
    void setExpandedTakeLanes(std::set<Uuid> v);
    const std::set<engine_client::StudioAutoLaneKey>& visibleAutomationLanes() const {
        return visibleAutomationLanes_;
    }
    void setVisibleAutomationLanes(std::set<engine_client::StudioAutoLaneKey> v);
    bool sweepActive() const { return sweepActive_; }
    void setSweepActive(bool v);
    const StudioDragState& drag() const { return drag_; }
    void setDrag(StudioDragState v);
    const std::optional<int64_t>& playheadDraft() const { return playheadDraft_; }
    void setPlayheadDraft(std::optional<int64_t> v);
    const std::optional<StudioTickRange>& loopDraft() const { return loopDraft_; }
    void setLoopDraft(std::optional<StudioTickRange> v);
    double metronomeLevelDB() const { return metronomeLevelDB_; }
    // A real change also sets the engine's click level.
    void setMetronomeLevelDB(double v);
    const std::vector<StudioTakeBrowserItem>& takesBrowserItems() const {
        return takesBrowserItems_;
    }
    void setTakesBrowserItems(std::vector<StudioTakeBrowserItem> v);
    const StudioTakesFilter& takesFilter() const { return takesFilter_; }
    void setTakesFilter(StudioTakesFilter v);
    const std::optional<StudioAuditionState>& audition() const { return audition_; }
    void setAudition(std::optional<StudioAuditionState> v);
    double importProgress() const { return importProgress_; }
    void setImportProgress(double v);
    const std::optional<std::string>& importStatus() const { return importStatus_; }
    void setImportStatus(std::optional<std::string> v);

    // ---- edits, import and separation, landing, revise, extend, layer, takes ----
    // Arrangement and mixer edits: each one command, a few, or one transaction.
    void setTrackSolo(const Uuid& track, bool soloed);
    void setTrackMute(const Uuid& track, bool muted);
    void setTrackGain(const Uuid& track, double gainDB);
    void setTrackPan(const Uuid& track, double pan);
    void setTrackSend(const Uuid& track, engine_client::StudioSendBus bus, double amount);
    void setLimiter(bool enabled, double ceilingDB, double releaseMs);
    void setMasterGain(double gainDB);
    void renameTrack(const Uuid& track, const std::string& name);
    void setTrackColor(const Uuid& track, engine_client::StudioTrackColor color);
    void setTrackHeight(const Uuid& track, int height);
    void renameClip(const Uuid& clip, const std::string& name);
    void setClipGain(const Uuid& clip, double gainDB);
    void setClipMute(const Uuid& clip, bool muted);
    void setSection(const std::string& name, int startBar);
    void removeSection(const std::string& sectionID);
    void setMarker(const std::string& name, int bar);
    void removeMarker(const std::string& markerID);
    void setAutoLaneVisible(const Uuid& track, StudioAutoTarget target, bool visible);
    void clearAutoLane(const Uuid& track, StudioAutoTarget target);
    void removeAutoPoint(const Uuid& track, StudioAutoTarget target, const std::string& pointID);
    void splitAtPlayhead();
    void duplicateSelection();
    // The deletion's task, which ends once its outcome is adopted and shown;
    // none when there was nothing to delete.
    std::optional<QFuture<void>> deleteSelection();
    std::optional<QFuture<void>> deleteTrack(const Uuid& track);
    bool isAutoLaneShown(const engine_client::StudioTrackSnapshot& track,
                         StudioAutoTarget target) const;
    void toggleTakeLane(const Uuid& track);

    // Audio import and stem separation into tracks.
    void importAudio(const std::string& path, std::optional<Uuid> ontoTrackID, bool newTrack,
                     std::optional<std::string> named);
    QFuture<bool> performImport(const std::string& path, std::optional<Uuid> ontoTrackID,
                                bool newTrack, std::optional<std::string> named);
    QFuture<void> importStemSession(engine_client::StudioStemImportRequest request);
    void chooseSongAndSeparate();
    QFuture<void> separateIntoStemTracks(const std::string& path, const std::string& named,
                                         const std::filesystem::path& outputRoot);
    bool separating() const { return separating_; }
    const std::optional<std::string>& separationError() const { return separationError_; }
    const std::optional<std::string>& separationStatus() const { return separationStatus_; }
    // Installed by the studio window: the back-end bridge and the song
    // chooser. The data folder is the file store's unless told otherwise.
    backend::StemSeparating* stemSeparator = nullptr;
    std::function<std::optional<std::filesystem::path>()> songChooser;
    std::function<std::filesystem::path()> dataFolder;

    // Landing and region revise with audition.
    struct ReviseTargets {
        std::vector<Uuid> clipIDs;
        std::vector<engine_client::StudioStemKind> scope;
        bool allStems = false;
        bool operator==(const ReviseTargets&) const = default;
    };
    QFuture<void> land(engine_client::StudioLandingRequest request);
    void armReviseForSelection();
    void generateRevise();
    void auditionVariant(int index);
    void auditionOriginal();
    void auditionKey(int digit);
    void commitAudition();
    void discardAudition();
    ReviseTargets reviseTargets(const StudioRegionSelection& region) const;
    bool landing() const { return landing_; }
    const std::optional<std::string>& landingError() const { return landingError_; }
    bool revising() const { return revising_; }
    bool finalizing() const { return finalizing_; }
    const std::map<engine_client::StudioStemKind, int>& perStemMix() const { return perStemMix_; }
    std::string reviseInstruction;
    std::set<engine_client::StudioStemKind> reviseScope{engine_client::StudioStemKind::drums,
                                                        engine_client::StudioStemKind::other};
    int reviseVariantCount = 3;
    bool reviseKeepLyrics = true;
    double reviseCrossfadeMs = 20.0;
    std::string reviseSeedText;

    // Extend and layer.
    void extendSelection();
    void addLayerForSelection();
    void buildAround(const Uuid& clipID);

    // Takes and stem auditions.
    void previewTake(const StudioTakeBrowserItem& item);
    void rerollFromTake(const StudioTakeBrowserItem& item);
    void placeTakeOnClip(const std::string& takeID, const Uuid& clipID);
    void dropTake(const std::string& takeID, const Uuid& trackID, int64_t atTicks);
    void purgeTakes(engine_client::StudioPurgeScope scope);
    std::vector<engine_client::StudioStemKind> auditionStems() const;
    std::optional<int> stemMixVariant(engine_client::StudioStemKind stem) const;
    void auditionStemVariant(engine_client::StudioStemKind stem, int variant);
    bool purgeConfirmShown = false;
    // ---- end of edits, import, landing, revise, extend, layer, takes ----

    // ---- the studio window's alerts empty the error they show (studio_view_model_alerts.cpp) ----
    void dismissLandingError();
    void dismissSeparationError();

    // ---- plain state ----
    double timelineViewportWidth = 1000.0;
    // Provisional clips the timeline draws in place of the snapshot's.
    std::map<Uuid, engine_client::StudioClipSnapshot> overrides;
    uint64_t overridesAwaitRevisionAbove = 0;
    uint64_t lastAdoptedRevision() const { return lastAdoptedRevision_; }
    bool didAutoStopAtEnd() const { return didAutoStopAtEnd_; }

    // ---- recording, played notes, instruments and the drawing sweep ----
    // (studio_view_model_record.cpp, _instruments.cpp, _sweep.cpp)
  public:
    // Recording: the one Record button and its controls.
    void toggleRecord();
    void stopRecording();
    void cancelRecording();
    void toggleInputListen();
    void setTrackArm(const Uuid& trackID, bool armed);
    void toggleArm(const Uuid& trackID);
    void setInputChannel(const Uuid& trackID, int channel);
    // Notes played live on an instrument, kept as a clip or thrown away.
    QFuture<void> keepPerformance();
    QFuture<void> discardPerformance();
    std::optional<engine_client::StudioTrackSnapshot> firstArmedTrack() const;
    std::vector<engine_client::StudioTrackSnapshot> armedTracks() const;
    std::optional<engine_client::StudioTrackSnapshot> recordingTrack() const;
    bool canRecord() const;
    std::optional<StudioRegionSelection> punchRegion() const;
    int inputChannelCount() const;
    const std::optional<std::string>& selectedInputDevice() const { return selectedInputDevice_; }
    void setSelectedInputDevice(std::optional<std::string> v);
    int countInBeats() const { return countInBeats_; }
    void setCountInBeats(int v);
    int countInRemaining() const { return countInRemaining_; }
    void setCountInRemaining(int v);
    bool loopRecord() const { return loopRecord_; }
    void setLoopRecord(bool v);
    int loopPass() const { return loopPass_; }
    void setLoopPass(int v);
    const std::optional<std::string>& microphoneAccessMessage() const {
        return microphoneAccessMessage_;
    }
    void setMicrophoneAccessMessage(std::optional<std::string> v);

    // Instruments, samplers and drum racks. An empty task means nothing was done.
    foundation::MainTask addInstrument(const Uuid& trackID);
    foundation::MainTask removeInstrument(const Uuid& trackID, const std::string& deviceID);
    foundation::MainTask applyInstrumentPreset(const Uuid& trackID, const std::string& deviceID,
                                               const StudioInstrumentPreset& preset);
    foundation::MainTask setInstrumentParam(const Uuid& trackID, const std::string& deviceID,
                                            const std::string& key, double value);
    void openInstrumentPanel(const Uuid& trackID);
    foundation::MainTask loadSamplerSound(const Uuid& trackID, const std::string& path,
                                          int rootPitch);
    foundation::MainTask replaceSamplerSound(const Uuid& trackID, const std::string& deviceID,
                                             const engine_client::StudioZoneSnapshot& zone,
                                             const std::string& path);
    foundation::MainTask setZoneRootPitch(const Uuid& trackID, const std::string& deviceID,
                                          const engine_client::StudioZoneSnapshot& zone,
                                          int rootPitch);
    // With `deviceID` the kit goes onto that rack in place of `zones`.
    foundation::MainTask loadDrumRack(
        const Uuid& trackID, const std::vector<std::string>& paths,
        const std::optional<std::string>& deviceID = std::nullopt,
        const std::vector<engine_client::StudioZoneSnapshot>& zones = {});
    foundation::MainTask loadDrumPad(const Uuid& trackID, const std::string& deviceID, int key,
                                     const std::string& path,
                                     const std::optional<std::string>& replacing);
    foundation::MainTask clearDrumPad(const Uuid& trackID, const std::string& deviceID,
                                      const engine_client::StudioZoneSnapshot& zone);
    void addInstrumentTrack(int bars);
    foundation::MainTask addSamplerTrack(const std::string& path);
    foundation::MainTask addDrumRackTrack(const std::vector<std::string>& paths);
    // The sounds panel's drop: snaps `ticks` to the grid, imports the file
    // onto the track as a new clip and says how it went in a toast.
    void placeSound(const std::string& path, const Uuid& trackID, int64_t ticks);
    std::optional<Uuid> editableMidiClipID() const;
    const std::optional<Uuid>& instrumentPanelTrackID() const { return instrumentPanelTrackID_; }
    void setInstrumentPanelTrackID(std::optional<Uuid> v);
    const std::optional<Uuid>& newlyCreatedMidiClipID() const { return newlyCreatedMidiClipID_; }
    void setNewlyCreatedMidiClipID(std::optional<Uuid> v);

    // The scripted pan-and-zoom run that measures the timeline's drawing.
    void runPerfSweep(double viewportWidth, double seconds);

  signals:
    void selectedInputDeviceChanged();
    void countInBeatsChanged();
    void countInRemainingChanged();
    void loopRecordChanged();
    void loopPassChanged();
    void microphoneAccessMessageChanged();
    void instrumentPanelTrackIDChanged();
    void newlyCreatedMidiClipIDChanged();

  private:
    // A start sequence's own stop flag: a cancelled start that already got
    // its capture must still take it back, so it is not ended from outside
    // except while it sleeps.
    struct RecordStartToken {
        bool cancelled = false;
        bool sleeping = false;
    };
    struct RecordStartPlan {
        engine_client::StudioTrackSnapshot track;
        std::optional<std::string> device;
        std::optional<StudioRegionSelection> region;
        bool wasPlaying = false;
        int count = 0;
        double tempo = 120;
    };
    void initRecordingSeams(const StudioViewModelSeams& seams);
    // Their timers go with the view model; each task would end at its next
    // resume without it anyway.
    void releaseRecordingTasks();
    void beginRecordToggle(const engine_client::StudioTrackSnapshot& track);
    void schedulePunchOut(int64_t lengthTicks, double extraSeconds);
    void cancelCountIn(bool silenceClicks);
    void endCapture(bool keep);
    engine_client::AsyncStudioEngine* performanceWorker() const;
    foundation::MainTask runRecordPermission(engine_client::StudioTrackSnapshot track,
                                             uint64_t request);
    foundation::MainTask runRecordStart(RecordStartPlan plan,
                                        std::shared_ptr<RecordStartToken> token);
    foundation::MainTask runPunchOut(double seconds);
    foundation::MainTask runEndCapture(bool keep, bool started, bool restoreListen,
                                       bool listenWasOpen);
    foundation::MainTask runSilenceClicks();
    foundation::MainTask runListenPermission();
    foundation::MainTask runKeep(QPromise<void> promise);
    foundation::MainTask runDiscard(QPromise<void> promise);

    foundation::MainTask bind(engine_client::StudioSampleBindRequest request, std::string success,
                              std::optional<std::string> successCreating, std::string failure);
    foundation::MainTask addSampleTrack(std::string name,
                                        engine_client::StudioSampleBindRequest request);
    foundation::MainTask runAddInstrument(Uuid trackID, std::string deviceID, std::string name);
    foundation::MainTask runRemoveInstrument(Uuid trackID, std::string deviceID, std::string label);
    foundation::MainTask runApplyPreset(std::string reason, std::string presetName,
                                        std::vector<StudioEngineCommand> commands);
    foundation::MainTask runSetInstrumentParam(StudioEngineCommand command);
    foundation::MainTask runAddInstrumentTrack(std::string name, int64_t lengthTicks);
    std::string trackLabel(const Uuid& trackID) const;

    foundation::MainTask runSweep(int64_t scrollRange, double seconds, double startedAt);

    std::shared_ptr<engine_client::StudioMicrophonePermission> microphonePermission_;
    engine_client::AsyncStudioEngine* performanceEngine_ = nullptr;
    std::optional<std::string> selectedInputDevice_;
    int countInBeats_ = 4;
    int countInRemaining_ = 0;
    bool loopRecord_ = false;
    int loopPass_ = 0;
    std::optional<std::string> microphoneAccessMessage_;
    bool captureLive_ = false;
    bool recordStartedTransport_ = false;
    bool recordOpenedListen_ = false;
    bool recordListenWasAlreadyOpen_ = false;
    bool recordPermissionPending_ = false;
    uint64_t recordPermissionRequest_ = 0;
    foundation::MainTask countInTask_;
    std::shared_ptr<RecordStartToken> countInToken_;
    foundation::MainTask punchOutTask_;
    std::optional<Uuid> instrumentPanelTrackID_;
    std::optional<Uuid> newlyCreatedMidiClipID_;
    foundation::MainTask sweepTask_;

  public:
    // ---- end of recording, instruments and sweep ----

  signals:
    // Mixer: a sent command was refused; controls drop the values they await.
    void commandRefused();

  signals:
    void snapshotChanged();
    void selectionChanged();
    void reviseArmedChanged();
    void pxPerTickChanged();
    void scrollTicksChanged();
    void scrollYChanged();
    void snapModeChanged();
    void followPlayheadChanged();
    void browserCollapsedChanged();
    void inspectorCollapsedChanged();
    void mixerCollapsedChanged();
    void routingShownChanged();
    void paletteShownChanged();
    void paletteSeedChanged();
    void exportSheetShownChanged();
    void expandedTakeLanesChanged();
    void visibleAutomationLanesChanged();
    void sweepActiveChanged();
    void dragChanged();
    void playheadDraftChanged();
    void loopDraftChanged();
    void metronomeLevelDBChanged();
    void takesBrowserItemsChanged();
    void takesFilterChanged();
    void auditionChanged();
    void importProgressChanged();
    void importStatusChanged();
    // edits, import, landing and revise
    void separatingChanged();
    void separationErrorChanged();
    void separationStatusChanged();
    void landingChanged();
    void landingErrorChanged();
    void revisingChanged();
    void finalizingChanged();
    void perStemMixChanged();

  private:
    foundation::MainTask pollLoop();
    foundation::MainTask runAdoptFresh(QPromise<void> promise);
    foundation::MainTask runSend(StudioEngineCommand command, std::string refusalSays);
    foundation::MainTask runTransaction(QPromise<StudioCommandResult> promise, std::string reason,
                                        std::vector<StudioEngineCommand> commands);
    foundation::MainTask runUndo(bool redo);
    foundation::MainTask runSeekThenStop();
    foundation::MainTask runMetronomeLevel(double level);

    // Waits for the previous begin…commit span of this view model to end.
    struct TransactionTurn;
    TransactionTurn transactionTurn();
    void endTransactionTurn();

    void markOverridesAwaitNewerRevision() { overridesAwaitRevisionAbove = lastAdoptedRevision_; }
    // Adopts as the poll does, once its first-adoption work is done.
    void storeAdopted(StudioProjectSnapshot s);
    void announceTracksTheAppMadeItself();
    int64_t oneBar() const;
    foundation::Scheduler& scheduler() const {
        return scheduler_ ? *scheduler_ : foundation::app_scheduler();
    }

    std::shared_ptr<StudioEngineProtocol> engine_;
    foundation::Scheduler* scheduler_;
    engine_client::UuidSource uuids_;
    StudioProjectSaver* saver_;
    StudioWaveformTileStore tiles_{768};
    StudioMidiNoteStore midiNotes_;
    StudioFrameStats frameStats_;

    std::optional<StudioProjectSnapshot> snapshot_;
    StudioSelection selection_;
    bool reviseArmed_ = false;
    double pxPerTick_ = 0.025;
    int64_t scrollTicks_ = 0;
    double scrollY_ = 0;
    StudioSnapMode snapMode_ = StudioSnapMode::bar;
    bool followPlayhead_ = true;
    bool browserCollapsed_ = false;
    bool inspectorCollapsed_ = false;
    bool mixerCollapsed_ = true;
    bool routingShown_ = false;
    bool paletteShown_ = false;
    std::optional<std::string> paletteSeed_;
    bool exportSheetShown_ = false;
    std::set<Uuid> expandedTakeLanes_;
    std::set<engine_client::StudioAutoLaneKey> visibleAutomationLanes_;
    bool sweepActive_ = false;
    StudioDragState drag_;
    foundation::MainTask pollTask_;
    uint64_t lastAdoptedRevision_ = 0;
    bool didAutoStopAtEnd_ = false;
    std::optional<int64_t> playheadDraft_;
    std::optional<StudioTickRange> loopDraft_;
    double metronomeLevelDB_ = 0.0;
    int autoPointCounter_ = 0;
    std::vector<StudioTakeBrowserItem> takesBrowserItems_;
    StudioTakesFilter takesFilter_;
    std::optional<StudioAuditionState> audition_;
    double importProgress_ = 0.0;
    std::optional<std::string> importStatus_;

    bool transactionOpen_ = false;
    std::deque<std::function<void()>> transactionWaiters_;

    // ---- edits, import, landing, revise, extend, layer, takes ----
    foundation::MainTask runDeleteSelection(QPromise<void> promise, std::vector<Uuid> clips);
    foundation::MainTask runDeleteTrack(QPromise<void> promise,
                                        engine_client::StudioTrackSnapshot track);
    foundation::MainTask runPerformImport(QPromise<bool> promise, std::string path,
                                          std::optional<Uuid> ontoTrackID, bool newTrack,
                                          std::optional<std::string> named);
    foundation::MainTask runImportStemSession(QPromise<void> promise,
                                              engine_client::StudioStemImportRequest request);
    foundation::MainTask runSeparate(QPromise<void> promise, std::string path, std::string named,
                                     std::filesystem::path outputRoot);
    foundation::MainTask runLand(QPromise<void> promise, engine_client::StudioLandingRequest r);
    foundation::MainTask runRevise(engine_client::StudioReviseRequest request,
                                   StudioRegionSelection region);
    foundation::MainTask runCommit(std::vector<engine_client::StudioPromotion> promotions,
                                   int64_t firstBar, int64_t lastBar);
    foundation::MainTask runDiscard(std::vector<std::string> takeIDs);
    foundation::MainTask runExtend(Uuid clip, double seconds, std::string instruction);
    foundation::MainTask runLayer(std::string instruction, StudioRegionSelection region,
                                  int variants);
    foundation::MainTask runPlaceTake(std::string takeID, Uuid clipID);
    foundation::MainTask runPurge(engine_client::StudioPurgeScope scope);
    void showTakeRegion(int64_t start, int64_t end);
    std::optional<std::vector<engine_client::StudioPromotion>> effectivePromotions(
        const StudioAuditionState& audition) const;
    void finishAudition();
    void setSeparating(bool v);
    void setSeparationError(std::optional<std::string> v);
    void setSeparationStatus(std::optional<std::string> v);
    void setLanding(bool v);
    void setLandingError(std::optional<std::string> v);
    void setRevising(bool v);
    void setFinalizing(bool v);
    void setPerStemMix(std::map<engine_client::StudioStemKind, int> v);

    std::set<Uuid> announcedAutoCreatedTracks_;
    bool hasAdoptedASnapshot_ = false;
    bool separating_ = false;
    std::optional<std::string> separationError_;
    std::optional<std::string> separationStatus_;
    bool landing_ = false;
    std::optional<std::string> landingError_;
    bool revising_ = false;
    bool finalizing_ = false;
    std::map<engine_client::StudioStemKind, int> perStemMix_;
};

}  // namespace velkor::studio
