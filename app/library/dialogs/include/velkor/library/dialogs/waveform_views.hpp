#pragma once
// The two small waveform views of an audio file for QML. Each owns a
// `WaveformData` and asks it for its file's values when it is complete and
// shown, each time it is shown again and whenever `url` changes (100 for the
// strip, 200 for the full view); the earlier bars stay until new ones arrive.
// Neither has gestures of its own (the caller supplies them) and both are
// hidden from accessibility (`Accessible.ignored`).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QUrl>

#include "velkor/library/dialogs/waveform_draw.hpp"
#include "velkor/library/waveform_data.hpp"

namespace velkor::library::dialogs {

class WaveformViewBase : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged FINAL)
    Q_PROPERTY(double playbackProgress READ playbackProgress WRITE setPlaybackProgress NOTIFY
                   playbackProgressChanged FINAL)
    QML_ANONYMOUS
  public:
    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    double playbackProgress() const { return progress_; }
    void setPlaybackProgress(double progress);
    const WaveformData& waveform() const { return data_; }

  signals:
    void urlChanged();
    void playbackProgressChanged();

  protected:
    WaveformViewBase(int count, QQuickItem* parent);
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void redraw();
    virtual void dataChanged() {}
    // Hidden from the accessibility tree, under `name` for whoever asks.
    void ignoreForAccessibility(const QString& name);

  private:
    void loadIfShown();
    const int count_;
    QUrl url_;
    double progress_ = 0;
    WaveformData data_;
};

// The thin strip of 100 bars.
class CompactWaveformView : public velkor::library::dialogs::WaveformViewBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        QColor accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged FINAL)
  public:
    static constexpr int sampleCount = 100;
    explicit CompactWaveformView(QQuickItem* parent = nullptr);
    QColor accentColor() const { return accent_; }
    void setAccentColor(const QColor& c);
    void paint(QPainter* painter) override;

  signals:
    void accentColorChanged();

  protected:
    void componentComplete() override;
    void updatePolish() override;

  private:
    QColor accent_ = QColor(0x0A, 0x84, 0xFF);
    CompactWaveformFrame frame_;
    WaveformLayers layers_;
};

// The full waveform of 200 bars; "Audio waveform" to whoever asks, though
// hidden from accessibility. While a read runs with no bars yet, a gray
// rounded `Rectangle` (`WaveformPlaceholder.qml`) fills it.
class AudioWaveformView : public velkor::library::dialogs::WaveformViewBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor barColor READ barColor WRITE setBarColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY
                   looksChanged FINAL)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel CONSTANT FINAL)
    Q_PROPERTY(bool showsPlaceholder READ showsPlaceholder NOTIFY showsPlaceholderChanged FINAL)
  public:
    static constexpr int sampleCount = 200;
    explicit AudioWaveformView(QQuickItem* parent = nullptr);
    QColor barColor() const { return bar_; }
    void setBarColor(const QColor& c);
    QColor backgroundColor() const { return background_; }
    void setBackgroundColor(const QColor& c);
    QString accessibleLabel() const { return QStringLiteral("Audio waveform"); }
    bool showsPlaceholder() const;
    void paint(QPainter* painter) override;

  signals:
    void looksChanged();
    void showsPlaceholderChanged();

  protected:
    void componentComplete() override;
    void updatePolish() override;
    void dataChanged() override;

  private:
    QQuickItem* placeholder_ = nullptr;
    bool placeholderShown_ = false;
    QColor bar_ = QColor(0x0A, 0x84, 0xFF);
    QColor background_ = Qt::transparent;
    AudioWaveformFrame frame_;
    WaveformLayers layers_;
};

}  // namespace velkor::library::dialogs
