#pragma once
// The playable keyboard's arithmetic, apart from any view or state: where each
// key of a span lies and which key a point hits, which computer keys play
// which notes, how a span is kept on a C inside the MIDI range and fitted
// around played pitches, and how the height of a click becomes a velocity.

#include <QChar>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velkor::studio {

inline constexpr int kStudioHighestPitch = 127;

struct StudioKeyboardKey {
    int pitch = 0;
    QRectF rect;
    bool operator==(const StudioKeyboardKey&) const = default;
};

struct StudioKeyboardLayout {
    int basePitch = 48;
    int octaves = 3;
    QSizeF size;

    static constexpr std::array<int, 7> whiteOffsets{0, 2, 4, 5, 7, 9, 11};
    // (semitone offset, index of the white key to its left)
    static constexpr std::array<std::pair<int, int>, 5> blackOffsets{
        {{1, 0}, {3, 1}, {6, 3}, {8, 4}, {10, 5}}};
    static constexpr double blackWidthRatio = 0.62;
    static constexpr double blackHeightRatio = 0.62;

    double whiteKeyWidth() const;
    std::vector<StudioKeyboardKey> whiteKeys() const;
    std::vector<StudioKeyboardKey> blackKeys() const;
    // Black keys lie over the white ones, so they are tried first.
    std::optional<int> pitch(QPointF at) const;
};

// A rectangle holds x <= px < x + w and y <= py < y + h: a shared edge belongs
// to the right-hand key, the bottom edge to none, an empty rectangle nothing.
bool studio_key_contains(const QRectF& r, QPointF p);
bool studio_is_black_key(int pitch);

namespace StudioMusicalTyping {
// The middle letter row plays the white keys, the row above the black ones.
struct Entry {
    char key;
    int semitones;
};
inline constexpr std::array<Entry, 18> semitones{{{'a', 0},
                                                  {'w', 1},
                                                  {'s', 2},
                                                  {'e', 3},
                                                  {'d', 4},
                                                  {'f', 5},
                                                  {'t', 6},
                                                  {'g', 7},
                                                  {'y', 8},
                                                  {'h', 9},
                                                  {'u', 10},
                                                  {'j', 11},
                                                  {'k', 12},
                                                  {'o', 13},
                                                  {'l', 14},
                                                  {'p', 15},
                                                  {';', 16},
                                                  {'\'', 17}}};
std::optional<int> semitone(QChar c);
bool isOctaveShift(QChar c);
std::optional<int> pitch(QChar c, int basePitch);
}  // namespace StudioMusicalTyping

namespace StudioKeyboardSpan {
struct Window {
    int base = 0;
    int octaves = 1;
    bool operator==(const Window&) const = default;
};
int clampBase(int base, int octaves);
// lo <= hi
Window window(int lo, int hi);
}  // namespace StudioKeyboardSpan

namespace StudioKeyboardVelocity {
int from(double y, double keyHeight);
inline constexpr int kLowest = 32;
inline constexpr int kHighest = 118;
}  // namespace StudioKeyboardVelocity

}  // namespace velkor::studio
