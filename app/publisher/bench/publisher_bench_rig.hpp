#pragma once
// What the publisher benchmarks share: the real bridge started over a
// back-end double that answers at once from the scenario it is given, a
// library over a data folder of its own, and a publisher store made over
// them once the caller knows where the store's site is.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/publisher_store.hpp"

namespace publisher_bench_rig {

// Runs the event loop until `done` holds; false when `limitMs` ran out first.
inline bool spin(const std::function<bool()>& done, qint64 limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// What one candidate's pipeline asks the back end (convert, fingerprint,
// lookup, publish), each answered at once with success.
inline constexpr const char* kPipelineAnswers =
    R"(on convert_audio_for_publish result {"flac_path":"/c/a.flac","m4a_path":"/c/a.m4a","m4a_low_path":"/c/l.m4a","source_size_mb":12.5,"flac_size_mb":8,"m4a_size_mb":3.2,"m4a_low_size_mb":1.6})"
    "\n"
    R"(on compute_fingerprint result {"fingerprint":"AQADtMmybfGO8NCNEESLnzHyXNOHeHnG","available":true})"
    "\n"
    "on fingerprint_lookup result {\"matches\":[]}\n"
    R"(on publish_track result {"track_id":"t-9","track_slug":"s","url":"https://site/t/s"})"
    "\n";

struct BridgeRig {
    QTemporaryDir dir;
    std::string python = dir.path().toStdString() + "/python3";
    velkor::foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    velkor::foundation::InMemorySecretStore keys;
    velkor::foundation::VirtualScheduler clock;
    velkor::foundation::ToastManager toasts{velkor::engine_client::random_uuid_source(), &clock};
    std::unique_ptr<velkor::backend::DownloadManager> downloads;
    std::unique_ptr<velkor::backend::BackendViewModel> vm;
    velkor::library::FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    velkor::library::LibraryStore lib{files, clock, [](const std::string&) {}};
    std::unique_ptr<velkor::publisher::PublisherStore> store;

    // `scenario`: the double's answers, one "on <method> ..." line each. Whether
    // the bridge came up is `vm->hasClient()`.
    explicit BridgeRig(const std::string& scenario) {
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
        std::filesystem::create_symlink(VELKOR_BACKEND_DOUBLE, python);
        std::ofstream(python + ".scenario") << "no-record\n" << scenario;
        velkor::foundation::install_defaults(&defaults);
        velkor::foundation::KeychainStore::install(&keys);
        velkor::foundation::install_log_sink([](const std::string&) {});
        downloads =
            std::make_unique<velkor::backend::DownloadManager>(dir.path().toStdString(), &clock);
        velkor::backend::BackendHost host = velkor::backend::BackendHost::system();
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR")
                return std::string(VELKOR_BACKEND_FIXTURES) + "/python";
            return std::nullopt;
        };
        host.home = dir.path().toStdString();
        vm = std::make_unique<velkor::backend::BackendViewModel>(
            velkor::backend::BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        vm->start({});
        spin([&] { return vm->hasClient(); }, 120000);
    }
    ~BridgeRig() {
        store.reset();
        vm.reset();
        velkor::foundation::install_log_sink({});
        velkor::foundation::KeychainStore::install(nullptr);
        velkor::foundation::install_defaults(nullptr);
    }
    BridgeRig(const BridgeRig&) = delete;
    BridgeRig& operator=(const BridgeRig&) = delete;

    // A store whose sites are an unreachable loopback port (every call here
    // goes through the bridge), signed in, with the artwork folder made.
    void openSignedInStore() {
        const QUrl base("https://127.0.0.1:9");
        store = std::make_unique<velkor::publisher::PublisherStore>(
            velkor::publisher::PublisherConfig{base, base, {}}, &clock);
        store->signInForTesting({"kc-bench", "acc"});
        QDir().mkpath(files.artworkDirectory());
    }
};

}  // namespace publisher_bench_rig
