#include "velkor/foundation/hover_targets.hpp"

#include <QGuiApplication>
#include <QInputDevice>
#include <QList>
#include <QObject>
#include <QPointingDevice>
#include <QThread>

// The list is Qt Quick's private state, and Debian ships no private headers:
// the one static member it is reached through, as libQt6Quick exports it.
QT_BEGIN_NAMESPACE
class QQuickPointerHandlerPrivate {
  public:
    static QList<QObject*>& deviceDeliveryTargets(const QInputDevice* device);
};
QT_END_NAMESPACE

namespace velkor::foundation {

namespace {
// The frame's hover goes out as from the primary pointing device; a real
// device's own list grows too while its moves are delivered as hover.
template <class Each>
void each_pointing_list(Each each) {
    const QInputDevice* primary = QPointingDevice::primaryPointingDevice();
    each(QQuickPointerHandlerPrivate::deviceDeliveryTargets(primary));
    for (const QInputDevice* device : QInputDevice::devices())
        if (device != primary && device->type() != QInputDevice::DeviceType::Keyboard)
            each(QQuickPointerHandlerPrivate::deviceDeliveryTargets(device));
}
}  // namespace

qsizetype heldHoverTargets() {
    qsizetype held = 0;
    each_pointing_list([&](const QList<QObject*>& list) { held += list.size(); });
    return held;
}

bool trimHoverTargets() {
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    // A loop inside the application's own (a drag, a message box opened by a
    // release) may run inside a delivery that reads the list when it returns.
    if (QThread::currentThread()->loopLevel() > 1) return false;
    // clear() keeps the block, so the list stays within one interval's growth.
    each_pointing_list([](QList<QObject*>& list) { list.clear(); });
    return true;
}

HoverTargetTrim::HoverTargetTrim(Scheduler& scheduler, double everySeconds)
    : scheduler_(scheduler), every_(everySeconds) {
    arm();
}

HoverTargetTrim::~HoverTargetTrim() {
    scheduler_.cancel(timer_);
}

void HoverTargetTrim::arm() {
    timer_ = scheduler_.after(every_, [this] {
        trimHoverTargets();
        arm();
    });
}

}  // namespace velkor::foundation
