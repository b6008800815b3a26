/*
 * Holds the rules behind a music parameter form: keeping numbers in range, editing linked
 * parameters, listing picker choices, laying out columns and formatting times. The editing
 * functions take the parameters by value and return the changed copy, so the caller has to store
 * the result. The option tables are built once, on first use, and handed out by reference.
 */
#include "velkor/create/form_rules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velkor/theme/studio_symbol.hpp"

namespace velkor::create {

using generation::params::MusicParameters;
using generation::params::StudioGenerationMode;
using theme::studio_symbol;

double clampedDouble(double v, double low, double high) {
    // NaN compares false with everything, so it would pass through the max and min below
    // unchanged.
    if (std::isnan(v)) return low;
    return std::min(std::max(v, low), high);
}

double nonNegativeDouble(double v) {
    return v >= 0 ? v : 0;  // false for NaN too
}

std::int64_t nonNegativeInt(std::int64_t v) {
    return v >= 0 ? v : 0;
}

// The start yields to the end and never pushes it: with the end at 0.8, asking for 0.9 stores 0.8.
// NaN and negative input count as 0.
MusicParameters withCfgIntervalStart(MusicParameters p, double v) {
    double start = std::isnan(v) || v < 0 ? 0 : v;
    if (start > p.cfgIntervalEnd) start = p.cfgIntervalEnd;
    p.cfgIntervalStart = start;
    return p;
}

// Mirror of the start rule: with the start at 0.3, asking for 0.1 stores 0.3. NaN and anything
// above 1 count as 1.
MusicParameters withCfgIntervalEnd(MusicParameters p, double v) {
    double end = std::isnan(v) || v > 1 ? 1 : v;
    if (end < p.cfgIntervalStart) end = p.cfgIntervalStart;
    p.cfgIntervalEnd = end;
    return p;
}

// Any negative end means "up to the end of the track", not just the -1 written by
// withRepaintToEnd.
bool repaintToEnd(const MusicParameters& p) {
    return p.repaintEnd < 0;
}

MusicParameters withRepaintToEnd(MusicParameters p, bool on) {
    if (on) {
        p.repaintEnd = -1;
    } else if (p.repaintEnd < 0) {
        // Picks a concrete end at least one past the start: start 10 with duration 30 gives 30,
        // start 40 with duration 30 gives 41. An end that is already zero or more is left alone.
        p.repaintEnd = std::max(p.repaintStart + 1, p.duration);
    }
    return p;
}

bool extractStem(const MusicParameters& p, std::string_view name) {
    return std::find(p.extractStems.begin(), p.extractStems.end(), name) != p.extractStems.end();
}

// Rebuilds the selection by walking kExtractStems, so the result follows that list's order
// whatever the order of clicks. Duplicates collapse, and names outside the list are dropped.
MusicParameters withExtractStem(MusicParameters p, std::string_view name, bool on) {
    std::vector<std::string> out;
    for (std::string_view stem : kExtractStems) {
        const bool take = stem == name ? on : extractStem(p, stem);
        if (take) out.emplace_back(stem);
    }
    p.extractStems = std::move(out);
    return p;
}

// Snaps to the nearest step counted from the low bound. With range 0 to 1, step 0.05 and scale
// 100, 0.33 is 6.6 steps, rounds to 7 and returns 0.35. The step must round to at least one whole
// unit, as it is a divisor.
double snapToSlider(double v, const SliderRange& r) {
    if (std::isnan(v) || v <= r.low) return r.low;
    if (v >= r.high) return r.high;
    // In whole units of 1/scale: the bounds and the step are exact there.
    const double low = std::round(r.low * r.scale), step = std::round(r.step * r.scale);
    const double high = std::round(r.high * r.scale);
    const double k = std::round((v * r.scale - low) / step);
    // When the range is not a whole number of steps, the last step can overshoot: for 0 to 1 by
    // 0.6, 0.9 rounds to 1.2 and is cut back to 1.
    const double units = std::min(low + k * step, high);
    // Returns the bound itself rather than a recomputed quotient, so comparing with r.high holds
    // exactly.
    if (units == high) return r.high;
    return units / r.scale;
}

const std::array<PickerOption, 4>& timeSignatureOptions() {
    static const std::array<PickerOption, 4> options = {{
        {"4/4 (Standard)", "4", "4/4 Standard"},
        {"3/4 (Waltz)", "3", "3/4 Waltz"},
        {"2/4 (March)", "2", "2/4 March"},
        {"6/8 (Compound)", "6", "6/8 Compound"},
    }};
    return options;
}

const std::array<PickerOption, 8>& vocalLanguageOptions() {
    static const std::array<PickerOption, 8> options = {{
        {"Auto-detect", "", "Auto-detect"},
        {"English", "en", "en"},
        {"Chinese", "zh", "zh"},
        {"Japanese", "ja", "ja"},
        {"Korean", "ko", "ko"},
        {"French", "fr", "fr"},
        {"German", "de", "de"},
        {"Spanish", "es", "es"},
    }};
    return options;
}

const std::array<PickerOption, 2>& inferMethodOptions() {
    static const std::array<PickerOption, 2> options = {{
        {"ODE", "ode", "ODE"},
        {"SDE", "sde", "SDE"},
    }};
    return options;
}

std::string timeSignatureSpoken(std::string_view stored) {
    const auto& options = timeSignatureOptions();
    const int i = optionIndex(options, stored);
    // A stored value missing from the table is spoken as it stands.
    return i < 0 ? std::string(stored) : std::string(options[std::size_t(i)].spoken);
}

std::string vocalLanguageSpoken(std::string_view stored) {
    return stored.empty() ? std::string("Auto-detect") : std::string(stored);
}

// Fits n columns while n * min + (n - 1) * gap stays within the width. Width 300, min 90 and gap
// 10 give 310 / 100, so 3 columns of about 93.3. There is at least one column, never narrower than
// min even if that exceeds the width.
GridColumns adaptiveColumns(double width, double min, double max, double gap) {
    // Written as a negation so that NaN also takes this exit.
    if (!(width > 0)) return {1, min};
    const int count = std::max(1, int(std::floor((width + gap) / (min + gap))));
    const double each = (width - gap * (count - 1)) / count;
    return {count, std::clamp(each, min, max)};
}

double maxDuration(const std::string& serverURL) {
    return serverURL.empty() ? 180.0 : 480.0;
}

std::string maxDurationFormatted(double seconds) {
    // Drops the fraction instead of rounding: 90.9 reads "1:30".
    const auto whole = std::int64_t(seconds);
    const std::int64_t m = whole / 60, s = whole % 60;
    char buf[48];
    if (s == 0)
        std::snprintf(buf, sizeof buf, "%lld:00", (long long)m);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", (long long)m, (long long)s);
    return buf;
}

// Works in tenths throughout: 125.37 becomes 1254 tenths, then 2 minutes and 5.4 seconds, shown as
// "2:05.4". 59.96 rounds to 600 tenths and reads "1:00.0".
std::string formatSeconds(double seconds) {
    if (!std::isfinite(seconds)) return "--:--";
    // Tenths first: the seconds part can then never read 60.0.
    const double tenths = std::round(seconds * 10);
    const auto whole = std::int64_t(std::floor(tenths / 10));
    const std::int64_t m = whole / 60;
    const double rest = (tenths - double(m) * 600) / 10;
    char buf[48];
    // The width of 4 counts the decimal point, so 5.4 is padded to "05.4".
    std::snprintf(buf, sizeof buf, "%lld:%04.1f", (long long)m, rest);
    return buf;
}

// Flat keys use the U+266D sign, not the letter b, so "Bb major" equals no entry here.
const std::vector<std::string>& keyOptions() {
    static const std::vector<std::string> keys = {
        "C major", "G major", "D major", "A major", "E major", "B major", "F# major",
        "C# major", "F major", "B\u266D major", "E\u266D major", "A\u266D major",
        "A minor", "E minor", "B minor", "F# minor", "C# minor", "G# minor",
        "D minor", "G minor", "C minor", "F minor", "B\u266D minor", "E\u266D minor"};
    return keys;
}

const std::array<TaskModeInfo, 7>& taskModes() {
    static const std::array<TaskModeInfo, 7> modes = {{
        {StudioGenerationMode::textToMusic, "Text to Music", studio_symbol("text.below.photo"),
         "Text", "Generate new music from a text description."},
        {StudioGenerationMode::cover, "Cover / Style Transfer",
         studio_symbol("arrow.triangle.2.circlepath.doc.on.clipboard"), "Cover",
         "Create a new version using a reference track's style."},
        {StudioGenerationMode::continuation, "Continue Track", studio_symbol("arrow.right.to.line"),
         "Continue", "Extend an existing track with new audio."},
        {StudioGenerationMode::repaint, "Repaint", studio_symbol("paintbrush"), "Repaint",
         "Regenerate a specific time range within an existing track."},
        {StudioGenerationMode::extract, "Extract Stems", studio_symbol("rectangle.3.group"),
         "Extract", "Isolate individual instruments or stems from a mix."},
        {StudioGenerationMode::lego, "Lego (Stem Builder)", studio_symbol("square.stack.3d.up"),
         "Lego", "Generate a new stem that fits with existing tracks."},
        {StudioGenerationMode::autoComplete, "Auto-Complete", studio_symbol("wand.and.stars.inverse"),
         "Auto", "Automatically fill in missing instruments for a partial mix."},
    }};
    return modes;
}

// At exactly 1000 the picker is no longer a menu.
bool taskModePickerIsMenu(double availableWidth) {
    return availableWidth < 1000;
}

}  // namespace velkor::create
