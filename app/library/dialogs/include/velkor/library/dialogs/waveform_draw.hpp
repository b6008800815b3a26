#pragma once
// The drawing of the two small waveform views, without Quick: one bar per
// peak value across the given size, the played part in the strong colour.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSizeF>

namespace velkor::library::dialogs {

// The thin strip: bar i max(slot × 0.6, 1) wide at the start of its slot and
// max(value × height, 1) high, centred vertically; accent while
// progress ≥ i / count, else gray at 30 %. No values: nothing.
struct CompactWaveformFrame {
    QList<float> samples;
    double progress = 0;
    QColor accent;
    QSizeF size;
};
QRectF compactWaveformBar(int index, int count, float value, const QSizeF& size);
void drawCompactWaveform(QPainter& p, const CompactWaveformFrame& f);

// The full waveform: bar i max(slot × 0.7, 1) wide centred in its slot and
// max(value × height × 0.9, 2) high, centred vertically, fully rounded; the
// bar colour while i / count ≤ progress, else that colour at 30 %; over the
// background. No values: the background alone (the view lays its loading
// placeholder over it).
struct AudioWaveformFrame {
    QList<float> samples;
    double progress = 0;
    QColor bar;
    QColor background = Qt::transparent;
    QSizeF size;
};
QRectF audioWaveformBar(int index, int count, float value, const QSizeF& size);
void drawAudioWaveform(QPainter& p, const AudioWaveformFrame& f);

// How many bars, from the first, are drawn as played at `progress`: the strip
// plays bar i while progress ≥ i / count, the full view while i / count ≤ progress.
int playedWaveformBars(int count, double progress);

// Both views' bars drawn once in each colour, then laid side by side at the
// played boundary (a slot edge no bar crosses) on every later frame: a
// progress change costs two image copies instead of two path fills. Drawn
// again only when the values, the size, the colours or the pixel ratio change.
// One painting thread at a time.
class WaveformLayers {
  public:
    void drawCompact(QPainter& p, const CompactWaveformFrame& f);
    void drawAudio(QPainter& p, const AudioWaveformFrame& f);
    // Times the layers were drawn (tests, benchmarks).
    int layerDraws() const { return layerDraws_; }

  private:
    struct Key {
        bool compact = false;
        QList<float> samples;
        QSizeF size;
        QColor a, b;
        double ratio = 1;
        bool operator==(const Key&) const = default;
    };
    void lay(QPainter& p, int played, int count, const QSizeF& size);
    Key key_;
    QImage played_, rest_;
    int layerDraws_ = 0;
};

// Gray at 30 %, the strip's unplayed bars.
QColor waveformUnplayedGray();

}  // namespace velkor::library::dialogs
