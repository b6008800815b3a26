#pragma once
// Waits on the event loop for what the loopback site and the store do in
// their own time; the limit only ends a broken run.

#include <QFuture>
#include <QTest>

#include <functional>

namespace velkor::publisher::testing {

inline bool settle(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 60000);
}

// The stored session read back from the keyring (it answers in its own time).
template <class Store>
bool restored(Store& store) {
    const QFuture<void> done = store.loadAuthState();
    return settle([&] { return done.isFinished(); });
}

}  // namespace velkor::publisher::testing
