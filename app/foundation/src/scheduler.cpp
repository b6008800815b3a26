/*
 * Runs callbacks after a delay, either on Qt timers in real time or on a virtual clock that moves
 * only when advance() is called. Both hand out a new id per timer, forget the timer before its
 * callback runs, and ignore a cancel for an id they no longer hold. app_scheduler() returns the
 * installed scheduler or else a real one built on first use.
 */
#include "velkor/foundation/scheduler.hpp"

#include <QTimer>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace velkor::foundation {

RealScheduler::RealScheduler() : context_(std::make_unique<QObject>()) {}

RealScheduler::~RealScheduler() {
    // Deleting a child takes it off the list of its parent context_, so it is not deleted a second
    // time when context_ goes.
    for (auto& [id, t] : timers_)
        delete t;
}

double RealScheduler::uptime() const {
    // The same clock the engine stamps `capturedAtHostTime` with.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double RealScheduler::wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TimerId RealScheduler::after(double seconds, std::function<void()> fire) {
    const TimerId id = next_++;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, fire = std::move(fire)] {
        auto it = timers_.find(id);
        if (it == timers_.end()) return;
        // This timer is still emitting its signal, so it is freed on a later turn. Its entry goes
        // before the callback runs, which makes cancelling its own id from there harmless.
        it->second->deleteLater();
        timers_.erase(it);
        fire();
    });
    timers_[id] = timer;
    // Rounds to the nearest millisecond: 0.0014 s becomes 1 and 0.0016 s becomes 2. A zero or
    // negative delay fires on a coming turn of the loop, not inside this call.
    timer->start(seconds > 0 ? static_cast<int>(seconds * 1000.0 + 0.5) : 0);
    return id;
}

void RealScheduler::cancel(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

TimerId VirtualScheduler::after(double seconds, std::function<void()> fire) {
    const TimerId id = next_++;
    const double at = uptime_.load() + (seconds > 0 ? seconds : 0);
    timers_.emplace(Due{at, id}, std::move(fire));
    // Remembers the due time by id, because cancel() gets only the id and needs both to rebuild
    // the key of timers_. The two maps must change together.
    dueOf_[id] = at;
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    auto it = dueOf_.find(id);
    if (it == dueOf_.end()) return;
    timers_.erase(Due{it->second, id});
    dueOf_.erase(it);
}

void VirtualScheduler::advance(double seconds) {
    const double target = uptime_.load() + (seconds > 0 ? seconds : 0);
    for (;;) {
        auto first = timers_.begin();
        if (first == timers_.end() || first->first.at > target) break;
        const Due due = first->first;
        // The timer leaves both maps before it runs, so its callback may add or cancel timers. A
        // new one due by the target still runs in this call: in advance(10) from 0, a timer at 4
        // that asks for 5 more seconds fires again at 9.
        auto fire = std::move(first->second);
        timers_.erase(first);
        dueOf_.erase(due.id);
        if (due.at > uptime_.load()) {
            // The wall clock moves first, as its step is worked out from the old uptime.
            wall_.store(wall_.load() + (due.at - uptime_.load()));
            uptime_.store(due.at);
        }
        fire();
    }
    wall_.store(wall_.load() + (target - uptime_.load()));
    uptime_.store(target);
}

bool VirtualScheduler::hasTimerWithin(double within) const {
    // A timer due right now does not count, only later ones. The small slack keeps rounding from
    // losing a timer that lies exactly on the limit.
    for (const auto& [due, f] : timers_)
        if (due.at > uptime_.load() && due.at <= uptime_.load() + within + 1e-9) return true;
    return false;
}

namespace {
Scheduler* g_installed = nullptr;
}  // namespace

Scheduler& app_scheduler() {
    if (g_installed) return *g_installed;
    static RealScheduler real;
    return real;
}

void install_scheduler(Scheduler* s) {
    g_installed = s;
}

}  // namespace velkor::foundation
