#pragma once
// The piano roll's note grid: one painted item that draws the open clip from
// its controller and hands every pointer, wheel, pinch and key event to it.
// It keeps no editing state beyond focus and the pinch baseline.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickPaintedItem>

#include <optional>

#include "velkor/studio/piano_roll/piano_roll_controller.hpp"
#include "velkor/studio/piano_roll/piano_roll_draw.hpp"
#include "velkor/studio/view_model/frame_stats.hpp"

namespace velkor::studio {

class StudioFrameClock;

class StudioPianoRollView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::studio::StudioPianoRollController* controller READ controller WRITE
                   setController NOTIFY controllerChanged FINAL)
    // A StudioFrameStats, or null: the frame statistics are optional.
    Q_PROPERTY(QObject* frameStats READ frameStatsObject WRITE setFrameStatsObject NOTIFY
                   frameStatsChanged FINAL)
    Q_PROPERTY(bool wantsFullRate READ wantsFullRate NOTIFY frameStateChanged FINAL)

  public:
    explicit StudioPianoRollView(QQuickItem* parent = nullptr);
    ~StudioPianoRollView() override;

    StudioPianoRollController* controller() const { return controller_; }
    void setController(StudioPianoRollController* c);
    StudioFrameStats* frameStats() const { return frameStats_; }
    void setFrameStats(StudioFrameStats* s);
    QObject* frameStatsObject() const { return frameStats_; }
    void setFrameStatsObject(QObject* o) { setFrameStats(qobject_cast<StudioFrameStats*>(o)); }
    bool wantsFullRate() const;

    void paint(QPainter* painter) override;
    // The frame as the last polish copied it.
    const PianoRollFrame& frame() const { return frame_; }
    StudioFrameClock* frameClock() const { return clock_; }

    // Pinch: the total magnification since the gesture began, about `atX`.
    Q_INVOKABLE void magnify(double scale, double atX);
    Q_INVOKABLE void magnifyEnded();
    // The key table of the grid; true when the key was handled.
    bool handleKey(int key, Qt::KeyboardModifiers mods, const QString& text);
    // Whether handleKey would take the key, without doing anything.
    bool wouldHandleKey(int key, Qt::KeyboardModifiers mods, const QString& text) const;

  signals:
    void controllerChanged();
    void frameStatsChanged();
    void frameStateChanged();

  protected:
    void updatePolish() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

  private:
    StudioPianoRollLayout currentLayout() const;
    void gestureChanged(QPointF at, Qt::KeyboardModifiers mods);
    void doubleClick(QPointF at, Qt::KeyboardModifiers mods);
    void requestFrame();
    PianoRollFrame buildFrame() const;
    // An idle tick: the frame is built and drawn only when it paints other
    // pixels than the one shown, so a grid at rest draws nothing.
    void idleFrame();

    QPointer<StudioPianoRollController> controller_;
    QPointer<StudioFrameStats> frameStats_;
    StudioFrameClock* clock_ = nullptr;
    PianoRollFrame frame_;
    PianoRollLayerCache layers_;  // used by paint() alone
    QMetaObject::Connection changedConnection_;
    std::optional<double> magnifyBaseline_;
    QPointF pressPoint_;
    bool pressed_ = false;
    std::optional<QPointF> pendingDoubleClick_;
};

StudioNoteModifiers note_modifiers(Qt::KeyboardModifiers mods);

}  // namespace velkor::studio
