/*
 * Tells once when an item first comes within its viewport's height. Changes of scroll offset,
 * content height, viewport height and vertical position all lead to look(), which does nothing
 * until the component is complete. The first hit latches reached_, drops the connections and emits
 * reachedChanged, so scrolling away later does not undo it.
 */
#include "velkor/chat/view/viewport_slot.hpp"

#include <QMetaMethod>

#include <algorithm>

namespace velkor::chat::view {

ViewportSlot::ViewportSlot(QQuickItem* parent) : QQuickItem(parent) {}

void ViewportSlot::setViewport(QQuickItem* viewport) {
    if (viewport == viewport_) return;
    viewport_ = viewport;
    watch();
    emit viewportChanged();
}

void ViewportSlot::setMover(QQuickItem* mover) {
    if (mover == mover_) return;
    mover_ = mover;
    watch();
    emit moverChanged();
}

void ViewportSlot::componentComplete() {
    QQuickItem::componentComplete();
    look();
}

void ViewportSlot::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.y() != oldGeometry.y()) look();
}

void ViewportSlot::watch() {
    unwatch();
    if (reached_) return;
    if (viewport_) {
        // A Flickable's own signals, found by name: its class is not public.
        const QMetaObject* m = viewport_->metaObject();
        // Signals looked up by name can only be connected to a QMetaMethod, so look() has to stay
        // a registered slot.
        const QMetaMethod lookSlot = metaObject()->method(metaObject()->indexOfSlot("look()"));
        for (const char* signal : {"contentYChanged()", "contentHeightChanged()"}) {
            const int index = m->indexOfSignal(signal);
            if (index >= 0) watching_.push_back(connect(viewport_, m->method(index), this, lookSlot));
        }
        watching_.push_back(connect(viewport_, &QQuickItem::heightChanged, this, &ViewportSlot::look));
    }
    if (mover_) watching_.push_back(connect(mover_, &QQuickItem::yChanged, this, &ViewportSlot::look));
}

void ViewportSlot::unwatch() {
    for (const auto& c : watching_) disconnect(c);
    watching_.clear();
}

void ViewportSlot::look() {
    // Until completed, the viewport may not be bound yet.
    if (reached_ || !isComponentComplete()) return;
    // With no viewport there is nothing to wait for, so the slot counts as reached on completion.
    if (!viewport_) {
        reached_ = true;
    } else {
        const qreal top = mapToItem(viewport_, QPointF(0, 0)).y();
        // An empty slot is treated as one unit high, so it can still be reached at top = 0.
        reached_ = top < viewport_->height() && top + std::max<qreal>(height(), 1) > 0;
    }
    if (!reached_) return;
    unwatch();
    emit reachedChanged();
}

}  // namespace velkor::chat::view
