#pragma once
// The record bar's painted pieces as plain QPainter drawings: the input
// level meter's bar and the input scope. No Quick.

#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

#include <vector>

namespace velkor::studio {

// The meter scale's gradient across [x0, x1] at height y.
QLinearGradient studio_meter_gradient(double x0, double x1);

// One picture of the level meter's bar (the caption and lamp are controls).
struct StudioInputLevelFrame {
    double peakFraction = 0;
    double rmsFraction = 0;
    double hold = 0;  // the mark is drawn only above 0.01
    bool operator==(const StudioInputLevelFrame&) const = default;
};
// The 10-point bar in `bounds`: track, RMS bar at 55 %, peak bar, hold mark.
void drawInputLevelMeter(QPainter& p, const QRectF& bounds, const StudioInputLevelFrame& f);

// The scope on its rounded background with its outline, the trace clipped
// to it.
void drawInputScope(QPainter& p, const QRectF& bounds, const std::vector<double>& history,
                    bool active);
// The trace alone: the history mirrored about the centre line in `bounds`, the
// record colour while active, the faint one otherwise, at 85 %; the centre
// line over it. Fewer than two samples draw no trace.
void drawInputScopeTrace(QPainter& p, const QRectF& bounds, const std::vector<double>& history,
                         bool active);

}  // namespace velkor::studio
