/*
 * Puts a StudioEngineCore behind calls that return a QFuture, each packed into a lambda and given
 * to run. Note calls go through noteCore_, a second view of the same core object, and the others
 * through the core reference the lambda receives. Engines also register in a process-wide set, so
 * that the end of the application object can shut down those still alive. The order of teardown
 * matters throughout: an engine leaves the set first, then its worker goes, and the core goes
 * last.
 */
#include "velkor/engine_client_qt/async_studio_engine.hpp"

#include <QCoreApplication>

#include <mutex>
#include <set>

namespace velkor::engine_client {

namespace {

// Engines still alive when the application object goes: the process-wide one lives in a static
// and others may be held until exit. Statics the engine's calls use are made on first use,
// after the engine, so they are destroyed before it; a call still running on its worker then
// would use them. The application object's end, still inside main, stops every worker first.
// Never destroyed, for the same reason.
struct LiveEngines {
    // Guards the set, which constructors, destructors and the shutdown routine all use.
    std::mutex mutex;
    std::set<AsyncStudioEngine*> engines;
};

// The first call creates the set, and C++ makes that initialisation happen once even if threads
// race for it. Only the pointer is static, so no destructor runs at exit.
LiveEngines& live_engines() {
    static auto* live = new LiveEngines;
    return *live;
}

// Runs on the GUI thread, which owns the engines, so none goes while the copy is walked; the
// lock is not held while a running call ends, in case that call lets another engine go.
void stop_live_engines() {
    auto& live = live_engines();
    std::set<AsyncStudioEngine*> engines;
    {
        // The inner block ends the lock as soon as the copy is made. An engine destroyed during
        // the loop below needs the same mutex in its destructor and would deadlock if it were
        // still held.
        std::lock_guard lock(live.mutex);
        engines = live.engines;
    }
    for (AsyncStudioEngine* e : engines)
        e->shutdown();
}

}  // namespace

// Takes ownership of the core, which must not be null, as openRecovery is called on it here in the
// constructing thread. The worker is created after that.
AsyncStudioEngine::AsyncStudioEngine(std::unique_ptr<StudioEngineCore> core)
    : core_(std::move(core)),
      noteCore_(dynamic_cast<StudioNoteEngineCore*>(core_.get())),
      recovery_(core_->openRecovery()),
      worker_(std::make_unique<EngineWorker>(QStringLiteral("velkor-engine"))) {
    static std::once_flag once;
    // Once for the process, however many engines are made: Qt would otherwise keep one entry for
    // each and run the routine repeatedly when the application object ends.
    std::call_once(once, [] { qAddPostRoutine(stop_live_engines); });
    auto& live = live_engines();
    std::lock_guard lock(live.mutex);
    // Comes last, since a constructor that throws earlier never gets its destructor run and would
    // leave a dangling pointer in the set.
    live.engines.insert(this);
}

// Leaves the set before anything is torn down, so the shutdown routine can't pick up a
// half-destroyed engine. The lock is released before the worker goes, because ending it may take
// as long as a running call.
AsyncStudioEngine::~AsyncStudioEngine() {
    {
        auto& live = live_engines();
        std::lock_guard lock(live.mutex);
        live.engines.erase(this);
    }
    worker_.reset();  // before the core it calls
}

QFuture<std::optional<StudioNoteSessionSnapshot>> AsyncStudioEngine::noteSession(
    Uuid clipID, std::optional<uint64_t> r) {
    // Captures this for noteCore_, so the engine has to outlive the call; the destructor removes
    // the worker before the members the lambda reads.
    return run([this, clipID, r](StudioEngineCore&) -> std::optional<StudioNoteSessionSnapshot> {
        // A core without notes gives the same empty result as a clip with nothing new.
        if (noteCore_ == nullptr) return std::nullopt;
        return noteCore_->noteSession(clipID, r);
    });
}
// Unlike the session read, a core without notes gives an explicit refusal here, so the caller has
// a message to show.
QFuture<StudioCommandResult> AsyncStudioEngine::send(StudioNoteCommand command) {
    return run([this, command = std::move(command)](StudioEngineCore&) {
        if (noteCore_ == nullptr) return StudioCommandResult{false, kNotAvailable};
        return noteCore_->send(command);
    });
}

// The pattern for the calls below: arguments are captured by value, because the lambda may run
// after this method has returned and its parameters are gone.
QFuture<std::optional<StudioProjectSnapshot>> AsyncStudioEngine::snapshot(
    std::optional<uint64_t> r) {
    return run([r](StudioEngineCore& c) { return c.snapshot(r); });
}
// The argument is moved into the lambda, which saves a copy. The lambda isn't mutable, so the core
// receives it as const.
QFuture<StudioCommandResult> AsyncStudioEngine::send(StudioEngineCommand command) {
    return run([command = std::move(command)](StudioEngineCore& c) { return c.send(command); });
}
// All three values are optional and are handed on as they came; what an empty one means is left to
// the core. The future carries no value, only completion.
QFuture<void> AsyncStudioEngine::setMetronome(std::optional<bool> e, std::optional<double> l,
                                              std::optional<int> n) {
    return run([=](StudioEngineCore& c) { c.setMetronome(e, l, n); });
}
// The capture copies the path and track ID, so the caller may reuse or drop its own at once.
QFuture<StudioCommandResult> AsyncStudioEngine::importAudio(std::string path,
                                                            std::optional<Uuid> trackID,
                                                            int64_t startTicks) {
    return run([=](StudioEngineCore& c) { return c.importAudio(path, trackID, startTicks); });
}
QFuture<StudioSampleBindOutcome> AsyncStudioEngine::bindSamples(StudioSampleBindRequest r) {
    return run([r = std::move(r)](StudioEngineCore& c) { return c.bindSamples(r); });
}
// Goes through the general interface. noteCore_ points into the same object, so there is no
// separate note history on this side.
QFuture<bool> AsyncStudioEngine::undo() {
    return run([](StudioEngineCore& c) { return c.undo(); });
}
QFuture<bool> AsyncStudioEngine::redo() {
    return run([](StudioEngineCore& c) { return c.redo(); });
}
// An empty optional inside a finished future means that the core returned no tile.
QFuture<std::optional<StudioWaveformTile>> AsyncStudioEngine::waveformTile(StudioTileKey key) {
    return run([key](StudioEngineCore& c) { return c.waveformTile(key); });
}
QFuture<StudioInstrumentTrackOutcome> AsyncStudioEngine::addInstrumentTrack(std::string name,
                                                                            int64_t len) {
    return run([=](StudioEngineCore& c) { return c.addInstrumentTrack(name, len); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::openInStudio(StudioLandingRequest r) {
    return run([r = std::move(r)](StudioEngineCore& c) { return c.openInStudio(r); });
}
QFuture<StudioReviseOutcome> AsyncStudioEngine::revise(StudioReviseRequest r) {
    return run([r = std::move(r)](StudioEngineCore& c) { return c.revise(r); });
}
// Copies the whole list of promotions and the reason into the lambda; the capture by value applies
// to vectors and strings alike.
QFuture<StudioCommandResult> AsyncStudioEngine::commitRevise(std::vector<StudioPromotion> p,
                                                             std::string reason) {
    return run([=](StudioEngineCore& c) { return c.commitRevise(p, reason); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::finalizeRevise(std::vector<std::string> ids) {
    return run([=](StudioEngineCore& c) { return c.finalizeRevise(ids); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::discardRevise(std::vector<std::string> ids) {
    return run([=](StudioEngineCore& c) { return c.discardRevise(ids); });
}
// Nothing is kept here between this call and commitExtend: the caller passes the take ID back
// itself. addLayer and commitLayer work the same way.
QFuture<StudioGenOutcome> AsyncStudioEngine::extendClip(Uuid clipID, double s, std::string ins,
                                                        int variants) {
    return run([=](StudioEngineCore& c) { return c.extendClip(clipID, s, ins, variants); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::commitExtend(std::string takeID, Uuid clipID) {
    return run([=](StudioEngineCore& c) { return c.commitExtend(takeID, clipID); });
}
// Six values are forwarded in the order in which they arrive. a and b have the same type, so
// swapping them would still compile.
QFuture<StudioGenOutcome> AsyncStudioEngine::addLayer(std::string ins, int64_t a, int64_t b,
                                                      std::optional<Uuid> ctx, StudioStemKind stem,
                                                      int variants) {
    return run([=](StudioEngineCore& c) { return c.addLayer(ins, a, b, ctx, stem, variants); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::commitLayer(std::string takeID, std::string track,
                                                            int64_t start) {
    return run([=](StudioEngineCore& c) { return c.commitLayer(takeID, track, start); });
}
QFuture<std::vector<StudioTakeBrowserItem>> AsyncStudioEngine::takes(StudioTakesQuery q) {
    return run([q = std::move(q)](StudioEngineCore& c) { return c.takes(q); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::auditionMix(std::string takeID,
                                                            std::vector<std::string> stems) {
    return run([=](StudioEngineCore& c) { return c.auditionMix(takeID, stems); });
}
QFuture<StudioPurgeResult> AsyncStudioEngine::purgeTakes(StudioPurgeScope scope) {
    return run([scope = std::move(scope)](StudioEngineCore& c) { return c.purgeTakes(scope); });
}
// Both IDs travel by value, and the core's answer, including any refusal, comes back unchanged
// through the future.
QFuture<StudioCommandResult> AsyncStudioEngine::placeTake(std::string takeID, Uuid onto) {
    return run([=](StudioEngineCore& c) { return c.placeTake(takeID, onto); });
}
QFuture<StudioExportOutcome> AsyncStudioEngine::exportAudio(StudioExportRequest r) {
    return run([r = std::move(r)](StudioEngineCore& c) { return c.exportAudio(r); });
}
QFuture<StudioExportOutcome> AsyncStudioEngine::writeManifest(std::string path) {
    return run([=](StudioEngineCore& c) { return c.writeManifest(path); });
}
QFuture<StudioCommandResult> AsyncStudioEngine::publishToVelkor(StudioPublishRequest r) {
    return run([r = std::move(r)](StudioEngineCore& c) { return c.publishToVelkor(r); });
}
// Two layers can be empty: the future until the call is done, and then the optional if the core
// gives no ID.
QFuture<std::optional<std::string>> AsyncStudioEngine::routingTrackID(Uuid id) {
    return run([id](StudioEngineCore& c) { return c.routingTrackID(id); });
}
QFuture<std::optional<StudioRoutingState>> AsyncStudioEngine::routingState() {
    return run([](StudioEngineCore& c) { return c.routingState(); });
}

}  // namespace velkor::engine_client
