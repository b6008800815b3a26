#pragma once
// The pointer layer of the arrangement canvas as pure functions: what lies
// under a point, and what a press, a movement, a click, a double click or a
// secondary click changes. Each takes a value context read once from the
// view model and returns the writes, which `applyPointerWrites` makes.

#include <QSizeF>
#include <Qt>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velkor/engine_client/records.hpp"
#include "velkor/studio/timeline/timeline_math.hpp"
#include "velkor/studio/view_model/studio_state.hpp"

namespace velkor::studio {

class StudioViewModel;

struct TimelinePointerContext {
    const engine_client::StudioProjectSnapshot* snapshot = nullptr;
    std::vector<StudioRowLayout> rows;
    int64_t scroll = 0;  // the effective scroll of the moment
    double pxPerTick = 0.025;
    double scrollY = 0;
    StudioSelection selection;
    const std::map<engine_client::Uuid, engine_client::StudioClipSnapshot>* overrides = nullptr;
    StudioDragState drag;
    StudioSnapMode snapMode = StudioSnapMode::bar;
    engine_client::StudioBarGrid barGrid;
    int64_t projectLengthTicks = 0;
    bool shift = false;
    bool option = false;
    // The frames the rubber band meets, read only by its movements.
    std::vector<std::pair<engine_client::Uuid, StudioRect>> clipFrames;
};

struct TimelineClipHit {
    engine_client::StudioClipSnapshot clip;  // as shown: its override when it has one
    engine_client::StudioTrackSnapshot track;
    StudioRect rect;  // not widened
};

struct TimelineAutoLaneHit {
    engine_client::Uuid trackID;
    engine_client::StudioAutoTarget target = engine_client::StudioAutoTarget::volume;
    double rowY = 0;  // on screen
    double height = 0;
};

struct TimelineAutoPointRemoval {
    engine_client::Uuid trackID;
    engine_client::StudioAutoTarget target = engine_client::StudioAutoTarget::volume;
    std::string pointID;
    bool operator==(const TimelineAutoPointRemoval&) const = default;
};

// What one pointer step changes; an absent field changes nothing.
struct TimelinePointerWrites {
    std::optional<StudioDragState> drag;
    std::optional<StudioSelection> selection;
    std::optional<bool> reviseArmed;
    std::optional<std::optional<int64_t>> playheadDraft;
    std::optional<std::optional<engine_client::StudioTickRange>> loopDraft;
    std::optional<engine_client::StudioClipSnapshot> overrideClip;
    std::optional<TimelineAutoPointRemoval> removeAutoPoint;
    // A new automation point's id is minted by the view model when applied.
    bool mintPointID = false;
};

// What the release of a press does.
enum class TimelineReleaseAction { cancel, clearLoopThenCancel, clickThenCancel, updateThenEnd };

namespace StudioTimelinePointer {

inline constexpr double kSectionStripBottom = 22;
inline constexpr double kBarStripBottom = 38;
inline constexpr double kHeaderBand = 52;
inline constexpr double kMagnetPoints = 8;
inline constexpr int64_t kShortestTrimTicks = 240;
inline constexpr double kClickSlop = 3;

std::optional<TimelineClipHit> hitClip(const TimelinePointerContext& c, StudioPoint p);
std::optional<TimelineAutoLaneHit> automationLaneHit(const TimelinePointerContext& c,
                                                     StudioPoint p);
std::optional<std::pair<double, double>> automationLaneGeometry(
    const TimelinePointerContext& c, const std::optional<engine_client::Uuid>& track,
    const std::optional<engine_client::StudioAutoTarget>& target);

// The tick under a view x at the context's scroll and scale.
int64_t pointerTick(const TimelinePointerContext& c, double x);
// Snaps to the mode's grid when the line lies within 8 points.
int64_t magneticSnap(const TimelinePointerContext& c, int64_t t);
// The nearest bar line, however far.
int64_t barSnap(const TimelinePointerContext& c, int64_t t);
// An automation value from a y within a lane, top = maximum.
double autoValueAt(engine_client::StudioAutoTarget target, double y, double rowY, double height);

TimelinePointerWrites beginDrag(const TimelinePointerContext& c, StudioPoint p);
TimelinePointerWrites updateDrag(const TimelinePointerContext& c, StudioPoint p);
TimelinePointerWrites click(const TimelinePointerContext& c, StudioPoint p);
TimelinePointerWrites doubleClick(const TimelinePointerContext& c, StudioPoint p);
// The selection a secondary click makes before its menu opens.
TimelinePointerWrites rightClickSelect(const TimelinePointerContext& c, StudioPoint p);
TimelineReleaseAction releaseAction(StudioDragKind kind, StudioPoint start, StudioPoint end);

}  // namespace StudioTimelinePointer

// The context of this moment: the effective scroll at `uptime`, the rows and
// (when `withFrames`) the visible clip frames.
TimelinePointerContext timelinePointerContext(const StudioViewModel& model, QSizeF viewport,
                                              double uptime, Qt::KeyboardModifiers modifiers,
                                              bool withFrames);
void applyPointerWrites(StudioViewModel& model, TimelinePointerWrites w);

}  // namespace velkor::studio
