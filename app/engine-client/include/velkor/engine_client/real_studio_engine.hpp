#pragma once
// The studio engine seam over the real engine object.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velkor/engine_client/engine_json.hpp"
#include "velkor/engine_client/notes.hpp"
#include "velkor/engine_client/studio_engine_core.hpp"
#include "velkor/engine_client/studio_paths.hpp"

namespace velkor::engine_client {

struct RealStudioEngineSeams {
    EngineLibrary* library = nullptr;             // the linked library when null
    UuidSource uuids;                             // random when empty
    UptimeClock uptime;                           // the system's when empty
    std::function<void(const std::string&)> log;  // standard error when empty
    StudioPaths paths;                            // exports folder, back end's sources
    std::string publishingHost = "velkor.studio";
};

// The export file name a publish title gives: "/" and NUL become "_"; an
// empty title, "." and ".." become "Untitled".
std::string publish_file_name(std::string_view title);

class RealStudioEngine final : public StudioEngineCore, public StudioNoteEngineCore {
  public:
    static EngineResult<std::unique_ptr<RealStudioEngine>> create(std::string_view dataDir,
                                                                  bool audible,
                                                                  RealStudioEngineSeams seams = {});

    // ---- the seam ----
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
    std::optional<StudioProjectRecoveryFacts> openRecovery() const override {
        return openRecovery_;
    }

    // ---- the note seam ----
    std::optional<StudioNoteSessionSnapshot> noteSession(
        const Uuid& clipID, std::optional<uint64_t> ifNewerThan) override;
    StudioCommandResult send(const StudioNoteCommand& command) override;
    StudioNotePreviewOutcome previewNote(std::optional<Uuid> trackID, uint8_t pitch, int velocity,
                                         StudioNoteAuditionGate gate);
    StudioKeepOutcome keepPerformance();
    int discardPerformance();

    // ---- members beyond the seam ----
    EngineResult<std::string> startMCP(uint16_t port, std::string_view pat, bool enabled);
    void stopMCP();
    bool isMCPRunning();
    const EngineClient& copilotClient() const { return *client_; }
    const EngineClient& noteClient() const { return *client_; }
    void ensureLive();
    bool stopLive();

    std::optional<std::string> engineTrackID(const Uuid& id) const;
    std::optional<std::string> engineClipID(const Uuid& id) const;
    Uuid trackUUID(const std::string& engineID) { return uuidForTrack(engineID); }
    Uuid clipUUID(const std::string& engineID) { return uuidForClip(engineID); }
    double samplesPerTick() const { return samplesPerTick_; }

    // Decodes one snapshot reply and meters reply (none: the meters call
    // failed) as a poll that found a change does.
    StudioProjectSnapshot buildSnapshot(const EngineJSON& snapshot, const EngineJSON* meters,
                                        uint64_t seq);
    // The same over the reply's text, as the poll decodes it: a track whose
    // text is the one decoded by the call before is not decoded again.
    StudioProjectSnapshot buildSnapshotText(std::string_view snapshot, const EngineJSON* meters,
                                            uint64_t seq);

    int64_t lastNotePositionTicks = 0;
    bool lastNotePlaying = false;
    std::optional<StudioTickRange> lastNoteLoop;

    // The folder of the local back end's sources for a landing, none when
    // the engine's own search should apply.
    static std::optional<std::string> resolvePythonSrc(const StudioPaths& paths);

  private:
    RealStudioEngine(std::unique_ptr<EngineClient> client, RealStudioEngineSeams seams);

    Uuid uuidForTrack(const std::string& engineID);
    Uuid uuidForClip(const std::string& engineID);
    EngineResult<void> route(const StudioEngineCommand& command);
    EngineResult<Json> resolvingUIIDs(const Json& params) const;

    struct TrackText;
    StudioTrackSnapshot decodeTrack(const EngineJSON& track, const std::string& engineID,
                                    int64_t& lastEnd, int& clipCount, int& importedCount,
                                    TrackText* record = nullptr);
    // The members the snapshot reads from its "project" (with the adapter's
    // side tables); `trackIDs` gets the engine id of each decoded track.
    StudioProjectSnapshot decodeProject(const EngineJSON& snapshot,
                                        std::vector<std::string>& trackIDs);
    // The same over the snapshot's text: each track whose text is the one
    // decoded last time is taken from then (with its side-table entries),
    // the rest of the text parsed without the tracks. `parsed` gets the
    // reply as the decoder reads it, minus the project's tracks.
    StudioProjectSnapshot decodeProjectText(std::string_view text, EngineJSON& parsed,
                                            std::vector<std::string>& trackIDs);
    // `trackTexts`: the tracks' texts in place of the project's "tracks"
    // (`fresh` holds the parsed ones not taken from last time).
    StudioProjectSnapshot decodeProjectWith(const EngineJSON& snapshot,
                                            std::vector<std::string>& trackIDs,
                                            const std::vector<std::string_view>* trackTexts,
                                            std::vector<Json>* fresh);
    void decodeTrackTexts(const std::vector<std::string_view>& texts, std::vector<Json>& fresh,
                          StudioProjectSnapshot& out, std::vector<std::string>& trackIDs,
                          int64_t& lastEnd, int& clipCount, int& importedCount);
    // The rest, which moves while the project stands still: track and master
    // meters, transport, statistics, inputs, MIDI, node meters, performance
    // and the revision. Replaces whatever `out` held there.
    void decodeHostState(StudioProjectSnapshot& out, const EngineJSON& snapshot,
                         const EngineJSON* meters, const std::vector<std::string>& trackIDs,
                         uint64_t seq);
    struct GateReading;
    // The gate's reading of a snapshot or poll reply.
    GateReading readGate(const Json& root) const;
    // Fetches and decodes the whole snapshot. `gated`: a view-model poll,
    // which moves the gate's reference. `read`: what that poll's cheap read
    // saw; the decoded project is kept when the project stood still across
    // the fetch.
    std::optional<StudioProjectSnapshot> wholeSnapshot(bool gated, const GateReading* read);
    void noteSounding(const StudioProjectSnapshot& handedOut);
    std::optional<StudioTakeLaneSnapshot> parseTakeLane(const EngineJSON& track);

    struct PerformanceGateKey {
        std::vector<int64_t> sounding;
        int64_t keepableNotes = 0;
        std::optional<int64_t> endTicks;
        bool operator==(const PerformanceGateKey&) const = default;
    };
    // What a poll compares while the transport is stopped: every transport
    // member a view shows, not just the playhead and the click.
    struct TransportGateKey {
        bool playing = false;
        int64_t position = 0;
        bool metronome = false;
        std::optional<int64_t> loopStart;
        std::optional<int64_t> loopEnd;
        bool recording = false;
        std::optional<std::string> recordingTrackId;
        bool inputOpen = false;
        bool inputListening = false;
        bool operator==(const TransportGateKey&) const = default;
    };
    struct GateReading {
        uint64_t seq = 0;
        std::optional<uint64_t> projectKey;  // poll replies only
        TransportGateKey transport;
        std::optional<PerformanceGateKey> performance;
    };

    std::unique_ptr<EngineClient> client_;
    RealStudioEngineSeams seams_;
    std::unordered_map<std::string, Uuid> trackUUID_;
    std::unordered_map<Uuid, std::string, UuidHash> uuidTrack_;
    std::unordered_map<std::string, Uuid> clipUUID_;
    std::unordered_map<Uuid, std::string, UuidHash> uuidClip_;
    // Every clip that plays a source, by the source's seed.
    struct SeedClip {
        std::string clipID;
        int64_t sourceOffsetTicks = 0;
        int64_t lengthTicks = 1;
    };
    std::unordered_map<uint64_t, std::vector<SeedClip>> seedClips_;
    std::unordered_map<uint64_t, std::vector<SeedClip>> decodingSeeds_;
    std::vector<std::string> engineTrackIDs();
    double samplesPerTick_ = 25.0;
    std::unordered_map<std::string, std::pair<int64_t, int64_t>> clipGeometry_;
    bool liveStarted_ = false;
    TransportGateKey lastReported_;
    std::optional<PerformanceGateKey> lastReportedPerformance_;
    // Mixer: a meter above silence in the last reported snapshot; its fall after a stop still
    // shows.
    bool lastReportedSounding_ = false;
    std::optional<StudioProjectRecoveryFacts> openRecovery_;

    // The last decoded project, reused while the engine's poll reads the same
    // sequence number and project key: only the members outside the project
    // are decoded again.
    struct DecodedProject {
        uint64_t seq = 0;
        uint64_t projectKey = 0;
        StudioProjectSnapshot snapshot;
        std::vector<std::string> trackIDs;
    };
    std::optional<DecodedProject> decoded_;

    // One track of the last decoded snapshot text: the text, what it decoded
    // to, and what it added to the side tables and the project's counts.
    struct TrackText {
        std::string text;
        std::optional<StudioTrackSnapshot> track;  // none: no id, skipped
        std::string engineID;
        std::optional<int64_t> end;
        int clips = 0;
        int imported = 0;
        std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> geometry;
        std::vector<std::pair<uint64_t, SeedClip>> seeds;
    };
    std::vector<TrackText> trackTexts_;
};

// The 64-bit FNV-1a hash of the text with the lowest bit set.
uint64_t waveform_seed(std::string_view text);
StudioStemKind stem_kind_for_name(std::string_view name);
StudioSectionRole section_role_for_name(std::string_view name);

}  // namespace velkor::engine_client
