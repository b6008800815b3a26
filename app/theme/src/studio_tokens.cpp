/*
 * Turns 0xRRGGBB values and token names into colours, blends two such values, and gives QML the
 * gradient's stops as a list of maps.
 */
#include "velkor/theme/studio_tokens.hpp"

#include <QVariantMap>

namespace velkor::theme {

QColor studio_rgb(uint32_t rgb) {
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

QColor studio_token(std::string_view name) {
    for (const auto& t : kStudioTokens)
        if (t.name == name) return studio_rgb(t.rgb);
    // An unknown name gives a valid black, so callers cannot tell it from a black token.
    return QColor(Qt::black);
}

// `t` is the share of `a`: red 0x8B (139) and 0x0F (15) at 0.8 give 111.2 + 3, about 114.
QColor studio_mixed(uint32_t a, uint32_t b, double t) {
    auto mix = [t](uint32_t x, uint32_t y, int shift) {
        const double xa = ((x >> shift) & 0xFF) / 255.0;
        const double yb = ((y >> shift) & 0xFF) / 255.0;
        return xa * t + (1.0 - t) * yb;
    };
    QColor c;
    c.setRgbF(static_cast<float>(mix(a, b, 16)), static_cast<float>(mix(a, b, 8)),
              static_cast<float>(mix(a, b, 0)), 1.0f);
    return c;
}

QVariantList StudioTokens::gradientStops() const {
    QVariantList out;
    for (const auto& s : kStudioGradientStops)
        out.push_back(QVariantMap{{"location", s.location}, {"color", studio_rgb(s.rgb)}});
    return out;
}

}  // namespace velkor::theme
