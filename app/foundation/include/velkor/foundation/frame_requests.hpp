#pragma once
// A window's next frame asked for at once. Under Qt Quick's software and
// single-threaded renderers a change waits on a 5 ms timer before its frame,
// which gathers the changes that follow and paces animations (without it an
// animation redraws as fast as it can). A tab change is a whole new page the
// user waits for: its frame is asked for on the next turn of the event loop,
// while every other change keeps the timer.

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace velkor::foundation {

class FrameRequests final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    explicit FrameRequests(QObject* parent = nullptr) : QObject(parent) {}

    // Posts the window's update request (a window, or an item's window); the
    // changes made until the event loop takes it are in that frame. Anything
    // else: nothing happens.
    Q_INVOKABLE static void drawNow(QObject* window);
};

}  // namespace velkor::foundation
