#pragma once
// The arrangement strip's Quick side: the stroke pattern as a painted item
// (the process's one set of stroke heights drawn at the item's size), and
// the strip's geometry rules for its boxes, playhead and colours.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>

namespace velkor::create {

class WaveformPatternItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit WaveformPatternItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

  protected:
    void updatePolish() override;
    void geometryChange(const QRectF& next, const QRectF& old) override;

  private:
    // The size `paint` draws at, copied on the GUI thread.
    QSizeF frame_;
};

// The plain geometry functions, callable from the strip's QML.
class SectionWaveformGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
  public:
    using QObject::QObject;
    // False when the duration is not a finite number above 0: no boxes then.
    Q_INVOKABLE bool drawsBoxes(double duration) const;
    Q_INVOKABLE double boxX(double start, double end, double duration, double width) const;
    Q_INVOKABLE double boxWidth(double start, double end, double duration, double width) const;
    Q_INVOKABLE bool playheadVisible(double currentTime, bool isPlaying, double duration) const;
    Q_INVOKABLE double playheadX(double currentTime, double duration, double width) const;
    // "purple", "blue", "orange", "green" or "gray".
    Q_INVOKABLE QString sectionColor(const QString& mood) const;
};

}  // namespace velkor::create
