#pragma once
// The sliding gradient behind the studio's prominent buttons: a painted item
// over a plain drawing function, redrawn at most 12 times a second while it
// is shown. Hidden (itself, a parent or its tab) or out of a window it asks
// for no frames: the phase is read from the clock at each paint, so it shows
// the very same gradient when it comes back.

#include <QtQml/qqmlregistration.h>
#include <QPainter>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>

#include <functional>

namespace velkor::theme {

// The triangle wave of the slide: 0 → 1 in 4.5 s, back to 0 in the next 4.5 s,
// counted from 1 January 2001 UTC so every shimmer moves in step.
double shimmer_phase(double unixSeconds);
// Unit points (0,0 top-leading, 1,1 bottom-trailing) of the gradient line.
struct ShimmerLine {
    QPointF start;
    QPointF end;
};
ShimmerLine shimmer_line(double phase, bool reduceMotion);
// Fills `bounds` as a rounded rectangle with the token gradient along `line`.
void drawShimmer(QPainter& p, const QRectF& bounds, double cornerRadius, ShimmerLine line);

// Whether the user asked for reduced motion; Qt has no such setting, so the
// application (or a test) answers. False when unset.
void install_reduce_motion(std::function<bool()> source);
bool reduce_motion();

class StudioShimmerBackground : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY
                   cornerRadiusChanged FINAL)
  public:
    explicit StudioShimmerBackground(QQuickItem* parent = nullptr);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    void paint(QPainter* painter) override;
    // Whether its frames are running (while shown in a window).
    bool animating() const { return frames_.isActive(); }

  signals:
    void cornerRadiusChanged();

  protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void followShowing(bool inWindow);

    double cornerRadius_ = 8;
    QTimer frames_;
};

}  // namespace velkor::theme
