/*
 * Draws audio waveforms as two painted Qt Quick items over a shared base that holds the file URL,
 * the playback progress and the samples. A load is asked for when the item is complete, visible
 * and has a URL; changes of samples or loading state come back through dataChanged() and redraw().
 * Drawing takes two steps: updatePolish() gathers the inputs into frame_, then paint() draws from
 * that frame. A setter whose value is drawn must therefore end in redraw(), or the picture keeps
 * the old value.
 */
#include "velkor/library/dialogs/waveform_views.hpp"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

namespace velkor::library::dialogs {

WaveformViewBase::WaveformViewBase(int count, QQuickItem* parent)
    : QQuickPaintedItem(parent), count_(count) {
    setAntialiasing(true);
    connect(&data_, &WaveformData::samplesChanged, this, [this] {
        dataChanged();
        redraw();
    });
    // The placeholder depends on the loading flag as well as the samples, so a load that ends
    // without samples still has to come through here to hide it.
    connect(&data_, &WaveformData::isLoadingChanged, this, [this] {
        dataChanged();
        redraw();
    });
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
    // The base call comes first because it marks the item complete, which loadIfShown() checks. A
    // URL set while QML was still creating the item gets loaded from here.
    QQuickPaintedItem::componentComplete();
    loadIfShown();
}

void WaveformViewBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    // Shown again: asked again (a cached file answers at once).
    if (change == ItemVisibleHasChanged && value.boolValue) loadIfShown();
}

void WaveformViewBase::loadIfShown() {
    if (!isComponentComplete() || !isVisible() || url_.isEmpty()) return;
    data_.load(url_, count_);
}

void WaveformViewBase::ignoreForAccessibility(const QString& name) {
    // The attached `Accessible` of the file that made this item.
    QQmlContext* context = qmlContext(this);
    if (!context) return;
    QQmlProperty(this, QStringLiteral("Accessible.ignored"), context).write(true);
    if (!name.isEmpty()) QQmlProperty(this, QStringLiteral("Accessible.name"), context).write(name);
}

void WaveformViewBase::redraw() {
    // polish() has Qt call updatePolish() before the next frame, and update() asks for paint().
    // With update() alone, paint() would draw from the previous frame_.
    polish();
    update();
}

CompactWaveformView::CompactWaveformView(QQuickItem* parent)
    : WaveformViewBase(sampleCount, parent) {}

void CompactWaveformView::componentComplete() {
    WaveformViewBase::componentComplete();
    ignoreForAccessibility({});
}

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

bool AudioWaveformView::showsPlaceholder() const {
    return waveform().samples().isEmpty() && waveform().isLoading();
}

void AudioWaveformView::componentComplete() {
    WaveformViewBase::componentComplete();
    ignoreForAccessibility(accessibleLabel());
    if (QQmlEngine* engine = qmlEngine(this)) {
        QQmlComponent component(
            engine,
            QUrl("qrc:/qt-project.org/imports/Velkor/Library/Dialogs/WaveformPlaceholder.qml"));
        QObject* made = component.beginCreate(qmlContext(this));
        placeholder_ = qobject_cast<QQuickItem*>(made);
        if (placeholder_) {
            // Parent and visibility are set before completeCreate(), so the QML file's
            // Component.onCompleted already sees them. setParent() also makes this item the owner.
            placeholder_->setParent(this);
            placeholder_->setParentItem(this);
            placeholder_->setVisible(showsPlaceholder());
            component.completeCreate();
        } else {
            delete made;
        }
    }
    // Loading may have begun in the base call above, while placeholder_ was still null; this
    // brings the signalled state up to date.
    dataChanged();
}

void AudioWaveformView::dataChanged() {
    const bool shown = showsPlaceholder();
    if (placeholder_) placeholder_->setVisible(shown);
    if (shown == placeholderShown_) return;
    placeholderShown_ = shown;
    emit showsPlaceholderChanged();
}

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
    frame_ = {waveform().samples(), playbackProgress(), bar_, background_, size()};
}

void AudioWaveformView::paint(QPainter* painter) {
    layers_.drawAudio(*painter, frame_);
}

}  // namespace velkor::library::dialogs
