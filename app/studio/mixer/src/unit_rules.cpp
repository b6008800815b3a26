/*
 * Parses and steps parameter values for callers that name the unit as a string, by looking up the
 * kit's unit and passing the call on with the limits as a range.
 */
#include "velkor/studio/mixer/unit_rules.hpp"

#include "velkor/studio/kit/param_unit.hpp"

namespace velkor::studio {

namespace {

studio::kit::StudioParamUnit unit_named(const QString& unit) {
    // An unknown name falls back to the plain unit instead of failing.
    return studio::kit::StudioParamUnit::fromRawValue(unit.toStdString())
        .value_or(studio::kit::StudioParamUnit::plain);
}

}  // namespace

std::optional<double> unit_parse(const QString& unit, const QString& text, double lower,
                                 double upper) {
    return unit_named(unit).parse(text, {lower, upper});
}

double unit_stepped(const QString& unit, double value, int steps, double lower, double upper) {
    return unit_named(unit).stepped(value, steps, {lower, upper});
}

}  // namespace velkor::studio
