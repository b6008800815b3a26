#pragma once
// One automation lane of one track (volume or pan) drawn with a plain
// QPainter: the timeline calls it once per visible lane on every redraw,
// with the dragged breakpoint at its provisional place while a drag runs.
// It keeps no state.

#include <QPainter>

#include <cstdint>
#include <optional>
#include <span>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio::kit {

struct AutomationLaneFrame {
    engine_client::StudioAutoTarget target = engine_client::StudioAutoTarget::volume;
    // The track's list for the target, in the order the snapshot gives.
    std::span<const engine_client::StudioAutoPoint> points;
    double rowY = 0;     // top of the lane in the surface
    double height = 0;   // lane height
    double width = 0;    // visible width of the surface
    int64_t scroll = 0;  // the tick at the left edge
    double pxPerTick = 0;
    // The breakpoint being dragged, at its provisional place: it replaces every
    // point of its id.
    std::optional<engine_client::StudioAutoPoint> dragProvisional;
};

// The value scale of a target: volume -24..+6 dB (0 dB at 20 % from the
// top), pan -1..+1 (0 in the middle).
struct AutomationLaneScale {
    double low;
    double span;
};
AutomationLaneScale automation_lane_scale(engine_client::StudioAutoTarget target);

// x of a tick; y of a value, pinned to the lane's top and bottom edges.
double automation_lane_x(const AutomationLaneFrame& frame, int64_t ticks);
double automation_lane_y(const AutomationLaneFrame& frame, double value);

// "volume automation, click to add points" / "pan automation, ...".
const char* automation_lane_hint(engine_client::StudioAutoTarget target);

void drawAutomationLane(QPainter& painter, const AutomationLaneFrame& frame);

}  // namespace velkor::studio::kit
