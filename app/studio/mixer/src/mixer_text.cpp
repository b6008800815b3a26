/*
 * Formats pan, percentage, level and whole-number values as label text, and names the system's
 * fixed-width font.
 */
#include "velkor/studio/mixer/mixer_text.hpp"

#include <QFontDatabase>

#include <cmath>

namespace velkor::studio {

QString studio_pan_label(double x) {
    // Less than 0.02 from the middle reads as centred; 0.02 itself gives R2 and -0.5 gives L50.
    if (std::abs(x) < 0.02) return QStringLiteral("C");
    if (x < 0) return QStringLiteral("L%1").arg(static_cast<long long>(std::round(-100 * x)));
    return QStringLiteral("R%1").arg(static_cast<long long>(std::round(100 * x)));
}

QString studio_pct_label(double x) {
    return QStringLiteral("%1%").arg(static_cast<long long>(std::round(100 * x)));
}

QString studio_level_text(std::optional<double> v, const QString& unit) {
    // Written as a negated comparison so that NaN shows dashes too, like -120 and below.
    if (!v || !(*v > -120)) return QStringLiteral("--");
    if (unit.isEmpty()) return QString::asprintf("%.1f", *v);
    return QString::asprintf("%.1f ", *v) + unit;
}

QString StudioMixerText::fixedFamily() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString StudioMixerText::whole(double x) {
    return QString::number(static_cast<long long>(std::round(x)));
}

}  // namespace velkor::studio
