#pragma once
// The real server pool over a temporary settings file and the in-memory
// keyring, the AI provider settings, and self-hosted server doubles for the
// "Server Pool" pane's tests.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "generation_server_double.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace server_pool_test {

using velkor::generation::remote::ServerPoolManager;
using velkor::generation::remote::ServerPoolSeam;

struct PoolRig {
    QTemporaryDir dir;
    QString ini = dir.filePath("settings.ini");
    velkor::foundation::SettingsDefaults defaults{ini};
    velkor::foundation::VirtualScheduler clock;
    velkor::foundation::InMemorySecretStore secrets;
    velkor::ai_settings::LLMProviderSettings settings;
    std::unique_ptr<ServerPoolManager> pool;

    PoolRig() {
        velkor::foundation::KeychainStore::install(&secrets);
        velkor::foundation::install_log_sink([](const std::string&) {});
        pool = std::make_unique<ServerPoolManager>(ServerPoolSeam{&defaults, &clock, nullptr});
    }
    ~PoolRig() {
        pool.reset();
        velkor::foundation::KeychainStore::install(nullptr);
        velkor::foundation::install_log_sink({});
    }
    // The legacy single-server address, as the AI provider settings publish it.
    void setLegacy(const QString& url, const QString& key = {}) {
        settings.setProperty("aceStepServerURL", url);
        settings.setProperty("aceStepServerAPIKey", key);
    }
    void setMigrated(bool v) {
        defaults.setValue(QString::fromUtf8(ServerPoolManager::migratedKey), v);
    }
    // A fresh pool over the same file, as after a relaunch.
    std::unique_ptr<ServerPoolManager> relaunched() {
        defaults.sync();
        return std::make_unique<ServerPoolManager>(ServerPoolSeam{&defaults, &clock, nullptr});
    }
    std::string keyItem(const QUuid& id) {
        return secrets.raw(ServerPoolManager::keychainAccount(id), ServerPoolManager::keychainService)
            .value_or("<no item>");
    }
};

// Turns the event loop until `done` (a state, never a time).
inline void spin_until(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace server_pool_test
