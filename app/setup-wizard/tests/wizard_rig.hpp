#pragma once
// The wizard's presenter over the real settings store (temporary INI that is
// also the process-wide user defaults, in-memory keyring, temporary home with
// its model cache), the real publisher store and the real back-end bridge
// (not started; its download manager is the wizard's), on one virtual clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend_rig.hpp"
#include "settings_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_existence_probe.hpp"
#include "velkor/publisher/publisher_store.hpp"
#include "velkor/setup_wizard/setup_wizard_presenter.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/vantorel_routing.hpp"

namespace setup_wizard_test {

namespace backend = velkor::backend;
namespace foundation = velkor::foundation;
namespace assistant = velkor::assistant;
using ai_settings_test::SettingsRig;
using backend::testing::DoubleRig;
using velkor::ai_settings::LLMProvider;
using velkor::ai_settings::LLMProviderSettings;
using velkor::publisher::PublisherStore;
using velkor::setup_wizard::SetupWizardPresenter;

inline constexpr std::uint64_t kGiB = 1ull << 30;

struct WizardRig {
    SettingsRig store;
    DoubleRig fake;
    QTemporaryDir bridgeHome;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{velkor::engine_client::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<LLMProviderSettings> settings;
    std::unique_ptr<backend::BackendViewModel> bridge;
    PublisherStore publisher;

    WizardRig() {
        store.markMigrated();
        // The assistant's keys live in the process-wide defaults: the same file.
        foundation::install_defaults(store.defaults.get());
        settings = store.start();
        foundation::install_defaults(store.defaults.get());
        downloads =
            std::make_unique<backend::DownloadManager>(store.home.path().toStdString(), &clock);
        const backend::BackendHost host =
            backend::testing::double_host(fake, bridgeHome.path().toStdString());
        bridge = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
    }
    ~WizardRig() {
        bridge->stop();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        foundation::install_defaults(nullptr);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // The back end started and connected (run `n` of the double).
    void connect(int n = 1) {
        bridge->start(settings->getEnvironmentVariables());
        ASSERT_TRUE(backend::testing::wait_until(
            [&] { return bridge->isConnected() && fake.rpcRuns() >= n; }));
    }
    // The methods the double was asked, in order.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& line : fake.input()) {
            const auto at = line.find("\"method\":\"");
            if (at == std::string::npos) continue;
            const auto from = at + 10;
            out.push_back(line.substr(from, line.find('"', from) - from));
        }
        return out;
    }
    // Replies held by the double's "hold" rules go out.
    void release() { bridge->call("__release", std::nullopt, 30); }
    // Runs the event loop and the virtual clock until `done` holds.
    bool until(const std::function<bool()>& done, double tick = 0.05) {
        return backend::testing::wait_until([&] {
            if (done()) return true;
            clock.advance(tick);
            return done();
        });
    }

    // A presenter over the rig's stores, as the view makes one.
    std::vector<std::string> printed;
    std::unique_ptr<SetupWizardPresenter> wizard() {
        auto p = std::make_unique<SetupWizardPresenter>();
        p->setScheduler(&clock);
        p->setPrint([this](const std::string& l) { printed.push_back(l); });
        p->setLlmSettings(settings.get());
        p->setBackend(bridge.get());
        p->setPublisherStore(&publisher);
        return p;
    }

    // What a new start reads (the process-wide defaults follow the reopened file).
    std::unique_ptr<LLMProviderSettings> restart() {
        auto again = store.start();
        foundation::install_defaults(store.defaults.get());
        return again;
    }

    // A model's folder in the home folder's hub cache.
    void cache(const std::string& id) { store.download(id); }
    // A plain file where the model's folder would be.
    void cacheFile(const std::string& id) {
        const QString path =
            assistant::VantorelLocalModelInventory::cachePath(id, store.home.path());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

// Steps a presenter forward to `step` by Next.
inline void walk_to(SetupWizardPresenter& p, int step) {
    while (p.currentStep() < step)
        p.handleNext();
}

}  // namespace setup_wizard_test
