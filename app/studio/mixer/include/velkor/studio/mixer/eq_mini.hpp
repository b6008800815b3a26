#pragma once
// The mini EQ's rules: the summed response curve of a track's bands, the
// axes, the band nearest to a press and the drag that moves it, committed
// once when the drag ends. Plain C++ over QtGui's path type.

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

#include "velkor/engine_client/records.hpp"

namespace velkor::studio {

using engine_client::StudioEqBand;

struct StudioEqCommit {
    int index = 0;
    double freqHz = 0;
    double gainDB = 0;
    double q = 1;
    bool operator==(const StudioEqCommit&) const = default;
};

class StudioEqMini {
  public:
    struct Drag {
        int index = 0;
        double freqHz = 0;
        double gainDB = 0;
    };

    std::vector<StudioEqBand> bands;  // by index, each at its own position
    double sampleRate = 48000;
    double minF = 30;
    double maxF = 18000;
    double gainSpan = 15;

    const std::optional<Drag>& drag() const { return drag_; }

    double xOf(double f, double w) const;
    double frequencyAt(double x, double w) const;
    double yOf(double g, double h) const;
    double gainAt(double y, double h) const;

    std::vector<StudioEqBand> effectiveBands() const;
    // The summed response in dB at `f` (not limited to the span).
    double responseDB(const std::vector<StudioEqBand>& bands, double f) const;
    QPainterPath curvePath(const std::vector<StudioEqBand>& bands, double w, double h) const;
    int nearestBand(QPointF p, double w, double h) const;

    // Every change of a drag that started at `start`; the band is chosen once.
    void dragChanged(QPointF start, QPointF location, double w, double h);
    // The commit of the drag, if it changed anything; the drag is cleared always.
    std::optional<StudioEqCommit> dragEnded();
    void cancelDrag() { drag_.reset(); }

    // "EQ, 4 bands" whatever the count; the committed bands as "%.0f Hz %.0f dB".
    static QString accessibilityLabel() { return QStringLiteral("EQ, 4 bands"); }
    QString accessibilityValue() const;

  private:
    std::optional<Drag> drag_;
};

// The meter's scale: (L + 60) / 60 limited to 0…1; not a number gives 0.
double studio_meter_fraction(double db);
// "silent" at -60 dB or lower, else "peak %.0f dB".
QString studio_meter_value_text(double peakDB);

}  // namespace velkor::studio
