#pragma once
// The publisher store over the real bridge and the scripted back-end double,
// for the account calls (artist profiles, dashboard figures): signed in with
// a token that needs no refresh, the keyring in memory, the defaults in a
// file of their own, and every toast and log line the store gave.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <utility>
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

namespace bt = velkor::backend::testing;
using ToastStyle = foundation::Toasts::Style;

struct Toast {
    std::string text;
    ToastStyle style;
    bool operator==(const Toast&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Toast& t) {
    return os << '"' << t.text << "\" style " << int(t.style);
}

struct AccountRig {
    bt::DoubleRig fake;
    QTemporaryDir home;
    foundation::SettingsDefaults defaults{home.path() + "/settings.ini"};
    foundation::InMemorySecretStore keys;
    foundation::VirtualScheduler clock;
    foundation::ToastManager bridgeToasts{velkor::engine_client::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;
    std::unique_ptr<PublisherStore> store;
    bt::LogCapture log;
    std::vector<Toast> toasts;
    QMetaObject::Connection toastWatch;

    // `running`: the back end launched (else it has no client).
    explicit AccountRig(const std::string& scenario, bool running = true,
                        std::optional<PublisherConfig> config = std::nullopt)
        : fake(scenario) {
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&keys);
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{bt::double_host(fake, home.path().toStdString()),
                                             &clock, &bridgeToasts, downloads.get()});
        if (running) {
            vm->start({});
            EXPECT_TRUE(bt::wait_until([&] { return vm->hasClient(); }));
        }
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<PublisherStore>(config.value_or(PublisherConfig{base, base, {}}),
                                                 &clock);
        toastWatch = QObject::connect(
            &foundation::ToastManager::shared(), &foundation::ToastManager::currentToastChanged,
            [this] {
                const auto& shared = foundation::ToastManager::shared();
                if (shared.hasToast())
                    toasts.push_back({shared.currentMessage().toStdString(), shared.currentStyle()});
            });
    }
    ~AccountRig() {
        QObject::disconnect(toastWatch);
        store.reset();
        vm.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    void signIn(std::string token = "acc-1") {
        store->signInForTesting({"kc-ada", std::move(token)});
    }
    void finish(const QFuture<void>& f) const {
        ASSERT_TRUE(bt::wait_until([&] { return f.isFinished(); }));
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
    bool logged(const std::string& line) const {
        for (const auto& l : log.lines())
            if (l == line || l == line + "\n") return true;
        return false;
    }
    int errorLines() const { return log.count("[ERROR] "); }
};

}  // namespace velkor::publisher::testing
