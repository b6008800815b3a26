#pragma once
// Today's drawing of the note grid (`drawPianoRoll` as it was before the
// notes and velocity heads were handed to the raster engine in fewer,
// cheaper steps): the reference the picture tests compare the drawing with.
#include <QPainter>

#include "velkor/studio/piano_roll/piano_roll_draw.hpp"

namespace velkor::studio::roll_testing {

void drawPianoRollToday(QPainter& p, const PianoRollFrame& f);

}  // namespace velkor::studio::roll_testing
