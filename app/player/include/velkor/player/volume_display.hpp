#pragma once
// What a volume control shows for the player's volume: the speaker symbol and
// the whole percentage. The Create tab's and the Library tab's volume controls
// both read these, so the two never disagree.

#include <QString>
#include <cstdint>

namespace velkor::player {

// "speaker.slash.fill" at exactly 0, then wave 1, 2 and 3 from 0.33 and 0.66.
QString volumeIcon(double volume);

// volume x 100 with the fraction dropped (0.29 gives 28: 0.29 x 100 lies just
// below 29); a volume that is not finite gives 0.
std::int64_t volumePercent(double volume);

}  // namespace velkor::player
