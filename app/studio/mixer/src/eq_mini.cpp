/*
 * Maps a small equalizer graph between pixels and audio units, and computes the response curve to
 * draw in it. The x axis is logarithmic in frequency; the y axis is linear in decibels, with 0 dB
 * at mid-height. A drag is held in drag_ until dragEnded hands it back as a commit; the stored
 * bands are not written during it, and effectiveBands lays the drag over a copy. For a curve,
 * bands become biquad coefficients whose decibels are summed at each frequency. The two meter
 * functions at the end stand apart and take -60 dB as their floor.
 */
#include "velkor/studio/mixer/eq_mini.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velkor::studio {

double StudioEqMini::xOf(double f, double w) const {
    // Pins a band outside minF..maxF to the nearer edge of the graph. With this argument order a
    // NaN frequency ends up as minF.
    const double lf = std::log10(std::max(minF, std::min(f, maxF)));
    return (lf - std::log10(minF)) / (std::log10(maxF) - std::log10(minF)) * w;
}

double StudioEqMini::frequencyAt(double x, double w) const {
    const double lo = std::log10(minF);
    // Inverse of xOf: halfway across gives the geometric mean of minF and maxF. The floor of 1
    // avoids a division by zero while the item has no width. x is not clamped here, so dragChanged
    // does that first.
    return std::pow(10.0, lo + (x / std::max(w, 1.0)) * (std::log10(maxF) - lo));
}

double StudioEqMini::yOf(double g, double h) const {
    const double c = std::clamp(g, -gainSpan, gainSpan);
    // Leaves 3 pixels free at the top and bottom: with h = 60, +gainSpan lands on y = 3, 0 dB on
    // 30 and -gainSpan on 57.
    return h / 2 - (h / 2 - 3) * c / gainSpan;
}

double StudioEqMini::gainAt(double y, double h) const {
    // Inverse of yOf but without its clamp, so the margins reach past gainSpan: h = 60 and y = 0
    // give 30/27 of it.
    return gainSpan * (h / 2 - y) / (h / 2 - 3);
}

std::vector<StudioEqBand> StudioEqMini::effectiveBands() const {
    std::vector<StudioEqBand> out = bands;
    // The drag's index comes from a band's own index field but serves here as a position, so bands
    // must be stored in index order from 0. The bounds check covers a list that shrank during the
    // drag, and the 0 that nearestBand returns for an empty list.
    if (drag_ && drag_->index >= 0 && static_cast<size_t>(drag_->index) < out.size()) {
        out[drag_->index].freqHz = drag_->freqHz;
        out[drag_->index].gainDB = drag_->gainDB;
    }
    return out;
}

namespace {

// One band's biquad, divided by a0.
struct EqCoefficients {
    double b0, b1, b2, a1, a2;
};

EqCoefficients eq_coefficients(const StudioEqBand& b, double sampleRate) {
    // A is the square root of the linear gain, hence 40 and not 20: +6 dB gives A of about 1.41,
    // and a peak gain of A * A, about 2.
    const double A = std::pow(10.0, b.gainDB / 40);
    // At most 0.45 of the sample rate keeps w0 below pi, so its sine, and with it alpha, stays
    // positive.
    const double f0 = std::min(std::max(b.freqHz, 10.0), 0.45 * sampleRate);
    const double q = std::clamp(b.q, 0.05, 10.0);
    const double w0 = 2 * std::numbers::pi * f0 / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double c = std::cos(w0);
    const double k = 2 * std::sqrt(A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    // The index picks the shape: 0 is a low shelf, 3 a high shelf, and other values a peaking
    // filter.
    if (b.index == 0) {
        b0 = A * ((A + 1) - (A - 1) * c + k);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - k);
        a0 = (A + 1) + (A - 1) * c + k;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - k;
    } else if (b.index == 3) {
        b0 = A * ((A + 1) + (A - 1) * c + k);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - k);
        a0 = (A + 1) - (A - 1) * c + k;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - k;
    } else {
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * c;
        a2 = 1 - alpha / A;
    }
    // After this division the leading denominator term is 1, which summed_response writes as a
    // literal.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The sum over the bands at one frequency, with the shared sines of w and 2w.
double summed_response(const std::vector<EqCoefficients>& coeffs, double cw, double sw, double c2w,
                       double s2w) {
    double sum = 0;
    for (const auto& k : coeffs) {
        // Both imaginary parts have their sign flipped, which is harmless because only magnitudes
        // are used.
        const double dr = 1 + k.a1 * cw + k.a2 * c2w;
        const double di = k.a1 * sw + k.a2 * s2w;
        const double nr = k.b0 + k.b1 * cw + k.b2 * c2w;
        const double ni = k.b1 * sw + k.b2 * s2w;
        const double num = std::hypot(nr, ni);
        const double den = std::hypot(dr, di);
        // Adding decibels multiplies the gains, so the sum is the response of the bands in series.
        // A zero magnitude has no finite logarithm and is left out.
        if (num > 0 && den > 0) sum += 20 * std::log10(num / den);
    }
    return sum;
}

std::vector<EqCoefficients> active_coefficients(const std::vector<StudioEqBand>& bands,
                                                double sampleRate) {
    std::vector<EqCoefficients> out;
    out.reserve(bands.size());
    // At 0 dB a band's numerator equals its denominator, so it can be dropped without changing the
    // sum.
    for (const auto& b : bands)
        if (std::abs(b.gainDB) >= 0.000001) out.push_back(eq_coefficients(b, sampleRate));
    return out;
}

}  // namespace

double StudioEqMini::responseDB(const std::vector<StudioEqBand>& bs, double f) const {
    const auto coeffs = active_coefficients(bs, sampleRate);
    const double w = 2 * std::numbers::pi * f / sampleRate;
    return summed_response(coeffs, std::cos(w), std::sin(w), std::cos(2 * w), std::sin(2 * w));
}

QPainterPath StudioEqMini::curvePath(const std::vector<StudioEqBand>& bs, double w,
                                     double h) const {
    // One segment per 3 pixels, but at least 24 for narrow graphs: w = 300 gives 100 segments and
    // 101 points.
    const int n = std::max(24, static_cast<int>(w / 3));
    const auto coeffs = active_coefficients(bs, sampleRate);
    QPainterPath path;
    for (int i = 0; i <= n; ++i) {
        const double x = static_cast<double>(i) / n * w;
        const double omega = 2 * std::numbers::pi * frequencyAt(x, w) / sampleRate;
        const double db = coeffs.empty()
                              ? 0
                              : summed_response(coeffs, std::cos(omega), std::sin(omega),
                                                std::cos(2 * omega), std::sin(2 * omega));
        const QPointF p(x, yOf(db, h));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    return path;
}

int StudioEqMini::nearestBand(QPointF p, double w, double) const {
    if (bands.empty()) return 0;
    int best = 0;
    double bestDistance = std::numeric_limits<double>::max();
    for (const auto& b : bands) {
        // Only the horizontal distance counts, so a press at any height picks the band closest on
        // the log axis.
        const double d = std::abs(xOf(b.freqHz, w) - p.x());
        if (d < bestDistance) {  // the earlier band keeps a tie
            bestDistance = d;
            best = b.index;
        }
    }
    return best;
}

void StudioEqMini::dragChanged(QPointF start, QPointF location, double w, double h) {
    // The band is picked once, from where the press began, and then kept, so dragging across
    // another band does not switch to it.
    const int index = drag_ ? drag_->index : nearestBand(start, w, h);
    const double x = std::clamp(location.x(), 0.0, std::max(w, 0.0));
    const double y = std::clamp(location.y(), 0.0, std::max(h, 0.0));
    drag_ = Drag{index, frequencyAt(x, w), gainAt(y, h)};
}

std::optional<StudioEqCommit> StudioEqMini::dragEnded() {
    std::optional<StudioEqCommit> out;
    if (drag_) {
        // The list can change during a drag, so q is read at the end and falls back to 1 if the
        // band is gone.
        const bool known = drag_->index >= 0 && static_cast<size_t>(drag_->index) < bands.size();
        out = StudioEqCommit{drag_->index, drag_->freqHz, drag_->gainDB,
                             known ? bands[drag_->index].q : 1.0};
    }
    drag_.reset();
    return out;
}

QString StudioEqMini::accessibilityValue() const {
    QStringList parts;
    for (const auto& b : bands)
        parts << QString::asprintf("%.0f Hz %.0f dB", b.freqHz, b.gainDB);
    return parts.join(QStringLiteral(", "));
}

double studio_meter_fraction(double db) {
    // std::clamp would pass a NaN through, so it needs its own exit.
    if (std::isnan(db)) return 0;
    return std::clamp((db + 60) / 60, 0.0, 1.0);
}

QString studio_meter_value_text(double peakDB) {
    // Not a number reads as silence too.
    if (!(peakDB > -60)) return QStringLiteral("silent");
    return QString::asprintf("peak %.0f dB", peakDB);
}

}  // namespace velkor::studio
