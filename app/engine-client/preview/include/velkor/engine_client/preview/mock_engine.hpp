#pragma once
// The preview studio engine: the whole studio engine seam served from a
// project held in memory, for when the real engine cannot start. It starts on
// a generated demo song, edits it with the same commands, keeps undo and redo,
// and fabricates meters, MIDI state and waveform tiles. What needs the real
// engine answers a fixed sentence.
//
// One caller at a time (AsyncStudioEngine's worker): no member locks.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/engine_client/routing_records.hpp"
#include "velkor/engine_client/studio_engine_core.hpp"
#include "velkor/engine_client/uuid.hpp"

namespace velkor::engine_client {

// Sentences of the requirements only the real engine serves.
namespace StudioMockRefusals {
inline constexpr const char* kInstrumentTrack =
    "Instrument tracks need the on-device engine (this build is running on the mock).";
inline constexpr const char* kOpenInStudio =
    "Open in Studio runs on the on-device engine (this is the preview engine).";
inline constexpr const char* kFinalize =
    "Re-rendering a committed take at full quality runs on the on-device engine.";
inline constexpr const char* kExport = "Export runs on the on-device engine.";
inline constexpr const char* kPublish = "Publishing runs on the on-device engine.";
}  // namespace StudioMockRefusals

// SplitMix64's increment and output function: the demo's one generator.
namespace StudioSplitMix {
inline constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t mix(uint64_t x) {
    uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
}  // namespace StudioSplitMix

// 64-bit FNV-1a of a text.
uint64_t studio_text_hash(std::string_view text);

class StudioMockEngine final : public StudioEngineCore {
  public:
    // ---- records shared by the engine's parts ----

    struct SyntheticProject {
        int trackCount = 8;
        int totalClips = 100;
    };

    struct BuiltProject {
        std::string name;
        double tempoBPM = 120;
        StudioTimeSignature timeSignature;
        std::string key;
        int lengthBars = 1;
        std::vector<StudioSectionSnapshot> sections;
        std::vector<StudioTrackSnapshot> tracks;
        std::string provenanceSummary;
        std::vector<StudioTakeBrowserItem> takeRecords;
    };

    // One step that puts back state a command is about to change.
    struct RestoreCommand {
        StudioEngineCommand command;
        bool operator==(const RestoreCommand&) const = default;
    };
    struct RestoreTrack {
        StudioTrackSnapshot track;
        int at = 0;
        bool operator==(const RestoreTrack&) const = default;
    };
    struct RestoreClip {
        StudioClipSnapshot clip;
        Uuid trackID;
        int at = 0;
        bool operator==(const RestoreClip&) const = default;
    };
    struct RestoreDevice {
        StudioDeviceSnapshot device;
        Uuid trackID;
        // Where it stood among the track's devices; none appends. Putting it back at
        // its place keeps an undone removal from reordering the track's devices.
        std::optional<int> at;
        bool operator==(const RestoreDevice&) const = default;
    };
    using MockRestore = std::variant<RestoreCommand, RestoreTrack, RestoreClip, RestoreDevice>;

    // What one undo or redo moves: the accepted commands in order, and one
    // group of restores per command.
    struct UndoUnit {
        std::vector<StudioEngineCommand> forwards;
        std::vector<std::vector<MockRestore>> inverseGroups;
        bool operator==(const UndoUnit&) const = default;
    };

    struct OpenTxn {
        std::string id;
        UndoUnit unit;
        bool operator==(const OpenTxn&) const = default;
    };

    // The identity of recording passes that stack on one take lane.
    struct CompKey {
        Uuid track;
        int64_t start = 0;
        std::optional<int64_t> punch;
        bool operator==(const CompKey&) const = default;
    };

    struct TickLoop {
        int64_t start = 0;
        int64_t end = 0;  // exclusive
        bool operator==(const TickLoop&) const = default;
    };

    // The host clock and the id source; tests pass a manual clock and counting ids.
    struct Seams {
        UptimeClock clock;
        UuidSource uuids;
    };

    // The factory's demo: eight tracks, 100 clips, the platform clock and random ids.
    StudioMockEngine();
    explicit StudioMockEngine(SyntheticProject project, Seams seams);

    // ---- the demo content (pure but for the ids drawn from `uuids`) ----
    static BuiltProject buildProject(const SyntheticProject& project, const UuidSource& uuids);
    static std::vector<StudioMidiBinding> seededBindings();
    static StudioWaveformTile generateTile(const StudioTileKey& key);
    static const std::set<std::string>& deviceParamKeys();
    // A section's role from its name: verse, chorus (or a drop), bridge, else neutral.
    static StudioSectionRole sectionRole(const std::string& name);
    // The one line a binding shows for its target.
    static std::string targetSummary(const StudioMidiTarget& target);

    // ---- the engine seam ----
    std::optional<StudioProjectSnapshot> snapshot(std::optional<uint64_t> ifNewerThan) override;
    StudioCommandResult send(const StudioEngineCommand& command) override;
    void setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                      std::optional<int> countInBeats) override;
    StudioCommandResult importAudio(const std::string& path, std::optional<Uuid> trackID,
                                    int64_t startTicks) override;
    StudioSampleBindOutcome bindSamples(const StudioSampleBindRequest& request) override;
    bool undo() override;
    bool redo() override;
    std::optional<StudioWaveformTile> waveformTile(const StudioTileKey& key) override;
    StudioInstrumentTrackOutcome addInstrumentTrack(const std::string& name,
                                                    int64_t lengthTicks) override;
    StudioCommandResult openInStudio(const StudioLandingRequest& request) override;
    StudioReviseOutcome revise(const StudioReviseRequest& request) override;
    StudioCommandResult commitRevise(const std::vector<StudioPromotion>& promotions,
                                     const std::string& reason) override;
    StudioCommandResult finalizeRevise(const std::vector<std::string>& draftTakeIDs) override;
    StudioCommandResult discardRevise(const std::vector<std::string>& takeIDs) override;
    StudioGenOutcome extendClip(const Uuid& clipID, double addedSeconds,
                                const std::string& instruction, int variants) override;
    StudioCommandResult commitExtend(const std::string& takeID, const Uuid& clipID) override;
    StudioGenOutcome addLayer(const std::string& instruction, int64_t regionStartTicks,
                              int64_t regionEndTicks, std::optional<Uuid> contextClipID,
                              StudioStemKind stem, int variants) override;
    StudioCommandResult commitLayer(const std::string& takeID, const std::string& targetTrackID,
                                    int64_t regionStartTicks) override;
    std::vector<StudioTakeBrowserItem> takes(const StudioTakesQuery& query) override;
    StudioCommandResult auditionMix(const std::string& takeID,
                                    const std::vector<std::string>& stems) override;
    StudioPurgeResult purgeTakes(const StudioPurgeScope& scope) override;
    StudioCommandResult placeTake(const std::string& takeID, const Uuid& ontoClipID) override;
    StudioExportOutcome exportAudio(const StudioExportRequest& request) override;
    StudioExportOutcome writeManifest(const std::string& outputPath) override;
    StudioCommandResult publishToVelkor(const StudioPublishRequest& request) override;
    std::optional<std::string> routingTrackID(const Uuid& trackID) override;
    std::optional<StudioRoutingState> routingState() override;

    // ---- reads for tests and benchmarks (no side effects) ----
    uint64_t revision() const { return revision_; }
    const std::vector<StudioTrackSnapshot>& tracks() const { return tracks_; }
    const StudioMasterSnapshot& master() const { return master_; }
    double tempoBPM() const { return tempoBPM_; }
    const StudioTimeSignature& timeSignature() const { return timeSignature_; }
    const std::string& key() const { return key_; }
    const std::vector<UndoUnit>& undoStack() const { return undoStack_; }
    const std::vector<UndoUnit>& redoStack() const { return redoStack_; }
    const std::optional<OpenTxn>& openTxn() const { return openTxn_; }
    const std::optional<TickLoop>& loopRegion() const { return loopRegion_; }
    bool isPlaying() const { return isPlaying_; }
    bool recording() const { return recording_; }
    bool inputListening() const { return inputListening_; }
    int64_t recordStartTicks() const { return recordStartTicks_; }
    const std::optional<int64_t>& recordPunchOutTicks() const { return recordPunchOutTicks_; }
    int lengthBars() const { return lengthBars_; }
    bool metronomeEnabled() const { return metronomeEnabled_; }
    const std::vector<StudioTakeBrowserItem>& takeRecords() const { return takeRecords_; }
    const std::vector<StudioMidiBinding>& midiBindings() const { return mockMidiBindings_; }

    // The restores that would undo `command` in the present state; changes nothing.
    std::vector<MockRestore> inverse(const StudioEngineCommand& command) const;
    // The catalogue commands that rebuild an effect chain on `host`, front to back.
    std::vector<StudioEngineCommand> fxRestoreSequence(const StudioNodeRef& host,
                                                       const std::vector<StudioFx>& chain) const;

    // The snapshot as it stands now (may stop the transport at the song's end).
    StudioProjectSnapshot currentSnapshot();

    // The fabricated master and node levels for a track list with its meters.
    StudioMasterMeter previewMasterMeter(const std::vector<StudioTrackSnapshot>& tracks) const;
    std::map<std::string, StudioChannelMeter> previewNodeMeters(
        const std::vector<StudioTrackSnapshot>& tracks) const;

    const StudioRoutingState& routing() const { return routing_; }
    const std::vector<StudioMarker>& markers() const { return markers_; }
    const std::vector<StudioSectionSnapshot>& sections() const { return sections_; }
    const std::map<Uuid, std::string>& trackColors() const { return trackColors_; }
    const std::map<Uuid, int>& trackHeights() const { return trackHeights_; }
    const std::map<std::string, std::string>& loadedSources() const { return loadedSources_; }
    const std::set<Uuid>& reviseTrackIDs() const { return reviseTrackIDs_; }
    int64_t takeSeqCounter() const { return takeSeqCounter_; }

    // Whether an edge or key from `from` to `to` would close a loop, keys
    // counting as connections from their source to their host.
    bool routingWouldCycle(const StudioNodeRef& from, const StudioNodeRef& to) const;

    // One command applied as undo and redo replay it: no schema check, no history.
    bool applyForTesting(const StudioEngineCommand& command) { return apply(command); }

    // Routing state for tests and benchmarks that need a graph no edit sequence builds.
    void setRoutingForTesting(StudioRoutingState routing) { routing_ = std::move(routing); }

  private:
    // ---- command application (apply.cpp) ----
    bool apply(const StudioEngineCommand& command);
    struct Applier;
    std::optional<std::pair<int, int>> findClip(const Uuid& clipID) const;
    std::optional<StudioClipSnapshot> removeClip(const Uuid& clipID);
    // Edits a copy of the first clip with that id; the copy replaces it only
    // when `change` answers true.
    template <class F>
    bool mutateClip(const Uuid& clipID, F change) {
        const auto at = findClip(clipID);
        if (!at) return false;
        StudioClipSnapshot copy = tracks_[at->first].clips[at->second];
        if (!change(copy)) return false;
        tracks_[at->first].clips[at->second] = std::move(copy);
        return true;
    }
    std::optional<int> trackIndex(const Uuid& trackID) const;
    std::optional<int> trackIndex(std::string_view engineID) const;
    void resolveSectionLengths();
    int64_t currentPositionTicks(double now);
    int64_t projectEndTicks() const;

    // The catalogue step and the recording landing, which grow with the
    // catalogue commands, the routing graph and the takes (catalog.cpp).
    bool applyCatalog(const std::string& name, const nlohmann::json& params);
    bool landMockRecording(bool continueCapture);
    void clearRemainingReviseLanes();

    // ---- the routing graph (routing.cpp) ----
    bool applyRouting(const std::string& name, const nlohmann::json& params);
    bool routingResolves(const StudioNodeRef& ref) const;
    void setRoutingChain(const StudioNodeRef& host, std::vector<StudioFx> chain);
    void clearRoutingLinks(const StudioNodeRef& to);

    // ---- takes (takes.cpp) ----
    void markPromoted(const std::string& takeID, const Uuid& clipID);
    std::optional<int> trackHoldingClip(const Uuid& clipID) const;

    // ---- inverses (inverse.cpp) ----
    std::vector<MockRestore> inverseCatalog(const std::string& name,
                                            const nlohmann::json& params) const;
    std::vector<StudioEngineCommand> inverseRouting(const std::string& name,
                                                    const nlohmann::json& params) const;

    // ---- history (pipeline.cpp) ----
    void applyRestore(const MockRestore& restore);

    // ---- snapshot helpers (snapshot.cpp) ----
    StudioMidiSnapshot buildMidiSnapshot(double now);
    StudioInputMeter previewInputMeter(double now) const;

    double now() const { return clock_(); }
    Uuid freshID() const { return uuids_(); }

    UptimeClock clock_;
    UuidSource uuids_;

    // ---- the stored state ----
    uint64_t revision_ = 1;
    std::string name_;
    double tempoBPM_ = 120;
    StudioTimeSignature timeSignature_;
    std::string key_;
    int lengthBars_ = 1;
    std::vector<StudioSectionSnapshot> sections_;
    std::vector<StudioTrackSnapshot> tracks_;
    StudioMasterSnapshot master_;
    std::vector<StudioMarker> markers_;
    std::map<Uuid, std::string> trackColors_;
    std::map<Uuid, int> trackHeights_;
    std::string provenanceSummary_;
    std::vector<StudioTakeBrowserItem> takeRecords_;
    int64_t takeSeqCounter_ = 0;
    bool isPlaying_ = false;
    int64_t anchorTicks_ = 0;
    double anchorHostTime_ = 0;
    std::optional<TickLoop> loopRegion_;
    bool metronomeEnabled_ = false;
    bool recording_ = false;
    std::optional<Uuid> recordingTrackID_;
    bool inputListening_ = false;
    int64_t recordStartTicks_ = 0;
    bool recordRolling_ = false;
    std::optional<int64_t> recordPunchOutTicks_;
    double recordStartHostTime_ = 0;
    std::optional<CompKey> compSession_;
    std::optional<Uuid> compLaneID_;
    std::vector<std::string> mockInputDevices_;
    std::vector<UndoUnit> undoStack_;
    std::vector<UndoUnit> redoStack_;
    std::optional<OpenTxn> openTxn_;
    std::map<std::string, std::string> loadedSources_;
    StudioRoutingState routing_;
    std::set<Uuid> reviseTrackIDs_;
    bool mockMidiEnabled_ = true;
    std::vector<std::string> mockMidiPorts_;
    std::vector<StudioMidiMap> mockMidiMaps_;
    std::vector<StudioMidiBinding> mockMidiBindings_;
    StudioMidiLearnState mockMidiLearn_;
    std::optional<StudioMidiLastEvent> mockMidiLastEvent_;
    std::vector<StudioMidiVantorelItem> mockMidiVantorelRing_;
    int mockMidiNextSeq_ = 0;
    double mockLearnStartHostTime_ = 0;
    bool mockLearnCaptured_ = false;
};

}  // namespace velkor::engine_client
