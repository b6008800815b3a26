#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace velkor::foundation {
class VirtualScheduler;
}

namespace shell_test {
void install_warning_trap();
QStringList& warnings();
// The process's shared toast outlives an app made over a rig's clock, and its
// dismissal is timed on that clock: a rig runs it out before its clock goes,
// or the toast would stay up for every later test in the process (and the
// next toast would cancel a timer of a clock that is gone).
void run_out_shared_toast(velkor::foundation::VirtualScheduler& clock);
// Turns the event loop until `done` or a generous limit (a busy machine is no failure).
// Between events it sleeps in the loop, woken at least every 5 ms to read `done` again (a
// state another thread sets wakes nothing): a polling loop took a core from the window's
// render thread and from the tests running beside it.
inline bool spin_until(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Then whatever else is pending: `done` is read on a drained queue, as a polling
        // loop read it, not between one source's events and the next's.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}
}  // namespace shell_test
