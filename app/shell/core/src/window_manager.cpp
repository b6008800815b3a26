/*
 * Keeps the open flags of two pop-out windows and fits window frames into a screen's available
 * area. The flags are plain records that signal only real changes; setting them neither opens nor
 * closes a window. clampToVisibleFrame() applies the pure arithmetic of clamped() to a live
 * window.
 */
#include "velkor/shell/core/window_manager.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace velkor::shell::core {

WindowManager& WindowManager::shared() {
    // Never deleted, so no destructor runs during static teardown at exit.
    static WindowManager* manager = new WindowManager();
    return *manager;
}

void WindowManager::setLibraryWindowOpen(bool open) {
    if (open == library_) return;
    library_ = open;
    emit changed();
}

void WindowManager::setStudioWindowOpen(bool open) {
    if (open == studio_) return;
    studio_ = open;
    emit changed();
}

QRect WindowManager::clamped(const QRect& frame, const QRect& visible) {
    const int w = std::min(visible.width(), frame.width());
    const int h = std::min(visible.height(), frame.height());
    int x = frame.x(), y = frame.y();
    // Computed by hand because QRect::right() is x + width - 1. In an area from 0 to 1920, a frame
    // at x 1800 and 400 wide moves to 1920 - 400 = 1520.
    const int right = visible.x() + visible.width(), bottom = visible.y() + visible.height();
    if (x + w > right) x = right - w;
    if (x < visible.x()) x = visible.x();
    if (y + h > bottom) y = bottom - h;
    if (y < visible.y()) y = visible.y();
    return QRect(x, y, w, h);
}

QSize WindowManager::firstSize(QSize wanted, const QRect& available) {
    // Bounding to an empty area would leave no usable size.
    if (available.isEmpty()) return wanted;
    return wanted.boundedTo(available.size());
}

bool WindowManager::clampToVisibleFrame(QWindow* window) {
    if (!window) return false;
    QScreen* screen = window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    if (!screen) return false;
    // The frame includes the title bar and borders the window manager adds.
    const QRect frame = window->frameGeometry();
    const QRect target = clamped(frame, screen->availableGeometry());
    if (target == frame) return false;
    const QMargins m = window->frameMargins();
    // setGeometry() takes the area without the frame, so the margins come off first.
    window->setGeometry(target.marginsRemoved(m));
    window->requestUpdate();
    return true;
}

}  // namespace velkor::shell::core
