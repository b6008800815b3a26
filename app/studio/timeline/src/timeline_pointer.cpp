/*
 * Turns pointer positions on the timeline into changes of selection, drag state and drafts. The
 * gesture functions read a context taken from the model and return a set of optional writes,
 * without touching the model; applyPointerWrites() then stores the fields that are set.
 * beginDrag() picks the kind of drag from what lies under the pointer, updateDrag() works out the
 * new draft, and releaseAction() tells a click from a drag. A fresh context is needed for each
 * step, since updateDrag() reads the drag that the step before it stored.
 */
#include "velkor/studio/timeline/timeline_pointer.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/musical_time.hpp"
#include "velkor/studio/view_model/selection_ops.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

using engine_client::StudioAutoTarget;
using engine_client::StudioClipSnapshot;
using engine_client::StudioTickRange;
using engine_client::StudioTrackSnapshot;
using engine_client::Uuid;

namespace StudioTimelinePointer {
namespace {

// The lowest value of an automation lane and the distance from there to its top.
struct AutoScale {
    double minimum;
    double span;
};
AutoScale auto_scale(StudioAutoTarget t) {
    // Volume lanes run from -24 to 6 (-24 + 30), the others from -1 to 1.
    return t == StudioAutoTarget::volume ? AutoScale{-24, 30} : AutoScale{-1, 2};
}

// The result points into the snapshot and is null when the snapshot or the track is missing, so
// callers test it.
const StudioTrackSnapshot* pointer_track(const TimelinePointerContext& c, const Uuid& id) {
    if (!c.snapshot) return nullptr;
    for (const auto& t : c.snapshot->tracks)
        if (t.id == id) return &t;
    return nullptr;
}

std::optional<StudioRowLayout> row_under(const TimelinePointerContext& c, double y) {
    // Rows are laid out without header and scrolling, so the header height comes off and the
    // scroll is added: with scrollY 100, a point 20 below the header is looked up at 120.
    // hitClip() and the lane functions apply the reverse to get back to view coordinates.
    return StudioRowLayoutBuilder::row(y - kHeaderBand + c.scrollY, c.rows);
}

int64_t pointer_bar_ticks(const TimelinePointerContext& c) {
    return bar_length(c.barGrid.timeSignature);
}

std::optional<int64_t> mode_grid(const TimelinePointerContext& c) {
    // A beat unit of 4 gives 960 ticks and 8 gives 480; the lower limit of 1 prevents a division
    // by zero.
    const int64_t beat = 3840 / std::max(c.barGrid.timeSignature.beatUnit, 1);
    switch (c.snapMode) {
        case StudioSnapMode::off:
            return std::nullopt;
        case StudioSnapMode::bar:
            return beat * c.barGrid.timeSignature.beatsPerBar;
        case StudioSnapMode::beat:
            return beat;
        case StudioSnapMode::division:
            // A quarter of a beat, 240 ticks for a 960-tick beat, and at least 1 so that the grid
            // step cannot become zero.
            return std::max<int64_t>(1, beat / 4);
    }
    return std::nullopt;
}

// A bar-snapped span from the anchor to the pointer; none when empty.
std::optional<std::pair<int64_t, int64_t>> bar_span(const TimelinePointerContext& c, int64_t t,
                                                    int64_t anchor) {
    const int64_t lo = barSnap(c, std::min(t, anchor));
    int64_t hi = barSnap(c, std::max(t, anchor));
    // A short drag can snap both ends to the same line; it then covers one whole bar. With
    // 3840-tick bars and the phase at 0, an anchor at 3900 and a pointer at 4000 both snap to
    // 3840, which gives 3840 to 7680.
    if (lo == hi) hi = lo + pointer_bar_ticks(c);
    const int64_t a = std::min(lo, hi), b = std::max(lo, hi);
    if (a >= b) return std::nullopt;
    return std::pair{std::max<int64_t>(0, a), b};
}

int64_t playhead_draft(const TimelinePointerContext& c, int64_t t) {
    const int64_t L = c.projectLengthTicks;
    // The end of the project limits the playhead only when the length is positive; with length 0
    // just the lower limit of 0 remains.
    return L > 0 ? std::max<int64_t>(0, std::min(t, L)) : std::max<int64_t>(0, t);
}

}  // namespace

// Callers that need a tick of at least 0 clamp the result themselves.
int64_t pointerTick(const TimelinePointerContext& c, double x) {
    return StudioTimelineMath::pxToTicks(x, c.pxPerTick, c.scroll);
}

int64_t magneticSnap(const TimelinePointerContext& c, int64_t t) {
    const auto grid = mode_grid(c);
    if (!grid) return t;
    const int64_t n = StudioTimelineMath::nearestGridLine(t, *grid, c.barGrid.phaseAnchorTicks);
    return c.pxPerTick * std::abs(static_cast<double>(t - n)) <= kMagnetPoints ? n : t;
}

// Unlike magneticSnap() this ignores the snap mode and the distance, so ruler regions and loops
// land on bar lines even with snapping off.
int64_t barSnap(const TimelinePointerContext& c, int64_t t) {
    return StudioTimelineMath::nearestGridLine(t, pointer_bar_ticks(c), c.barGrid.phaseAnchorTicks);
}

double autoValueAt(StudioAutoTarget target, double y, double rowY, double height) {
    const auto s = auto_scale(target);
    // Written as a negation so that NaN is caught along with zero and negative heights, before the
    // division.
    if (!(height > 0)) return s.minimum;
    // The top of the lane is the maximum, and a pointer outside the lane is held at the nearer
    // end. In a volume lane 60 high, a point 15 below the top gives 0.75, so -24 + 30 * 0.75 =
    // -1.5.
    return s.minimum + s.span * std::clamp(1 - (y - rowY) / height, 0.0, 1.0);
}

std::optional<TimelineClipHit> hitClip(const TimelinePointerContext& c, StudioPoint p) {
    if (!c.snapshot) return std::nullopt;
    const auto row = row_under(c, p.y);
    if (!row) return std::nullopt;
    const auto* kind = std::get_if<StudioTrackRowKind>(&row->kind);
    if (!kind) return std::nullopt;
    const auto* track = pointer_track(c, kind->trackID);
    if (!track) return std::nullopt;
    // The clip body is inset by 5 at the top and, through the height - 10 below, by 5 at the
    // bottom of its row.
    const double top = row->y + kHeaderBand - c.scrollY + 5;
    // Going backwards lets the later clip win where two overlap.
    for (auto it = track->clips.rbegin(); it != track->clips.rend(); ++it) {
        const StudioClipSnapshot* clip = &*it;
        // A clip with an override is tested and returned in its draft form, so the hit follows the
        // edited position rather than the one in the snapshot. The track is still the one that
        // holds the clip in the snapshot.
        if (c.overrides) {
            auto o = c.overrides->find(it->id);
            if (o != c.overrides->end()) clip = &o->second;
        }
        // A very short clip is treated as at least 2 wide, and the test below adds 2 on both
        // sides, so it can still be grabbed across a width of 6.
        const StudioRect r{c.pxPerTick * static_cast<double>(clip->startTicks - c.scroll), top,
                           std::max(c.pxPerTick * static_cast<double>(clip->lengthTicks), 2.0),
                           row->height - 10};
        if (p.x >= r.x - 2 && p.x <= r.x + r.width + 2 && p.y >= r.y && p.y <= r.y + r.height)
            return TimelineClipHit{*clip, *track, r};
    }
    return std::nullopt;
}

std::optional<TimelineAutoLaneHit> automationLaneHit(const TimelinePointerContext& c,
                                                     StudioPoint p) {
    if (!c.snapshot) return std::nullopt;
    const auto row = row_under(c, p.y);
    if (!row) return std::nullopt;
    const auto* kind = std::get_if<StudioAutomationRowKind>(&row->kind);
    if (!kind) return std::nullopt;
    // The lane uses the full height of the row, without the inset that clips have. rowY is in view
    // coordinates, ready for autoValueAt().
    return TimelineAutoLaneHit{kind->trackID, kind->target, row->y + kHeaderBand - c.scrollY,
                               row->height};
}

// Finds the lane again by track and target. updateDrag() calls this on each step instead of
// keeping the position from the press, so a lane that scrolls or shifts during the drag still
// gives right values, and one that is gone gives none.
std::optional<std::pair<double, double>> automationLaneGeometry(
    const TimelinePointerContext& c, const std::optional<Uuid>& track,
    const std::optional<StudioAutoTarget>& target) {
    if (!track || !target) return std::nullopt;
    for (const auto& row : c.rows) {
        const auto* kind = std::get_if<StudioAutomationRowKind>(&row.kind);
        if (kind && kind->trackID == *track && kind->target == *target)
            return std::pair{row.y + kHeaderBand - c.scrollY, row.height};
    }
    return std::nullopt;
}

// The tests run from the top strip down, then clip, then automation lane, with the rubber band as
// the remainder. The header strips must come before the rows, because scrolled rows can lie
// beneath the header and would be hit there.
TimelinePointerWrites beginDrag(const TimelinePointerContext& c, StudioPoint p) {
    TimelinePointerWrites w;
    StudioDragState d;
    d.startPoint = d.currentPoint = p;
    d.shift = c.shift;
    const int64_t t = pointerTick(c, p.x);
    if (p.y < kSectionStripBottom) {
        d.kind = StudioDragKind::rulerRegion;
        d.anchorTicks = t;
    } else if (p.y < kBarStripBottom) {
        d.kind = StudioDragKind::playheadScrub;
        w.playheadDraft = playhead_draft(c, t);
    } else if (p.y < kHeaderBand) {
        d.kind = StudioDragKind::loopRegion;
        d.anchorTicks = t;
    } else if (auto hit = hitClip(c, p)) {
        const auto& r = hit->rect;
        const bool selected = c.selection.clipIDs.contains(hit->clip.id);
        // Fade handles exist just for a clip that was selected before this press, and only in the
        // top 10 of its body.
        const bool inFadeBand = selected && p.y < r.y + 10;
        const double fadeInX = r.x + c.pxPerTick * static_cast<double>(hit->clip.fadeInTicks);
        const double fadeOutX =
            r.x + r.width - c.pxPerTick * static_cast<double>(hit->clip.fadeOutTicks);
        // The fades are tested before the trims because a fade of length 0 has its handle on the
        // clip edge, inside the trim zone. On a selected clip the top of the edge therefore starts
        // a fade and the part below it a trim. Where both handles are in reach, the fade in wins.
        if (inFadeBand && std::abs(p.x - fadeInX) <= 7) {
            d.kind = StudioDragKind::fadeIn;
        } else if (inFadeBand && std::abs(p.x - fadeOutX) <= 7) {
            d.kind = StudioDragKind::fadeOut;
        } else if (p.x <= r.x + 6) {
            // The leading edge is tested first, so it gets the overlap on narrow clips. At a width
            // of 12 or less the two zones of 6 meet and no room is left for a move.
            d.kind = StudioDragKind::clipTrimLeading;
        } else if (p.x >= r.x + r.width - 6) {
            d.kind = StudioDragKind::clipTrimTrailing;
        } else {
            d.kind = StudioDragKind::clipMove;
            // Keeps the grabbed spot under the pointer: a clip at 1000 grabbed at 1300 has offset
            // 300, so a pointer at 2300 asks for a start of 2000.
            d.grabOffsetTicks = t - hit->clip.startTicks;
            // Pressing a clip that is already selected leaves the selection as it is, so a group
            // survives the start of a move. Fades and trims do not change the selection either.
            if (!selected) {
                StudioSelection s = c.selection;
                if (c.shift) {
                    s.clipIDs.insert(hit->clip.id);
                } else {
                    s.clipIDs = {hit->clip.id};
                }
                // Selecting clips drops the region, just as dragging a region in updateDrag()
                // clears the clips.
                s.region.reset();
                w.selection = std::move(s);
            }
        }
        // originalClip stays as it was at the press, and updateDrag() derives each draft from it;
        // provisionalClip holds the latest draft.
        d.originalClip = d.provisionalClip = hit->clip;
        d.targetTrackID = hit->track.id;
    } else if (auto lane = automationLaneHit(c, p)) {
        const auto scale = auto_scale(lane->target);
        const StudioAutoPoint* nearest = nullptr;
        double best = 0;
        if (const auto* track = pointer_track(c, lane->trackID)) {
            const auto& points = lane->target == StudioAutoTarget::volume ? track->volumeAutomation
                                                                          : track->panAutomation;
            for (const auto& point : points) {
                const double px = c.pxPerTick * static_cast<double>(point.positionTicks - c.scroll);
                // The value becomes a fraction of the scale. Values beyond either end are placed
                // on the edge of the lane, where they can still be grabbed.
                const double v = (point.value - scale.minimum) / scale.span;
                const double py = v >= 0 ? lane->rowY + lane->height * (1 - std::min(v, 1.0))
                                         : lane->rowY + lane->height;
                const double dist = std::hypot(p.x - px, p.y - py);
                // A point is in reach within a circle of 8; the closest one wins, and the earlier
                // one on a tie.
                if (dist <= 8 && (!nearest || dist < best)) {
                    nearest = &point;
                    best = dist;
                }
            }
        }
        // Removal returns without a drag, so the model's drag stays at none; the pointer area
        // takes that as the end of the gesture. With option held but no point in reach, a new
        // point is added as usual.
        if (nearest && c.option) {
            w.removeAutoPoint = TimelineAutoPointRemoval{lane->trackID, lane->target, nearest->id};
            return w;
        }
        d.kind = StudioDragKind::automationPoint;
        d.autoTrackID = lane->trackID;
        d.autoTarget = lane->target;
        if (nearest) {
            d.autoProvisional = *nearest;
        } else {
            StudioAutoPoint point;
            point.positionTicks = magneticSnap(c, std::max<int64_t>(0, t));
            point.value = autoValueAt(lane->target, p.y, lane->rowY, lane->height);
            d.autoProvisional = point;
            d.autoIsNew = true;
            // An id has to come from the model, which is not changed here, so applyPointerWrites()
            // is asked to create it.
            w.mintPointID = true;
        }
    } else {
        d.kind = StudioDragKind::rubberBand;
    }
    w.drag = std::move(d);
    return w;
}

TimelinePointerWrites updateDrag(const TimelinePointerContext& c, StudioPoint p) {
    TimelinePointerWrites w;
    if (c.drag.kind == StudioDragKind::none) return w;
    // Works on a copy. The early returns below leave w.drag unset, which keeps the stored drag
    // exactly as the last good step left it.
    StudioDragState d = c.drag;
    d.currentPoint = p;
    const int64_t t = pointerTick(c, p.x);
    switch (d.kind) {
        case StudioDragKind::none:
            return w;
        case StudioDragKind::rubberBand: {
            // The minimum and the absolute difference give a proper rectangle whichever way the
            // band is pulled.
            const StudioRect band{std::min(d.startPoint.x, p.x), std::min(d.startPoint.y, p.y),
                                  std::abs(p.x - d.startPoint.x), std::abs(p.y - d.startPoint.y)};
            // Needs a context built with withFrames; otherwise clipFrames is empty and the band
            // has nothing to test against.
            w.selection = StudioSelectionOps::rubberBand(c.selection, band, c.clipFrames, d.shift);
            break;
        }
        case StudioDragKind::rulerRegion: {
            StudioSelection s = c.selection;
            s.clipIDs.clear();
            if (auto span = bar_span(c, t, d.anchorTicks)) {
                s.region = StudioRegionSelection{span->first, span->second, {}};
            } else {
                s.region.reset();
            }
            w.selection = std::move(s);
            w.reviseArmed = false;
            break;
        }
        case StudioDragKind::playheadScrub:
            w.playheadDraft = playhead_draft(c, t);
            break;
        case StudioDragKind::loopRegion: {
            const auto span = bar_span(c, t, d.anchorTicks);
            w.loopDraft = span ? std::optional(StudioTickRange{span->first, span->second})
                               : std::optional<StudioTickRange>();
            break;
        }
        case StudioDragKind::automationPoint: {
            if (!d.autoTarget || !d.autoProvisional) return w;
            const auto lane = automationLaneGeometry(c, d.autoTrackID, d.autoTarget);
            if (!lane) return w;
            // The tick is clamped before snapping and the value is taken from the present height
            // of the lane. The id is left alone, so a new point keeps the one it got at the start.
            d.autoProvisional->positionTicks = magneticSnap(c, std::max<int64_t>(0, t));
            d.autoProvisional->value = autoValueAt(*d.autoTarget, p.y, lane->first, lane->second);
            break;
        }
        case StudioDragKind::fadeIn:
        case StudioDragKind::fadeOut:
        case StudioDragKind::clipTrimLeading:
        case StudioDragKind::clipTrimTrailing:
        case StudioDragKind::clipMove: {
            if (!d.originalClip) return w;
            // Starting from the original instead of the last draft keeps steps from adding up:
            // moving the pointer back gives the old clip again.
            StudioClipSnapshot e = *d.originalClip;
            const int64_t s = e.startTicks, n = e.lengthTicks, end = s + n;
            if (d.kind == StudioDragKind::fadeIn) {
                // Fades follow the pointer without snapping and are held between 0 and the clip
                // length. For a clip from 1000 to 5000, a pointer at 1600 gives a fade in of 600,
                // and one at 4400 a fade out of 600.
                e.fadeInTicks = std::min(n, std::max<int64_t>(0, t - s));
            } else if (d.kind == StudioDragKind::fadeOut) {
                e.fadeOutTicks = std::min(n, std::max<int64_t>(0, end - t));
            } else if (d.kind == StudioDragKind::clipMove) {
                // Only the lower limit: the song's length follows its last clip,
                // so an upper limit would pin the last clip in place for good.
                e.startTicks = std::max<int64_t>(0, magneticSnap(c, t - d.grabOffsetTicks));
                // Over an automation lane or outside the rows, the last track the pointer crossed
                // remains the target.
                if (auto row = row_under(c, p.y))
                    if (const auto* k = std::get_if<StudioTrackRowKind>(&row->kind))
                        d.targetTrackID = k->trackID;
            } else {
                const int64_t snapped = magneticSnap(c, t);
                int64_t start = s, length = n;
                // A leading trim keeps the end fixed, a trailing trim the start, and both leave at
                // least kShortestTrimTicks where there is room. A clip at 960 with length 1920
                // ends at 2880; trimmed at the front to 1440 it has length 1440.
                if (d.kind == StudioDragKind::clipTrimLeading) {
                    // Never before tick 0, even for a clip shorter than the shortest trim.
                    start = std::max<int64_t>(
                        0, std::min(end - kShortestTrimTicks, std::max<int64_t>(0, snapped)));
                    length = end - start;
                } else {
                    length = std::max(s + kShortestTrimTicks, snapped) - s;
                }
                e.startTicks = start;
                e.lengthTicks = length;
                // The source offset moves with the start, so the rest of the clip keeps its place
                // in time: a start moved from 960 to 1440 adds 480. It stops at 0, and a trailing
                // trim adds nothing because start equals s.
                e.sourceOffsetTicks =
                    std::max<int64_t>(0, d.originalClip->sourceOffsetTicks + (start - s));
            }
            d.provisionalClip = e;
            // The same draft goes to the model's overrides, where the next hitClip() finds it.
            w.overrideClip = e;
            break;
        }
    }
    w.drag = std::move(d);
    return w;
}

TimelinePointerWrites click(const TimelinePointerContext& c, StudioPoint p) {
    TimelinePointerWrites w;
    const auto hit = hitClip(c, p);
    if (!hit) {
        // A shift click that misses keeps the selection, so a slip does not lose a group being
        // collected.
        if (c.shift) return w;
        w.selection = StudioSelection::empty;
        w.reviseArmed = false;
        return w;
    }
    StudioSelection s = c.selection;
    if (c.shift) {
        // erase() returns 0 when the clip was not selected, so one statement toggles: with A and B
        // selected, a shift click on B leaves A, and a second one brings B back.
        if (!s.clipIDs.erase(hit->clip.id)) s.clipIDs.insert(hit->clip.id);
    } else {
        s.clipIDs = {hit->clip.id};
    }
    s.region.reset();
    w.selection = std::move(s);
    w.reviseArmed = false;
    return w;
}

TimelinePointerWrites doubleClick(const TimelinePointerContext& c, StudioPoint p) {
    TimelinePointerWrites w;
    if (p.y >= kSectionStripBottom || !c.snapshot) return w;
    const int64_t t = pointerTick(c, p.x);
    for (const auto& section : c.snapshot->sections) {
        const int64_t start = tick_for_bar_index(c.barGrid, section.startBar);
        const int64_t end = tick_for_bar_index(c.barGrid, section.startBar + section.lengthBars);
        // The end is exclusive, so a tick on the border of two adjoining sections belongs to the
        // later one. The fresh selection holds the section's region and no clips.
        if (start <= t && t < end) {
            StudioSelection s;
            if (start < end) s.region = StudioRegionSelection{std::max<int64_t>(0, start), end, {}};
            w.selection = std::move(s);
            w.reviseArmed = false;
            break;
        }
    }
    return w;
}

TimelinePointerWrites rightClickSelect(const TimelinePointerContext& c, StudioPoint p) {
    TimelinePointerWrites w;
    // A right click in the header leaves the selection alone.
    if (!c.snapshot || p.y < kHeaderBand) return w;
    const auto hit = hitClip(c, p);
    // A clip that is already selected keeps the whole group, so the menu applies to all of it;
    // another clip replaces the selection. A click on empty space changes nothing.
    if (hit && !c.selection.clipIDs.contains(hit->clip.id)) {
        StudioSelection s;
        s.clipIDs = {hit->clip.id};
        w.selection = std::move(s);
        w.reviseArmed = false;
    }
    return w;
}

TimelineReleaseAction releaseAction(StudioDragKind kind, StudioPoint start, StudioPoint end) {
    // Just the press and release points are compared, so a path that wanders off and comes back
    // counts as a click. A clip move that short is cancelled, which keeps a plain click from
    // snapping the clip elsewhere. Fades, trims, scrubbing, ruler regions and automation points go
    // through however short they are.
    if (std::hypot(end.x - start.x, end.y - start.y) < kClickSlop) {
        switch (kind) {
            case StudioDragKind::clipMove:
                return TimelineReleaseAction::cancel;
            case StudioDragKind::loopRegion:
                return TimelineReleaseAction::clearLoopThenCancel;
            case StudioDragKind::rubberBand:
                return TimelineReleaseAction::clickThenCancel;
            default:
                break;
        }
    }
    return TimelineReleaseAction::updateThenEnd;
}

}  // namespace StudioTimelinePointer

TimelinePointerContext timelinePointerContext(const StudioViewModel& model, QSizeF viewport,
                                              double uptime, Qt::KeyboardModifiers modifiers,
                                              bool withFrames) {
    TimelinePointerContext c;
    // The snapshot and the overrides are borrowed by pointer, not copied, so a context should be
    // used at once and not kept across changes to the model.
    c.snapshot = model.snapshot() ? &*model.snapshot() : nullptr;
    c.rows = timelineRows(model);
    c.scroll = model.effectiveScrollTicks(uptime, viewport.width());
    c.pxPerTick = model.pxPerTick();
    c.scrollY = model.scrollY();
    c.selection = model.selection();
    c.overrides = &model.overrides;
    c.drag = model.drag();
    c.snapMode = model.snapMode();
    c.barGrid = model.barGrid();
    c.projectLengthTicks = model.projectLengthTicks();
    c.shift = modifiers.testFlag(Qt::ShiftModifier);
    c.option = modifiers.testFlag(Qt::AltModifier);
    // Only the rubber band reads the clip frames, so other steps are spared the work of gathering
    // them.
    if (withFrames)
        for (const auto& [id, r] : visibleClipFrames(model, viewport, uptime))
            c.clipFrames.emplace_back(id, StudioRect{r.x(), r.y(), r.width(), r.height()});
    return c;
}

// A field that is not set means no change, so a default-constructed set of writes does nothing.
void applyPointerWrites(StudioViewModel& model, TimelinePointerWrites w) {
    if (w.removeAutoPoint)
        model.removeAutoPoint(w.removeAutoPoint->trackID, w.removeAutoPoint->target,
                              w.removeAutoPoint->pointID);
    if (w.selection) model.setSelection(std::move(*w.selection));
    if (w.reviseArmed) model.setReviseArmed(*w.reviseArmed);
    if (w.playheadDraft) model.setPlayheadDraft(*w.playheadDraft);
    if (w.loopDraft) model.setLoopDraft(*w.loopDraft);
    if (w.overrideClip) model.overrides[w.overrideClip->id] = *w.overrideClip;
    if (w.drag) {
        // The id must be in place before the drag is stored, because later steps copy the point
        // from there. beginDrag() alone sets mintPointID, so a point gets one id for the whole
        // drag.
        if (w.mintPointID && w.drag->autoProvisional)
            w.drag->autoProvisional->id = model.mintTimelineID("ap");
        model.setDrag(std::move(*w.drag));
    }
}

}  // namespace velkor::studio
