// The routing controller: the poll loop, the reload, the edit queue and the
// edit operations over the pure routing model.
#include "velkor/studio/routing/routing_controller.hpp"

#include <algorithm>

namespace velkor::studio {

using engine_client::StudioCommandResult;
using engine_client::StudioProjectSnapshot;
using foundation::delay;
using foundation::MainTask;
namespace refs = engine_client::StudioNodeRefs;

// Only stores what it is given; nothing is read from the engine until startPolling, reload or an
// edit is called.
StudioRoutingController::StudioRoutingController(std::shared_ptr<StudioEngineProtocol> engine,
                                                 StudioRoutingSeams seams, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), seams_(seams) {}

StudioRoutingController::~StudioRoutingController() {
    // Both tasks hold the controller weakly and end at their next resume
    // anyway; cancelling wakes a pending sleep now instead of a period later.
    pollTask.cancel();
    drain_.cancel();
}

// An unset scheduler in the seams falls back to the application's own, so the poll delay can be
// driven from outside by passing one in.
foundation::Scheduler& StudioRoutingController::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

// ---- polling ----

void StudioRoutingController::startPolling() {
    // A held task means a loop is already running, so a second call changes nothing and there are
    // never two poll loops side by side.
    if (pollTask) return;
    pollTask = pollLoop();
}

void StudioRoutingController::stopPolling() {
    pollTask.cancel();
    // The empty task makes the guard in startPolling pass again; without it polling could not be
    // restarted after a stop.
    pollTask = {};
}

// Reloads first and sleeps afterwards, so the first data does not wait a whole period. The delay
// starts only when the reload has finished, so a slow engine stretches the period instead of
// piling up reloads from this loop.
MainTask StudioRoutingController::pollLoop() {
    for (;;) {
        co_await reload();
        co_await delay(kPollSeconds, scheduler());
    }
}

QFuture<void> StudioRoutingController::reload() {
    // The future is taken and the promise started before the promise moves into the coroutine,
    // which finishes it at its end. Callers wait on the future, as pollLoop and drainQueue do; the
    // task itself is not kept.
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    runReload(std::move(p));
    return f;
}

MainTask StudioRoutingController::runReload(QPromise<void> promise) {
    std::optional<StudioProjectSnapshot> snap = co_await engine_->snapshot(std::nullopt);
    // Without a snapshot the tracks and meters of the last reload stay as they are. The graph
    // below is treated differently: if it cannot be read, it becomes empty.
    if (snap) {
        std::vector<StudioRoutingTrack> built;
        built.reserve(snap->tracks.size());
        for (const auto& t : snap->tracks) {
            // Each id is a separate await, so the list is built aside and handed over whole; no
            // listener sees half of the tracks. A track without an id stays in the list but is no
            // host for routing.
            std::optional<std::string> id = co_await engine_->routingTrackID(t.id);
            built.push_back({t.id, std::move(id), t.name, t.kind});
        }
        setTracks(std::move(built));
        // Meters are keyed again by node reference and the map is replaced as a whole, so a bus
        // that left the snapshot loses its meter too.
        std::unordered_map<StudioNodeRef, StudioChannelMeter, StudioNodeRefHash> meters;
        for (const auto& [id, m] : snap->nodeMeters)
            meters.emplace(refs::bus(id), m);
        if (meters != nodeMeters_) {
            nodeMeters_ = std::move(meters);
            emit nodeMetersChanged();
        }
    }
    std::optional<StudioRoutingState> graph = co_await engine_->routingState();
    // Set before the state, so a listener to stateChanged that finds an empty graph can already
    // tell an unreadable one from one with no nodes.
    if (routingReadable_ != graph.has_value()) {
        routingReadable_ = graph.has_value();
        emit routingReadableChanged();
    }
    setState(graph ? std::move(*graph) : StudioRoutingState{});
    // Has to follow setState, because it compares the reservations with the new graph. A bus that
    // has just appeared passes from reserved to shown, and hostExists holds for it before and
    // after.
    model_.releaseShown();
    // The focused bus or track may have gone since the last reload. A bus that is still only
    // reserved counts as existing and keeps the focus. The selection goes with the focus, since
    // effect ids are unique only within one chain.
    if (!model_.hostExists(focus_)) {
        setFocus(refs::master());
        setSelectedFxID(std::nullopt);
    }
    // An effect still on its way to the focused chain stays selected: addFx
    // selects it the moment it is sent.
    if (selectedFxID_ && !model_.state.fx(focus_, *selectedFxID_)) {
        // Looked up with find, because operator[] would leave an empty set behind for every
        // focused host. After a refusal drainQueue has released the id before it reloads, so the
        // selection of a refused effect ends here.
        auto mine = model_.reservedFxIDs.find(focus_);
        if (mine == model_.reservedFxIDs.end() || !mine->second.contains(*selectedFxID_))
            setSelectedFxID(std::nullopt);
    }
    promise.finish();
}

// ---- published fields ----

void StudioRoutingController::setTracks(std::vector<StudioRoutingTrack> tracks) {
    // Worked out before the list is moved from. One track with an engine id is enough to make it
    // true.
    const bool addressable =
        std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.engineID; });
    if (tracks != model_.tracks) {
        model_.tracks = std::move(tracks);
        emit tracksChanged();
    }
    if (addressable != tracksAddressable_) {
        tracksAddressable_ = addressable;
        emit tracksAddressableChanged();
    }
}

// Like the other setters here, returns on an equal value, so a poll that finds nothing new emits
// nothing, and assigns before it emits, so a slot reads the new value.
void StudioRoutingController::setState(StudioRoutingState state) {
    if (state == model_.state) return;
    model_.state = std::move(state);
    emit stateChanged();
}

void StudioRoutingController::setFocus(StudioNodeRef ref) {
    if (ref == focus_) return;
    focus_ = std::move(ref);
    emit focusChanged();
}

void StudioRoutingController::setSelectedFxID(std::optional<std::string> id) {
    if (id == selectedFxID_) return;
    selectedFxID_ = std::move(id);
    emit selectedFxIDChanged();
}

void StudioRoutingController::setChainDrag(std::optional<StudioFxChainDrag> drag) {
    if (drag == chainDrag_) return;
    chainDrag_ = std::move(drag);
    emit chainDragChanged();
}

void StudioRoutingController::setLastRefusal(std::optional<std::string> text) {
    if (text == lastRefusal_) return;
    lastRefusal_ = std::move(text);
    emit lastRefusalChanged();
}

QString StudioRoutingController::focusText() const {
    return QString::fromStdString(refs::text(focus_));
}

QString StudioRoutingController::selectedFxIDText() const {
    return selectedFxID_ ? QString::fromStdString(*selectedFxID_) : QString();
}

// Empty text stands for no selection, the reverse of what selectedFxIDText returns.
void StudioRoutingController::setSelectedFxIDText(const QString& id) {
    setSelectedFxID(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
}

QString StudioRoutingController::lastRefusalText() const {
    return lastRefusal_ ? QString::fromStdString(*lastRefusal_) : QString();
}

// ---- the edit queue ----

void StudioRoutingController::dispatch(StudioRoutingCommand command, StudioRoutingMint mint) {
    setLastRefusal(std::nullopt);
    // Queued before the drain is looked at, so that either the running loop or the new one finds
    // the entry. A running drain is never replaced, which keeps the edits in order and one at a
    // time.
    queue_.push_back({std::move(command), std::move(mint)});
    if (!drain_ || drain_.done()) drain_ = drainQueue();
}

MainTask StudioRoutingController::drainQueue() {
    while (!queue_.empty()) {
        // Taken off the queue before the await, so queue_ holds only edits not yet sent and
        // dispatch can append while this one waits for its answer.
        Queued next = std::move(queue_.front());
        queue_.pop_front();
        // Built before the await: g++ 12 mishandles temporaries in an await's operand.
        const auto w = engine_client::wire(next.command);
        engine_client::StudioEngineCommand command = engine_client::cmd::Catalog{w.name, w.params};
        QFuture<StudioCommandResult> sent = engine_->send(std::move(command));
        StudioCommandResult r = co_await sent;
        if (!r.ok) {
            // The refused edit never shows in the graph: its id is free again.
            model_.release(next.mint);
            // Set after the answer, so it outlives the clearing in dispatch. Reloads leave it
            // alone; it stays until another edit is dispatched or refused.
            setLastRefusal(r.message);
        }
        // Runs after a refusal as well, and before the next command goes out, so the reservations
        // and the selection are settled between two edits.
        co_await reload();
    }
}

// An edit with neither command nor refusal passes through without effect, and even the last
// refusal stays on show.
void StudioRoutingController::apply(const StudioRoutingEdit& edit) {
    if (edit.refusal) setLastRefusal(edit.refusal);
    if (edit.command) dispatch(*edit.command, edit.mint);
}

// ---- edits ----

std::optional<std::string> StudioRoutingController::addBus(StudioRouteNodeKind kind,
                                                           const std::string& name) {
    auto e = model_.addBus(kind, name);
    apply(e);
    // The id comes back before the engine has answered, so the caller can already refer to the new
    // bus; it is empty if the model refused.
    return e.id;
}

void StudioRoutingController::removeNode(const std::string& id) {
    apply(model_.removeNode(id));
}

void StudioRoutingController::setNodeGain(const std::string& id, double gainDB) {
    apply(model_.setNodeGain(id, gainDB));
}

void StudioRoutingController::connect(const StudioNodeRef& from, const StudioNodeRef& to) {
    apply(model_.connect(from, to));
}

void StudioRoutingController::disconnect(const std::string& edgeID) {
    apply(model_.disconnect(edgeID));
}

void StudioRoutingController::setEdge(const std::string& edgeID, double level, StudioTap tap) {
    apply(model_.setEdge(edgeID, level, tap));
}

void StudioRoutingController::setEdgeLevel(const std::string& edgeID, double level) {
    apply(model_.setEdgeLevel(edgeID, level));
}

void StudioRoutingController::setEdgeTap(const std::string& edgeID, StudioTap tap) {
    apply(model_.setEdgeTap(edgeID, tap));
}

std::optional<std::string> StudioRoutingController::addFx(const StudioNodeRef& host,
                                                          StudioFxKind kind) {
    auto e = model_.addFx(host, kind);
    apply(e);
    // Selected only if a command went out, since a refused edit has no id and would clear the
    // present selection.
    if (e.command) setSelectedFxID(e.id);
    return e.id;
}

void StudioRoutingController::removeFx(const StudioNodeRef& host, const std::string& id) {
    auto e = model_.removeFx(host, id);
    apply(e);
    if (e.command && selectedFxID_ == id) setSelectedFxID(std::nullopt);
}

void StudioRoutingController::moveFx(const StudioNodeRef& host, const std::string& id,
                                     int toIndex) {
    apply(model_.moveFx(host, id, toIndex));
}

void StudioRoutingController::setFxParam(const StudioNodeRef& host, const std::string& id,
                                         const std::string& key, double value) {
    apply(model_.setFxParam(host, id, key, value));
}

void StudioRoutingController::clearFxParam(const StudioNodeRef& host, const std::string& id,
                                           const std::string& key) {
    apply(model_.clearFxParam(host, id, key));
}

void StudioRoutingController::setFxBypass(const StudioNodeRef& host, const std::string& id,
                                          bool bypassed) {
    apply(model_.setFxBypass(host, id, bypassed));
}

void StudioRoutingController::setSidechain(const StudioNodeRef& host, const std::string& id,
                                           const StudioNodeRef& source) {
    apply(model_.setSidechain(host, id, source));
}

void StudioRoutingController::clearSidechain(const StudioNodeRef& host, const std::string& id) {
    apply(model_.clearSidechain(host, id));
}

// Calling it again with a new pointer position replaces the drag, and setChainDrag emits only when
// the marked gap or the effect changes.
void StudioRoutingController::beginChainDrag(const std::string& fxID, double x,
                                             const StudioFxChainLayout& layout) {
    if (!model_.state.fx(focus_, fxID)) return;
    setChainDrag(StudioFxChainDrag{fxID, layout.dropIndex(x)});
}

void StudioRoutingController::endChainDrag() {
    if (!chainDrag_) return;
    // Copied first, because the next line empties chainDrag_. The mark is gone before the move is
    // sent, whatever becomes of the move.
    const StudioFxChainDrag drag = *chainDrag_;
    setChainDrag(std::nullopt);
    const auto& chain = model_.state.chain(focus_);
    auto it = std::find_if(chain.begin(), chain.end(),
                           [&](const StudioFx& f) { return f.id == drag.fxID; });
    // A reload during the drag may have taken the effect out of the chain; the drop then does
    // nothing.
    if (it == chain.end()) return;
    const int from = static_cast<int>(it - chain.begin());
    // An effect at 0 dropped in gap 2 goes to index 1. A drop in a gap beside the effect gives its
    // own index, for which the model sends no command.
    moveFx(focus_, drag.fxID, chain_drop_target(from, drag.dropIndex));
}

}  // namespace velkor::studio
