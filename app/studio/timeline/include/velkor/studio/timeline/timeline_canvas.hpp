#pragma once
// The arrangement canvas: one painted item that shows the whole arrangement.
// Polishing (GUI thread) reads the view model once and resolves a frame;
// painting (maybe on the render thread) only draws it. Wheel, pinch, keys and
// the context click act through the view model.

#include <QtQml/qqmlregistration.h>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>

#include <optional>

#include "velkor/studio/timeline/frame_clock.hpp"
#include "velkor/studio/timeline/scroll_event.hpp"
#include "velkor/studio/timeline/timeline_frame.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::engine_client {
class StudioNoteEngineProtocol;
}

namespace velkor::studio {

// What a key press on the canvas does; `ignored` travels on to the
// window's shortcuts and menus.
enum class TimelineKeyAction {
    ignored,
    cancelDrag,
    clearSelection,
    deleteSelection,
    armRevise,
    zoomToFit
};
struct TimelineKeyState {
    bool dragging = false;
    bool hasSelectedClips = false;
    bool hasRegion = false;
};
TimelineKeyAction timelineKeyAction(const TimelineKeyState& state, int key, const QString& text);

class StudioTimelineCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioTimelineCanvasItem)
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged REQUIRED FINAL)
    Q_PROPERTY(bool hasContextClick READ hasContextClick NOTIFY contextClickChanged FINAL)
    Q_PROPERTY(QPointF contextClickPoint READ contextClickPoint NOTIFY contextClickChanged FINAL)
    Q_PROPERTY(int contextBar READ contextBar NOTIFY contextClickChanged FINAL)
    Q_PROPERTY(qint64 contextTick READ contextTick NOTIFY contextClickChanged FINAL)

  public:
    explicit StudioTimelineCanvas(QQuickItem* parent = nullptr);
    ~StudioTimelineCanvas() override;

    QObject* model() const;
    void setModel(QObject* model);
    StudioViewModel* viewModel() const { return model_; }
    // The note engine of the thumbnails; the view model's engine when it is one.
    void setNoteEngine(engine_client::StudioNoteEngineProtocol* engine) { noteEngine_ = engine; }

    bool hasContextClick() const { return contextClickPoint_.has_value(); }
    QPointF contextClickPoint() const { return contextClickPoint_.value_or(QPointF()); }
    int contextBar() const { return contextBar_; }
    qint64 contextTick() const { return contextTick_; }

    bool wantsFullRate() const;
    const StudioFrameClock& frameClock() const { return clock_; }
    // The frame the next paint draws.
    TimelineFrame currentFrame() const;

    void handleScroll(const StudioScrollEvent& event);
    // Records where the context click happened, for the menus.
    Q_INVOKABLE void rightClickSelect(QPointF point);
    // A pinch: the scale relative to the scale at its start, about its first centroid.
    Q_INVOKABLE void pinch(double activeScale, double startX);
    Q_INVOKABLE void endPinch();
    // The tempo alert: the whole text must be a number; false when it is not.
    Q_INVOKABLE bool setTempoText(const QString& text);

    void paint(QPainter* painter) override;

  signals:
    void modelChanged();
    void contextClickChanged();

  protected:
    void updatePolish() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    Q_INVOKABLE void observedChange();
    void requestFrame();
    // Reads the view model into a frame; the clock's rate follows it.
    TimelineFrame buildFrame();
    // An idle tick: the frame is built and drawn only when it paints other
    // pixels than the one shown, so a canvas at rest draws nothing while
    // what moves unannounced (the shimmer, polled state) still shows.
    void idleFrame();
    TimelineKeyState keyState() const;
    void perform(TimelineKeyAction action);
    engine_client::StudioNoteEngineProtocol* noteEngine() const;

    QPointer<StudioViewModel> model_;
    QObject* modelObject_ = nullptr;
    engine_client::StudioNoteEngineProtocol* noteEngine_ = nullptr;
    StudioFrameClock clock_;
    std::vector<QMetaObject::Connection> modelConnections_;
    mutable QMutex frameLock_;
    TimelineFrame frame_;
    TimelineBuildCache buildCache_;  // GUI thread
    TimelineLayerCache layers_;      // under frameLock_
    bool frameFullRate_ = false;
    std::optional<QPointF> contextClickPoint_;
    int contextBar_ = 0;
    int64_t contextTick_ = 0;
    std::optional<double> magnifyBaseline_;
};

}  // namespace velkor::studio
