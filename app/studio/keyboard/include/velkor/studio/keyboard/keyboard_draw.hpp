#pragma once
// The keys of the playable keyboard drawn with a plain QPainter: idle and lit
// white keys, the seams between them, idle and lit black keys (five batched
// path operations whatever the number of keys), then a label on each C when
// the white keys are wide enough to hold one.

#include <QColor>
#include <QSizeF>

#include <bitset>
#include <set>

class QPainter;

namespace velkor::studio {

struct KeyboardFrame {
    int basePitch = 48;
    int octaves = 3;
    QSizeF size;
    std::bitset<128> lit;

    // Pitches outside 0...127 are dropped.
    static std::bitset<128> litOf(const std::set<int>& pitches);
    bool operator==(const KeyboardFrame&) const = default;
};

inline constexpr double kKeyboardLabelMinWhiteWidth = 17;

QColor keyboard_idle_white();   // opaque sRGB grey 0.88
QColor keyboard_idle_black();   // grey 0.1
QColor keyboard_label_color();  // grey 0.14

void drawKeyboard(QPainter& p, const KeyboardFrame& frame);

}  // namespace velkor::studio
