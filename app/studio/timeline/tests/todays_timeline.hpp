#pragma once
// Today's drawing of the arrangement, kept as it stood before the canvas
// learned to keep its clip names between frames: the reference every picture
// test holds the canvas's drawing to, pixel for pixel. Only the track rows'
// clips are its own copy (their names drawn afresh each time); the ruler,
// grid, waveforms, note bars, take lanes, loop strip and playhead are the
// library's.
#include <QPainter>

#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio::timeline_testing {

void drawTimelineToday(QPainter& p, const TimelineFrame& f);

}  // namespace velkor::studio::timeline_testing
