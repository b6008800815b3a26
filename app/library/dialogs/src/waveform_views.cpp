#include "velkor/library/dialogs/waveform_views.hpp"

namespace velkor::library {

WaveformViewBase::WaveformViewBase(int count, QQuickItem* parent)
    : QQuickPaintedItem(parent), count_(count) {
    setAntialiasing(true);
    connect(&data_, &WaveformData::samplesChanged, this, &WaveformViewBase::redraw);
    connect(&data_, &WaveformData::isLoadingChanged, this, &WaveformViewBase::redraw);
    connect(this, &QQuickItem::widthChanged, this, &WaveformViewBase::redraw);
    connect(this, &QQuickItem::heightChanged, this, &WaveformViewBase::redraw);
}

void WaveformViewBase::setUrl(const QUrl& url) {
    if (url == url_) return;
    url_ = url;
    emit urlChanged();
    loadIfShown();
}

void WaveformViewBase::setPlaybackProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    emit playbackProgressChanged();
    redraw();
}

void WaveformViewBase::componentComplete() {
    QQuickPaintedItem::componentComplete();
    loadIfShown();
}

void WaveformViewBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue) loadIfShown();
    if (change == ItemSceneChange && value.window) loadIfShown();
}

void WaveformViewBase::loadIfShown() {
    if (!isComponentComplete() || !isVisible() || !window() || url_.isEmpty()) return;
    data_.load(url_, count_);
}

void WaveformViewBase::redraw() {
    polish();
    update();
}

CompactWaveformView::CompactWaveformView(QQuickItem* parent)
    : WaveformViewBase(sampleCount, parent) {}

void CompactWaveformView::setAccentColor(const QColor& c) {
    if (c == accent_) return;
    accent_ = c;
    emit accentColorChanged();
    redraw();
}

void CompactWaveformView::updatePolish() {
    frame_ = {waveform().samples(), playbackProgress(), accent_, size()};
}

void CompactWaveformView::paint(QPainter* painter) {
    layers_.drawCompact(*painter, frame_);
}

AudioWaveformView::AudioWaveformView(QQuickItem* parent) : WaveformViewBase(sampleCount, parent) {}

void AudioWaveformView::setBarColor(const QColor& c) {
    if (c == bar_) return;
    bar_ = c;
    emit looksChanged();
    redraw();
}

void AudioWaveformView::setBackgroundColor(const QColor& c) {
    if (c == background_) return;
    background_ = c;
    emit looksChanged();
    redraw();
}

void AudioWaveformView::updatePolish() {
    frame_ = {waveform().samples(), waveform().isLoading(),
              playbackProgress(),   bar_,
              background_,          size()};
}

void AudioWaveformView::paint(QPainter* painter) {
    layers_.drawAudio(*painter, frame_);
}

}  // namespace velkor::library
