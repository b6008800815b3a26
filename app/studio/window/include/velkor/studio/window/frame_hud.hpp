#pragma once
// The lines of the frame-time readout over the studio.

#include <QString>

#include <optional>

#include "velkor/studio/view_model/frame_stats.hpp"

namespace velkor::studio {

struct StudioFrameHUDLines {
    QString frameLine;
    QString drawCostLine;  // empty without a live summary
    bool sweepRunning = false;
    QString sweepLine;  // empty unless a sweep summary is kept and none runs
    QString sweepDrawCostLine;
    bool operator==(const StudioFrameHUDLines&) const = default;
};

QString hud_frame_line(const StudioFrameStats::Summary& s);
QString hud_draw_cost_line(const StudioFrameStats::Summary& s);
StudioFrameHUDLines hud_lines(const std::optional<StudioFrameStats::Summary>& live,
                              bool sweepActive,
                              const std::optional<StudioFrameStats::Summary>& lastSweep);

}  // namespace velkor::studio
