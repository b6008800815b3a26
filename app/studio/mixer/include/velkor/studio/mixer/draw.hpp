#pragma once
// Plain QPainter drawing of the mixer's controls, shared by the painted
// Quick items and by tests and benchmarks that draw into a QImage.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <vector>

#include "velkor/studio/mixer/eq_mini.hpp"

namespace velkor::studio {

// The dial in `dial` (a square): disc, value arc of `arcFraction` of a turn
// from 135° clockwise, and the pointer at `pointerDegrees`.
void drawKnob(QPainter& p, const QRectF& dial, double arcFraction, double pointerDegrees,
              const QColor& accent);
// The fader track (groove, 0 dB mark, thumb with its shadow) for a shown gain in dB.
void drawFader(QPainter& p, const QRectF& track, double shownDB, const QColor& accent);
// The level meter: RMS fill with its gradient and the peak line.
void drawMeterBar(QPainter& p, const QRectF& bar, double peakDB, double rmsDB);
// The mini EQ: background, 0 dB line, the curve of its effective bands and a dot per band.
void drawEqMini(QPainter& p, const QRectF& area, const StudioEqMini& eq);

// The same drawings without the picture cache: what the cached ones must match.
void drawKnobUncached(QPainter& p, const QRectF& dial, double arcFraction, double pointerDegrees,
                      const QColor& accent);
void drawFaderUncached(QPainter& p, const QRectF& track, double shownDB, const QColor& accent);
void drawEqMiniUncached(QPainter& p, const QRectF& area, const StudioEqMini& eq);

}  // namespace velkor::studio
