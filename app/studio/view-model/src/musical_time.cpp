/*
 * Converts between ticks, bars, note grids and seconds. A bar grid is either regular, counted from
 * a phase anchor, or follows a sorted list of downbeats, extended past both ends by the length of
 * its outermost bars. bar_start finds the bar holding a tick, and numbering, snapping and grid
 * lines build on it. Tempo conversions pick one segment and calculate from its start. Quarter
 * notes are 960 ticks throughout.
 */
#include "velkor/studio/view_model/musical_time.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::studio {

// Rounds towards minus infinity, where plain division rounds towards zero: -1 over 3840 gives -1,
// so a tick just before the anchor falls in the bar before it. The divisor must not be 0.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

namespace {

int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// The metre's bar length raised to 1, so no operation divides by zero.
int64_t regular(const StudioBarGrid& g) {
    return std::max<int64_t>(bar_length(g.timeSignature), 1);
}

const std::vector<int64_t>& D(const StudioBarGrid& g) {
    return g.downbeatTicks;
}

// The length assumed for bars before the first downbeat. The list must not be empty; two equal
// downbeats would give 0, so the result is raised to 1.
int64_t leading(const StudioBarGrid& g) {
    const auto& d = D(g);
    return d.size() == 1 ? regular(g) : std::max<int64_t>(d[1] - d[0], 1);
}

// The same for bars after the last downbeat, taken from the final pair.
int64_t trailing(const StudioBarGrid& g) {
    const auto& d = D(g);
    const size_t n = d.size();
    return n == 1 ? regular(g) : std::max<int64_t>(d[n - 1] - d[n - 2], 1);
}

// Bounds the line builders: a huge range over tiny bars ends after this many bars instead of
// filling memory.
constexpr int kMaxBars = 100000;

}  // namespace

// 3840 ticks make a whole note, so 4/4 gives 3840 and 6/8 gives 480 * 6 = 2880. The result is 0
// for a beat unit out of range, and not positive when beatsPerBar is not, so callers must check
// before dividing.
int64_t bar_length(const StudioTimeSignature& ts) {
    if (ts.beatUnit < 1 || ts.beatUnit > 3840) return 0;
    return static_cast<int64_t>(3840 / ts.beatUnit) * ts.beatsPerBar;
}

StudioBarGrid make_bar_grid(StudioTimeSignature ts, int64_t anchor, std::vector<int64_t> down) {
    // bar_start and the bounds searches need ascending downbeats. Duplicates are kept.
    std::sort(down.begin(), down.end());
    return StudioBarGrid{ts, anchor, std::move(down)};
}

std::string_view raw_value(StudioNoteGrid g) {
    switch (g) {
        case StudioNoteGrid::off:
            return "off";
        case StudioNoteGrid::bar:
            return "bar";
        case StudioNoteGrid::half:
            return "half";
        case StudioNoteGrid::quarter:
            return "quarter";
        case StudioNoteGrid::eighth:
            return "eighth";
        case StudioNoteGrid::sixteenth:
            return "sixteenth";
        case StudioNoteGrid::thirtySecond:
            return "thirtySecond";
        case StudioNoteGrid::eighthTriplet:
            return "eighthTriplet";
        case StudioNoteGrid::sixteenthTriplet:
            return "sixteenthTriplet";
    }
    return "off";
}

std::optional<StudioNoteGrid> note_grid_from_raw(std::string_view raw) {
    // Searches with raw_value itself, so both directions share one set of names. The match is
    // exact, including case.
    for (auto g : kAllNoteGrids)
        if (raw_value(g) == raw) return g;
    return std::nullopt;
}

// Among the named grids only off has no value, which is why snap and grid_lines may dereference
// the result once off and bar are dealt with. A triplet is a third of the next longer pair: 960 /
// 3 = 320 and 480 / 3 = 160.
std::optional<int64_t> note_grid_ticks(StudioNoteGrid g, const StudioTimeSignature& ts) {
    switch (g) {
        case StudioNoteGrid::off:
            return std::nullopt;
        case StudioNoteGrid::bar:
            return bar_length(ts);
        case StudioNoteGrid::half:
            return 1920;
        case StudioNoteGrid::quarter:
            return 960;
        case StudioNoteGrid::eighth:
            return 480;
        case StudioNoteGrid::sixteenth:
            return 240;
        case StudioNoteGrid::thirtySecond:
            return 120;
        case StudioNoteGrid::eighthTriplet:
            return 320;
        case StudioNoteGrid::sixteenthTriplet:
            return 160;
    }
    return std::nullopt;
}

int64_t bar_start(const StudioBarGrid& g, int64_t tick) {
    const auto& d = D(g);
    if (d.empty()) {
        const int64_t L = regular(g);
        return g.phaseAnchorTicks + floor_div(tick - g.phaseAnchorTicks, L) * L;
    }
    const int64_t n = static_cast<int64_t>(d.size());
    // Binary search for the last downbeat at or before the tick; found stays -1 when the tick lies
    // before them all.
    int64_t lo = 0, hi = n - 1, found = -1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        if (tick < d[mid]) {
            hi = mid - 1;
        } else {
            found = mid;
            lo = mid + 1;
        }
    }
    if (found < 0) {
        const int64_t h = leading(g);
        // Rounds up so that the bar starts at or before the tick. With a first downbeat at 4000,
        // bars of 3840 and tick 100, 3900 / 3840 rounds up to 2 and the bar starts at -3680.
        return d[0] - ceil_div(d[0] - tick, h) * h;
    }
    if (found == n - 1) {
        const int64_t t = trailing(g);
        // With downbeats 0, 3840 and 7600 the last length is 3760, so tick 12000 lies one bar
        // further on, in the bar starting at 11360.
        return d[n - 1] + floor_div(tick - d[n - 1], t) * t;
    }
    return d[found];
}

int64_t bar_length_containing(const StudioBarGrid& g, int64_t tick) {
    const auto& d = D(g);
    if (d.empty()) return regular(g);
    const int64_t s = bar_start(g, tick);
    if (s < d[0]) return leading(g);
    // The next downbeat after the start ends the bar; with none left, the bar lies in the extended
    // tail.
    auto it = std::upper_bound(d.begin(), d.end(), s);
    if (it != d.end()) return std::max<int64_t>(*it - s, 1);
    return trailing(g);
}

// The first downbeat opens bar 1, and the bar before it is 0, then -1. After n downbeats the count
// runs on: one length past the last of 3 is bar 4.
int64_t bar_number(const StudioBarGrid& g, int64_t tick) {
    const auto& d = D(g);
    if (d.empty()) return floor_div(tick - g.phaseAnchorTicks, regular(g)) + 1;
    const int64_t s = bar_start(g, tick);
    auto eq = std::lower_bound(d.begin(), d.end(), s);
    if (eq != d.end() && *eq == s) return 1 + (eq - d.begin());
    if (s < d[0]) return 1 - (d[0] - s) / leading(g);
    const int64_t n = static_cast<int64_t>(d.size());
    return n + (s - d[n - 1]) / bar_length_containing(g, tick);
}

// The index counts from 0 where bar_number counts from 1, so index 0 is the start of bar 1.
// Negative indexes reach back before the first downbeat.
int64_t tick_for_bar_index(const StudioBarGrid& g, int64_t index) {
    const auto& d = D(g);
    if (d.empty()) return g.phaseAnchorTicks + index * regular(g);
    const int64_t n = static_cast<int64_t>(d.size());
    if (index < 0) return d[0] + index * leading(g);
    if (index < n) return d[index];
    return d[n - 1] + (index - n + 1) * trailing(g);
}

int64_t snap(const StudioBarGrid& g, int64_t tick, StudioNoteGrid division) {
    if (division == StudioNoteGrid::off) return tick;
    if (division == StudioNoteGrid::bar) {
        if (bar_length(g.timeSignature) <= 0) return tick;
        const int64_t s = bar_start(g, tick);
        const int64_t e = s + bar_length_containing(g, tick);
        // A tie goes to the earlier line: in a bar from 0 to 3840, tick 1920 snaps to 0 and 1921
        // to 3840.
        return e - tick < tick - s ? e : s;
    }
    const int64_t step = *note_grid_ticks(division, g.timeSignature);
    // Steps are counted from the bar's start, not from tick 0, so the grid begins afresh in each
    // bar. Tick 4000 on a 240 grid is 160 into the bar at 3840; 240 is nearer than 0, giving 4080.
    const int64_t s = bar_start(g, tick);
    const int64_t d = tick - s;
    const int64_t lower = floor_div(d, step) * step;
    const int64_t upper = lower + step;
    return upper - d < d - lower ? s + upper : s + lower;
}

std::vector<int64_t> bar_lines(const StudioBarGrid& g, int64_t low, int64_t high) {
    std::vector<int64_t> out;
    int64_t s = bar_start(g, low);
    if (s > high) return out;
    for (int pass = 0; pass < kMaxBars; ++pass) {
        // The first bar may start before low; it is needed for stepping but is not reported.
        if (s >= low) out.push_back(s);
        s += bar_length_containing(g, s);
        if (s > high) break;
    }
    return out;
}

std::vector<int64_t> grid_lines(const StudioBarGrid& g, int64_t low, int64_t high,
                                StudioNoteGrid division) {
    if (division == StudioNoteGrid::off) return {};
    if (division == StudioNoteGrid::bar)
        return bar_length(g.timeSignature) > 0 ? bar_lines(g, low, high) : std::vector<int64_t>{};
    const int64_t step = *note_grid_ticks(division, g.timeSignature);
    std::vector<int64_t> out;
    int64_t s = bar_start(g, low);
    if (s > high) return out;
    for (int bar = 0; bar < kMaxBars; ++bar) {
        const int64_t e = s + bar_length_containing(g, s);
        // Stops short of the bar's end, as the next bar draws its own first line. In a bar of 3360
        // the half-note lines are 0 and 1920, then 3360 opens the next bar.
        for (int64_t x = s; x < e; x += step)
            if (x >= low && x <= high) out.push_back(x);
        if (e > high) break;
        s = e;
    }
    return out;
}

namespace {
// A map emptied by hand still converts, at the default tempo.
const engine_client::StudioTempoSegment kDefaultSegment{0, 0, 120};

// Takes the last segment in list order that has begun by this tick, so segments must be sorted by
// start. A tick before the first segment uses the first.
const engine_client::StudioTempoSegment& segment_by_ticks(const StudioTempoMap& m, int64_t tick) {
    if (m.segments.empty()) return kDefaultSegment;
    const auto* chosen = &m.segments.front();
    for (const auto& s : m.segments)
        if (s.startTicks <= tick) chosen = &s;
    return *chosen;
}
const engine_client::StudioTempoSegment& segment_by_seconds(const StudioTempoMap& m, double sec) {
    if (m.segments.empty()) return kDefaultSegment;
    const auto* chosen = &m.segments.front();
    for (const auto& s : m.segments)
        if (s.startSeconds <= sec) chosen = &s;
    return *chosen;
}
}  // namespace

// At 120 bpm, 1920 ticks are 2 beats, and 2 * 60 / 120 is 1 second after the segment's start.
double seconds_at_ticks(const StudioTempoMap& m, int64_t tick) {
    const auto& s = segment_by_ticks(m, tick);
    return s.startSeconds + (static_cast<double>(tick - s.startTicks) / 960.0 * 60.0) / s.bpm;
}

// Rounds to the nearest tick rather than cutting off, so small floating-point errors do not lose a
// tick when a position goes to seconds and back.
int64_t ticks_at_seconds(const StudioTempoMap& m, double seconds) {
    const auto& s = segment_by_seconds(m, seconds);
    return s.startTicks +
           static_cast<int64_t>(std::round((s.bpm * (seconds - s.startSeconds) / 60.0) * 960.0));
}

std::string StudioPitchName::label(uint8_t pitch) {
    // Pitch 60 takes names[0] and 60 / 12 - 2 = 3 as its octave; pitch 0 gets -2.
    return std::string(names[pitch % 12]) + std::to_string(static_cast<int>(pitch) / 12 - 2);
}

}  // namespace velkor::studio
