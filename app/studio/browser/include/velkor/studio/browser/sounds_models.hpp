#pragma once
// The two models of the sounds panel, on the GUI thread: the folder model
// (scan, filter, counting line, empty-state text) and the get-more model
// (catalogue, pack download, tempo refresh; one job at a time). Their jobs
// run on the shared thread pool and publish back on the GUI thread; a job
// replaced by a newer one publishes nothing.

#include <QFuture>
#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "velkor/studio/browser/sounds_client.hpp"
#include "velkor/studio/browser/sounds_downloader.hpp"
#include "velkor/studio/browser/sounds_index.hpp"
#include "velkor/studio/browser/sounds_vault.hpp"

namespace velkor::studio::browser {

class StudioSoundsVaultModel : public QObject {
    Q_OBJECT
  public:
    using Phase = StudioSoundsVaultPhase;
    static constexpr long long kScanLimit = 60000;

    explicit StudioSoundsVaultModel(std::filesystem::path root, QObject* parent = nullptr);

    Phase phase() const { return phase_; }
    const std::vector<StudioSoundAsset>& assets() const { return assets_; }
    // Into `assets()`: valid until the next change.
    const std::vector<const StudioSoundAsset*>& visible() const { return visible_; }
    long long indexedCount() const { return indexedCount_; }
    std::optional<long long> truncatedAt() const { return truncatedAt_; }
    long long hiddenForUnknownTempo() const { return hidden_; }
    const std::filesystem::path& root() const { return root_; }
    const StudioSoundFilter& filter() const { return filter_; }
    double projectBPM() const { return projectBPM_; }
    const std::optional<std::string>& projectKey() const { return projectKey_; }

    // Starts a scan of `root` (or the current folder); a scan under way is dropped.
    void rescan(const std::optional<std::filesystem::path>& root = std::nullopt);
    void setFilter(const StudioSoundFilter& filter);
    void setProjectBPM(double bpm);
    void setProjectKey(const std::optional<std::string>& key);

    std::string summary() const;
    std::optional<std::string> emptyMessage() const;

  signals:
    void changed();

  private:
    void publish(StudioVaultScanResult result);
    void recompute();

    Phase phase_ = Phase::idle;
    std::vector<StudioSoundAsset> assets_;
    std::vector<const StudioSoundAsset*> visible_;
    long long indexedCount_ = 0;
    std::optional<long long> truncatedAt_;
    long long hidden_ = 0;
    std::filesystem::path root_;
    StudioSoundFilter filter_;
    double projectBPM_ = 120;
    std::optional<std::string> projectKey_;
    unsigned scan_ = 0;  // the current scan; older results are dropped
};

class StudioSoundsGetModel : public QObject {
    Q_OBJECT
  public:
    struct Phase {
        enum class Case { idle, loadingCatalogue, ready, working, failed };
        Case what = Case::idle;
        StudioSoundsProgress progress;  // working
        std::string message;            // failed
        bool operator==(const Phase&) const = default;
    };
    using TokenProvider = std::function<QFuture<std::optional<std::string>>()>;

    // `tokenProvider` defaults to the account's keychain item, asked on the
    // GUI thread at every download; the download awaits its answer (showing
    // it is working) and then runs on a worker with it.
    StudioSoundsGetModel(StudioSoundsDownloader downloader, StudioSoundsCatalogClient client,
                         TokenProvider tokenProvider = {}, QObject* parent = nullptr);
    ~StudioSoundsGetModel() override;

    const Phase& phase() const { return phase_; }
    const std::vector<StudioSoundsCatalogPack>& packs() const { return packs_; }
    const std::optional<std::string>& note() const { return note_; }
    const std::optional<StudioSoundsIndexReport>& lastReport() const { return lastReport_; }
    bool hasTask() const { return task_.has_value(); }

    void loadCatalogue();
    void download(const std::string& slug, const std::filesystem::path& vault,
                  std::function<void(const StudioSoundsPackOutcome&)> onFinished);
    void refreshTempos(const std::filesystem::path& vault, const std::set<std::string>& present,
                       std::function<void(const std::filesystem::path&)> onFinished);
    void cancel();

    std::string statusLine() const;
    static std::string wording(const StudioSoundsError& error);

  signals:
    void changed();

  private:
    struct Task {
        unsigned id = 0;
        CancelHandle cancel;
    };
    Task start();
    // The download itself, on a worker, once the key is known.
    void downloadWith(std::optional<std::string> token, const Task& task, const std::string& slug,
                      const std::filesystem::path& vault,
                      std::function<void(const StudioSoundsPackOutcome&)> onFinished);
    // True while the task may still publish: it is the current one, or the
    // one `cancel()` stopped and nothing newer started since.
    bool mayPublish(unsigned id) const;
    void setPhase(Phase phase);

    std::shared_ptr<const StudioSoundsDownloader> downloader_;
    std::shared_ptr<const StudioSoundsCatalogClient> client_;
    TokenProvider tokenProvider_;
    Phase phase_;
    std::vector<StudioSoundsCatalogPack> packs_;
    std::optional<std::string> note_;
    std::optional<StudioSoundsIndexReport> lastReport_;
    std::optional<Task> task_;
    unsigned nextId_ = 0;
    unsigned stopped_ = 0;  // 0: none
};

}  // namespace velkor::studio::browser
