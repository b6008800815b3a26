/*
 * Keeps rolling samples of frame intervals and draw costs and reduces the newest of them to
 * averages, 95th percentiles and a frame rate. recordDraw feeds the two bounded lists; summary
 * copies and sorts a window of them, so the lists keep their time order. A summary stored through
 * setLastSweepSummary can then be written out as JSON, but only when the environment names a file.
 * Clocks and environment can be injected; the app scheduler and the process environment stand in
 * when they are empty.
 */
#include "velkor/studio/view_model/frame_stats.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <vector>

#include "velkor/foundation/file_write.hpp"
#include "velkor/foundation/scheduler.hpp"

namespace velkor::studio {

namespace {

void push_trimmed(std::deque<double>& list, double v) {
    list.push_back(v);
    while (list.size() > StudioFrameStats::maxSamples)
        list.pop_front();
}

std::vector<double> newest(const std::deque<double>& list, std::size_t window) {
    const std::size_t n = std::min(window, list.size());
    return std::vector<double>(list.end() - static_cast<std::ptrdiff_t>(n), list.end());
}

// The sorted element at min(N - 1, floor(N * 0.95)).
double p95_of_sorted(const std::vector<double>& sorted) {
    // The input must not be empty: n - 1 would wrap around and the index would run past the end.
    // With 10 samples floor(9.5) picks index 9, the worst one; with 30, floor(28.5) picks index
    // 28, the second worst.
    const std::size_t n = sorted.size();
    const auto at = static_cast<std::size_t>(std::floor(static_cast<double>(n) * 0.95));
    return sorted[std::min(n - 1, at)];
}

std::string internet_date(double wallSeconds) {
    // Floor rather than a plain cast, so a fraction before the epoch also goes to the earlier
    // second: -0.5 becomes -1, not 0.
    const auto t = static_cast<std::time_t>(std::floor(wallSeconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

StudioFrameStats::StudioFrameStats(Clock clock, WallClock wall,
                                   engine_client::EnvironmentLookup environment)
    : clock_(std::move(clock)), wall_(std::move(wall)), environment_(std::move(environment)) {}

double StudioFrameStats::now() const {
    return clock_ ? clock_() : foundation::app_scheduler().uptime();
}

double StudioFrameStats::wallNow() const {
    return wall_ ? wall_() : foundation::app_scheduler().wallSeconds();
}

std::optional<std::string> StudioFrameStats::env(std::string_view name) const {
    if (environment_) return environment_(name);
    // getenv needs a terminated string, which a string_view does not promise, hence the copy. A
    // variable set to nothing comes back as an empty string, not as nullopt.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// startedAt must come from the same clock as now(), or the cost is meaningless. Intervals run from
// the end of one full-rate draw to the end of the next: ends at 1.000 and 1.016 add 0.016.
void StudioFrameStats::recordDraw(double startedAt, bool fullRate) {
    const double end = now();
    push_trimmed(drawCosts_, end - startedAt);
    if (!fullRate) {
        // The next full-rate draw starts a new chain.
        lastFullRateDraw_.reset();
        return;
    }
    if (lastFullRateDraw_) {
        const double gap = end - *lastFullRateDraw_;
        // A pause of idleGapSeconds or longer is no slow frame and is left out, as is a clock that
        // did not advance. The chain still goes on from this draw.
        if (gap > 0 && gap < idleGapSeconds) push_trimmed(intervals_, gap);
    }
    lastFullRateDraw_ = end;
}

void StudioFrameStats::reset() {
    intervals_.clear();
    drawCosts_.clear();
    lastFullRateDraw_.reset();
}

std::optional<StudioFrameStats::Summary> StudioFrameStats::summary(std::size_t window) const {
    std::vector<double> frames = newest(intervals_, window);
    // Too few intervals give no summary at all, so a window below 10 can never yield one.
    if (frames.size() < 10) return std::nullopt;
    std::sort(frames.begin(), frames.end());
    const auto n = static_cast<double>(frames.size());
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / n;
    Summary s;
    s.samples = static_cast<int>(frames.size());
    s.averageMillis = mean * 1000.0;
    s.p95Millis = p95_of_sorted(frames) * 1000.0;
    s.worstMillis = frames.back() * 1000.0;
    // An average interval of 0.016 s gives 62.5; the test keeps a zero mean from dividing.
    s.effectiveFPS = mean > 0 ? 1.0 / mean : 0.0;
    // Windowed on their own: the newest costs may include draws that added
    // no interval.
    std::vector<double> costs = newest(drawCosts_, window);
    if (!costs.empty()) {
        std::sort(costs.begin(), costs.end());
        s.drawCostAverageMillis = std::accumulate(costs.begin(), costs.end(), 0.0) /
                                  static_cast<double>(costs.size()) * 1000.0;
        s.drawCostP95Millis = p95_of_sorted(costs) * 1000.0;
    }
    return s;
}

std::string sweep_results_json(const StudioFrameStats::Summary& s, const std::string& context,
                               double wallSeconds) {
    // nlohmann's object keeps its members in sorted key order.
    nlohmann::json j = nlohmann::json::object();
    j["context"] = context;
    j["samples"] = s.samples;
    j["frame_interval_average_ms"] = s.averageMillis;
    j["frame_interval_p95_ms"] = s.p95Millis;
    j["frame_interval_worst_ms"] = s.worstMillis;
    j["effective_fps"] = s.effectiveFPS;
    j["draw_cost_average_ms"] = s.drawCostAverageMillis;
    j["draw_cost_p95_ms"] = s.drawCostP95Millis;
    j["date"] = internet_date(wallSeconds);
    // The replace handler puts a substitute character where the context holds invalid UTF-8; the
    // default handler would throw instead.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void StudioFrameStats::writeSweepResultsIfRequested(const std::string& context) {
    const std::optional<std::string> path = env("STUDIO_PERF_OUT");
    // An unset variable, an empty path and a missing sweep summary each end the call with nothing
    // written.
    if (!path || path->empty() || !lastSweepSummary_) return;
    try {
        (void)foundation::writeFileAtomically(
            QString::fromStdString(*path),
            QByteArray::fromStdString(sweep_results_json(*lastSweepSummary_, context, wallNow())));
    } catch (...) {
        // A sweep file that cannot be made is skipped without a word.
    }
}

void StudioFrameStats::setHudVisible(bool v) {
    if (v == hudVisible_) return;
    hudVisible_ = v;
    emit hudVisibleChanged();
}

void StudioFrameStats::setLastSweepSummary(std::optional<Summary> s) {
    if (s == lastSweepSummary_) return;
    lastSweepSummary_ = std::move(s);
    emit lastSweepSummaryChanged();
}

}  // namespace velkor::studio
