/*
 * Paints a stem lane's level meter and its waveform, both from a frame snapshot that updatePolish
 * fills and paint reads. The waveform is split into column items that share one raster. Setters
 * and new samples request a polish, which refills the raster if its key changed, hands raster and
 * frame to the columns and repaints those affected. Samples are not loaded until the lane has
 * first been visible; from then on a new url loads at once.
 */
#include "velkor/stem_sessions/views/stem_lane_canvases.hpp"

#include <QPainter>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "velkor/studio/view_model/waveform_tile_store.hpp"

namespace velkor::stem_sessions::views {

namespace {

void hideFromAccessibility(QQuickItem* item) {
    // The attached `Accessible` of the file that made the item.
    QQmlContext* context = qmlContext(item);
    // An item without a QML context, such as one made directly in C++, has no attached property to
    // reach and is left as it is.
    if (!context) return;
    QQmlProperty(item, QStringLiteral("Accessible.ignored"), context).write(true);
}

// A missing key or a value that does not convert to a number counts as 0, so an empty map reads as
// silence.
float levelValue(const QVariantMap& levels, const char* key) {
    bool ok = false;
    const float v = levels.value(QLatin1String(key)).toFloat(&ok);
    return ok ? v : 0.0f;
}

// Not positive (or NaN) → 0, above 1 → 1, as the drawing reads a share.
double laneColumnShare(double v) {
    if (!(v > 0)) return 0;
    return std::min(v, 1.0);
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
    // The map is kept even when both levels are unchanged; the signal and the repaint depend on
    // peak and rms alone.
    levels_ = levels;
    if (peak == peak_ && rms == rms_) return;
    peak_ = peak;
    rms_ = rms;
    emit levelsChanged();
    redraw();
}

// Both requests are needed: polish refreshes the frame that paint reads, update asks for the paint
// itself.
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

StemLaneWaveformColumn::StemLaneWaveformColumn(StemLaneWaveform* lane)
    : QQuickPaintedItem(lane), lane_(lane) {
    setAntialiasing(true);
}

void StemLaneWaveformColumn::paint(QPainter* painter) {
    // Drawn as the whole lane would be: the clips at the shades' meeting
    // point round the same way in every column.
    painter->translate(-x(), 0);
    drawStemLaneWaveformRaster(*painter, raster_, frame_);
}

StemLaneWaveform::StemLaneWaveform(QQuickItem* parent) : QQuickItem(parent) {
    connect(&data_, &library::WaveformData::samplesChanged, this,
            &StemLaneWaveform::rebuildOutline);
    connect(this, &QQuickItem::widthChanged, this, &StemLaneWaveform::redraw);
    connect(this, &QQuickItem::heightChanged, this, &StemLaneWaveform::redraw);
}

void StemLaneWaveform::componentComplete() {
    QQuickItem::componentComplete();
    hideFromAccessibility(this);
    if (isVisible()) {
        shownOnce_ = true;
        load();
    }
}

void StemLaneWaveform::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // Visibility can change before the item is complete, when its url may not be set yet;
    // componentComplete covers that case. shownOnce_ keeps a lane that is hidden and shown again
    // from loading twice.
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
    // Before the first showing the url is just remembered, and load() then reads the latest one.
    if (shownOnce_) load();
}

void StemLaneWaveform::load() {
    if (!url_.isEmpty()) data_.load(url_, sampleCount);
}

void StemLaneWaveform::rebuildOutline() {
    const QList<float>& samples = data_.samples();
    outline_ = studio::StudioWaveformTileStore::buildPathFromHeights(
        std::span<const float>(samples.constData(), size_t(samples.size())));
    // Part of the raster's key: new samples with the same count, size and colour would otherwise
    // keep the old picture.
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

// No update() here, unlike the meter: the lane paints nothing itself, and updatePolish picks the
// columns to repaint.
void StemLaneWaveform::redraw() {
    polish();
}

void StemLaneWaveform::layOutColumns() {
    // Rounded up so the last column covers the remainder: a lane 2.5 columns wide gets three, the
    // last half as wide. A lane without width or height gets none.
    const int wanted = width() > 0 && height() > 0 ? int(std::ceil(width() / columnWidth)) : 0;
    while (int(columns_.size()) > wanted) {
        // The columns are children of the lane, so those still here go with it; a surplus one must
        // leave the list as it is deleted.
        delete columns_.back();
        columns_.pop_back();
    }
    while (int(columns_.size()) < wanted) columns_.push_back(new StemLaneWaveformColumn(this));
    for (size_t i = 0; i < columns_.size(); ++i) {
        const double x = double(i) * columnWidth;
        columns_[i]->setX(x);
        columns_[i]->setY(0);
        columns_[i]->setSize(QSizeF(std::min<double>(columnWidth, width() - x), height()));
    }
}

void StemLaneWaveform::updatePolish() {
    // The path and the raster are shared, not copied (both implicitly shared).
    const StemLaneWaveformFrame before = frame_;
    frame_ = {outline_, binCount_, color_, widthFraction_, progress_, dimmed_, size()};
    // Whatever the raster's pixels depend on belongs in this key. Progress and dimming stay out,
    // so playback moves without refilling it.
    const RasterKey key{outlineBuilds_, size(), widthFraction_, color_,
                        window() ? window()->effectiveDevicePixelRatio() : 1.0};
    // A new size changes the key, so columns added by a resize get their first paint through this
    // flag.
    const bool everything = !framed_ || key != rasterKey_ || frame_.dimmed != before.dimmed ||
                            frame_.binCount != before.binCount;
    if (key != rasterKey_) {
        rasterKey_ = key;
        // Progress and dimming never refill it: a redraw blits it twice.
        raster_ = rasterStemLaneOutline(frame_, key.dpr);
        ++rasterBuilds_;
    }
    framed_ = true;
    if (frame_.size != before.size || int(columns_.size()) != int(std::ceil(width() / columnWidth)))
        layOutColumns();
    // Only the pixels between the old and the new meeting point of the
    // shades change; a pixel either side covers the clips' rounding.
    const double drawn = width() * laneColumnShare(widthFraction_);
    // With a width of 1000, a width fraction of 0.5 and progress going from 0.2 to 0.25, the
    // meeting point moves from 100 to 125, and the columns touching 99 to 126 repaint.
    const double from = drawn * laneColumnShare(before.progress);
    const double to = drawn * laneColumnShare(progress_);
    const double left = std::floor(std::min(from, to)) - 1, right = std::ceil(std::max(from, to)) + 1;
    for (StemLaneWaveformColumn* column : columns_) {
        // Every column holds the current frame, whichever repaints.
        column->raster_ = raster_;
        column->frame_ = frame_;
        const bool crossed =
            from != to && column->x() < right && column->x() + column->width() > left;
        if (!everything && !crossed) continue;
        column->update();
        ++columnPaints_;
    }
}

}  // namespace velkor::stem_sessions::views
