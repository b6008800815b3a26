/*
 * Turns frame statistics into the text lines of the frame display, for live sampling and for the
 * last finished sweep. Both use the same two formatters, so their figures read alike.
 */
#include "velkor/studio/window/frame_hud.hpp"

namespace velkor::studio {

QString hud_frame_line(const StudioFrameStats::Summary& s) {
    return QString::asprintf("%.1f ms avg / %.1f ms p95 / %.1f worst / %.0f fps (%d)",
                             s.averageMillis, s.p95Millis, s.worstMillis, s.effectiveFPS,
                             s.samples);
}

QString hud_draw_cost_line(const StudioFrameStats::Summary& s) {
    return QString::asprintf("draw cost %.2f ms avg / %.2f ms p95", s.drawCostAverageMillis,
                             s.drawCostP95Millis);
}

StudioFrameHUDLines hud_lines(const std::optional<StudioFrameStats::Summary>& live,
                              bool sweepActive,
                              const std::optional<StudioFrameStats::Summary>& lastSweep) {
    StudioFrameHUDLines out;
    out.frameLine = live ? hud_frame_line(*live) : QStringLiteral("play, drag, or sweep to sample");
    if (live) out.drawCostLine = hud_draw_cost_line(*live);
    out.sweepRunning = sweepActive;
    // An earlier sweep's result is held back while a new one runs, so old figures are not taken
    // for current ones.
    if (!sweepActive && lastSweep) {
        out.sweepLine = QStringLiteral("sweep: ") + hud_frame_line(*lastSweep);
        out.sweepDrawCostLine = QStringLiteral("sweep ") + hud_draw_cost_line(*lastSweep);
    }
    return out;
}

}  // namespace velkor::studio
