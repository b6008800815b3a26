#pragma once
// The two small canvases of a stem session's editor, drawn without Quick:
// the horizontal level meter (RMS bar and peak tick on a -60..0 dB scale)
// and one stem's waveform in its lane (bright left of the playhead, faint
// right of it, dimmed when the stem is not heard).

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace velkor::stem_sessions {

// The meter's colours: the theme's system grey, blue, purple, pink and red,
// and the studio's text colour as the primary one.
struct LevelMeterColors {
    QColor track{0x8E, 0x8E, 0x93};
    QColor blue{0x00, 0x7A, 0xFF};
    QColor purple{0xAF, 0x52, 0xDE};
    QColor pink{0xFF, 0x2D, 0x55};
    QColor red{0xFF, 0x3B, 0x30};
    QColor primary{0xE9, 0xE9, 0xF4};
};

struct LevelMeterFrame {
    // Linear amplitudes, 1 at full scale.
    float peak = 0;
    float rms = 0;
    QSizeF size;
    LevelMeterColors colors;
};

// (20 log10 a + 60) / 60 in 0..1; 0 for a level of 0 or below (and NaN).
double levelMeterFraction(double amplitude);
// The peak tick's leading edge over a usable width (taken as at least 1).
double levelMeterPeakX(double peak, double width);
void drawLevelMeter(QPainter& painter, const LevelMeterFrame& frame);

struct StemLaneWaveformFrame {
    // The mirrored outline of the peaks, one unit of x a bin.
    QPainterPath outline;
    int binCount = 0;
    QColor color;
    double widthFraction = 1;
    double progress = 0;
    bool dimmed = false;
    QSizeF size;
};

// The opacities of the played and the unplayed part.
double stemLanePlayedOpacity(bool dimmed);
double stemLaneUnplayedOpacity(bool dimmed);
void drawStemLaneWaveform(QPainter& painter, const StemLaneWaveformFrame& frame);

// The same picture from a raster of the outline: the outline filled once at
// full opacity over the drawn width (what neither progress nor `dimmed`
// changes), then per redraw the raster twice under the two clips at the two
// opacities. Qt's antialiased fill of a 400-bin outline costs over a
// millisecond a lane; two blits a fraction of that. A null raster when
// nothing is drawn.
QImage rasterStemLaneOutline(const StemLaneWaveformFrame& frame, double devicePixelRatio = 1);
void drawStemLaneWaveformRaster(QPainter& painter, const QImage& raster,
                                const StemLaneWaveformFrame& frame);

}  // namespace velkor::stem_sessions
