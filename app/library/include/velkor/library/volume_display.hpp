#pragma once
// How the playback volume is shown wherever a control sets it: the speaker
// symbol and the whole percentage of its help text.

#include <QString>

namespace velkor::library {

// Exactly 0: crossed out; below 0.33 one wave, below 0.66 two, else three.
inline QString volumeIcon(double volume) {
    if (volume == 0) return QStringLiteral("speaker.slash.fill");
    if (volume < 0.33) return QStringLiteral("speaker.wave.1.fill");
    if (volume < 0.66) return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

// Truncated toward zero: 0.29 reads 28, as 0.29 × 100 is just below 29.
inline int volumePercent(double volume) {
    if (!(volume > 0)) return 0;
    if (volume >= 1) return 100;
    return static_cast<int>(volume * 100);
}

}  // namespace velkor::library
