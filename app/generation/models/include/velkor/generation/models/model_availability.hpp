#pragma once
// Whether a generation model can run where the settings send generation: here
// (its files installed under the configured ACE-Step folder), in the cloud
// (the cloud service lists it) or on a self-hosted server (one of the pool's
// servers lists it). The model lists are short-lived caches the caller
// refreshes; the manager never refreshes on its own. GUI thread only.

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QVariant>
#include <QVariantMap>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/generation/params/music_parameters.hpp"

namespace velkor::foundation {
class Scheduler;
}

namespace velkor::generation::remote {
class ServerPoolManager;
}

namespace velkor::generation::models {

enum class ModelAvailability { available, unavailable, unconfirmed };

// Whether a list of model ids offers the model: its id, its "acestep-v1.5-"
// form, that form under "acemusic/", or an entry naming "acestep" that ends
// with the id's part after "acestep-v15-" (first match wins).
bool modelMatches(params::ACEStepModel model, const std::vector<std::string>& ids);
// Among the servers' lists: unconfirmed while none is known.
ModelAvailability serverAvailability(params::ACEStepModel model,
                                     const std::map<std::string, std::vector<std::string>>& lists);
// The answer for one mode from what is known: installed here, whether the
// cloud list offers the model (none: no cloud list), and the servers' answer.
ModelAvailability combinedAvailability(ai_settings::GenerationMode mode, bool installed,
                                       std::optional<bool> cloudOffers, ModelAvailability servers);

struct ModelAvailabilitySeam {
    // The configured ACE-Step folder is read from here; none: nothing is installed.
    const ai_settings::LLMProviderSettings* settings = nullptr;
    // The clock of the cache and the clients' time-outs; the process-wide one when null.
    foundation::Scheduler* scheduler = nullptr;
};

class ModelAvailabilityManager final : public QObject {
    Q_OBJECT
    // A list of ids, or null when there is no cloud list.
    Q_PROPERTY(QVariant cloudModelIds READ cloudModelIdsValue NOTIFY cloudModelIdsChanged FINAL)
    // Server URL → list of ids.
    Q_PROPERTY(
        QVariantMap remoteModelIds READ remoteModelIdsValue NOTIFY remoteModelIdsChanged FINAL)
  public:
    // Seconds for which a non-empty list is trusted.
    static constexpr double cacheTTL = 300.0;

    explicit ModelAvailabilityManager(ModelAvailabilitySeam seam = {}, QObject* parent = nullptr);

    // Each query's future finishes once its answer is stored (at once when no
    // request is needed); it is cancelled when the manager goes first.
    QFuture<void> queryCloudModels(const std::string& apiKey, const std::string& baseURL);
    QFuture<void> queryRemoteModels(const std::string& serverURL, const std::string& apiKey);
    // Every enabled server of the pool at once; finishes when all have.
    QFuture<void> queryPoolModels(const remote::ServerPoolManager& serverPool);

    ModelAvailability availability(params::ACEStepModel model,
                                   ai_settings::GenerationMode mode) const;
    bool isLocallyDownloaded(params::ACEStepModel model) const;
    // The configured ACE-Step folder (empty when none is configured).
    std::filesystem::path aceStepRoot() const;

    // Drop the cloud list and its cache stamp (a new key's list is not yet known).
    void forgetCloudModels();
    // Drop every server's list and cache stamp (a new address's list is not yet known).
    void forgetRemoteModels();
    bool hasCloudQueryStamp() const { return lastCloudQuery_.has_value(); }
    bool hasRemoteQueryStamps() const { return !lastRemoteQueries_.empty(); }

    const std::optional<std::vector<std::string>>& cloudModelIds() const { return cloudModelIds_; }
    const std::map<std::string, std::vector<std::string>>& remoteModelIds() const {
        return remoteModelIds_;
    }

  signals:
    void cloudModelIdsChanged();
    void remoteModelIdsChanged();

  private:
    using Done = std::shared_ptr<QPromise<void>>;
    foundation::MainTask askCloud(std::string apiKey, std::string baseURL, Done done);
    foundation::MainTask askServer(std::string serverURL, std::string apiKey, Done done);
    foundation::MainTask awaitAll(std::vector<QFuture<void>> children, Done done);
    void setCloudModelIds(std::optional<std::vector<std::string>> ids);
    bool fresh(const std::optional<double>& askedAt) const;
    foundation::Scheduler& sched() const;
    QVariant cloudModelIdsValue() const;
    QVariantMap remoteModelIdsValue() const;

    ModelAvailabilitySeam seam_;
    std::optional<std::vector<std::string>> cloudModelIds_;
    std::map<std::string, std::vector<std::string>> remoteModelIds_;
    std::optional<double> lastCloudQuery_;             // scheduler uptime
    std::map<std::string, double> lastRemoteQueries_;  // scheduler uptime
};

}  // namespace velkor::generation::models
