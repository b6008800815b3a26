#pragma once
// How the mixer's controls read and step a typed value: the studio's shared
// parameter units, named by their raw text ("decibels", "percent", ...).

#include <QString>

#include <optional>

namespace velkor::studio {

// The number typed text stands for in `unit`, not limited to [lower, upper];
// none for text that is no number. An unknown unit reads as "plain".
std::optional<double> unit_parse(const QString& unit, const QString& text, double lower,
                                 double upper);
// `value` moved by `steps` grid steps of `unit`, kept inside [lower, upper].
double unit_stepped(const QString& unit, double value, int steps, double lower, double upper);

}  // namespace velkor::studio
