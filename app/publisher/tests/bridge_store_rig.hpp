#pragma once
// The publisher store over the real bridge and the scripted back-end double:
// the keyring in memory, the defaults in a file of their own, virtual time for
// the bridge's time-outs, every log line captured, and the requests the
// double was sent read back.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace velkor::publisher::testing {

struct BridgeStoreRig {
    backend::testing::DoubleRig fake;
    QTemporaryDir home;
    QByteArray realCache = qgetenv("XDG_CACHE_HOME");
    bool ownCache;
    foundation::SettingsDefaults defaults{home.path() + "/settings.ini"};
    foundation::InMemorySecretStore keys;
    foundation::VirtualScheduler clock;
    // The bridge's own toasts (a restart's) apart from the publisher's, which go to the shared one.
    foundation::ToastManager bridgeToasts{velkor::engine_client::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;
    std::unique_ptr<PublisherStore> store;
    backend::testing::LogCapture log;

    struct Options {
        bool running = true;                    // the back end launched (else it has no client)
        std::optional<PublisherConfig> config;  // else a closed loopback site
        bool ownCache = false;                  // the cache folder under `home` until the rig goes
    };

    BridgeStoreRig(const std::string& scenario, Options o) : fake(scenario), ownCache(o.ownCache) {
        if (ownCache) qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        vm = std::make_unique<backend::BackendViewModel>(backend::BackendViewModel::Seams{
            backend::testing::double_host(fake, home.path().toStdString()), &clock, &bridgeToasts,
            downloads.get()});
        if (o.running) {
            vm->start({});
            EXPECT_TRUE(backend::testing::wait_until([&] { return vm->hasClient(); }));
        }
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<PublisherStore>(o.config.value_or(PublisherConfig{base, base, {}}),
                                                 &clock);
    }
    ~BridgeStoreRig() {
        store.reset();
        vm.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        if (!ownCache) return;
        if (realCache.isNull())
            qunsetenv("XDG_CACHE_HOME");
        else
            qputenv("XDG_CACHE_HOME", realCache);
    }
    BridgeStoreRig(const BridgeStoreRig&) = delete;
    BridgeStoreRig& operator=(const BridgeStoreRig&) = delete;

    void finish(const QFuture<void>& f) const {
        ASSERT_TRUE(backend::testing::wait_until([&] { return f.isFinished(); }));
    }
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        for (const auto& l : fake.input())
            out.push_back(nlohmann::json::parse(l));
        return out;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& r : requests())
            out.push_back(r.value("method", ""));
        return out;
    }
    // The parameters of the n-th request of `method`.
    nlohmann::json paramsOf(const std::string& method, std::size_t n = 0) const {
        for (const auto& r : requests())
            if (r.value("method", "") == method && n-- == 0)
                return r.value("params", nlohmann::json());
        return {};
    }
    // The parameters of every request of `method`, in the order sent.
    std::vector<nlohmann::json> paramsOfAll(const std::string& method) const {
        std::vector<nlohmann::json> out;
        for (const auto& r : requests())
            if (r.value("method", "") == method) out.push_back(r.value("params", nlohmann::json()));
        return out;
    }
};

}  // namespace velkor::publisher::testing
