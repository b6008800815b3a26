#pragma once
// The pointer input of the arrangement canvas: an item laid over it that
// turns presses, movements, releases, double clicks and secondary clicks
// into the pointer layer's steps and applies them to the view model.

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

#include "velkor/studio/timeline/timeline_pointer.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"

namespace velkor::studio {

class StudioTimelinePointerArea : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(StudioTimelinePointerArea)
    Q_PROPERTY(QObject* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    // The canvas under this layer: it takes focus at a press and records
    // the secondary click for its menus.
    Q_PROPERTY(QQuickItem* canvas READ canvas WRITE setCanvas NOTIFY canvasChanged FINAL)

  public:
    explicit StudioTimelinePointerArea(QQuickItem* parent = nullptr);

    QObject* model() const { return modelObject_; }
    void setModel(QObject* model);
    QQuickItem* canvas() const { return canvas_; }
    void setCanvas(QQuickItem* canvas);

  signals:
    void modelChanged();
    void canvasChanged();
    // A secondary click, after its selection; the menus open from here.
    void contextMenuRequested(QPointF point, bool inHeaderBand);

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

  private:
    TimelinePointerContext context(Qt::KeyboardModifiers modifiers, bool withFrames) const;
    void change(StudioPoint current, Qt::KeyboardModifiers modifiers);
    void press(QMouseEvent* e);

    QPointer<StudioViewModel> model_;
    QObject* modelObject_ = nullptr;
    QPointer<QQuickItem> canvas_;
    bool pressing_ = false;
    // A press that removed an automation point does nothing more.
    bool spent_ = false;
    bool doubleClickPending_ = false;
    StudioPoint start_;
    StudioPoint doubleClickPoint_;
};

}  // namespace velkor::studio
