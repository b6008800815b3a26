#pragma once
// The level meter and a lane's waveform as Quick items: each copies its
// frame in updatePolish() (paint() may run on the render thread) and draws
// it with the plain drawing functions. Both are hidden from accessibility.
// The waveform is painted in columns of its own: a playhead step repaints
// the one or two columns it crosses, not the whole lane.

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QVariantMap>

#include <vector>

#include "velkor/library/waveform_data.hpp"
#include "velkor/stem_sessions/stem_lane_render.hpp"

namespace velkor::stem_sessions::views {

class LevelMeterBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // {"peak", "rms"} as the engine publishes them; anything missing reads 0.
    Q_PROPERTY(QVariantMap levels READ levels WRITE setLevels NOTIFY levelsChanged FINAL)
  public:
    explicit LevelMeterBar(QQuickItem* parent = nullptr);
    QVariantMap levels() const { return levels_; }
    void setLevels(const QVariantMap& levels);
    void paint(QPainter* painter) override;
    const LevelMeterFrame& frame() const { return frame_; }

  signals:
    void levelsChanged();

  protected:
    void componentComplete() override;
    void updatePolish() override;

  private:
    void redraw();
    QVariantMap levels_;
    float peak_ = 0, rms_ = 0;
    LevelMeterFrame frame_;
};

class StemLaneWaveform;

// One column of a lane's waveform: the lane's picture, shifted by the
// column's place in it.
class StemLaneWaveformColumn : public QQuickPaintedItem {
    Q_OBJECT
  public:
    explicit StemLaneWaveformColumn(StemLaneWaveform* lane);
    void paint(QPainter* painter) override;

  private:
    friend class StemLaneWaveform;
    StemLaneWaveform* lane_;
    // Copied from the lane in its polish (shared, not deep copies).
    QImage raster_;
    StemLaneWaveformFrame frame_;
};

class StemLaneWaveform : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(
        double widthFraction READ widthFraction WRITE setWidthFraction NOTIFY looksChanged FINAL)
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY looksChanged FINAL)
    Q_PROPERTY(bool dimmed READ dimmed WRITE setDimmed NOTIFY looksChanged FINAL)
    Q_PROPERTY(int binCount READ binCount NOTIFY binCountChanged FINAL)
  public:
    static constexpr int sampleCount = 400;
    // The width of one separately painted column, in item pixels.
    static constexpr int columnWidth = 64;

    explicit StemLaneWaveform(QQuickItem* parent = nullptr);
    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    QColor color() const { return color_; }
    void setColor(const QColor& c);
    double widthFraction() const { return widthFraction_; }
    void setWidthFraction(double f);
    double progress() const { return progress_; }
    void setProgress(double p);
    bool dimmed() const { return dimmed_; }
    void setDimmed(bool d);
    int binCount() const { return binCount_; }
    const library::WaveformData& waveform() const { return data_; }
    // How many times the outline was built (once per new set of samples),
    // and filled into the raster the redraws blit (once per outline, size,
    // share of the lane and colour).
    int outlineBuilds() const { return outlineBuilds_; }
    int rasterBuilds() const { return rasterBuilds_; }
    // How many column repaints were asked for, all columns together.
    int columnPaints() const { return columnPaints_; }
    int columnCount() const { return int(columns_.size()); }

  signals:
    void urlChanged();
    void looksChanged();
    void binCountChanged();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void updatePolish() override;

  private:
    void load();
    void rebuildOutline();
    void redraw();
    void layOutColumns();
    QUrl url_;
    QColor color_;
    double widthFraction_ = 1;
    double progress_ = 0;
    bool dimmed_ = false;
    // The first showing loads; after it, only a change of url does.
    bool shownOnce_ = false;
    library::WaveformData data_;
    QPainterPath outline_;
    int binCount_ = 0;
    int outlineBuilds_ = 0;
    struct RasterKey {
        int outline = -1;
        QSizeF size;
        double widthFraction = 0;
        QColor color;
        double dpr = 0;
        bool operator==(const RasterKey&) const = default;
    };
    RasterKey rasterKey_;
    QImage raster_;
    int rasterBuilds_ = 0;
    StemLaneWaveformFrame frame_;
    // Whether frame_ was ever drawn (the first polish repaints every column).
    bool framed_ = false;
    std::vector<StemLaneWaveformColumn*> columns_;
    int columnPaints_ = 0;
};

}  // namespace velkor::stem_sessions::views
