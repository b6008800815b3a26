#include "velkor/stem_sessions/views/stem_lane_canvases.hpp"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>

#include "velkor/studio/waveform_tile_store.hpp"

namespace velkor::stem_sessions {

namespace {

void hideFromAccessibility(QQuickItem* item) {
    // The attached `Accessible` of the file that made the item.
    QQmlContext* context = qmlContext(item);
    if (!context) return;
    QQmlProperty(item, QStringLiteral("Accessible.ignored"), context).write(true);
}

float levelValue(const QVariantMap& levels, const char* key) {
    bool ok = false;
    const float v = levels.value(QLatin1String(key)).toFloat(&ok);
    return ok ? v : 0.0f;
}

}  // namespace

LevelMeterBar::LevelMeterBar(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, &LevelMeterBar::redraw);
    connect(this, &QQuickItem::heightChanged, this, &LevelMeterBar::redraw);
}

void LevelMeterBar::componentComplete() {
    QQuickPaintedItem::componentComplete();
    hideFromAccessibility(this);
}

void LevelMeterBar::setLevels(const QVariantMap& levels) {
    const float peak = levelValue(levels, "peak"), rms = levelValue(levels, "rms");
    levels_ = levels;
    if (peak == peak_ && rms == rms_) return;
    peak_ = peak;
    rms_ = rms;
    emit levelsChanged();
    redraw();
}

void LevelMeterBar::redraw() {
    polish();
    update();
}

void LevelMeterBar::updatePolish() {
    frame_.peak = peak_;
    frame_.rms = rms_;
    frame_.size = size();
}

void LevelMeterBar::paint(QPainter* painter) {
    drawLevelMeter(*painter, frame_);
}

StemLaneWaveform::StemLaneWaveform(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(&data_, &library::WaveformData::samplesChanged, this,
            &StemLaneWaveform::rebuildOutline);
    connect(this, &QQuickItem::widthChanged, this, &StemLaneWaveform::redraw);
    connect(this, &QQuickItem::heightChanged, this, &StemLaneWaveform::redraw);
}

void StemLaneWaveform::componentComplete() {
    QQuickPaintedItem::componentComplete();
    hideFromAccessibility(this);
    if (isVisible()) {
        shownOnce_ = true;
        load();
    }
}

void StemLaneWaveform::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && isComponentComplete() &&
        !shownOnce_) {
        shownOnce_ = true;
        load();
    }
}

void StemLaneWaveform::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    emit urlChanged();
    if (shownOnce_) load();
}

void StemLaneWaveform::load() {
    if (!url_.isEmpty()) data_.load(url_, sampleCount);
}

void StemLaneWaveform::rebuildOutline() {
    const QList<float>& samples = data_.samples();
    outline_ = studio::StudioWaveformTileStore::buildPathFromHeights(
        std::span<const float>(samples.constData(), size_t(samples.size())));
    ++outlineBuilds_;
    if (binCount_ != samples.size()) {
        binCount_ = int(samples.size());
        emit binCountChanged();
    }
    redraw();
}

void StemLaneWaveform::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit looksChanged();
    redraw();
}

void StemLaneWaveform::setWidthFraction(double f) {
    if (f == widthFraction_) return;
    widthFraction_ = f;
    emit looksChanged();
    redraw();
}

void StemLaneWaveform::setProgress(double p) {
    if (p == progress_) return;
    progress_ = p;
    emit looksChanged();
    redraw();
}

void StemLaneWaveform::setDimmed(bool d) {
    if (d == dimmed_) return;
    dimmed_ = d;
    emit looksChanged();
    redraw();
}

void StemLaneWaveform::redraw() {
    polish();
    update();
}

void StemLaneWaveform::updatePolish() {
    // The path and the raster are shared, not copied (both implicitly shared).
    frame_ = {outline_, binCount_, color_, widthFraction_, progress_, dimmed_, size()};
    const RasterKey key{outlineBuilds_, size(), widthFraction_, color_,
                        window() ? window()->effectiveDevicePixelRatio() : 1.0};
    if (key == rasterKey_) return;
    rasterKey_ = key;
    raster_ = rasterStemLaneOutline(frame_, key.dpr);
    ++rasterBuilds_;
}

void StemLaneWaveform::paint(QPainter* painter) {
    // A redraw blits the raster twice; progress and dimming never refill it.
    drawStemLaneWaveformRaster(*painter, raster_, frame_);
}

}  // namespace velkor::stem_sessions
