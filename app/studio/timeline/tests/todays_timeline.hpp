#pragma once
// Today's drawing of the arrangement as the reference every picture test
// holds the canvas's drawing to: the same routines, but each clip drawn
// alone by `drawClip` as it always was: its name shaped and drawn afresh,
// its outline clipped smoothly first and its waveform and note bars filled
// as outlines under that clip, where a paint of the rows lays each name out
// once and fills waveforms and note bars as device pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>

#include "velkor/studio/timeline/timeline_frame.hpp"

namespace velkor::studio::timeline_testing {

void drawTimelineToday(QPainter& p, const TimelineFrame& f);

// Paints a frame with one of the two drawings onto a fresh target, as the
// caller sets its targets up (format, size, scale).
using PaintFrame =
    std::function<QImage(void (*draw)(QPainter&, const TimelineFrame&), const TimelineFrame&)>;

// Whether `drawTimeline` paints `f` as a person sees today's drawing: the
// frame without its waveforms and note bars today's within a few levels a
// channel (clip bodies, names, fades, selection, grid, ruler, playhead;
// bodies and fades are covered as the engine covers them); with them, every
// pixel that differs lies inside a clip within one device pixel of the edge
// of today's shape there (a waveform's outline or a note bar, within the
// clip's rounded outline); no note bar today shows is missing, and in no
// device column does a waveform reach less high or low than today's.
// `scale` is the targets' device pixels per point.
::testing::AssertionResult drawsLikeToday(const TimelineFrame& f, const PaintFrame& paint,
                                          double scale = 1);

// The frame without its waveforms and note bars (no tile outlines, no bars).
TimelineFrame withoutShapes(const TimelineFrame& f);

}  // namespace velkor::studio::timeline_testing
