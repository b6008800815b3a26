#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <functional>

namespace shell_test {
void install_warning_trap();
QStringList& warnings();
// Turns the event loop until `done` or a generous limit (a busy machine is no failure).
inline bool spin_until(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
}  // namespace shell_test
