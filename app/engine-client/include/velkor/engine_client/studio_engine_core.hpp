/*
 * Defines the abstract interface through which callers read and change a studio project without
 * knowing which engine answers. Reads such as snapshot and routingState hand back optionals, while
 * most edits answer with a result or outcome record. Generated material takes two steps: revise,
 * extendClip and addLayer ask for it, and a separate commit call follows for each.
 */
#pragma once
// The studio engine seam as synchronous calls, used by one thread at a time.
// No member throws: every failure comes back in the result.

#include <optional>
#include <string>
#include <vector>

#include "velkor/engine_client/commands.hpp"
#include "velkor/engine_client/records.hpp"

namespace velkor::engine_client {

// The answer of a note command to an engine core that does not edit notes.
inline constexpr const char* kNotAvailable = "This studio engine does not edit notes.";

class StudioEngineCore {
  public:
    // Lets an engine be deleted through a StudioEngineCore pointer; without a virtual destructor
    // that would be undefined behaviour.
    virtual ~StudioEngineCore() = default;

    // An empty answer carries no reason, so it cannot by itself tell a caller why there is no
    // snapshot.
    virtual std::optional<StudioProjectSnapshot> snapshot(std::optional<uint64_t> ifNewerThan) = 0;
    virtual StudioCommandResult send(const StudioEngineCommand& command) = 0;
    // Each setting is optional on its own, so a call can carry just one of them, such as levelDB,
    // with the other two empty.
    virtual void setMetronome(std::optional<bool> enabled, std::optional<double> levelDB,
                              std::optional<int> countInBeats) = 0;
    virtual StudioCommandResult importAudio(const std::string& path, std::optional<Uuid> trackID,
                                            int64_t startTicks) = 0;
    virtual StudioSampleBindOutcome bindSamples(const StudioSampleBindRequest& request) = 0;
    virtual bool undo() = 0;
    virtual bool redo() = 0;
    virtual std::optional<StudioWaveformTile> waveformTile(const StudioTileKey& key) = 0;
    virtual StudioInstrumentTrackOutcome addInstrumentTrack(const std::string& name,
                                                            int64_t lengthTicks) = 0;
    virtual StudioCommandResult openInStudio(const StudioLandingRequest& request) = 0;
    virtual StudioReviseOutcome revise(const StudioReviseRequest& request) = 0;
    virtual StudioCommandResult commitRevise(const std::vector<StudioPromotion>& promotions,
                                             const std::string& reason) = 0;
    virtual StudioCommandResult finalizeRevise(const std::vector<std::string>& draftTakeIDs) = 0;
    virtual StudioCommandResult discardRevise(const std::vector<std::string>& takeIDs) = 0;
    // The added length is in seconds, whereas importAudio, addInstrumentTrack and addLayer take
    // ticks; convert before passing a value from one to the other.
    virtual StudioGenOutcome extendClip(const Uuid& clipID, double addedSeconds,
                                        const std::string& instruction, int variants) = 0;
    virtual StudioCommandResult commitExtend(const std::string& takeID, const Uuid& clipID) = 0;
    virtual StudioGenOutcome addLayer(const std::string& instruction, int64_t regionStartTicks,
                                      int64_t regionEndTicks, std::optional<Uuid> contextClipID,
                                      StudioStemKind stem, int variants) = 0;
    // takeID and targetTrackID are both strings, so the compiler does not catch them being
    // swapped. The region start is passed again here, although addLayer was given one too.
    virtual StudioCommandResult commitLayer(const std::string& takeID,
                                            const std::string& targetTrackID,
                                            int64_t regionStartTicks) = 0;
    virtual std::vector<StudioTakeBrowserItem> takes(const StudioTakesQuery& query) = 0;
    virtual StudioCommandResult auditionMix(const std::string& takeID,
                                            const std::vector<std::string>& stems) = 0;
    virtual StudioPurgeResult purgeTakes(const StudioPurgeScope& scope) = 0;
    virtual StudioCommandResult placeTake(const std::string& takeID, const Uuid& ontoClipID) = 0;
    virtual StudioExportOutcome exportAudio(const StudioExportRequest& request) = 0;
    virtual StudioExportOutcome writeManifest(const std::string& outputPath) = 0;
    virtual StudioCommandResult publishToVelkor(const StudioPublishRequest& request) = 0;
    // StudioNodeRefs::track needs a string ID, while importAudio names a track by Uuid; this call
    // leads from the Uuid to a string, or to nullopt when there is none to give.
    virtual std::optional<std::string> routingTrackID(const Uuid& trackID) = 0;
    virtual std::optional<StudioRoutingState> routingState() = 0;

    // What opening the project had to repair; immutable after construction, so
    // any thread may read it.
    virtual std::optional<StudioProjectRecoveryFacts> openRecovery() const { return std::nullopt; }
};

}  // namespace velkor::engine_client
