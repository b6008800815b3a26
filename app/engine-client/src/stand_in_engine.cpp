/*
 * Answers the whole engine interface without an engine behind it: commands come back as failures,
 * queries come back empty, and nothing is queued, stored or changed. Two helpers build the
 * refusals, one for plain command results and one for the richer outcome types, so a caller sees
 * the same message whichever action it tried. Arguments are left unnamed because no answer depends
 * on them. The methods share no state, so they may be called in any order and repeating a call
 * gives the same answer.
 */
#include "velkor/engine_client/stand_in_engine.hpp"

namespace velkor::engine_client {

namespace {

StudioCommandResult refused() {
    return {false, kPreviewUnavailable};
}

// For outcome types that carry more than a flag and a message. Only message is written; the other
// fields keep what T's default initialisation gives them, so a type used here needs a message
// member that accepts the text, and defaults that read as "nothing was done".
template <class T>
T refused_as() {
    T out;
    out.message = kPreviewUnavailable;
    return out;
}

}  // namespace

// The version argument is ignored: there is no project here, so even a caller asking
// unconditionally gets nullopt.
std::optional<StudioProjectSnapshot> StudioStandInEngine::snapshot(std::optional<uint64_t>) {
    return std::nullopt;
}
StudioCommandResult StudioStandInEngine::send(const StudioEngineCommand&) {
    return refused();
}
// Returns void, so unlike the commands it has no way to report a refusal; the request is simply
// dropped.
void StudioStandInEngine::setMetronome(std::optional<bool>, std::optional<double>,
                                       std::optional<int>) {}
StudioCommandResult StudioStandInEngine::importAudio(const std::string&, std::optional<Uuid>,
                                                     int64_t) {
    return refused();
}
StudioSampleBindOutcome StudioStandInEngine::bindSamples(const StudioSampleBindRequest&) {
    return refused_as<StudioSampleBindOutcome>();
}
// A bool has no room for the refusal text, so undo and redo just say that nothing was undone or
// redone.
bool StudioStandInEngine::undo() {
    return false;
}
bool StudioStandInEngine::redo() {
    return false;
}
std::optional<StudioWaveformTile> StudioStandInEngine::waveformTile(const StudioTileKey&) {
    return std::nullopt;
}
StudioInstrumentTrackOutcome StudioStandInEngine::addInstrumentTrack(const std::string&, int64_t) {
    return refused_as<StudioInstrumentTrackOutcome>();
}
StudioCommandResult StudioStandInEngine::openInStudio(const StudioLandingRequest&) {
    return refused();
}
StudioReviseOutcome StudioStandInEngine::revise(const StudioReviseRequest&) {
    return refused_as<StudioReviseOutcome>();
}
StudioCommandResult StudioStandInEngine::commitRevise(const std::vector<StudioPromotion>&,
                                                      const std::string&) {
    return refused();
}
StudioCommandResult StudioStandInEngine::finalizeRevise(const std::vector<std::string>&) {
    return refused();
}
StudioCommandResult StudioStandInEngine::discardRevise(const std::vector<std::string>&) {
    return refused();
}
StudioGenOutcome StudioStandInEngine::extendClip(const Uuid&, double, const std::string&, int) {
    return refused_as<StudioGenOutcome>();
}
StudioCommandResult StudioStandInEngine::commitExtend(const std::string&, const Uuid&) {
    return refused();
}
StudioGenOutcome StudioStandInEngine::addLayer(const std::string&, int64_t, int64_t,
                                               std::optional<Uuid>, StudioStemKind, int) {
    return refused_as<StudioGenOutcome>();
}
StudioCommandResult StudioStandInEngine::commitLayer(const std::string&, const std::string&,
                                                     int64_t) {
    return refused();
}
// An empty list carries no message either, so a caller cannot tell it from a project without
// takes.
std::vector<StudioTakeBrowserItem> StudioStandInEngine::takes(const StudioTakesQuery&) {
    return {};
}
StudioCommandResult StudioStandInEngine::auditionMix(const std::string&,
                                                     const std::vector<std::string>&) {
    return refused();
}
StudioPurgeResult StudioStandInEngine::purgeTakes(const StudioPurgeScope&) {
    return refused_as<StudioPurgeResult>();
}
StudioCommandResult StudioStandInEngine::placeTake(const std::string&, const Uuid&) {
    return refused();
}
StudioExportOutcome StudioStandInEngine::exportAudio(const StudioExportRequest&) {
    return refused_as<StudioExportOutcome>();
}
StudioExportOutcome StudioStandInEngine::writeManifest(const std::string&) {
    return refused_as<StudioExportOutcome>();
}
StudioCommandResult StudioStandInEngine::publishToVelkor(const StudioPublishRequest&) {
    return refused();
}
std::optional<std::string> StudioStandInEngine::routingTrackID(const Uuid&) {
    return std::nullopt;
}
std::optional<StudioRoutingState> StudioStandInEngine::routingState() {
    return std::nullopt;
}

}  // namespace velkor::engine_client
