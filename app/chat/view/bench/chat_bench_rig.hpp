#pragma once
// What the chat benchmarks share: the real stores and settings over a
// temporary folder, the real bridge over a given interpreter (the back-end
// double or the Python stand-in), and the event loop turned until a
// condition holds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/chat/chat_stores.hpp"
#include "velkor/chat/view/chat_view_presenter.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"

namespace chat_bench {

using namespace velkor;
using Clock = std::chrono::steady_clock;

// The event loop turned until `done` holds; false after `limitMs`.
inline bool turnUntil(const std::function<bool()>& done, qint64 limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The event loop turned until `done` holds, each turn (every event waiting
// at its start handled) that moved `activity` timed into `turns` (an idle
// turn is no sample); false after `limitMs`.
inline bool timedTurnsUntil(const std::function<bool()>& done, const std::function<long()>& activity,
                            std::vector<double>& turns, qint64 limitMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        const long before = activity();
        const auto turn = Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - turn).count();
        if (activity() != before) turns.push_back(ms);
    }
    return true;
}

// Median, 95th and 99th percentile of `samples` (ms) as counters, with the
// budget they are held to.
inline void reportSpread(benchmark::State& state, const std::string& name, std::vector<double> samples,
                         double budgetMs) {
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        return samples.empty() ? 0.0 : samples[std::size_t(q * double(samples.size() - 1))];
    };
    state.counters[name + "_median_ms"] = at(0.5);
    state.counters[name + "_p95_ms"] = at(0.95);
    state.counters[name + "_p99_ms"] = at(0.99);
    state.counters[name + "_max_ms"] = samples.empty() ? 0.0 : samples.back();
    state.counters[name + "_budget_ms"] = budgetMs;
}

// The stores, the settings and the bridge over `python` (the double or the stand-in).
struct Rig {
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("defaults.ini")};
    foundation::InMemorySecretStore secrets;
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<ai_settings::LLMProviderSettings> settings;
    std::unique_ptr<chat::AgentStore> agents;
    std::unique_ptr<chat::ConversationStore> conversations;
    std::unique_ptr<foundation::ToastManager> toasts;
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> bridge;

    Rig() {
        foundation::install_defaults(&defaults);
        foundation::KeychainStore::install(&secrets);
        files = std::make_unique<library::FileStore>(defaults, dir.filePath("Data"),
                                                     [](const std::string&) {});
        settings = std::make_unique<ai_settings::LLMProviderSettings>();
        agents = std::make_unique<chat::AgentStore>(defaults, nullptr, [](const std::string&) {});
        agents->load();
        conversations = std::make_unique<chat::ConversationStore>(files.get(), nullptr,
                                                                  [](const std::string&) {});
        conversations->load(agents->selectedAgentID());
        toasts = std::make_unique<foundation::ToastManager>(foundation::random_uuid_source(),
                                                            &foundation::app_scheduler());
        downloads = std::make_unique<backend::DownloadManager>(dir.path().toStdString(),
                                                               &foundation::app_scheduler());
    }
    void start(const std::string& python, backend::BackendViewModel::Environment env = {}) {
        backend::BackendHost host = backend::BackendHost::system();
        host.env = [python](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return std::string(VELKOR_BACKEND_FIXTURES "/python");
            return std::nullopt;
        };
        host.home = dir.path().toStdString();
        bridge = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, nullptr, toasts.get(), downloads.get()});
        bridge->start(std::move(env));
        if (!turnUntil([&] { return bridge->hasClient(); })) throw std::runtime_error("no back end");
    }
    ~Rig() {
        if (bridge) bridge->stop();
        bridge.reset();
        conversations.reset();
        agents.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
    }
    // A fresh conversation, `text` sent; true once its reply is stored.
    std::function<bool()> send(chat::view::ChatViewPresenter& view, const QString& text) {
        conversations->createNewConversation(agents->selectedAgentID());
        const QUuid here = conversations->currentConversation()->id;
        view.inputText()->setText(text);
        view.sendMessage();
        return [this, here] {
            for (const auto& c : conversations->conversations())
                if (c.id == here) return c.messages.size() == 2;
            return false;
        };
    }
};

}  // namespace chat_bench
