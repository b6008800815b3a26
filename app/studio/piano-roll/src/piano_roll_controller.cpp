/*
 * Holds the open note clip as last read from the engine, together with the view state around it:
 * selection, grid, tool, zoom and scroll. A polling loop and the reads that follow an edit both
 * bring sessions in through adopt(), which replaces the old one whole. Edits, undo and redo go out
 * through a queue that runs one task at a time, and each task hands over to the next through
 * finishOne(). Setters compare before they store and publish only a real change. Replies are
 * checked against the clip that was asked for, because the open clip can change while a coroutine
 * waits.
 */
#include "velkor/studio/piano_roll/piano_roll_controller.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::studio {

using engine_client::StudioCommandResult;
namespace notecmd = engine_client::notecmd;

StudioPianoRollController::StudioPianoRollController(
    std::shared_ptr<engine_client::StudioNoteEngineProtocol> engine, QObject* parent)
    : QObject(parent), engine_(std::move(engine)) {}

StudioPianoRollController::~StudioPianoRollController() {
    pollTask_.cancel();
}

// ---- lifecycle ----

void StudioPianoRollController::open(const engine_client::Uuid& id) {
    // Opening the clip that is already open keeps its session, selection and scroll. For another
    // clip a running loop is left alone: it reads clipID_ on each pass and so moves to the new
    // clip by itself.
    if (clipID_ == id) return;
    reset(id);
    startPolling();
}

// With session_ empty the next poll sends no revision and so asks for the whole session.
// lastLayout_ is kept, which lets adopt() fit the new clip without waiting for the view to report
// its size again.
void StudioPianoRollController::reset(const engine_client::Uuid& id) {
    clipID_ = id;
    lastRevision_ = 0;
    session_.reset();
    selection_.clear();
    didAutoFit_ = false;
    publish();
}

// Cancels only the polling. An edit already under way runs on, but with clipID_ empty its reply no
// longer matches and is dropped. didAutoFit_ need not be cleared here, since the next open() goes
// through reset().
void StudioPianoRollController::close() {
    if (pollTask_) pollTask_.cancel();
    pollTask_ = {};
    clipID_.reset();
    session_.reset();
    selection_.clear();
    publish();
    setShown(false);
}

void StudioPianoRollController::startPolling() {
    // At most one loop runs; a finished one is replaced.
    if ((pollTask_ && !pollTask_.done()) || !clipID_) return;
    pollTask_ = pollLoop();
}

foundation::MainTask StudioPianoRollController::pollLoop() {
    // Bound to this controller: the loop ends at its first resume after the
    // controller is gone, and when close() cancels it.
    for (;;) {
        if (clipID_ && engine_) {
            // A copy, because clipID_ may name another clip, or none, once the await returns.
            const engine_client::Uuid asked = *clipID_;
            std::optional<uint64_t> since;
            // The revision is sent only while a session is held; without one there is nothing it
            // could refer to. An empty reply leaves the current session in place.
            if (session_) since = lastRevision_;
            auto got = co_await engine_->noteSession(asked, since);
            // A session of a clip no longer open, or one that arrives while a
            // gesture holds its originals, is dropped; the next pass asks again.
            if (got && clipID_ == asked && got->clip.id == asked &&
                drag_.kind == StudioNoteDragKind::none)
                adopt(std::move(*got));
        }
        // Outside the test above, so that a pass with no clip or no engine also waits instead of
        // spinning.
        co_await foundation::delay(kPianoRollPollSeconds);
    }
}

// Takes the session over and cuts the selection down to ids that still exist in it, so a note
// deleted elsewhere does not stay selected. The fit comes after session_ is set because it reads
// the new notes, and publish() comes last so that listeners see session, selection and zoom agree.
void StudioPianoRollController::adopt(StudioNoteSessionSnapshot s) {
    lastRevision_ = s.revision;
    session_ = std::move(s);
    NoteIDSet kept;
    for (const auto& n : session_->clip.notes)
        if (selection_.contains(n.id)) kept.insert(n.id);
    selection_ = std::move(kept);
    if (!didAutoFit_ && lastLayout_) autoFitIfNeeded(*lastLayout_);
    publish();
}

// A single read of the whole session outside the polling rhythm. Unlike pollLoop() it does not
// look at drag_, so a reply is adopted during a gesture too.
foundation::MainTask StudioPianoRollController::adoptFreshTask() {
    if (!clipID_ || !engine_) co_return;
    const engine_client::Uuid asked = *clipID_;
    auto got = co_await engine_->noteSession(asked, std::nullopt);
    if (got && clipID_ == asked && got->clip.id == asked) adopt(std::move(*got));
}

// ---- the edit road ----

void StudioPianoRollController::enqueue(std::function<foundation::MainTask()> start) {
    // A task whose engine went away ends without finishing its turn.
    if (busy_ && pendingDispatch_.done()) busy_ = false;
    // While a task is running, new work waits in order of arrival; finishOne() starts it.
    if (busy_) {
        queued_.push_back(std::move(start));
        return;
    }
    busy_ = true;
    pendingDispatch_ = start();
}

// Every task started by enqueue() has to end here, whether its command succeeded or not; otherwise
// busy_ stays set and what is queued waits. busy_ remains true when another task follows.
void StudioPianoRollController::finishOne() {
    if (queued_.empty()) {
        busy_ = false;
        return;
    }
    auto next = std::move(queued_.front());
    queued_.pop_front();
    pendingDispatch_ = next();
}

// `select` is the selection to take once the command has succeeded; nullopt leaves the selection
// as it is, while an empty set clears it.
void StudioPianoRollController::dispatch(StudioNoteCommand command,
                                         std::optional<NoteIDSet> select) {
    if (engine_client::isNoOp(command) || !engine_) return;
    QPointer<StudioPianoRollController> self = this;
    // The start function moves its captures out, so it can be called only once. `self` is tested
    // when the turn comes, not when the edit is queued.
    enqueue([self, command = std::move(command), select = std::move(select)]() mutable {
        return self ? self->sendTask(std::move(command), std::move(select))
                    : foundation::MainTask{};
    });
}

foundation::MainTask StudioPianoRollController::sendTask(StudioNoteCommand command,
                                                         std::optional<NoteIDSet> select) {
    const StudioCommandResult result = co_await engine_->send(std::move(command));
    if (result.ok) {
        // Set before the fresh session is adopted: adopt() then keeps those ids that the new clip
        // contains, which is how notes made by this command end up selected.
        if (select) {
            selection_ = std::move(*select);
            publish();
        }
        if (clipID_) {
            const engine_client::Uuid asked = *clipID_;
            auto got = co_await engine_->noteSession(asked, std::nullopt);
            if (got && clipID_ == asked && got->clip.id == asked) adopt(std::move(*got));
        }
    }
    // Reached after a refused command as well, which changes neither selection nor session.
    finishOne();
}

void StudioPianoRollController::undo() {
    if (!engine_) return;
    QPointer<StudioPianoRollController> self = this;
    enqueue([self] { return self ? self->undoRedoTask(true) : foundation::MainTask{}; });
}

void StudioPianoRollController::redo() {
    if (!engine_) return;
    QPointer<StudioPianoRollController> self = this;
    enqueue([self] { return self ? self->undoRedoTask(false) : foundation::MainTask{}; });
}

foundation::MainTask StudioPianoRollController::undoRedoTask(bool isUndo) {
    // Two plain awaits: a conditional of two temporaries under co_await is
    // miscompiled by the compiler in use.
    if (isUndo)
        (void)co_await engine_->undo();
    else
        (void)co_await engine_->redo();
    // The outcome of the undo or redo is not looked at; the session is read again either way.
    if (clipID_) {
        const engine_client::Uuid asked = *clipID_;
        auto got = co_await engine_->noteSession(asked, std::nullopt);
        if (got && clipID_ == asked && got->clip.id == asked) adopt(std::move(*got));
    }
    finishOne();
}

// ---- published state ----

void StudioPianoRollController::setShown(bool v) {
    if (v == isShown_) return;
    isShown_ = v;
    emit isShownChanged();
}

void StudioPianoRollController::setSelection(NoteIDSet s) {
    if (s == selection_) return;
    selection_ = std::move(s);
    publish();
}

// The grid serves drawing and quantizing alike; changing it moves no notes.
void StudioPianoRollController::setGrid(StudioNoteGrid g) {
    if (g == grid_) return;
    grid_ = g;
    publish();
}

void StudioPianoRollController::setTool(StudioPianoRollTool t) {
    if (t == tool_) return;
    tool_ = t;
    publish();
}

void StudioPianoRollController::setToolValue(int v) {
    // Other numbers are ignored, which keeps the cast within the two tools.
    if (v == 0 || v == 1) setTool(static_cast<StudioPianoRollTool>(v));
}

void StudioPianoRollController::setGridValue(int v) {
    // `v` is an index into kAllNoteGrids, the same order in which gridLabels() lists the names.
    if (v >= 0 && v < static_cast<int>(std::size(kAllNoteGrids))) setGrid(kAllNoteGrids[v]);
}

#define VELKOR_SETTER(Name, Type, field)           \
    void StudioPianoRollController::Name(Type v) { \
        if (field == v) return;                    \
        field = v;                                 \
        publish();                                 \
    }
// Writing back the value already held publishes nothing, so a two-way binding comes to rest.
VELKOR_SETTER(setDrawVelocity, int, drawVelocity_)
VELKOR_SETTER(setQuantizeStrengthPercent, int, quantizeStrength_)
VELKOR_SETTER(setQuantizeEnds, bool, quantizeEnds_)
VELKOR_SETTER(setPxPerTick, double, pxPerTick_)
VELKOR_SETTER(setRowHeight, double, rowHeight_)
VELKOR_SETTER(setScrollTicks, qint64, scrollTicks_)
VELKOR_SETTER(setScrollY, double, scrollY_)
VELKOR_SETTER(setVelocityLaneShown, bool, velocityLaneShown_)
#undef VELKOR_SETTER

void StudioPianoRollController::abandonDrag() {
    // Once the drag is cleared, pollLoop() adopts sessions again.
    if (drag_ == StudioNoteDragState{}) return;
    drag_ = {};
    publish();
}

// ---- read-only values ----

StudioBarGrid StudioPianoRollController::barGrid() const {
    // Without a session a 4/4 grid starting at tick 0 stands in, so callers need no case of their
    // own.
    if (session_) return session_->barGrid;
    return make_bar_grid({4, 4}, 0);
}

StudioTempoMap StudioPianoRollController::tempoMap() const {
    return session_ ? session_->tempoMap : StudioTempoMap{};
}

// A snapshot of the current zoom and scroll for an item of this size; later changes do not reach
// it. A hidden velocity lane has height 0.
StudioPianoRollLayout StudioPianoRollController::layout(QSizeF size) const {
    StudioPianoRollLayout l;
    l.pxPerTick = pxPerTick_;
    l.rowHeight = rowHeight_;
    l.scrollTicks = scrollTicks_;
    l.scrollY = scrollY_;
    l.gutterWidth = 54;
    l.rulerHeight = 20;
    l.velocityLaneHeight = velocityLaneShown_ ? 66 : 0;
    l.size = size;
    return l;
}

// Carries the last reported position forward to `now`, which must be on the same clock as
// capturedAtHostTime. The elapsed time is added in seconds and turned back into ticks through the
// tempo map, so tempo changes on the way are counted. A `now` before the capture gives the
// reported position.
int64_t StudioPianoRollController::playheadTicks(double now) const {
    if (!session_) return 0;
    const auto& t = session_->transport;
    if (!t.isPlaying) return t.positionTicks;
    const double elapsed = std::max(0.0, now - t.capturedAtHostTime);
    if (elapsed == 0) return t.positionTicks;
    const auto& map = session_->tempoMap;
    return ticks_at_seconds(map, seconds_at_ticks(map, t.positionTicks) + elapsed);
}

std::vector<StudioNote> StudioPianoRollController::displayNotes() const {
    if (!session_) return {};
    return display_notes(session_->clip.notes, drag_);
}

QString StudioPianoRollController::title() const {
    if (!session_) return QStringLiteral("PIANO ROLL");
    return QString::fromStdString(session_->clip.name).toUpper();
}

int StudioPianoRollController::noteCount() const {
    return session_ ? static_cast<int>(session_->clip.notes.size()) : 0;
}

QString StudioPianoRollController::selectionSummary() const {
    const int total = noteCount();
    const int selected = selectionCount();
    if (selected > 0) return QStringLiteral("%1 of %2 notes").arg(selected).arg(total);
    return QStringLiteral("%1 notes").arg(total);
}

QStringList StudioPianoRollController::gridLabels() const {
    QStringList out;
    for (auto g : kAllNoteGrids)
        out << note_grid_label(g);
    return out;
}

QString StudioPianoRollController::quantizeInfo() const {
    const auto step = note_grid_ticks(grid_, barGrid().timeSignature);
    // The same test as in quantize(): no step, or one below a tick, leaves nothing to quantize to.
    if (!step || *step < 1) return QStringLiteral("Set a Grid other than Off to quantize");
    return QStringLiteral("Grid: ") + note_grid_label(grid_);
}

// ---- quantize, zoom, pan, fit ----

bool StudioPianoRollController::canQuantizeSelection() const {
    const auto step = note_grid_ticks(grid_, barGrid().timeSignature);
    return step && *step >= 1 && !selection_.empty();
}

bool StudioPianoRollController::canQuantizeClip() const {
    const auto step = note_grid_ticks(grid_, barGrid().timeSignature);
    return step && *step >= 1 && session_ && !session_->clip.notes.empty();
}

void StudioPianoRollController::quantize(std::vector<std::string> noteIDs) {
    if (!session_ || noteIDs.empty()) return;
    const auto step = note_grid_ticks(grid_, session_->barGrid.timeSignature);
    if (!step || *step < 1) return;
    // Gives the command one order of ids, whether they came from the selection or from the clip's
    // notes.
    std::sort(noteIDs.begin(), noteIDs.end());
    dispatch(notecmd::Quantize{session_->clip.id, std::move(noteIDs), *step, quantizeStrength_,
                               quantizeEnds_});
}

void StudioPianoRollController::quantizeSelection() {
    quantize({selection_.begin(), selection_.end()});
}

void StudioPianoRollController::quantizeAllNotesInClip() {
    std::vector<std::string> ids;
    if (session_)
        for (const auto& n : session_->clip.notes)
            ids.push_back(n.id);
    quantize(std::move(ids));
}

// Zooms about `anchorPx`, keeping the tick beneath it in place. Going from 0.1 to 0.2 px per tick
// with the anchor 100 px into the note area, 100/0.1 - 100/0.2 = 500 ticks are added to the
// scroll. Near the start the scroll stops at tick 0 and the anchor moves.
void StudioPianoRollController::zoomHorizontal(double factor, double anchorPx,
                                               const StudioPianoRollLayout& layout) {
    const double old = pxPerTick_;
    const double next = std::clamp(old * factor, kPianoRollMinPxPerTick, kPianoRollMaxPxPerTick);
    // At a zoom limit `next` equals `old` and the scroll must not move either. A NaN factor passes
    // through the clamp and is caught here.
    if (next == old || std::isnan(next)) return;
    if (old > 0 && next > 0) {
        const double d = anchorPx - layout.noteAreaRect().left();
        const double s = std::round(static_cast<double>(scrollTicks_) + d / old - d / next);
        // The inner clamp keeps the value within int64_t before the cast, which is undefined for a
        // double out of range.
        scrollTicks_ = std::max<int64_t>(0, static_cast<int64_t>(std::clamp(s, -9e18, 9e18)));
    }
    pxPerTick_ = next;
    publish();
}

void StudioPianoRollController::pan(double dxPx, double dyPx, const StudioPianoRollLayout& layout) {
    bool moved = false;
    if (dxPx != 0 && pxPerTick_ > 0) {
        // Rounded to whole ticks: at 0.1 px per tick, 24 px move 240 ticks, and a move of less
        // than half a tick is lost.
        const double dt = std::clamp(std::round(dxPx / pxPerTick_), -9e18, 9e18);
        // Panning may go back one bar before the clip's origin, but no further.
        const int64_t floorTick =
            saturating_add(clipOriginTicks(), -bar_length(barGrid().timeSignature));
        const int64_t next =
            std::max(saturating_add(scrollTicks_, static_cast<int64_t>(dt)), floorTick);
        moved = moved || next != scrollTicks_;
        scrollTicks_ = next;
    }
    if (dyPx != 0) {
        // The lowest scroll at which the last of the 128 rows still meets the bottom edge: rows of
        // 16 px in a 400 px area give 2048 - 400 = 1648. It is 0 when all rows fit.
        const double top = std::max(0.0, layout.rowHeight * 128 - layout.noteAreaRect().height());
        const double next = std::clamp(scrollY_ + dyPx, 0.0, top);
        moved = moved || next != scrollY_;
        scrollY_ = next;
    }
    if (moved) publish();
}

// Pitch 127 is the top row. For pitch 60, rows of 16 px and a 400 px area: row 67 starts at 1072,
// less 200, plus 8 for half a row, gives 880.
double StudioPianoRollController::centeredScrollY(int pitch,
                                                  const StudioPianoRollLayout& layout) const {
    const int row = 127 - std::clamp(pitch, 0, 127);
    const double h = layout.noteAreaRect().height();
    const double target = rowHeight_ * row - h / 2 + rowHeight_ / 2;
    return std::clamp(target, 0.0, std::max(0.0, rowHeight_ * 128 - h));
}

void StudioPianoRollController::fitToContent(const StudioPianoRollLayout& layout) {
    if (!session_ || session_->clip.notes.empty()) {
        // With no notes to measure, only the vertical scroll changes, to pitch 60; zoom and
        // horizontal scroll stay.
        scrollY_ = centeredScrollY(60, layout);
        publish();
        return;
    }
    const auto& clip = session_->clip;
    int lo = 127;
    int hi = 0;
    for (const auto& n : clip.notes) {
        lo = std::min<int>(lo, n.pitch);
        hi = std::max<int>(hi, n.pitch);
    }
    const QRectF area = layout.noteAreaRect();
    if (area.height() > 0) {
        // A span of more than 7 semitones gets its own rows plus three spare; a narrower one gets
        // 12, so a few notes do not fill the view. Pitches 48 to 72 make 28 rows, 15 px each in a
        // 420 px area.
        const int rows = hi - lo > 7 ? hi - lo + 4 : 12;
        rowHeight_ = std::clamp(area.height() / rows, 6.0, 40.0);
    }
    // Must follow the new row height, which centeredScrollY() reads from rowHeight_.
    scrollY_ = centeredScrollY((lo + hi) / 2, layout);
    scrollTicks_ = clip.startTicks;
    if (clip.lengthTicks > 0 && area.width() > 0)
        pxPerTick_ = std::clamp(area.width() / static_cast<double>(clip.lengthTicks),
                                kPianoRollMinPxPerTick, kPianoRollMaxPxPerTick);
    publish();
}

// Fits a clip once, when both its session and a layout with some height are there. They may come
// in either order: the layout is remembered here, and adopt() calls again with it when the session
// arrives second.
void StudioPianoRollController::autoFitIfNeeded(const StudioPianoRollLayout& layout) {
    const bool usable = layout.noteAreaRect().height() > 0;
    if (usable) lastLayout_ = layout;
    if (didAutoFit_ || !session_ || !usable) return;
    // Set before fitting, so that a call made while fitToContent() publishes returns early. An
    // empty clip uses up its fit too; reset() allows the next one.
    didAutoFit_ = true;
    fitToContent(layout);
}

// ---- keys ----

namespace {

constexpr StudioNoteGrid kGridCycle[] = {
    StudioNoteGrid::bar,           StudioNoteGrid::half,        StudioNoteGrid::quarter,
    StudioNoteGrid::eighthTriplet, StudioNoteGrid::eighth,      StudioNoteGrid::sixteenthTriplet,
    StudioNoteGrid::sixteenth,     StudioNoteGrid::thirtySecond};

// Steps along kGridCycle and stops at its ends: one step back from bar stays at bar. Off is not in
// the list, so stepping from it lands on quarter going back and on sixteenth going forward.
StudioNoteGrid grid_step(StudioNoteGrid g, int dir) {
    if (g == StudioNoteGrid::off)
        return dir < 0 ? StudioNoteGrid::quarter : StudioNoteGrid::sixteenth;
    const int n = static_cast<int>(std::size(kGridCycle));
    for (int i = 0; i < n; ++i)
        if (kGridCycle[i] == g) return kGridCycle[std::clamp(i + dir, 0, n - 1)];
    return g;
}

}  // namespace

// Has to accept exactly the keys for which handleKey() returns true; a key added to one belongs in
// the other.
bool StudioPianoRollController::wouldHandleKey(const QString& characters,
                                               std::optional<StudioPianoRollArrow> arrow,
                                               bool command) const {
    if (arrow) return true;
    const QString k = characters.toLower();
    if (k == QLatin1String("u")) return command;
    return k == QLatin1String("b") || k == QLatin1String("[") || k == QLatin1String("]") ||
           k == QLatin1String("v");
}

bool StudioPianoRollController::handleKey(const QString& characters,
                                          std::optional<StudioPianoRollArrow> arrow, bool shift,
                                          bool command) {
    // Arrows count as handled even when nothing is selected. Shift turns left and right from
    // moving into resizing, and up and down from a semitone into an octave.
    if (arrow) {
        switch (*arrow) {
            case StudioPianoRollArrow::left:
                shift ? resizeSelection(-1) : nudgeSelection(-1, 0);
                break;
            case StudioPianoRollArrow::right:
                shift ? resizeSelection(1) : nudgeSelection(1, 0);
                break;
            case StudioPianoRollArrow::up:
                nudgeSelection(0, shift ? 12 : 1);
                break;
            case StudioPianoRollArrow::down:
                nudgeSelection(0, shift ? -12 : -1);
                break;
        }
        return true;
    }
    const QString k = characters.toLower();
    if (k == QLatin1String("u")) {
        // A plain "u" is left unhandled for others to take.
        if (!command) return false;
        quantizeSelection();
        return true;
    }
    if (k == QLatin1String("b")) {
        setTool(tool_ == StudioPianoRollTool::select ? StudioPianoRollTool::draw
                                                     : StudioPianoRollTool::select);
        return true;
    }
    if (k == QLatin1String("[")) {
        setGrid(grid_step(grid_, -1));
        return true;
    }
    if (k == QLatin1String("]")) {
        setGrid(grid_step(grid_, 1));
        return true;
    }
    if (k == QLatin1String("v")) {
        setVelocityLaneShown(!velocityLaneShown_);
        return true;
    }
    return false;
}

}  // namespace velkor::studio
