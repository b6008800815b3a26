#pragma once
// Today's drawing of the arrangement as the reference every picture test
// holds the canvas's drawing to, pixel for pixel: the same routines, but
// each clip drawn alone by `drawClip` as it always was: its name shaped
// and drawn afresh and its outline clipped smoothly first, where a paint of
// the rows lays each name out once and clips unsmoothed first.
#include <QPainter>

#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio::timeline_testing {

void drawTimelineToday(QPainter& p, const TimelineFrame& f);

}  // namespace velkor::studio::timeline_testing
