#pragma once
// What the interface's offscreen view tests share: a message handler that
// fails the test on any Qt warning, and a wait that turns the event loop
// until a state holds.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace velkor::foundation_testing {

// Any Qt warning fails the test (the xcb-only size-hint note aside).
inline void qml_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Turns the event loop until `done` holds, at most 60 s.
inline bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace velkor::foundation_testing
