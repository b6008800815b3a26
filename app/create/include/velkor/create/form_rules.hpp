#pragma once
// The parameter form's rules that need no window: the value bindings that
// clamp or map a control's value before it reaches the parameters, the card
// grid's columns, the longest track the duration control allows and the
// form's time texts, the key names and the task modes' table.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::create {

// ---- value bindings: each reads the record, changes one field, returns it ----

// v raised to `low`, then lowered to `high`; not a number stores `low`.
double clampedDouble(double v, double low, double high);
// v when 0 or more, else 0 (not a number too).
double nonNegativeDouble(double v);
std::int64_t nonNegativeInt(std::int64_t v);
// The CFG interval's start: raised to 0 (not a number: 0), then lowered to the current end.
generation::params::MusicParameters withCfgIntervalStart(generation::params::MusicParameters p,
                                                         double v);
// Its end: lowered to 1 (not a number: 1), then raised to the current start.
generation::params::MusicParameters withCfgIntervalEnd(generation::params::MusicParameters p,
                                                       double v);
// "To end of track": whether `repaintEnd` is negative; on stores -1; off keeps
// an end already 0 or more, else stores the larger of start + 1 s and the duration.
bool repaintToEnd(const generation::params::MusicParameters& p);
generation::params::MusicParameters withRepaintToEnd(generation::params::MusicParameters p,
                                                     bool on);
// The stems of the extract check boxes, in their order.
inline constexpr std::array<std::string_view, 6> kExtractStems = {"vocals", "drums", "bass",
                                                                  "guitar", "piano", "other"};
// Whether the stored list holds exactly that name.
bool extractStem(const generation::params::MusicParameters& p, std::string_view name);
// The list rebuilt in the boxes' order: the name when on, each other stem when already held.
generation::params::MusicParameters withExtractStem(generation::params::MusicParameters p,
                                                    std::string_view name, bool on);

// ---- sliders, readouts and pickers of guidance and the advanced controls ----

// A slider's range and step; `scale` makes the bounds and the step whole
// numbers, so a snapped value is the double nearest its decimal.
struct SliderRange {
    double low;
    double high;
    double step;
    int scale;
};
inline constexpr SliderRange kCfgGuidanceRange{1.0, 20.0, 0.5, 10};
inline constexpr SliderRange kLmTemperatureRange{0.1, 2.0, 0.1, 10};
inline constexpr SliderRange kLmGuidanceRange{0.5, 10.0, 0.5, 10};
inline constexpr SliderRange kLmTopPRange{0.0, 1.0, 0.05, 100};
// The lower bound plus the nearest whole number of steps, within the range;
// the ends are exactly the bounds; not a number gives the lower bound.
double snapToSlider(double v, const SliderRange& r);

struct PickerOption {
    const char* shown;
    const char* stored;
    const char* spoken;  // the accessible value
};
// The time signatures in display order; the stored value is the numerator.
const std::array<PickerOption, 4>& timeSignatureOptions();
// Auto-detect (the empty code) and seven languages, in display order.
const std::array<PickerOption, 8>& vocalLanguageOptions();
// The two inference methods, "ODE" and "SDE".
const std::array<PickerOption, 2>& inferMethodOptions();
// The option's place for a stored value; -1 when none carries it.
template <std::size_t N>
int optionIndex(const std::array<PickerOption, N>& options, std::string_view stored) {
    for (std::size_t i = 0; i < N; ++i)
        if (stored == options[i].stored) return int(i);
    return -1;
}
// The table's spoken value, or the stored value itself when no option carries it.
std::string timeSignatureSpoken(std::string_view stored);
// "Auto-detect" for the empty code, else the code itself.
std::string vocalLanguageSpoken(std::string_view stored);

// ---- the card grid ----

// As many columns of at least `min` as fit with `gap` between them (at least
// one), each widened up to `max`: the form's grid is 200–400 with 12 between.
struct GridColumns {
    int count = 1;
    double width = 200;
    bool operator==(const GridColumns&) const = default;
};
GridColumns adaptiveColumns(double width, double min = 200, double max = 400, double gap = 12);

// ---- durations and times ----

// 480 s when a self-hosted server address is set (any text, even a space), else 180 s.
double maxDuration(const std::string& serverURL);
// "m:00", or "m:ss" when seconds are left over, of the whole seconds.
std::string maxDurationFormatted(double seconds);
// Minutes, a colon, the seconds with one decimal padded to four characters;
// rounded to tenths first, so 59.96 reads "1:00.0".
std::string formatSeconds(double seconds);

// ---- the Key card and the task modes ----

const std::vector<std::string>& keyOptions();

struct TaskModeInfo {
    generation::params::StudioGenerationMode mode;
    const char* menuTitle;
    const char* symbol;
    const char* segmentTitle;
    const char* description;
};
// The seven modes in the order of their cases.
const std::array<TaskModeInfo, 7>& taskModes();
// Below 1,000 points the picker is a pop-up menu, from 1,000 a segmented control.
bool taskModePickerIsMenu(double availableWidth);

}  // namespace velkor::create
