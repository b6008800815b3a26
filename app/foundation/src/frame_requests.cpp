#include "velkor/foundation/frame_requests.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>

namespace velkor::foundation {

namespace {

// One window's frames as seen from its event filter. The render loops draw
// the whole frame (animations, polish, sync, drawing) inside the window's
// update request, so the filter hands the request on itself and the frame
// lasts exactly that long. (A flag cleared from a posted event would outlast
// it: the platform's own request, which follows a posted frame and draws
// nothing, would then refuse the next step.) Filters installed after this one
// see the request twice; those before it, once.
class FrameWatch final : public QObject {
  public:
    explicit FrameWatch(QWindow* window) : QObject(window) {
        setObjectName(QStringLiteral("velkorFrameWatch"));
        window->installEventFilter(this);
    }

    bool drawing = false;
    bool posted = false;  // ours, not yet taken

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::UpdateRequest || drawing) return false;
        posted = false;
        QPointer<FrameWatch> self(this);
        drawing = true;
        QCoreApplication::sendEvent(watched, e);
        if (self) drawing = false;
        return true;
    }
};

QWindow* windowOf(QObject* o) {
    if (auto* w = qobject_cast<QWindow*>(o)) return w;
    if (auto* item = qobject_cast<QQuickItem*>(o)) return item->window();
    return nullptr;
}

FrameWatch* watchOf(QWindow* w, bool make) {
    for (QObject* child : w->children())
        if (child->objectName() == QLatin1String("velkorFrameWatch"))
            return static_cast<FrameWatch*>(child);
    return make ? new FrameWatch(w) : nullptr;
}

}  // namespace

void FrameRequests::drawNow(QObject* window) {
    QWindow* w = windowOf(window);
    if (!w) return;
    FrameWatch* watch = watchOf(w, true);
    if (watch->drawing || watch->posted) return;
    // The request the platform's timer would deliver, posted: it runs after the
    // turn's other changes; the timer's own, still due, then finds nothing new.
    watch->posted = true;
    QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest));
}

bool FrameRequests::drawing(QObject* window) {
    QWindow* w = windowOf(window);
    FrameWatch* watch = w ? watchOf(w, false) : nullptr;
    return watch && watch->drawing;
}

}  // namespace velkor::foundation
