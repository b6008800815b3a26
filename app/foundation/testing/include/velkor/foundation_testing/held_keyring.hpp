#pragma once
// Tests over a keyring that holds its writes, as a locked one does.

#include <QFutureWatcher>
#include <QObject>

#include <functional>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"

namespace velkor::foundation_testing {

// Runs `answer` (which lets some held writes through) and turns the event
// loop until what their answers started has run: a write of another item,
// asked for after them, is answered after them, and its watcher hears of it
// after theirs. The store holds its writes afterwards as it did before.
inline bool land_held_writes(foundation::InMemorySecretStore& secrets,
                             const std::function<void()>& answer) {
    const bool held = secrets.holdWrites;
    answer();
    secrets.holdWrites = false;
    foundation::StudioKeychainItem marker("com.velkor.test.marker", "marker", &secrets);
    QFutureWatcher<bool> watcher;
    bool seen = false;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, [&] { seen = true; });
    watcher.setFuture(marker.setLater("m"));
    const bool landed = spin_until([&] { return seen; });
    secrets.holdWrites = held;
    return landed;
}

}  // namespace velkor::foundation_testing
