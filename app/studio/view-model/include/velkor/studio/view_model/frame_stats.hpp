#pragma once
// How smoothly the studio's canvases draw: the cost of every draw and the
// time between consecutive draws while a canvas redraws continuously, kept
// as a rolling record and condensed into a summary on request. GUI thread
// only; nothing is locked.

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "velkor/engine_client/studio_paths.hpp"

namespace velkor::studio {

class StudioFrameStats final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hudVisible READ hudVisible WRITE setHudVisible NOTIFY hudVisibleChanged FINAL)

  public:
    struct Summary {
        int samples = 0;  // frame intervals summarised
        double averageMillis = 0;
        double p95Millis = 0;
        double worstMillis = 0;
        double effectiveFPS = 0;
        double drawCostAverageMillis = 0;
        double drawCostP95Millis = 0;
        bool operator==(const Summary&) const = default;
    };

    static constexpr std::size_t maxSamples = 2400;
    static constexpr double idleGapSeconds = 0.25;

    // Monotonic seconds: the clock the canvases read when a draw starts.
    using Clock = std::function<double()>;
    // Seconds since 1970, for the date of a sweep file.
    using WallClock = std::function<double()>;

    // Empty seams read the process-wide scheduler and environment.
    explicit StudioFrameStats(Clock clock = {}, WallClock wall = {},
                              engine_client::EnvironmentLookup environment = {});

    void setClock(Clock clock) { clock_ = std::move(clock); }
    void setWallClock(WallClock wall) { wall_ = std::move(wall); }
    void setEnvironment(engine_client::EnvironmentLookup environment) {
        environment_ = std::move(environment);
    }

    // Called by a canvas as the last step of each draw, with the clock
    // reading taken when the draw started; `fullRate` while it redraws
    // continuously (playing, sweeping, dragging).
    void recordDraw(double startedAt, bool fullRate);
    // Forgets the samples and the last full-rate draw; the flag and the
    // sweep summary stay.
    void reset();
    // The newest `window` samples; none with fewer than 10 frame intervals.
    std::optional<Summary> summary(std::size_t window) const;
    // Writes the last sweep summary to the file named by STUDIO_PERF_OUT,
    // replacing it; without the variable or a summary nothing happens, and
    // a failed write is dropped.
    void writeSweepResultsIfRequested(const std::string& context);

    const std::deque<double>& intervals() const { return intervals_; }
    const std::deque<double>& drawCosts() const { return drawCosts_; }
    const std::optional<double>& lastFullRateDraw() const { return lastFullRateDraw_; }

    bool hudVisible() const { return hudVisible_; }
    void setHudVisible(bool v);
    const std::optional<Summary>& lastSweepSummary() const { return lastSweepSummary_; }
    void setLastSweepSummary(std::optional<Summary> s);

  signals:
    void hudVisibleChanged();
    void lastSweepSummaryChanged();

  private:
    double now() const;
    double wallNow() const;
    std::optional<std::string> env(std::string_view name) const;

    Clock clock_;
    WallClock wall_;
    engine_client::EnvironmentLookup environment_;
    bool hudVisible_ = false;
    std::optional<Summary> lastSweepSummary_;
    std::optional<double> lastFullRateDraw_;
    std::deque<double> intervals_;
    std::deque<double> drawCosts_;
};

using StudioFrameSummary = StudioFrameStats::Summary;

// The summary's nine members in sorted key order, pretty-printed, with the
// date as an internet date-time in UTC without fractional seconds.
std::string sweep_results_json(const StudioFrameStats::Summary& s, const std::string& context,
                               double wallSeconds);

}  // namespace velkor::studio
