#pragma once
// The page's presenter over the real settings store (temporary INI, in-memory
// keyring, temporary home) and the real back-end bridge launching the
// recording double, on one virtual clock.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "backend_rig.hpp"
#include "settings_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/settings/ai/llm_settings_presenter.hpp"

namespace ai_settings_page_test {

namespace backend = velkor::backend;
namespace foundation = velkor::foundation;
using ai_settings_test::SettingsRig;
using backend::testing::DoubleRig;
using backend::testing::LogCapture;
using backend::testing::wait_until;
using velkor::ai_settings::LLMProvider;
using velkor::ai_settings::LLMProviderSettings;
using velkor::settings::ai::AdvancedSettingsPresenter;
using velkor::settings::ai::LLMSettingsPresenter;
using velkor::settings::ai::PublishingServerSectionPresenter;

inline constexpr const char* kRunning = "Backend running (velkor_backend)";

struct PageRig {
    SettingsRig store;
    DoubleRig fake;
    QTemporaryDir bridgeHome;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{velkor::foundation::random_uuid_source(), &clock};
    backend::DownloadManager downloads{bridgeHome.path().toStdString(), &clock};
    std::unique_ptr<LLMProviderSettings> settings;
    std::unique_ptr<backend::BackendViewModel> bridge;
    std::unique_ptr<LLMSettingsPresenter> page;

    explicit PageRig(const std::string& scenario = {}) {
        store.markMigrated();
        fake.setScenario(scenario);
        settings = store.start();
        const backend::BackendHost host =
            backend::testing::double_host(fake, bridgeHome.path().toStdString());
        bridge = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, &downloads});
        page = std::make_unique<LLMSettingsPresenter>();
        page->setScheduler(&clock);
        page->setSettings(settings.get());
        page->setBackend(bridge.get());
    }
    ~PageRig() {
        page.reset();
        bridge->stop();
        // Checks that ended meanwhile finish here, not in the next test.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // The back end started and connected (run `n` of the double).
    void connect(int n = 1) {
        bridge->start(settings->getEnvironmentVariables());
        waitForRun(n);
    }
    void waitForRun(int n) {
        ASSERT_TRUE(wait_until([&] {
            return bridge->statusMessage() == kRunning && fake.rpcRuns() >= n;
        })) << bridge->statusMessage().toStdString();
        // The double has written down this run's environment.
        const std::string pid = std::to_string(bridge->client()->processId());
        ASSERT_TRUE(wait_until([&] {
            auto p = backend::testing::lines_of(fake.python() + ".pid");
            return !p.empty() && p[0] == pid;
        }));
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
    // What the settings file holds now, read as a new start would.
    std::unique_ptr<foundation::SettingsDefaults> onDisk() {
        store.defaults->sync();
        return std::make_unique<foundation::SettingsDefaults>(store.ini);
    }
    // The next launch fails: the interpreter is no longer a program.
    void breakInterpreter() {
        std::filesystem::remove(fake.python());
        std::ofstream(fake.python()) << "not a program\n";
    }
    // Replies held by the double's "hold" rules go out.
    void release() { bridge->call("__release", std::nullopt, 30); }
    // Waits until the double has read `n` requests.
    bool requestsRead(std::size_t n) {
        return wait_until([&] { return fake.input().size() >= n; });
    }
};

}  // namespace ai_settings_page_test
