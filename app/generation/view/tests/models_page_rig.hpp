#pragma once
// A real installation, home folder and download manager for the "Models"
// page, its scan run when the test says, and the reveal recorded.

#include <QPromise>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>

#include "model_files_support.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/view/manage_models_presenter.hpp"

namespace models_page_test {

using namespace model_files_test;

// Runs queued work only when the test says, in the order it picks.
class ManualScanExecutor final : public velkor::generation::view::ScanExecutor {
  public:
    QFuture<void> run(std::function<void()> work) override {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> f = promise->future();
        queued_.push_back({std::move(work), std::move(promise)});
        return f;
    }
    size_t pending() const { return queued_.size(); }
    // Runs the queued work at `i` (0: the oldest) and lets its awaiter resume.
    void runAt(size_t i) {
        Item item = std::move(queued_.at(i));
        queued_.erase(queued_.begin() + long(i));
        item.work();
        item.promise->finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    void runAll() {
        while (!queued_.empty())
            runAt(0);
    }

  private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::deque<Item> queued_;
};

// A file of `bytes` bytes that takes no room (as `truncate -s` makes).
inline void sized_file(const fs::path& p, int64_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, uintmax_t(bytes));
}

struct Rig {
    Scratch s;
    fs::path ace = s / "ACE-Step";
    fs::path home = s / "home";
    fs::path checkpoints = ace / "checkpoints";
    fs::path weights = home / ".cache/torch/hub/checkpoints";
    velkor::foundation::VirtualScheduler clock;
    velkor::backend::DownloadManager downloads{home.string(), &clock};
    velkor::ai_settings::LLMProviderSettings settings;
    ManualScanExecutor executor;
    std::vector<QStringList> shown;  // what the file browser was asked to show
    std::vector<QUrl> opened;        // folders opened instead
    bool browserPresent = true;
    velkor::generation::view::ManageModelsPresenter::Seams seams;

    Rig() {
        seams.downloads = &downloads;
        seams.store.home = home;
        seams.executor = &executor;
        seams.reveal.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            shown.push_back(uris);
            done(browserPresent);
        };
        seams.reveal.openUrl = [this](const QUrl& u) { opened.push_back(u); };
        settings.setAceStepPath(QString::fromStdString(ace.string()));
        velkor::generation::view::ManageModelsPresenter::forgetCachedScan();
    }
    ~Rig() { velkor::generation::view::ManageModelsPresenter::forgetCachedScan(); }

    // Turbo 1.5 GB under "checkpoints", Base there with 0 bytes, weights of 1 and 2 MB.
    void standardInstall() {
        sized_file(checkpoints / "acestep-v15-turbo/model.safetensors", 1'000'000'000);
        sized_file(checkpoints / "acestep-v15-turbo/config/vae.bin", 500'000'000);
        fs::create_directories(checkpoints / "acestep-v15-base");
        sized_file(weights / "x.th", 1'000'000);
        sized_file(weights / "Y.TH", 2'000'000);
    }
    // The downloader double as the installation's "huggingface-cli".
    void placeDownloader(const std::string& scenario) {
        const fs::path bin = ace / ".venv/bin";
        fs::create_directories(bin);
        const fs::path exe = bin / "huggingface-cli";
        fs::copy_file(VELKOR_DOWNLOADER_DOUBLE, exe, fs::copy_options::overwrite_existing);
        fs::permissions(exe, fs::perms::owner_all);
        std::ofstream(exe.string() + ".scenario") << scenario;
    }
};

}  // namespace models_page_test
