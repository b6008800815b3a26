// The preview engine's state and its protocol surface: which requirement is
// answered where, the refusals of what needs the real engine, the snapshot rule.
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

StudioCommandResult mock_refusal(const char* text) {
    return {false, text};
}

StudioExportOutcome mock_export_refusal() {
    StudioExportOutcome out;
    out.ok = false;
    out.message = StudioMockRefusals::kExport;
    return out;
}

}  // namespace

// Passes empty Seams on, so the main constructor falls back to the system uptime clock and the
// random uuid source.
StudioMockEngine::StudioMockEngine() : StudioMockEngine(SyntheticProject{8, 100}, Seams{}) {}

// The seams are settled in the initializer list because the body already needs uuids_ to build the
// project. A seam left empty gets its default, so both members can be called from here on.
StudioMockEngine::StudioMockEngine(SyntheticProject project, Seams seams)
    : clock_(seams.clock ? std::move(seams.clock) : system_uptime_clock()),
      uuids_(seams.uuids ? std::move(seams.uuids) : random_uuid_source()) {
    master_.volumeDB = 0;
    master_.lufsIntegrated = -14.2;
    master_.limiterCeilingDBTP = -1.0;
    master_.limiterEnabled = false;
    master_.limiterReleaseMs = 50;
    master_.meter = {-120, -120, -120, 0};
    mockInputDevices_ = {"Built-in Microphone", "Scarlett 2i2 USB", "Aggregate Device"};
    mockMidiPorts_ = {"SX-KC211 Keyboard (USB MIDI Interface)"};
    mockMidiMaps_ = {
        {"generic", "Generic MIDI Controller", "builtin", true, 40, std::nullopt},
        {"sxkc211", "SX-KC211 (Analog Lab V)", "builtin", true, 8, std::nullopt},
        {"launchkey", "Launchkey 49 (DAW)", "user", false, 0, std::nullopt},
        {"nanokontrol", "KORG nanoKONTROL2", "user", false, 0, std::nullopt},
    };

    // The built project is a temporary whose larger parts are moved into the members, so nothing
    // may read those parts of it afterwards.
    BuiltProject built = buildProject(project, uuids_);
    name_ = std::move(built.name);
    tempoBPM_ = built.tempoBPM;
    timeSignature_ = built.timeSignature;
    key_ = std::move(built.key);
    lengthBars_ = built.lengthBars;
    sections_ = std::move(built.sections);
    tracks_ = std::move(built.tracks);
    provenanceSummary_ = std::move(built.provenanceSummary);
    takeRecords_ = std::move(built.takeRecords);
    // Counts the member, not built.takeRecords, which has just been moved from. With 3 seeded
    // takes the counter starts at 3.
    takeSeqCounter_ = static_cast<int64_t>(takeRecords_.size());
    mockMidiBindings_ = seededBindings();
}

std::optional<StudioProjectSnapshot> StudioMockEngine::snapshot(
    std::optional<uint64_t> ifNewerThan) {
    // A caller that names no revision always gets a snapshot. At revision 7, a caller holding 6
    // gets one and a caller holding 7 gets nothing, unless the engine is playing or recording,
    // when every poll is answered whatever the revision.
    if (!ifNewerThan || revision_ > *ifNewerThan || isPlaying_ || recording_)
        return currentSnapshot();
    return std::nullopt;
}

void StudioMockEngine::setMetronome(std::optional<bool> enabled, std::optional<double>,
                                    std::optional<int>) {
    // Only the on/off switch is kept. The two unnamed arguments are dropped, and an absent switch
    // leaves the present setting alone.
    if (enabled) metronomeEnabled_ = *enabled;
}

std::optional<StudioWaveformTile> StudioMockEngine::waveformTile(const StudioTileKey& key) {
    // Answered at once: a pause here would hold the one worker and queue every poll behind tiles.
    return generateTile(key);
}

StudioInstrumentTrackOutcome StudioMockEngine::addInstrumentTrack(const std::string&, int64_t) {
    StudioInstrumentTrackOutcome out;
    out.ok = false;
    out.message = StudioMockRefusals::kInstrumentTrack;
    return out;
}

StudioCommandResult StudioMockEngine::openInStudio(const StudioLandingRequest&) {
    return mock_refusal(StudioMockRefusals::kOpenInStudio);
}

StudioCommandResult StudioMockEngine::finalizeRevise(const std::vector<std::string>&) {
    return mock_refusal(StudioMockRefusals::kFinalize);
}

StudioCommandResult StudioMockEngine::discardRevise(const std::vector<std::string>&) {
    // The given list is ignored: whatever lanes remain are cleared together. This does not pass
    // through send, so no undo step is recorded, and the revision has to be raised here for idle
    // pollers to see the change.
    clearRemainingReviseLanes();
    ++revision_;
    return {true, std::nullopt};
}

StudioExportOutcome StudioMockEngine::exportAudio(const StudioExportRequest&) {
    return mock_export_refusal();
}

StudioExportOutcome StudioMockEngine::writeManifest(const std::string&) {
    return mock_export_refusal();
}

StudioCommandResult StudioMockEngine::publishToVelkor(const StudioPublishRequest&) {
    return mock_refusal(StudioMockRefusals::kPublish);
}

std::optional<std::string> StudioMockEngine::routingTrackID(const Uuid& trackID) {
    const auto i = trackIndex(trackID);
    if (!i) return std::nullopt;
    // The id is the track's position counted from one, so index 0 gives "t1". It is not a lasting
    // name: inserting or removing an earlier track shifts it.
    return "t" + std::to_string(*i + 1);
}

std::optional<StudioRoutingState> StudioMockEngine::routingState() {
    // Hands out a copy of the whole graph, never an empty optional, so a caller's edits cannot
    // reach the engine's state.
    return routing_;
}

}  // namespace velkor::engine_client
