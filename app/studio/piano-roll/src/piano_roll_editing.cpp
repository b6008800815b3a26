// Selection commands and pointer editing: each edit becomes one note command
// sent through dispatch(); a gesture only updates the drag state until its
// release.
#include <algorithm>
#include <cmath>

#include "velkor/studio/piano_roll/piano_roll_controller.hpp"

namespace velkor::studio {

namespace notecmd = engine_client::notecmd;
using engine_client::StudioNoteEdge;
namespace minter = engine_client::StudioNoteIDMinter;

namespace {

// Picks one kind of gesture from where the pointer lands, follows it, and turns its final state
// into a clip edit. press() settles the selection first and then copies the selected notes into
// the drag state; dragged() works out one shared delta from those copies and the current pointer
// position, and released() sends that delta. The keyboard-style commands skip the drag state and
// compute their delta at once from the first selected note. Both routes leave the group limits to
// StudioNoteEdit and share selection_, grid_ and session_, and they do nothing without a session.
constexpr int64_t kMinNoteTicks = 120;

std::vector<std::string> ids_of(const std::vector<StudioNote>& notes) {
    std::vector<std::string> out;
    out.reserve(notes.size());
    for (const auto& n : notes)
        out.push_back(n.id);
    return out;
}

// Clamping comes before the narrowing cast because a bare cast would wrap: 260 would become pitch
// 4, while here it becomes 127.
uint8_t held_pitch(int64_t p) {
    return static_cast<uint8_t>(std::clamp<int64_t>(p, 0, 127));
}

}  // namespace

// Walks the clip rather than the id set, so the result is in clip order and ids that are no longer
// in the clip drop out. The list can therefore be empty while selection_ is not, which is why
// callers that use front() test it again.
std::vector<StudioNote> StudioPianoRollController::selectedNotes() const {
    std::vector<StudioNote> out;
    if (!session_) return out;
    for (const auto& n : session_->clip.notes)
        if (selection_.contains(n.id)) out.push_back(n);
    return out;
}

void StudioPianoRollController::preview(uint8_t pitch, int velocity) const {
    if (onPreview) onPreview(pitch, velocity);
}

// ---- selection commands ----

void StudioPianoRollController::deleteSelection() {
    if (!session_ || selection_.empty()) return;
    dispatch(notecmd::Remove{session_->clip.id, {selection_.begin(), selection_.end()}},
             NoteIDSet{});
}

void StudioPianoRollController::duplicateSelection() {
    if (!session_ || selection_.empty()) return;
    const auto selected = selectedNotes();
    const int64_t offset =
        StudioNoteEdit::duplicateOffsetTicks(selected, grid_, barGrid().timeSignature);
    // duplicateOffsetTicks() gives 0 for an empty list or a span without length, so a selection
    // that matches no clip note stops here as well.
    if (offset < 1) return;
    // One fresh id per selected note, lined up by index with ids_of(selected).
    std::vector<std::string> newIDs;
    for (size_t i = 0; i < selected.size(); ++i)
        newIDs.push_back(minter::mint());
    // This set must be filled before the dispatch below, which moves newIDs away.
    NoteIDSet copies(newIDs.begin(), newIDs.end());
    dispatch(notecmd::Duplicate{session_->clip.id, ids_of(selected), std::move(newIDs), offset, 0},
             std::move(copies));
}

void StudioPianoRollController::nudgeSelection(int64_t gridSteps, int64_t semitones) {
    if (!session_ || selection_.empty()) return;
    const auto selected = selectedNotes();
    if (selected.empty()) return;
    // The first selected note serves as the anchor. Which one is chosen hardly matters, because
    // the anchor's own start cancels out when moveDelta() subtracts it again.
    const StudioNote& a = selected.front();
    // A grid without a step of its own still nudges, by 240 ticks; resizeSelection() gives up in
    // that case instead.
    const int64_t step = note_grid_ticks(grid_, barGrid().timeSignature).value_or(240);
    const int64_t start = saturating_add(a.startTicks, saturating_mul(gridSteps, step));
    // The anchor is held at the ends of the pitch range first: pitch 120 nudged by 12 asks for
    // 127, a delta of 7. moveDelta() may shrink that further if another selected note is higher.
    const int pitch = held_pitch(saturating_add(a.pitch, semitones));
    const auto delta =
        StudioNoteEdit::moveDelta(selected, a.id, start, pitch, session_->clip.lengthTicks);
    // Copied before preview() runs the callback, so the command below does not need to read
    // session_ afterwards.
    const auto clip = session_->clip.id;
    // Sounds the pitch the anchor ends up on after limiting, not the one asked for. A nudge in
    // time alone stays silent.
    if (semitones != 0) preview(held_pitch(int64_t{a.pitch} + delta.pitch), a.velocity);
    dispatch(notecmd::Move{clip, ids_of(selected), delta.ticks, delta.pitch});
}

void StudioPianoRollController::resizeSelection(int64_t gridSteps) {
    if (!session_ || selection_.empty() || gridSteps == 0) return;
    const auto step = note_grid_ticks(grid_, barGrid().timeSignature);
    if (!step || *step < 1) return;
    const auto selected = selectedNotes();
    if (selected.empty()) return;
    const StudioNote& a = selected.front();
    // Expressed as a new end for the anchor, then limited for the whole group. With a shortest
    // note of 240 ticks, a request for -240 becomes -120, because no note may drop below
    // kMinNoteTicks.
    const int64_t end = saturating_add(a.endTicks(), saturating_mul(gridSteps, *step));
    const int64_t d = StudioNoteEdit::resizeDelta(selected, a.id, StudioNoteEdge::trailing, end,
                                                  session_->clip.lengthTicks, kMinNoteTicks);
    dispatch(notecmd::Resize{session_->clip.id, ids_of(selected), StudioNoteEdge::trailing, d});
}

void StudioPianoRollController::nudgeVelocity(int64_t amount) {
    if (!session_ || selection_.empty()) return;
    const auto selected = selectedNotes();
    if (selected.empty()) return;
    const StudioNote& a = selected.front();
    // The sum may lie outside 0 to 127; velocityDelta() clamps it and then limits the change so
    // that the loudest and softest notes stay in range and their differences survive.
    const int d = StudioNoteEdit::velocityDelta(selected, saturating_add(a.velocity, amount), a.id);
    dispatch(notecmd::SetVelocity{session_->clip.id, ids_of(selected), d});
}

// ---- pointer editing ----

int64_t StudioPianoRollController::gridLength() const {
    // Without a grid step, new notes are based on a length of 960 ticks.
    return note_grid_ticks(grid_, barGrid().timeSignature).value_or(960);
}

int64_t StudioPianoRollController::floorSnap(int64_t rel) const {
    // Snapping works on absolute ticks, so grid lines follow the bars of the timeline and not the
    // start of the clip.
    const int64_t abs = saturating_add(rel, clipOriginTicks());
    int64_t snapped = snap(barGrid(), abs, grid_);
    const auto len = note_grid_ticks(grid_, barGrid().timeSignature);
    // snap() may return a later line than the given position. With a step of 240, a result of 240
    // for tick 200 is pulled back to 0, so the note starts in the cell under the pointer.
    if (len && *len > 0 && snapped > abs) snapped -= *len;
    // Can be negative for a point left of the clip; both callers raise it to 0.
    return snapped - clipOriginTicks();
}

int64_t StudioPianoRollController::drawLength(int64_t start,
                                              const StudioMidiClipSnapshot& clip) const {
    int64_t len = std::max(gridLength(), kMinNoteTicks);
    if (clip.lengthTicks > 0) {
        // The room has a floor of its own, so the minimum length takes priority over the clip end.
        // A clip length of 0 or less sets no limit.
        const int64_t room = std::max(clip.lengthTicks - start, kMinNoteTicks);
        len = std::min(len, room);
    }
    return len;
}

void StudioPianoRollController::beginDraw(QPointF at, StudioNoteDragState& state,
                                          const StudioPianoRollLayout& layout,
                                          const StudioMidiClipSnapshot& clip) {
    const auto pitch = layout.pitchForY(at.y());
    // Leaves the state untouched when the point is on no pitch row, so no note is minted or
    // previewed.
    if (!pitch) return;
    int64_t rel = layout.ticksForX(at.x()) - clipOriginTicks();
    if (!state.bypassSnap) rel = floorSnap(rel);
    const int64_t start = std::max<int64_t>(rel, 0);
    state.kind = StudioNoteDragKind::draw;
    // Stays fixed for the whole gesture; dragged() measures from it in both directions, so a note
    // can also be drawn leftwards.
    state.drawAnchorTicks = start;
    StudioNote n;
    n.id = minter::mint();
    n.startTicks = start;
    n.lengthTicks = drawLength(start, clip);
    n.pitch = std::min<uint8_t>(*pitch, 127);
    n.velocity = std::clamp(drawVelocity_, 0, 127);
    state.drawnNote = n;
    preview(*pitch, drawVelocity_);
}

void StudioPianoRollController::press(QPointF at, StudioNoteModifiers mods,
                                      const StudioPianoRollLayout& layout) {
    // pressSpent_ stays set after a shift-press that deselected a note until released() clears it,
    // and presses in between are ignored.
    if (!session_ || pressSpent_) return;
    const auto& clip = session_->clip;
    // Built locally and copied to drag_ once a zone accepts the press. The zones are tried in
    // order and the first match wins, so reordering the blocks changes what overlapping edges do.
    StudioNoteDragState s;
    s.startPoint = at;
    s.currentPoint = at;
    s.shift = mods.shift;
    s.bypassSnap = mods.command;
    s.duplicating = mods.option;
    const QRectF area = layout.noteAreaRect();
    const double x = at.x();
    const double y = at.y();

    // Ruler.
    if (y < layout.rulerHeight && x >= layout.gutterWidth) {
        s.kind = StudioNoteDragKind::scrub;
        drag_ = s;
        publish();
        if (onSeek) onSeek(std::max<int64_t>(layout.ticksForX(x), 0));
        return;
    }
    // Keyboard.
    if (x >= 0 && x <= layout.gutterWidth && y >= layout.rulerHeight &&
        y <= layout.rulerHeight + area.height()) {
        // A key press plays a sound without starting a drag. Where no pitch row lies under the
        // point, the later zones are still tried.
        if (const auto p = layout.pitchForY(y)) {
            preview(*p, drawVelocity_);
            return;
        }
    }
    // Velocity lane.
    if (layout.velocityLaneHeight > 0) {
        // Widened by 2 px above and below, so values at the extremes are easier to grab. The lane
        // is tested before the note area and wins where the two overlap.
        const QRectF lane = layout.velocityLaneRect().adjusted(0, -2, 0, 2);
        if (lane.contains(at)) {
            const StudioNote* best = nullptr;
            double bestDist = 0;
            for (const auto& n : clip.notes) {
                const double nx = layout.xForTicks(saturating_add(clip.startTicks, n.startTicks));
                double d = std::abs(x - nx);
                if (d > 6) continue;
                // Notes of a chord share one x position, so selected notes get a 6 px bonus: one
                // that is 5 px away scores -1 and beats an unselected note right under the
                // pointer.
                if (selection_.contains(n.id)) d -= 6;
                if (!best || d < bestDist) {
                    best = &n;
                    bestDist = d;
                }
            }
            if (!best) return;
            // Pressing an unselected note replaces the selection, while pressing a selected one
            // keeps the group so that it changes together.
            if (!selection_.contains(best->id)) selection_ = {best->id};
            s.kind = StudioNoteDragKind::velocity;
            s.anchorID = best->id;
            // Must follow the selection change above, since this copy decides which notes the
            // gesture edits.
            s.originals = selectedNotes();
            drag_ = s;
            publish();
            return;
        }
    }
    // Note area.
    if (area.adjusted(0, -1, 0, 1).contains(at)) {
        const auto hit =
            StudioPianoRollGeometry::hitTest(clip.notes, selection_, layout, clip.startTicks, at);
        // Existing notes are tested before the draw tool, so they can be moved and resized while
        // that tool is active.
        if (hit) {
            const bool wasSelected = selection_.contains(hit->noteID);
            if (wasSelected && mods.shift) {
                // The rest of this gesture stays idle: repeating the press
                // would select the note again and start a move.
                selection_.erase(hit->noteID);
                pressSpent_ = true;
                publish();
                return;
            }
            // A note that is already selected keeps the whole group for the drag; otherwise shift
            // adds to the selection and a plain press replaces it.
            if (!wasSelected) {
                if (!mods.shift) selection_.clear();
                selection_.insert(hit->noteID);
            }
            s.anchorID = hit->noteID;
            s.originals = selectedNotes();
            switch (hit->zone) {
                case StudioNoteHit::Zone::leadingEdge:
                    s.kind = StudioNoteDragKind::resizeLeading;
                    break;
                case StudioNoteHit::Zone::trailingEdge:
                    s.kind = StudioNoteDragKind::resizeTrailing;
                    break;
                case StudioNoteHit::Zone::body:
                    s.kind = StudioNoteDragKind::move;
                    if (const auto n = clip.note(hit->noteID)) {
                        // Remembers how far into the note it was grabbed, so the note does not
                        // jump to the pointer. Grabbed at tick 1060, a note starting at 960 stores
                        // 100; moving to 1300 then proposes a start of 1200.
                        s.grabOffsetTicks =
                            layout.ticksForX(x) - saturating_add(clip.startTicks, n->startTicks);
                        preview(n->pitch, n->velocity);
                    }
                    break;
            }
            drag_ = s;
            publish();
            return;
        }
        if (tool_ == StudioPianoRollTool::draw) {
            beginDraw(at, s, layout, clip);
            drag_ = s;
            publish();
            return;
        }
        s.kind = StudioNoteDragKind::marquee;
        if (!mods.shift) selection_.clear();
        // dragged() rebuilds the selection on each event and, with shift, adds this saved set
        // back.
        s.marqueeBase = selection_;
        drag_ = s;
        publish();
    }
}

void StudioPianoRollController::dragged(QPointF to, StudioNoteModifiers mods,
                                        const StudioPianoRollLayout& layout) {
    if (drag_.kind == StudioNoteDragKind::none || !session_) return;
    const auto& clip = session_->clip;
    StudioNoteDragState& s = drag_;
    const int64_t tick = layout.ticksForX(to.x());
    // Takes absolute ticks; the cases below subtract the clip start afterwards. The modifier is
    // read per event, so snapping can be switched during a drag.
    auto snapped = [&](int64_t t) { return mods.command ? t : snap(barGrid(), t, grid_); };
    switch (s.kind) {
        case StudioNoteDragKind::draw: {
            if (!s.drawnNote) break;
            const int64_t rel = snapped(tick) - clip.startTicks;
            // Dragging from anchor 960 back to 480 gives start 480 and length 480. A span under
            // 120 ticks falls back to the grid length, so a short wobble does not shrink the new
            // note.
            const int64_t span = std::abs(rel - s.drawAnchorTicks);
            const int64_t start = std::max<int64_t>(std::min(rel, s.drawAnchorTicks), 0);
            int64_t len = span >= kMinNoteTicks ? span : std::max(gridLength(), kMinNoteTicks);
            if (clip.lengthTicks > 0)
                len = std::min(len, std::max(clip.lengthTicks - start, kMinNoteTicks));
            s.drawnNote->startTicks = start;
            s.drawnNote->lengthTicks = len;
            s.drawnNote->velocity = std::clamp(drawVelocity_, 0, 127);
            break;
        }
        case StudioNoteDragKind::move: {
            const auto anchor = clip.note(s.anchorID);
            if (!anchor) break;
            const int64_t start = snapped(tick - s.grabOffsetTicks) - clip.startTicks;
            // Computed from the notes as they were at press time, so rounding and limits do not
            // pile up from event to event.
            s.moveDelta = StudioNoteEdit::moveDelta(
                s.originals, s.anchorID, start, layout.clampedPitchForY(to.y()), clip.lengthTicks);
            const uint8_t p = held_pitch(int64_t{anchor->pitch} + s.moveDelta.pitch);
            // Plays once per pitch change instead of once per pointer event.
            if (!s.lastPreviewedPitch || *s.lastPreviewedPitch != p) {
                preview(p, anchor->velocity);
                s.lastPreviewedPitch = p;
            }
            break;
        }
        case StudioNoteDragKind::resizeLeading:
        case StudioNoteDragKind::resizeTrailing: {
            const int64_t edge = snapped(tick) - clip.startTicks;
            s.resizeDelta = StudioNoteEdit::resizeDelta(s.originals, s.anchorID,
                                                        s.kind == StudioNoteDragKind::resizeLeading
                                                            ? StudioNoteEdge::leading
                                                            : StudioNoteEdge::trailing,
                                                        edge, clip.lengthTicks, kMinNoteTicks);
            break;
        }
        case StudioNoteDragKind::marquee: {
            // Normalizing is needed because dragging up or left gives a negative width or height,
            // which would defeat the comparisons below.
            const QRectF m = QRectF(s.startPoint, to).normalized();
            NoteIDSet sel;
            for (const auto& n : clip.notes) {
                const QRectF r = StudioPianoRollGeometry::noteRect(n, layout, clip.startTicks);
                // Strict overlap test: touching edges do not count, but a marquee of zero width
                // drawn straight down through a note still catches it.
                if (r.left() < m.right() && m.left() < r.right() && r.top() < m.bottom() &&
                    m.top() < r.bottom())
                    sel.insert(n.id);
            }
            // The set starts empty on each event, so notes leave it again when the marquee
            // shrinks. Shift is taken from the press, not from the current modifiers.
            if (s.shift) sel.insert(s.marqueeBase.begin(), s.marqueeBase.end());
            selection_ = std::move(sel);
            break;
        }
        case StudioNoteDragKind::velocity:
            s.velocityDelta =
                StudioNoteEdit::velocityDelta(s.originals, layout.velocityForY(to.y()), s.anchorID);
            break;
        case StudioNoteDragKind::scrub:
            if (onSeek) onSeek(std::max<int64_t>(tick, 0));
            break;
        case StudioNoteDragKind::none:
            break;
    }
    s.currentPoint = to;
    s.bypassSnap = mods.command;
    // Set beyond 2 px and kept even if the pointer comes back; released() uses it to tell a click
    // from a marquee.
    if (std::hypot(to.x() - s.startPoint.x(), to.y() - s.startPoint.y()) > 2) s.didMove = true;
    publish();
}

void StudioPianoRollController::released(QPointF, StudioNoteModifiers,
                                         const StudioPianoRollLayout&) {
    // Copied and reset before publish() and dispatch(), so code reached from either one finds no
    // gesture in progress.
    const StudioNoteDragState s = drag_;
    drag_ = {};
    pressSpent_ = false;
    publish();
    if (!session_) return;
    const auto clip = session_->clip.id;
    const auto ids = ids_of(s.originals);
    switch (s.kind) {
        case StudioNoteDragKind::draw:
            if (s.drawnNote)
                dispatch(notecmd::Add{clip, {*s.drawnNote}}, NoteIDSet{s.drawnNote->id});
            break;
        case StudioNoteDragKind::move:
            // Move or duplicate was decided by the modifier at press time; the modifiers passed at
            // release are ignored.
            if (!s.duplicating) {
                dispatch(notecmd::Move{clip, ids, s.moveDelta.ticks, s.moveDelta.pitch});
            } else {
                std::vector<std::string> fresh;
                for (size_t i = 0; i < ids.size(); ++i)
                    fresh.push_back(minter::mint());
                // Collected before the fresh ids are moved into the command.
                NoteIDSet sel(fresh.begin(), fresh.end());
                dispatch(notecmd::Duplicate{clip, ids, std::move(fresh), s.moveDelta.ticks,
                                            s.moveDelta.pitch},
                         std::move(sel));
            }
            break;
        case StudioNoteDragKind::resizeLeading:
        case StudioNoteDragKind::resizeTrailing:
            dispatch(notecmd::Resize{clip, ids,
                                     s.kind == StudioNoteDragKind::resizeLeading
                                         ? StudioNoteEdge::leading
                                         : StudioNoteEdge::trailing,
                                     s.resizeDelta});
            break;
        case StudioNoteDragKind::velocity: {
            dispatch(notecmd::SetVelocity{clip, ids, s.velocityDelta});
            // The anchor's new velocity becomes the one for later drawn notes. The originals still
            // hold the old value, so the delta is added here: 100 with a delta of -20 gives 80.
            for (const auto& n : s.originals)
                if (n.id == s.anchorID) {
                    setDrawVelocity(std::clamp(n.velocity + s.velocityDelta, 0, 127));
                    break;
                }
            break;
        }
        case StudioNoteDragKind::marquee:
            // A plain click on empty space clears the selection, including anything a marquee of 2
            // px or less picked up.
            if (!s.didMove && !s.shift) setSelection({});
            break;
        default:
            break;
    }
}

// Places a note in a single call, without the drag state, using the same start, length and pitch
// rules as beginDraw().
void StudioPianoRollController::drawNote(QPointF at, const StudioPianoRollLayout& layout,
                                         StudioNoteModifiers mods) {
    if (!session_) return;
    const auto pitch = layout.pitchForY(at.y());
    if (!pitch) return;
    const auto& clip = session_->clip;
    int64_t rel = layout.ticksForX(at.x()) - clipOriginTicks();
    if (!mods.command) rel = floorSnap(rel);
    StudioNote n;
    n.startTicks = std::max<int64_t>(rel, 0);
    n.id = minter::mint();
    n.lengthTicks = drawLength(n.startTicks, clip);
    n.pitch = std::min<uint8_t>(*pitch, 127);
    n.velocity = std::clamp(drawVelocity_, 0, 127);
    preview(*pitch, drawVelocity_);
    // Copied first because n is moved into the command within the same call, where the order of
    // evaluating the arguments is not fixed.
    const std::string id = n.id;
    dispatch(notecmd::Add{clip.id, {std::move(n)}}, NoteIDSet{id});
}

}  // namespace velkor::studio
