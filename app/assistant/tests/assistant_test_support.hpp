#pragma once
// What the assistant's tests share: a store and defaults of their own, the
// loopback endpoint, and waiting on futures while the event loop runs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <type_traits>

#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/assistant/http_exchange.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::assistant::testing {

using namespace velkor::testing;

// Runs the event loop until `done` holds (state, never time).
inline void spin_until(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class T>
T await_result(QFuture<T> f) {
    spin_until([&] { return f.isFinished(); });
    if constexpr (!std::is_void_v<T>) return f.result();
}

// The process-wide defaults, secret store and scheduler replaced for one test.
class AssistantEnv : public ::testing::Test {
  protected:
    void SetUp() override {
        defaults = std::make_unique<foundation::SettingsDefaults>(dir.filePath("defaults.ini"));
        foundation::install_defaults(defaults.get());
        foundation::KeychainStore::install(&secrets);
    }
    void TearDown() override {
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        foundation::install_scheduler(nullptr);
    }
    // The secret stored, the item not yet asked: the application's start-up.
    void storedButUnread(foundation::StudioKeychainItem& item, std::string secret) {
        // A failed write leaves the item's cache unread.
        secrets.failWrites = 1;
        (void)item.set("x");
        secrets.failWrites.reset();
        secrets.items[{item.account(), item.service()}] = std::move(secret);
    }
    HttpSeam seam(foundation::Scheduler* s = nullptr) {
        HttpSeam out;
        out.manager = &manager;
        out.scheduler = s;
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<foundation::SettingsDefaults> defaults;
    foundation::InMemorySecretStore secrets;
    QNetworkAccessManager manager;
};

}  // namespace velkor::assistant::testing
