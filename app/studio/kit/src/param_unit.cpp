/*
 * Converts typed text into a number in the unit's base scale and moves such numbers up or down by
 * readable steps. parse normalises the text, strips the unit's marks, lets read_number judge what
 * remains and then scales the result. stepped takes its grid from step, except for hertz, which
 * moves by a frequency ratio, and its result is kept in the range, while parse leaves an outside
 * value as it is.
 */
#include "velkor/studio/kit/param_unit.hpp"

#include <algorithm>
#include <cmath>

#include "velkor/studio/kit/number_reader.hpp"

namespace velkor::studio::kit {

namespace {

// Indexed by Kind: rawValue looks up by the enum value and fromRawValue casts the index back, so
// the order here must match the enum.
constexpr std::array<std::string_view, 8> kUnitRawValues{
    "decibels", "hertz", "milliseconds", "seconds", "percent", "ratio", "pan", "plain"};

constexpr double kSemitone = 1.0594630943592953;  // 2^(1/12)

// Nearest integer, halves away from zero; then to six places.
double to_six_places(double v) {
    return std::round(v * 1'000'000.0) / 1'000'000.0;
}

double clamped_into(double v, StudioParamRange r) {
    // Catches NaN and both infinities, so even +infinity becomes the lower bound, not the upper.
    if (!std::isfinite(v)) return r.lower;
    return std::min(std::max(v, r.lower), r.upper);
}

// Every occurrence of each piece, in the order given.
QString without(QString text, std::initializer_list<const char16_t*> pieces) {
    // Callers list longer pieces first: removing "db" before "dbtp" would leave "tp" behind and
    // the number would be refused.
    for (const char16_t* p : pieces)
        text.remove(QString::fromUtf16(p));
    return text;
}

}  // namespace

const std::array<StudioParamUnit, 8>& StudioParamUnit::allCases() {
    static const std::array<StudioParamUnit, 8> all{decibels, hertz, milliseconds, seconds,
                                                    percent,  ratio, pan,          plain};
    return all;
}

std::string_view StudioParamUnit::rawValue() const {
    return kUnitRawValues[static_cast<size_t>(kind_)];
}

std::optional<StudioParamUnit> StudioParamUnit::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < kUnitRawValues.size(); ++i)
        if (kUnitRawValues[i] == raw) return StudioParamUnit(static_cast<Kind>(i));
    return std::nullopt;
}

StudioParamUnit StudioParamUnit::forSpecUnit(QStringView text) {
    const QString t = text.trimmed().toString().toLower();
    if (t == u"db" || t == u"dbtp" || t == u"dbfs") return decibels;
    if (t == u"hz" || t == u"khz") return hertz;
    if (t == u"ms") return milliseconds;
    if (t == u"s" || t == u"sec") return seconds;
    if (t == u"%") return percent;
    if (t == u":1") return ratio;
    return plain;
}

double StudioParamUnit::step(StudioParamRange range) const {
    const double lo = range.lower, hi = range.upper;
    switch (kind_) {
        case decibels:
            return 1;
        case hertz:
            return std::max(lo, 1.0);
        case milliseconds:
            return hi <= 10 ? 0.1 : hi <= 200 ? 1 : 10;
        case seconds:
            return 0.01;
        case percent:
            return 0.01;
        case ratio:
            return 0.1;
        case pan:
            return 0.05;
        case plain:
            return hi - lo <= 4 ? 0.05 : hi <= 100 ? 0.1 : 1;
    }
    return 1;
}

double StudioParamUnit::stepped(double value, int n, StudioParamRange range) const {
    if (n == 0) return clamped_into(value, range);
    double result = 0;
    if (kind_ == hertz) {
        // One semitone, whatever the size of n, to a value a person reads easily.
        const double s = clamped_into(value, range);
        const double candidate = n >= 1 ? s * kSemitone : s / kSemitone;
        // Two decimals below 10, whole numbers below 1000, tens above: 440 goes up to 466, and
        // 1000 to 1060.
        double readable = candidate < 10     ? std::round(candidate * 100) / 100
                          : candidate < 1000 ? std::round(candidate)
                                             : std::round(candidate / 10) * 10;
        // For small values the semitone can round back to the start: 0.05 goes to 0.053 and then
        // to 0.05 again. A fixed increment keeps the key press from doing nothing, so n = 1 gives
        // 0.06.
        if (std::abs(readable - s) < 1e-9)
            readable = s + n * (s < 10 ? 0.01 : s < 1000 ? 1.0 : 10.0);
        result = to_six_places(readable);
    } else {
        const double t = step(range);
        const double q = value / t;
        // The quotient of a value on the grid can miss its integer slightly: 0.3 / 0.1 is just
        // under 3. Without the tolerance below, floor would give 2 and a step up would end at 0.3
        // again.
        const double nearest = std::round(q);
        // Between grid lines the first step goes to the neighbouring line.
        const double index = std::abs(q - nearest) <= 1e-6 ? nearest
                             : n > 0                       ? std::floor(q)
                                                           : std::ceil(q);
        // With a step of 1, 0.37 goes up to 1 (floor 0, plus 1) and down to 0 (ceil 1, minus 1).
        // Rounding removes binary noise such as 0.05 * 3 = 0.15000000000000002.
        result = to_six_places(t * (index + n));
    }
    if (!std::isfinite(result)) return range.lower;
    return std::min(std::max(result, range.lower), range.upper);
}

std::optional<double> StudioParamUnit::parse(QStringView typed, StudioParamRange range) const {
    const QString text = normalize_typed_text(typed);
    if (text.isEmpty()) return std::nullopt;
    auto times = [](std::optional<double> v, double factor) -> std::optional<double> {
        if (!v) return std::nullopt;
        return *v * factor;
    };
    auto over = [](std::optional<double> v, double divisor) -> std::optional<double> {
        if (!v) return std::nullopt;
        return *v / divisor;
    };
    switch (kind_) {
        case decibels: {
            // Tested before read_number, which would read "inf" as an infinite value. A typed
            // U+2212 minus has already become "-" and matches too.
            for (const char16_t* word :
                 {u"-inf", u"-\u221e", u"inf", u"-infinity", u"off", u"-inf db"})
                if (text == QStringView(word)) return range.lower;
            return read_number(without(text, {u"dbtp", u"dbfs", u"db"}));
        }
        case hertz: {
            // Has to be noted before the letters are stripped: "1.2 kHz" leaves "1.2 ", which then
            // becomes 1200.
            const bool kilo = text.contains(u'k');
            return times(read_number(without(text, {u"khz", u"hz", u"k"})), kilo ? 1000 : 1);
        }
        case milliseconds:
            // "ms" is tested first because it also ends in "s": "5 ms" stays 5, while "0.5 s"
            // becomes 500.
            if (text.contains(u"ms")) return read_number(without(text, {u"msec", u"ms"}));
            if (text.endsWith(u's')) return times(read_number(without(text, {u"sec", u"s"})), 1000);
            return read_number(text);
        case seconds:
            if (text.contains(u"ms"))
                return over(read_number(without(text, {u"msec", u"ms"})), 1000);
            return read_number(without(text, {u"sec", u"s"}));
        case percent:
            // The sign is optional: "50" and "50%" both give 0.5.
            return over(read_number(without(text, {u"%"})), 100);
        case ratio:
            return read_number(without(text, {u":1"}));
        case pan: {
            if (text == u"c" || text == u"centre" || text == u"center" || text == u"0") return 0.0;
            QStringView rest = text;
            double sign = 1;
            // Typed pan is in hundredths: "L30" gives -0.3, "R30" and "30" give 0.3. A lone "l" or
            // "r" leaves an empty rest, which is no number.
            if (rest.startsWith(u'l')) {
                rest = rest.sliced(1);
                sign = -1;
            } else if (rest.startsWith(u'r')) {
                rest = rest.sliced(1);
            }
            const auto v = read_number(rest);
            if (!v) return std::nullopt;
            return sign * *v / 100;
        }
        case plain:
            return read_number(text);
    }
    return std::nullopt;
}

}  // namespace velkor::studio::kit
