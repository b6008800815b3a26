#pragma once
// A window's next frame asked for at once. Under Qt Quick's software and
// single-threaded renderers a change waits on a 5 ms timer before its frame,
// which gathers the changes that follow and paces animations (without it an
// animation redraws as fast as it can). A change the user waits for (a tab
// change, a scroll step) is drawn on the next turn of the event loop, while
// every other change keeps the timer.
//
// A change made while the window is drawing a frame (an animation ticking in
// the frame's update request, an item's polish, the scene's sync) keeps the
// timer too: asking at once there would draw the next frame straight after
// this one, and an animation that asks again in every frame would busy-loop.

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
    // changes made until the event loop takes it are in that frame. Several
    // calls before it is taken post one. Inside the window's frame, or for
    // anything that is not a window: nothing happens.
    Q_INVOKABLE static void drawNow(QObject* window);

    // Whether the window is drawing a frame: while it handles its update
    // request. Known from the window's first `drawNow` on; false before, and
    // for anything else.
    Q_INVOKABLE static bool drawing(QObject* window);
};

}  // namespace velkor::foundation
