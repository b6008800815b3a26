/*
 * Reads the Studio's command-line switches and turns a requested range of bars into ticks. Bar
 * numbers come straight from the command line and may be huge, so parsing and tick arithmetic are
 * overflow-checked and give nothing instead of a wrapped number. Parsing yields 1-based bars; the
 * tick conversion then shifts them to the grid's 0-based indices.
 */
#include "velkor/studio/window/launch_arguments.hpp"

#include <algorithm>

namespace velkor::studio {

namespace {

// Signed overflow is undefined in C++, so the builtin detects it and the caller gets an empty
// result.
std::optional<int64_t> add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}
std::optional<int64_t> mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}
std::optional<int64_t> sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return std::nullopt;
    return r;
}
// The bar length of the metre, at least 1 tick.
int64_t metre_bar(const engine_client::StudioTimeSignature& ts) {
    // A zero unit would divide by zero, and one above 3840 would divide down to 0.
    if (ts.beatUnit < 1 || ts.beatUnit > 3840) return 1;
    // For 3/4 this is 3840 / 4 * 3 = 2880, and for 6/8 it is 480 * 6 = 2880.
    return std::max<int64_t>(static_cast<int64_t>(3840 / ts.beatUnit) * ts.beatsPerBar, 1);
}

}  // namespace

StudioLaunchArguments parse_launch_arguments(const QStringList& args) {
    StudioLaunchArguments out;
    out.hud = args.contains(QStringLiteral("--studio-hud"));
    out.perfSweep = args.contains(QStringLiteral("--studio-perf-sweep"));
    out.openMixer = args.contains(QStringLiteral("--studio-open-mixer"));
    out.autoplay = args.contains(QStringLiteral("--studio-autoplay"));
    // Only the first occurrence counts, well formed or not.
    const qsizetype i = args.indexOf(QStringLiteral("--studio-select-bars"));
    // The switch needs two values after it. The plain switches read above are kept even when this
    // one is incomplete or malformed.
    if (i < 0 || args.size() < i + 3) return out;
    const auto s = parse_bar_number(args[i + 1]);
    if (!s) return out;
    const auto e = parse_bar_number(args[i + 2]);
    if (!e) return out;
    if (*s > 0 && *e >= *s) out.selectBars = StudioBarSelection{*s, *e};
    return out;
}

// Accepts one optional sign and then ASCII digits only; spaces, a lone sign or any other character
// give an empty result.
std::optional<int64_t> parse_bar_number(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    qsizetype at = 0;
    bool negative = false;
    if (text[0] == u'+' || text[0] == u'-') {
        negative = text[0] == u'-';
        at = 1;
    }
    if (at == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c < u'0' || c > u'9') return std::nullopt;
        const int d = c.unicode() - u'0';
        // Accumulated negatively so that the most negative value fits.
        auto m = mul(v, 10);
        if (!m) return std::nullopt;
        // For "12", v goes 0, -1, -12, and the sign is turned at the end.
        auto n = sub(*m, d);
        if (!n) return std::nullopt;
        v = *n;
    }
    if (negative) return v;
    // The positive range is one shorter than the negative, so this value has no positive
    // counterpart.
    if (v == INT64_MIN) return std::nullopt;
    return -v;
}

// Inside the list a bar's own downbeat is used; outside it, bars are extrapolated at the spacing
// of the nearest two downbeats. With no downbeats at all, even bars are counted from the phase
// anchor.
std::optional<int64_t> checked_tick_for_bar_index(const engine_client::StudioBarGrid& g,
                                                  int64_t index) {
    const auto& d = g.downbeatTicks;
    if (d.empty()) {
        auto off = mul(index, metre_bar(g.timeSignature));
        return off ? add(g.phaseAnchorTicks, *off) : std::nullopt;
    }
    const int64_t n = static_cast<int64_t>(d.size());
    if (index >= 0 && index < n) return d[static_cast<size_t>(index)];
    if (index < 0) {
        // At least 1, so repeated or unsorted downbeats cannot stop or reverse the count.
        const int64_t lead =
            n == 1 ? metre_bar(g.timeSignature) : std::max<int64_t>(d[1] - d[0], 1);
        auto off = mul(index, lead);
        return off ? add(d[0], *off) : std::nullopt;
    }
    const int64_t trail =
        n == 1 ? metre_bar(g.timeSignature) : std::max<int64_t>(d[n - 1] - d[n - 2], 1);
    // Counts bars past the last downbeat: with downbeats 0, 3840 and 7680, index 4 is 2 bars on,
    // at 15360.
    auto off = mul(index - n + 1, trail);
    return off ? add(d[n - 1], *off) : std::nullopt;
}

std::optional<StudioBarSelectionTicks> bar_selection_ticks(const engine_client::StudioBarGrid& grid,
                                                           StudioBarSelection bars) {
    // first ≥ 1, so first − 1 and first − 3 cannot overflow.
    const auto a = checked_tick_for_bar_index(grid, bars.first - 1);
    // The last bar's number is the 0-based index of the bar after it, so the region runs to the
    // end of that bar. Bars 5 to 8 span indices 4 to 8, and the view scrolls to index 2, two bars
    // earlier.
    const auto b = checked_tick_for_bar_index(grid, bars.last);
    const auto scroll = checked_tick_for_bar_index(grid, bars.first - 3);
    if (!a || !b || !scroll) return std::nullopt;
    StudioBarSelectionTicks out;
    const int64_t lo = std::min(*a, *b);
    const int64_t hi = std::max(*a, *b);
    if (lo < hi) out.region = StudioTickSpan{std::max<int64_t>(0, lo), hi};
    out.scrollTicks = std::max<int64_t>(0, *scroll);
    return out;
}

}  // namespace velkor::studio
