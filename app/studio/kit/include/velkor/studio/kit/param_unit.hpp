#pragma once
// The unit of a typed parameter value and, with it, how the value is typed
// and nudged: which unit a parameter's unit text means, the size of one step,
// moving by steps within the range, and reading typed text. Values are plain
// numbers in the unit's base scale: dB, Hz, ms, s, fractions for percent
// (0.5 is 50 %), the first term of a ratio (4 for 4:1), pan -1..+1, plain.
// Shared by the mixer, the effect and instrument editors and the palette.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velkor::studio::kit {

// The parameter's closed value range.
struct StudioParamRange {
    double lower = 0;
    double upper = 0;
    bool operator==(const StudioParamRange&) const = default;
};

class StudioParamUnit {
  public:
    enum Kind { decibels, hertz, milliseconds, seconds, percent, ratio, pan, plain };

    constexpr StudioParamUnit(Kind k) : kind_(k) {}
    constexpr Kind kind() const { return kind_; }
    constexpr bool operator==(const StudioParamUnit&) const = default;

    // Every case, in order.
    static const std::array<StudioParamUnit, 8>& allCases();
    // "decibels" ... "plain".
    std::string_view rawValue() const;
    // Exactly the eight raw texts, case-sensitive.
    static std::optional<StudioParamUnit> fromRawValue(std::string_view raw);

    // The unit a parameter table's unit text names ("dB", "kHz",
    // "ms", "%", ":1"...); anything else is plain. Never pan.
    static StudioParamUnit forSpecUnit(QStringView text);

    // The size of one step in this range.
    double step(StudioParamRange range) const;
    // `value` moved by `n` steps and kept in the range: hertz by one
    // semitone to a readable value, the others on the grid of `step`.
    double stepped(double value, int n, StudioParamRange range) const;
    // The number typed text stands for, not clamped (the range gives the
    // decibel words for minus infinity their meaning); none when it is no number.
    std::optional<double> parse(QStringView text, StudioParamRange range) const;

  private:
    Kind kind_;
};

}  // namespace velkor::studio::kit

template <>
struct std::hash<velkor::studio::kit::StudioParamUnit> {
    size_t operator()(velkor::studio::kit::StudioParamUnit u) const noexcept {
        return static_cast<size_t>(u.kind());
    }
};
