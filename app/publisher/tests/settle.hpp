#pragma once
// Waits on the event loop for what the loopback site and the store do in
// their own time; the limit only ends a broken run.

#include <QTest>

#include <functional>

namespace velkor::publisher::testing {

inline bool settle(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, 60000);
}

}  // namespace velkor::publisher::testing
