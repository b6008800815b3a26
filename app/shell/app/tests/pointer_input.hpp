#pragma once
// What the live window tests press with: xdotool run while this process's
// event loop keeps turning, the pointer moved and seen there, a click at an
// item's settled centre, and an item
// found by its object name.

#include <QCursor>
#include <QPoint>
#include <QProcess>
#include <QQuickItem>
#include <QStringList>
#include <QTest>

#include "shell_test_support.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace shell_test {

inline bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForStarted(30000)) return false;
    if (!spin_until([&] { return p.state() == QProcess::NotRunning; })) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The pointer moved to `at` (screen pixels) and seen there by the X server. Not xdotool's
// --sync: that waits for the pointer to leave where it was, so a move to where it already is
// (the same button twice, the next check's first click) sat out its whole 15 s of retries.
inline bool move_pointer(QPoint at) {
    if (!xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())})) return false;
    return spin_until([&] { return QCursor::pos() == at; }, 10000);
}

inline bool click_at(QQuickItem* item) {
    if (!item) return false;
    // Where the layout has put it: the same place in three readings a frame apart, each with
    // no polish of the window pending (a place read before the layout's polish is the old one).
    auto centre = [item] {
        return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    QPoint last = centre();
    int same = 0;
    if (!spin_until([&] {
            QTest::qWait(30);
            const QPoint now = centre();
            const bool placed = velkor::foundation_testing::is_placed(item->window(), item);
            same = placed && now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        }))
        return false;
    return move_pointer(last) && xdotool({"click", "1"});
}

inline QQuickItem* named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}

}  // namespace shell_test
