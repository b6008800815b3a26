/*
 * Holds the studio window's state and links it to the engine. A polling loop adopts newer project
 * snapshots, while user actions go out as commands whose effects come back through that loop.
 * Drags work on drafts and overrides: adoption waits while one is active, and endDrag turns the
 * result into a command. Grouped edits run as transactions, one at a time. Setters emit their
 * signal only on a real change, and the coroutines resume on the engine's answers.
 */
#include "velkor/studio/view_model/studio_view_model.hpp"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace velkor::studio {

namespace cmd = engine_client::cmd;
using foundation::delay;
using foundation::MainTask;

namespace {

// Pixels per tick: with 960 ticks to a quarter note, the limits are 1 and 200 pixels per quarter.
constexpr double kMinZoom = 1.0 / 960.0;
constexpr double kMaxZoom = 5.0 / 24.0;

double clamp_zoom(double z) {
    if (z <= kMinZoom) z = kMinZoom;
    if (z > kMaxZoom) z = kMaxZoom;
    return z;
}

int64_t round_half_away(double v) {
    return static_cast<int64_t>(std::round(v));
}

// The clip a refused geometry command was about, so its override can go.
std::optional<Uuid> clip_of(const StudioEngineCommand& c) {
    // Covers the three clip commands that endDrag sends; every other command yields nullopt, and
    // so no override is dropped for it.
    return std::visit(
        [](const auto& v) -> std::optional<Uuid> {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, cmd::ClipMove> || std::is_same_v<T, cmd::ClipTrim> ||
                          std::is_same_v<T, cmd::ClipFadeSet>)
                return v.clipID;
            return std::nullopt;
        },
        c);
}

// Built outside the coroutines: g++ 12 cannot initialise an aggregate from a
// string literal inside a coroutine body.
StudioEngineCommand txn_begin(const std::string& id, const std::string& reason) {
    return cmd::Catalog{"txn.begin", {{"txnId", id}, {"reason", reason}}};
}
StudioEngineCommand txn_commit(const std::string& id) {
    return cmd::Catalog{"txn.commit", {{"txnId", id}}};
}

engine_client::StudioTakesQuery all_takes() {
    engine_client::StudioTakesQuery q;
    q.auditionableOnly = false;
    q.includePurged = true;
    return q;
}

}  // namespace

void StudioRefusal::say(const std::string& text, const std::optional<std::string>& engineDetail,
                        const StudioEngineCommand& command) {
    // The engine's detail goes to the log only; the toast shows the caller's wording.
    foundation::log_line("Studio: " + engine_client::catalogName(command) +
                         " refused: " + engineDetail.value_or("no detail"));
    foundation::ToastManager::shared().show(QString::fromStdString(text),
                                            foundation::ToastStyle::Warning, 5);
}

StudioViewModel::StudioViewModel(std::shared_ptr<StudioEngineProtocol> engine,
                                 StudioViewModelSeams seams)
    : engine_(std::move(engine)),
      scheduler_(seams.scheduler),
      uuids_(seams.uuids ? std::move(seams.uuids) : engine_client::random_uuid_source()),
      saver_(seams.saver ? seams.saver : &StudioProjectSaver::shared()) {
    // Both clocks come from the view model's scheduler, so frame statistics follow an injected
    // scheduler too.
    frameStats_.setClock([this] { return scheduler().uptime(); });
    frameStats_.setWallClock([this] { return scheduler().wallSeconds(); });
    // By now seams.uuids has been moved from, so initRecordingSeams must not rely on it.
    initRecordingSeams(seams);
}

StudioViewModel::~StudioViewModel() {
    // The loop ends with its view model rather than sleeping on without it.
    pollTask_.cancel();
    releaseRecordingTasks();
}

// ---- polling ----

void StudioViewModel::startPolling() {
    // A second call finds the task already set and starts no second loop.
    if (pollTask_) return;
    pollTask_ = pollLoop();
}

MainTask StudioViewModel::pollLoop() {
    for (;;) {
        // Until something is adopted the engine is asked without a revision; after that it is told
        // the last one adopted.
        const std::optional<uint64_t> since =
            snapshot_ ? std::optional<uint64_t>(lastAdoptedRevision_) : std::nullopt;
        std::optional<StudioProjectSnapshot> got = co_await engine_->snapshot(since);
        // A drag holds adoption back; the same revision is asked for again.
        if (got && drag_.kind == StudioDragKind::none) {
            // Read out now because the snapshot is moved away below, while the saver still needs
            // its revision.
            const uint64_t r = got->revision;
            // Overrides hold until the engine has moved past the marked revision: with a mark of
            // 5, a snapshot at 5 keeps them and one at 6 clears them.
            if (overridesAwaitRevisionAbove < r) overrides.clear();
            if (!snapshot_) {
                std::set<Uuid> lanes;
                for (const auto& t : got->tracks)
                    if (t.takeLane) lanes.insert(t.id);
                setExpandedTakeLanes(std::move(lanes));
                // Fetched before the first snapshot is stored, so the takes are already there when
                // snapshotChanged first fires.
                std::vector<StudioTakeBrowserItem> items = co_await engine_->takes(all_takes());
                setTakesBrowserItems(std::move(items));
            }
            storeAdopted(std::move(*got));
            saver_->setLatestRevision(r);
            // The project counts as saved in the state in which it was first adopted. Without this
            // the saver would have no checkpoint to compare later revisions with. Both revisions
            // must be set before refreshStatus compares them.
            if (!saver_->checkpointedRevision()) saver_->setCheckpointedRevision(r);
            saver_->refreshStatus();
        }
        // The pause starts after the answer has been dealt with, so a slow engine stretches the
        // cycle instead of piling up requests.
        co_await delay(0.033, scheduler());
    }
}

void StudioViewModel::storeAdopted(StudioProjectSnapshot s) {
    // Taken before the move, and before the signal, so listeners already see the matching
    // revision.
    lastAdoptedRevision_ = s.revision;
    setSnapshot(std::move(s));
}

QFuture<void> StudioViewModel::adoptFresh() {
    QPromise<void> p;
    QFuture<void> f = p.future();
    p.start();
    runAdoptFresh(std::move(p));
    return f;
}

// Asks for a snapshot without naming a revision and adopts it even during a drag. Overrides and
// the saver are left to the polling loop. The future finishes even when no snapshot came, so
// waiting on it never hangs on that.
MainTask StudioViewModel::runAdoptFresh(QPromise<void> promise) {
    std::optional<StudioProjectSnapshot> got = co_await engine_->snapshot(std::nullopt);
    if (got) storeAdopted(std::move(*got));
    std::vector<StudioTakeBrowserItem> items = co_await engine_->takes(all_takes());
    setTakesBrowserItems(std::move(items));
    promise.finish();
}

// ---- commands ----

void StudioViewModel::send(StudioEngineCommand command, std::string refusalSays) {
    // Set before the command leaves, so a snapshot adopted while the command is under way is
    // already measured against the new mark.
    markOverridesAwaitNewerRevision();
    runSend(std::move(command), std::move(refusalSays));
}

// The arguments are taken by value because they must outlive the caller while the coroutine is
// suspended.
MainTask StudioViewModel::runSend(StudioEngineCommand command, std::string refusalSays) {
    const StudioCommandResult r = co_await engine_->send(command);
    if (r.ok) co_return;
    // A refusal makes no new revision: the clip would stay drawn where the
    // engine never put it.
    if (auto clip = clip_of(command)) overrides.erase(*clip);
    StudioRefusal::say(refusalSays, r.message, command);
    emit commandRefused();
}

void StudioViewModel::undo() {
    runUndo(false);
}

void StudioViewModel::redo() {
    runUndo(true);
}

MainTask StudioViewModel::runUndo(bool redo) {
    if (redo)
        (void)co_await engine_->redo();
    else
        (void)co_await engine_->undo();
}

// An awaitable queue for transactions. A free turn is taken without suspending; otherwise the
// coroutine's resumption joins transactionWaiters_ and is run in order of arrival. Each turn taken
// must be given back by one endTransactionTurn, or all later spans wait forever.
struct StudioViewModel::TransactionTurn {
    StudioViewModel* vm;
    bool await_ready() {
        if (vm->transactionOpen_) return false;
        vm->transactionOpen_ = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> h) {
        auto s = foundation::detail::state_of(h);
        s->running = false;
        vm->transactionWaiters_.push_back([s] { s->resume(); });
    }
    void await_resume() const noexcept {}
};

StudioViewModel::TransactionTurn StudioViewModel::transactionTurn() {
    return TransactionTurn{this};
}

void StudioViewModel::endTransactionTurn() {
    if (transactionWaiters_.empty()) {
        // The turn becomes free only when nobody waits. On a handover transactionOpen_ stays true,
        // so a newcomer cannot slip in before the waiter resumes.
        transactionOpen_ = false;
        return;
    }
    // Handed straight to the next span, which resumes at the next turn.
    auto next = std::move(transactionWaiters_.front());
    transactionWaiters_.pop_front();
    // Queued rather than called, so the next span does not start inside the one that is just
    // finishing. Qt drops the call if this object is destroyed first.
    QMetaObject::invokeMethod(this, std::move(next), Qt::QueuedConnection);
}

QFuture<StudioCommandResult> StudioViewModel::transacted(
    std::string reason, std::vector<StudioEngineCommand> commands) {
    QPromise<StudioCommandResult> p;
    QFuture<StudioCommandResult> f = p.future();
    p.start();
    runTransaction(std::move(p), std::move(reason), std::move(commands));
    return f;
}

// Sends begin, the commands in order and commit, and reports success only if all were accepted.
// The first refusal stops the rest. With three commands and the second refused, the first is
// committed and then undone, and the third is never sent.
MainTask StudioViewModel::runTransaction(QPromise<StudioCommandResult> promise, std::string reason,
                                         std::vector<StudioEngineCommand> commands) {
    // Every exit after the turn was taken must go through here: it gives the turn back before the
    // result wakes whoever waits for it.
    auto finish = [&](StudioCommandResult r) {
        endTransactionTurn();
        promise.addResult(std::move(r));
        promise.finish();
    };
    // The engine nests begins and commits only the innermost: two spans of
    // this view model must not interleave.
    co_await transactionTurn();
    const std::string txnId = "ui_" + uuids_().text().substr(0, 12);
    const StudioCommandResult begun = co_await engine_->send(txn_begin(txnId, reason));
    // Nothing was opened, so there is neither a commit nor an undo to send.
    if (!begun.ok) {
        finish(StudioCommandResult{false, begun.message});
        co_return;
    }
    std::optional<StudioCommandResult> refused;
    bool refusedFirst = false;
    for (size_t i = 0; i < commands.size(); ++i) {
        const StudioCommandResult r = co_await engine_->send(commands[i]);
        if (!r.ok) {
            refused = r;
            // When the very first command is refused, nothing was changed, and an undo would take
            // back an earlier edit.
            refusedFirst = i == 0;
            break;
        }
    }
    // Sent even after a refusal, because the begun transaction must be closed before anything else
    // is sent.
    const StudioCommandResult committed = co_await engine_->send(txn_commit(txnId));
    if (refused) {
        // Undo only what this span committed: after a refused commit the
        // engine's newest undo step is someone else's.
        if (!refusedFirst && committed.ok) (void)co_await engine_->undo();
        // Reports why the command was refused, whatever the commit answered.
        finish(StudioCommandResult{false, refused->message});
        co_return;
    }
    if (committed.ok)
        finish(StudioCommandResult{true, std::nullopt});
    else
        finish(StudioCommandResult{false, committed.message});
}

std::string StudioViewModel::mintTimelineID(const std::string& prefix) {
    ++autoPointCounter_;
    const auto ms = static_cast<uint64_t>(scheduler().wallSeconds() * 1000.0);
    // The counter keeps IDs apart when several are made within one millisecond. The time is cut to
    // its low 28 bits, which start over after about three days.
    return prefix + "_" + std::to_string(ms & ((uint64_t{1} << 28) - 1)) + "_" +
           std::to_string(autoPointCounter_);
}

// ---- viewport and drags ----

int64_t StudioViewModel::oneBar() const {
    // A beat unit the metre cannot divide by falls back to the engine
    // client's clamped signature rather than dividing by zero.
    if (!snapshot_) return 3840;
    const int64_t L = bar_length(snapshot_->timeSignature);
    return L != 0 ? L : snapshot_->timeSignature.ticksPerBar();
}

// Keeps the tick under anchorPx in place. At 0.1 pixels per tick, scroll 1000 and anchor 400, that
// tick is 5000; doubling the zoom gives 4000 + 1000 - 2000 = 3000, and 3000 + 400 / 0.2 is 5000
// again. Near the project's start the scroll stops at 0 and the anchor gives way.
void StudioViewModel::zoom(double factor, double anchorPx) {
    const double old = pxPerTick_;
    const double next = clamp_zoom(old * factor);
    if (next == old) return;
    if (old > 0 && next > 0)
        setScrollTicks(std::max<int64_t>(
            0,
            round_half_away(anchorPx / old + static_cast<double>(scrollTicks_) - anchorPx / next)));
    setPxPerTick(next);
}

void StudioViewModel::pan(double dx, double dy, double contentHeight, double viewportHeight) {
    if (dx != 0 && pxPerTick_ > 0) {
        const int64_t delta = round_half_away(dx / pxPerTick_);
        // Keeps the last 50 pixels of the project reachable: at 0.1 pixels per tick that is 500
        // ticks, so a project of 38400 scrolls no further than 37900.
        const auto margin = static_cast<int64_t>(50.0 / pxPerTick_);
        const int64_t limit = std::max<int64_t>(0, projectLengthTicks() - margin);
        setScrollTicks(std::min(limit, std::max<int64_t>(0, scrollTicks_ + delta)));
        // Following would pull the view straight back to the playhead, so a horizontal pan during
        // playback turns it off.
        if (snapshot_ && snapshot_->transport.isPlaying) setFollowPlayhead(false);
    }
    if (dy != 0)
        setScrollY(
            std::min(std::max(0.0, contentHeight - viewportHeight), std::max(0.0, scrollY_ + dy)));
}

void StudioViewModel::zoomToFitViewport() {
    const int64_t length = projectLengthTicks();
    if (length <= 0 || !(timelineViewportWidth > 0)) return;
    // The zoom limits still apply, so a very long project may not fit completely.
    setPxPerTick(clamp_zoom(timelineViewportWidth / static_cast<double>(length)));
    setScrollTicks(0);
}

void StudioViewModel::reveal(int64_t ticks) {
    // Comes first, since a followed playhead would override the new position. The view then starts
    // one bar before the target.
    setFollowPlayhead(false);
    setScrollTicks(std::max<int64_t>(0, ticks - oneBar()));
}

// The scroll position to draw with; nothing is stored. While following, the view rests until the
// playhead passes its middle and then keeps it there. For a view 10000 ticks wide at scroll 0, a
// playhead at 4000 leaves 0, and one at 8000 gives 3000.
int64_t StudioViewModel::effectiveScrollTicks(double now, double viewportWidth) const {
    if (snapshot_ && snapshot_->transport.isPlaying && followPlayhead_ && pxPerTick_ > 0) {
        const int64_t half = static_cast<int64_t>(viewportWidth / pxPerTick_) / 2;
        // Reading the playhead never stops the transport from here.
        const int64_t playhead = const_cast<StudioViewModel*>(this)->playheadTicks(now);
        if (scrollTicks_ + half >= playhead) return scrollTicks_;
        return playhead - half;
    }
    return scrollTicks_;
}

void StudioViewModel::endDrag() {
    // Copied and reset before any command goes out, so the polling loop may adopt snapshots again.
    // A drag that lacks the parts its command needs ends without sending anything.
    const StudioDragState d = drag_;
    setDrag(StudioDragState{});
    switch (d.kind) {
        case StudioDragKind::none:
        case StudioDragKind::rubberBand:
        case StudioDragKind::rulerRegion:
            return;
        case StudioDragKind::clipMove:
            if (d.provisionalClip && d.targetTrackID)
                send(cmd::ClipMove{d.provisionalClip->id, *d.targetTrackID,
                                   d.provisionalClip->startTicks});
            return;
        case StudioDragKind::clipTrimLeading:
        case StudioDragKind::clipTrimTrailing:
            if (d.provisionalClip)
                send(cmd::ClipTrim{d.provisionalClip->id, d.provisionalClip->startTicks,
                                   d.provisionalClip->lengthTicks});
            return;
        case StudioDragKind::fadeIn:
        case StudioDragKind::fadeOut:
            // Both fade lengths are sent, although the drag changed only one of them.
            if (d.provisionalClip)
                send(cmd::ClipFadeSet{d.provisionalClip->id, d.provisionalClip->fadeInTicks,
                                      d.provisionalClip->fadeOutTicks});
            return;
        case StudioDragKind::playheadScrub:
            if (playheadDraft_) {
                const int64_t at = *playheadDraft_;
                setPlayheadDraft(std::nullopt);
                seek(at);
            }
            return;
        case StudioDragKind::loopRegion:
            // The bounds are passed by value, so setLoop may clear the draft they come from.
            if (loopDraft_) setLoop(loopDraft_->lower, loopDraft_->upper);
            return;
        case StudioDragKind::automationPoint:
            if (d.autoTrackID && d.autoTarget && d.autoProvisional) {
                const auto& p = *d.autoProvisional;
                const int64_t at = std::max<int64_t>(0, p.positionTicks);
                // A point created by this drag is still unknown to the engine and must be added;
                // an existing one is moved under its own ID.
                if (d.autoIsNew)
                    send(cmd::AutopointAdd{*d.autoTrackID, *d.autoTarget, p.id, at, p.value});
                else
                    send(cmd::AutopointMove{*d.autoTrackID, *d.autoTarget, p.id, at, p.value});
            }
            return;
    }
}

void StudioViewModel::cancelDrag() {
    // Without the overrides, clips are drawn again where the snapshot has them. No command is
    // sent.
    overrides.clear();
    setLoopDraft(std::nullopt);
    setPlayheadDraft(std::nullopt);
    setDrag(StudioDragState{});
}

// ---- transport ----

int64_t StudioViewModel::projectLengthTicks() const {
    if (!snapshot_) return 0;
    return static_cast<int64_t>(snapshot_->lengthBars) * oneBar();
}

// Carries the snapshot's position forward by the time since it was captured, so now must come from
// the same clock as capturedAtHostTime. Going through seconds applies the tempo map: at a steady
// 120 bpm, 1.5 s after tick 0 is tick 2880.
int64_t StudioViewModel::playheadTicks(double now) {
    if (!snapshot_) return 0;
    const auto& t = snapshot_->transport;
    int64_t position = t.positionTicks;
    const double elapsed = now - t.capturedAtHostTime;
    if (t.isPlaying && elapsed > 0)
        position = ticks_at_seconds(snapshot_->tempoMap,
                                    seconds_at_ticks(snapshot_->tempoMap, position) + elapsed);
    const int64_t end = projectLengthTicks();
    // Runs on every read, so the flag limits it to one stop command per playback; play, stop and
    // pause arm it again. A loop region rules the automatic stop out.
    if (position >= end && !didAutoStopAtEnd_ && t.isPlaying && !t.loopRegion) {
        didAutoStopAtEnd_ = true;
        send(cmd::TransportStop{});
    }
    return std::min(end, position);
}

void StudioViewModel::play() {
    didAutoStopAtEnd_ = false;
    send(cmd::TransportPlay{});
}

void StudioViewModel::stop() {
    didAutoStopAtEnd_ = false;
    // Needed here because these commands bypass send, which otherwise sets the mark.
    markOverridesAwaitNewerRevision();
    runSeekThenStop();
}

MainTask StudioViewModel::runSeekThenStop() {
    (void)co_await engine_->send(cmd::TransportSeek{0});
    (void)co_await engine_->send(cmd::TransportStop{});
}

void StudioViewModel::pause(double viewportWidth) {
    if (!snapshot_ || !snapshot_->transport.isPlaying) return;
    didAutoStopAtEnd_ = false;
    if (viewportWidth > 0)
        setScrollTicks(effectiveScrollTicks(scheduler().uptime(), viewportWidth));
    send(cmd::TransportStop{});
}

void StudioViewModel::seek(int64_t ticks) {
    send(cmd::TransportSeek{ticks});
}

void StudioViewModel::returnToStart() {
    seek(0);
}

void StudioViewModel::nudgePlayhead(int bars) {
    const int64_t bar = std::max<int64_t>(1, oneBar());
    const int64_t playhead = playheadTicks(scheduler().uptime());
    const int64_t whole = playhead / bar;
    // Going back from inside a bar stops first at that bar's start. With bars of 3840, one step
    // back from 5000 gives 3840, and from 3840 gives 0; one step forward from 5000 gives 7680.
    int64_t target =
        bars < 0 && playhead % bar != 0 ? (whole + bars + 1) * bar : (whole + bars) * bar;
    const int64_t length = projectLengthTicks();
    if (length > 0 && length < target) target = length;
    seek(std::max<int64_t>(0, target));
}

void StudioViewModel::setLoop(int64_t a, int64_t b) {
    const int64_t bar = oneBar();
    const int64_t start = std::max<int64_t>(0, std::min(a, b));
    int64_t end = std::max(a, b);
    // An empty range grows to one bar: 3840 to 3840 becomes 3840 to 7680. Two negative ends also
    // land here, since the start is raised to 0.
    if (start >= end) end = bar < 1 ? start + 1 : start + bar;
    setLoopDraft(std::nullopt);
    send(cmd::TransportLoopSet{start, end});
}

void StudioViewModel::clearLoop() {
    setLoopDraft(std::nullopt);
    send(cmd::TransportLoopClear{});
}

std::optional<StudioTickRange> StudioViewModel::effectiveLoopRegion() const {
    if (loopDraft_) return loopDraft_;
    if (snapshot_ && snapshot_->transport.loopRegion) return snapshot_->transport.loopRegion;
    return std::nullopt;
}

// Clears an existing loop; otherwise loops the first of these that exists: the selected region,
// the section under the playhead, or four bars from the playhead's bar. With bars of 3840 and the
// playhead at 5000, the last choice gives 3840 to 19200.
void StudioViewModel::toggleLoop() {
    if (snapshot_ && snapshot_->transport.loopRegion) {
        clearLoop();
        return;
    }
    if (selection_.region) {
        setLoop(selection_.region->startTicks, selection_.region->endTicks);
        return;
    }
    const int64_t playhead = playheadTicks(scheduler().uptime());
    const int64_t bar = std::max<int64_t>(1, oneBar());
    if (snapshot_)
        for (const auto& s : snapshot_->sections) {
            const int64_t from = bar * s.startBar;
            const int64_t to = bar * (s.startBar + s.lengthBars);
            // The end is excluded, so a playhead on the border of two adjoining sections belongs
            // to the later one.
            if (from <= playhead && playhead < to) {
                setLoop(from, to);
                return;
            }
        }
    const int64_t m = std::max<int64_t>(0, playhead / bar);
    setLoop(m * bar, (m + 4) * bar);
}

void StudioViewModel::toggleMetronome() {
    send(cmd::TransportMetronome{snapshot_ ? !snapshot_->transport.metronomeEnabled : true});
}

void StudioViewModel::setMetronomeLevelDB(double v) {
    if (v == metronomeLevelDB_) return;
    metronomeLevelDB_ = v;
    emit metronomeLevelDBChanged();
    runMetronomeLevel(v);
}

MainTask StudioViewModel::runMetronomeLevel(double level) {
    co_await engine_->setMetronome(std::nullopt, level, std::nullopt);
}

void StudioViewModel::setTempo(double bpm) {
    // Values out of range are pulled in, not refused: 10 becomes 20 and 400 becomes 300.
    send(cmd::ProjectSetTempo{std::clamp(bpm, 20.0, 300.0)});
}

void StudioViewModel::setTimeSig(int numerator, int denominator) {
    send(cmd::ProjectSetTimeSig{numerator, denominator});
}

void StudioViewModel::setKey(const std::string& key) {
    if (key.empty()) return;
    send(cmd::ProjectSetKey{key});
}

StudioBarGrid StudioViewModel::barGrid() const {
    if (!snapshot_) return make_bar_grid({4, 4}, 0);
    return make_bar_grid(snapshot_->timeSignature,
                         std::max<int64_t>(0, snapshot_->phaseAnchorTicks));
}

std::string StudioViewModel::barLabel(int64_t ticks) const {
    // Counts equal bars from tick 0: at 3840 ticks a bar, 3839 is bar 1 and 3840 is bar 2.
    return "bar " + std::to_string(ticks / std::max<int64_t>(1, oneBar()) + 1);
}

std::optional<std::string> StudioViewModel::loopDescription(
    const engine_client::StudioTimeSignature&) const {
    if (!snapshot_ || !snapshot_->transport.loopRegion) return std::nullopt;
    const auto& r = *snapshot_->transport.loopRegion;
    const int64_t lo = std::min(r.lower, r.upper);
    const int64_t hi = std::max(r.lower, r.upper);
    if (lo >= hi) return std::nullopt;
    const StudioBarGrid g = barGrid();
    const int64_t first = bar_number(g, std::max<int64_t>(0, lo));
    // The loop's end is exclusive, so the last bar is the one holding hi - 1. In 4/4 from anchor
    // 0, a loop from 0 to 7680 reads bars 1 to 2, whereas 7680 itself lies in bar 3.
    const int64_t last = bar_number(g, std::max(std::max<int64_t>(0, lo), hi - 1));
    if (first < last) return "bars " + std::to_string(first) + " to " + std::to_string(last);
    return "bar " + std::to_string(first);
}

// ---- published state ----

void StudioViewModel::setSnapshot(std::optional<StudioProjectSnapshot> s) {
    // Unlike the setters below, this compares nothing and emits for every snapshot. The
    // announcement comes after the signal and works on the new snapshot.
    snapshot_ = std::move(s);
    emit snapshotChanged();
    announceTracksTheAppMadeItself();
}

// Each type needs an equality test, which keeps unchanged values from emitting. A type with a bare
// comma in its name cannot be passed, as the preprocessor would split it into two arguments.
#define VELKOR_SETTER(Type, Name, member, signal) \
    void StudioViewModel::set##Name(Type v) {     \
        if (v == member) return;                  \
        member = std::move(v);                    \
        emit signal();                            \
    }
VELKOR_SETTER(StudioSelection, Selection, selection_, selectionChanged)
VELKOR_SETTER(bool, ReviseArmed, reviseArmed_, reviseArmedChanged)
VELKOR_SETTER(double, PxPerTick, pxPerTick_, pxPerTickChanged)
VELKOR_SETTER(int64_t, ScrollTicks, scrollTicks_, scrollTicksChanged)
VELKOR_SETTER(double, ScrollY, scrollY_, scrollYChanged)
VELKOR_SETTER(StudioSnapMode, SnapMode, snapMode_, snapModeChanged)
VELKOR_SETTER(bool, FollowPlayhead, followPlayhead_, followPlayheadChanged)
VELKOR_SETTER(bool, BrowserCollapsed, browserCollapsed_, browserCollapsedChanged)
VELKOR_SETTER(bool, InspectorCollapsed, inspectorCollapsed_, inspectorCollapsedChanged)
VELKOR_SETTER(bool, MixerCollapsed, mixerCollapsed_, mixerCollapsedChanged)
VELKOR_SETTER(bool, RoutingShown, routingShown_, routingShownChanged)
VELKOR_SETTER(bool, PaletteShown, paletteShown_, paletteShownChanged)
VELKOR_SETTER(std::optional<std::string>, PaletteSeed, paletteSeed_, paletteSeedChanged)
VELKOR_SETTER(bool, ExportSheetShown, exportSheetShown_, exportSheetShownChanged)
VELKOR_SETTER(std::set<Uuid>, ExpandedTakeLanes, expandedTakeLanes_, expandedTakeLanesChanged)
VELKOR_SETTER(std::set<engine_client::StudioAutoLaneKey>, VisibleAutomationLanes,
              visibleAutomationLanes_, visibleAutomationLanesChanged)
VELKOR_SETTER(bool, SweepActive, sweepActive_, sweepActiveChanged)
VELKOR_SETTER(StudioDragState, Drag, drag_, dragChanged)
VELKOR_SETTER(std::optional<int64_t>, PlayheadDraft, playheadDraft_, playheadDraftChanged)
VELKOR_SETTER(std::optional<StudioTickRange>, LoopDraft, loopDraft_, loopDraftChanged)
VELKOR_SETTER(std::vector<StudioTakeBrowserItem>, TakesBrowserItems, takesBrowserItems_,
              takesBrowserItemsChanged)
VELKOR_SETTER(StudioTakesFilter, TakesFilter, takesFilter_, takesFilterChanged)
VELKOR_SETTER(std::optional<StudioAuditionState>, Audition, audition_, auditionChanged)
VELKOR_SETTER(double, ImportProgress, importProgress_, importProgressChanged)
VELKOR_SETTER(std::optional<std::string>, ImportStatus, importStatus_, importStatusChanged)
#undef VELKOR_SETTER

}  // namespace velkor::studio
