/*
 * Feeds Qt mouse events into the pointer functions and writes the results to the model. A left
 * press begins a drag through change(), moves continue it, and the release asks releaseAction()
 * how to finish. The drag itself lives in the model; this item keeps just the press point and the
 * flags that link the events. A right press selects and requests a context menu without starting a
 * drag.
 */
#include "velkor/studio/timeline/timeline_pointer_area.hpp"

#include <QMouseEvent>

#include "velkor/foundation/scheduler.hpp"

namespace velkor::studio {

namespace TP = StudioTimelinePointer;

StudioTimelinePointerArea::StudioTimelinePointerArea(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
}

void StudioTimelinePointerArea::setModel(QObject* model) {
    if (model == modelObject_) return;
    modelObject_ = model;
    // Null when the object is not a StudioViewModel; the handlers check for that.
    model_ = qobject_cast<StudioViewModel*>(model);
    emit modelChanged();
}

void StudioTimelinePointerArea::setCanvas(QQuickItem* canvas) {
    if (canvas == canvas_) return;
    canvas_ = canvas;
    emit canvasChanged();
}

// Dereferences model_, so callers must have tested it.
TimelinePointerContext StudioTimelinePointerArea::context(Qt::KeyboardModifiers modifiers,
                                                          bool withFrames) const {
    return timelinePointerContext(*model_, size(), foundation::app_scheduler().uptime(), modifiers,
                                  withFrames);
}

void StudioTimelinePointerArea::change(StudioPoint current, Qt::KeyboardModifiers modifiers) {
    if (!model_ || spent_) return;
    if (canvas_) canvas_->forceActiveFocus(Qt::MouseFocusReason);
    // The first call of a press begins the drag at start_ and then goes on to update it to the
    // current point.
    if (model_->drag().kind == StudioDragKind::none) {
        applyPointerWrites(*model_, TP::beginDrag(context(modifiers, false), start_));
        if (model_->drag().kind == StudioDragKind::none) {
            // Removing an automation point leaves no drag. Without this flag the next move would
            // begin again at start_ and could put a new point where the old one was.
            spent_ = true;
            return;
        }
    }
    const bool band = model_->drag().kind == StudioDragKind::rubberBand;
    applyPointerWrites(*model_, TP::updateDrag(context(modifiers, band), current));
}

void StudioTimelinePointerArea::press(QMouseEvent* e) {
    const StudioPoint p{e->position().x(), e->position().y()};
    if (e->button() == Qt::RightButton) {
        // The selection is written before the menu is requested, so a menu built in response sees
        // the clip just clicked.
        if (model_)
            applyPointerWrites(*model_, TP::rightClickSelect(context(e->modifiers(), false), p));
        if (canvas_)
            QMetaObject::invokeMethod(canvas_, "rightClickSelect", Q_ARG(QPointF, e->position()));
        emit contextMenuRequested(e->position(), p.y < TP::kHeaderBand);
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    pressing_ = true;
    spent_ = false;
    start_ = p;
    // Running a step on the press itself makes the playhead jump and a clip become selected
    // without a move.
    change(p, e->modifiers());
    e->accept();
}

void StudioTimelinePointerArea::mousePressEvent(QMouseEvent* e) {
    // An ordinary press discards a double click that never got its release.
    doubleClickPending_ = false;
    press(e);
}

void StudioTimelinePointerArea::mouseDoubleClickEvent(QMouseEvent* e) {
    // The double click is also the second press of a drag; its own step
    // runs after that drag has ended, so a section's region stands.
    press(e);
    doubleClickPending_ = e->button() == Qt::LeftButton;
    doubleClickPoint_ = {e->position().x(), e->position().y()};
}

void StudioTimelinePointerArea::mouseMoveEvent(QMouseEvent* e) {
    if (!pressing_) return;
    change({e->position().x(), e->position().y()}, e->modifiers());
    e->accept();
}

void StudioTimelinePointerArea::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressing_) return;
    pressing_ = false;
    e->accept();
    const StudioPoint end{e->position().x(), e->position().y()};
    // The drag can be gone by now, for example after a removed point, and then there is nothing to
    // finish.
    if (model_ && !spent_ && model_->drag().kind != StudioDragKind::none) {
        switch (TP::releaseAction(model_->drag().kind, start_, end)) {
            case TimelineReleaseAction::cancel:
                model_->cancelDrag();
                break;
            case TimelineReleaseAction::clearLoopThenCancel:
                model_->clearLoop();
                model_->cancelDrag();
                break;
            case TimelineReleaseAction::clickThenCancel:
                // The click counts where the button went down, not where it came up within the
                // slop.
                applyPointerWrites(*model_, TP::click(context(e->modifiers(), false), start_));
                model_->cancelDrag();
                break;
            case TimelineReleaseAction::updateThenEnd: {
                const bool band = model_->drag().kind == StudioDragKind::rubberBand;
                // One last update brings the draft to the release point before endDrag(), as no
                // move event need have reported it.
                applyPointerWrites(*model_, TP::updateDrag(context(e->modifiers(), band), end));
                model_->endDrag();
                break;
            }
        }
    }
    spent_ = false;
    if (doubleClickPending_ && model_)
        applyPointerWrites(*model_,
                           TP::doubleClick(context(e->modifiers(), false), doubleClickPoint_));
    doubleClickPending_ = false;
}

}  // namespace velkor::studio
