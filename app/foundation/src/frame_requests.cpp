#include "velkor/foundation/frame_requests.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace velkor::foundation {

void FrameRequests::drawNow(QObject* window) {
    // The request the platform's timer would deliver, posted: it runs after the
    // turn's other changes; the timer's own, still due, then finds nothing new.
    if (auto* w = qobject_cast<QWindow*>(window))
        QCoreApplication::postEvent(w, new QEvent(QEvent::UpdateRequest));
}

}  // namespace velkor::foundation
