/*
 * Lays out a piano keyboard as rectangles, finds the key under a point, and turns typed
 * characters, pitch ranges and click heights into pitches, octave windows and velocities.
 * Everything is computed afresh from the arguments and the layout's own fields, so nothing here is
 * cached or needs a call order. Both key lists feed the hit test, which therefore agrees with the
 * geometry they return. Pitches outside 0 to kStudioHighestPitch are dropped rather than clamped,
 * while spans and velocities are clamped into range.
 */
#include "velkor/studio/keyboard/keyboard_math.hpp"

#include <algorithm>
#include <cmath>

namespace velkor::studio {

double StudioKeyboardLayout::whiteKeyWidth() const {
    const int whites = 7 * octaves;
    if (size.width() > 0 && whites > 0) return size.width() / whites;
    return 0;
}

std::vector<StudioKeyboardKey> StudioKeyboardLayout::whiteKeys() const {
    std::vector<StudioKeyboardKey> out;
    const double w = whiteKeyWidth();
    for (int i = 0; i < octaves; ++i)
        for (int j = 0; j < 7; ++j) {
            // x comes from the slot numbers, not from out.size(), so a skipped pitch does not pull
            // later keys leftwards.
            const int pitch = basePitch + 12 * i + whiteOffsets[j];
            if (pitch > kStudioHighestPitch || pitch < 0) continue;  // the slot stays empty
            out.push_back({pitch, QRectF(w * (7 * i + j), 0, w, size.height())});
        }
    return out;
}

std::vector<StudioKeyboardKey> StudioKeyboardLayout::blackKeys() const {
    std::vector<StudioKeyboardKey> out;
    const double w = whiteKeyWidth();
    const double b = blackWidthRatio * w;
    const double h = blackHeightRatio * size.height();
    for (int i = 0; i < octaves; ++i)
        for (const auto& [s, k] : blackOffsets) {
            const int pitch = basePitch + 12 * i + s;
            if (pitch > kStudioHighestPitch || pitch < 0) continue;
            // Centres the black key on the right edge of white key k of its octave. With w = 20, b
            // = 12.4, i = 0 and k = 0 that is 20 - 6.2 = 13.8.
            const double x = w > 0 ? w * (7 * i + k + 1) - b / 2 : 0;
            out.push_back({pitch, QRectF(x, 0, b, h)});
        }
    return out;
}

std::optional<int> StudioKeyboardLayout::pitch(QPointF at) const {
    // Black keys lie over the white ones, so they must be tried first.
    for (const auto& k : blackKeys())
        if (studio_key_contains(k.rect, at)) return k.pitch;
    for (const auto& k : whiteKeys())
        if (studio_key_contains(k.rect, at)) return k.pitch;
    return std::nullopt;
}

bool studio_key_contains(const QRectF& r, QPointF p) {
    return r.x() <= p.x() && p.x() < r.x() + r.width() && r.y() <= p.y() &&
           p.y() < r.y() + r.height();
}

bool studio_is_black_key(int pitch) {
    // The second + 12 makes a negative remainder positive: -2 gives 10.
    switch (((pitch % 12) + 12) % 12) {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

namespace StudioMusicalTyping {

std::optional<int> semitone(QChar c) {
    const QChar lower = c.toLower();
    for (const auto& e : semitones)
        if (lower == QLatin1Char(e.key)) return e.semitones;
    return std::nullopt;
}

bool isOctaveShift(QChar c) {
    const QChar lower = c.toLower();
    return lower == QLatin1Char('z') || lower == QLatin1Char('x');
}

std::optional<int> pitch(QChar c, int basePitch) {
    const auto s = semitone(c);
    if (!s) return std::nullopt;
    const int p = basePitch + *s;
    if (p > kStudioHighestPitch || p < 0) return std::nullopt;
    return p;
}

}  // namespace StudioMusicalTyping

namespace StudioKeyboardSpan {

int clampBase(int base, int octaves) {
    const int n = std::clamp(octaves, 1, 9);
    const int highest = ((128 - 12 * n) / 12) * 12;
    const int snapped = (base / 12) * 12;  // truncates toward zero: -5 gives 0
    return std::clamp(snapped, 0, highest);
}

Window window(int lo, int hi) {
    const int base0 = (lo / 12) * 12;
    const int span = hi - base0;
    const int octaves = span <= 11 ? 1 : std::min((span + 12) / 12, 9);
    // Past nine octaves the bottom of the range is cut off.
    const int candidate = base0 + 12 * octaves > hi ? base0 : ((hi - 12 * octaves + 12) / 12) * 12;
    return {clampBase(candidate, octaves), octaves};
}

}  // namespace StudioKeyboardSpan

namespace StudioKeyboardVelocity {

int from(double y, double keyHeight) {
    if (!(keyHeight > 0)) return 100;
    double r = y / keyHeight;
    if (!(r >= 0)) r = 0;  // above the top edge, or not a number
    if (r > 1) r = 1;
    return kLowest + static_cast<int>(std::round(86.0 * r));  // std::round: halves away from zero
}

}  // namespace StudioKeyboardVelocity

}  // namespace velkor::studio
