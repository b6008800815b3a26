#include "velkor/player/volume_display.hpp"

#include "velkor/foundation/whole_number.hpp"
#include "velkor/theme/studio_symbol.hpp"

namespace velkor::player {

using theme::studio_symbol;

QString volumeIcon(double volume) {
    // A NaN volume falls through every comparison to the loudest symbol, so it
    // is named like the 0 it shows as a percentage.
    if (volume == 0 || volume != volume) return QLatin1String(studio_symbol("speaker.slash.fill"));
    if (volume < 0.33) return QLatin1String(studio_symbol("speaker.wave.1.fill"));
    if (volume < 0.66) return QLatin1String(studio_symbol("speaker.wave.2.fill"));
    return QLatin1String(studio_symbol("speaker.wave.3.fill"));
}

std::int64_t volumePercent(double volume) {
    return foundation::wholePart(volume * 100);
}

}  // namespace velkor::player
