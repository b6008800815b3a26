/*
 * Decides whether a generation model can be used in a given mode from three sources: the model
 * folders on disk, the cloud service's model list and the lists of self-hosted servers. The query
 * methods fetch lists asynchronously and store them with the time of the answer; availability()
 * starts none of these queries and judges by what is stored at that moment. A source without a
 * list is kept apart from one whose list lacks the model, hence the third result, unconfirmed. A
 * query's future carries no value, so callers read the outcome from the manager or its change
 * signals.
 */
#include "velkor/generation/models/model_availability.hpp"

#include <QStringList>

#include <algorithm>
#include <cctype>

#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/models/generation_model_store.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::generation::models {

namespace {

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// The cast matters for bytes above 127: std::tolower is undefined for negative values, which a
// plain char may hold.
std::string lowered(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QStringList q_list(const std::vector<std::string>& ids) {
    QStringList out;
    for (const auto& id : ids)
        out << QString::fromStdString(id);
    return out;
}

}  // namespace

// Tries exact spellings first, then a loose suffix rule. For "acestep-v15-sft" the exact forms are
// that id, "acestep-v1.5-sft" and "acemusic/acestep-v1.5-sft".
bool modelMatches(params::ACEStepModel model, const std::vector<std::string>& ids) {
    const std::string id(rawValue(model));
    const auto listed = [&ids](const std::string& s) {
        return std::find(ids.begin(), ids.end(), s) != ids.end();
    };
    const std::string dotted = replaced(id, "acestep-v15-", "acestep-v1.5-");
    if (listed(id) || listed(dotted) || listed("acemusic/" + dotted)) return true;
    const std::string stripped = replaced(id, "acestep-v15-", "");
    // The loose rule accepts other vendors and upper case, but compares only the ending:
    // "ACE-Step/acestep-v15-xl-turbo" matches xlTurbo and also turbo. Only the entry is lowered,
    // so the model's own suffix has to be lower case already. Requiring "acestep" keeps a bare
    // "turbo" from matching.
    return std::any_of(ids.begin(), ids.end(), [&stripped](const std::string& entry) {
        const std::string l = lowered(entry);
        return l.find("acestep") != std::string::npos && l.ends_with(stripped);
    });
}

// One server offering the model is enough. With no list at all nothing has been ruled out, so the
// answer stays open.
ModelAvailability serverAvailability(params::ACEStepModel model,
                                     const std::map<std::string, std::vector<std::string>>& lists) {
    if (lists.empty()) return ModelAvailability::unconfirmed;
    for (const auto& [url, ids] : lists)
        if (modelMatches(model, ids)) return ModelAvailability::available;
    return ModelAvailability::unavailable;
}

ModelAvailability combinedAvailability(ai_settings::GenerationMode mode, bool installed,
                                       std::optional<bool> cloudOffers, ModelAvailability servers) {
    using enum ModelAvailability;
    using ai_settings::GenerationMode;
    // An unknown cloud counts as not offering here; the branches below look at cloudOffers itself
    // to tell unknown from no.
    const bool here = installed || cloudOffers.value_or(false);
    switch (mode) {
        case GenerationMode::localOnly:
            return installed ? available : unavailable;
        case GenerationMode::remoteOnly:
            return servers;
        case GenerationMode::cloudOnly:
            if (!cloudOffers) return unconfirmed;
            return *cloudOffers ? available : unavailable;
        case GenerationMode::autoMode:
            if (here || servers == available) return available;
            // A single negative answer settles auto mode: with the servers lacking the model and
            // the cloud unknown this gives unavailable, where the two modes below give
            // unconfirmed.
            if (servers == unconfirmed && !cloudOffers) return unconfirmed;
            return unavailable;
        case GenerationMode::both:
        case GenerationMode::localAndCloud:
            if (here || servers == available) return available;
            // Here both the servers and the cloud must have answered no before the model is ruled
            // out.
            if (servers == unavailable && cloudOffers) return unavailable;
            return unconfirmed;
    }
    return unconfirmed;
}

ModelAvailabilityManager::ModelAvailabilityManager(ModelAvailabilitySeam seam, QObject* parent)
    : QObject(parent), seam_(seam) {}

foundation::Scheduler& ModelAvailabilityManager::sched() const {
    return seam_.scheduler ? *seam_.scheduler : foundation::app_scheduler();
}

// Without a time nothing is fresh. The bound is exclusive: an answer exactly cacheTTL old is asked
// for again.
bool ModelAvailabilityManager::fresh(const std::optional<double>& askedAt) const {
    return askedAt && sched().uptime() - *askedAt < cacheTTL;
}

// Read from the settings on each call, so a changed folder counts from the next check; without
// settings the path is empty.
std::filesystem::path ModelAvailabilityManager::aceStepRoot() const {
    return seam_.settings ? std::filesystem::path(seam_.settings->aceStepPath().toStdString())
                          : std::filesystem::path();
}

bool ModelAvailabilityManager::isLocallyDownloaded(params::ACEStepModel model) const {
    return GenerationModelStore::installedModelDir(std::string(rawValue(model)),
                                                   aceStepRoot().string())
        .has_value();
}

ModelAvailability ModelAvailabilityManager::availability(params::ACEStepModel model,
                                                         ai_settings::GenerationMode mode) const {
    // Stays empty while there is no cloud list, which combinedAvailability treats differently from
    // false.
    std::optional<bool> cloud;
    if (cloudModelIds_) cloud = modelMatches(model, *cloudModelIds_);
    return combinedAvailability(mode, isLocallyDownloaded(model), cloud,
                                serverAvailability(model, remoteModelIds_));
}

// Signals only a real change, so storing an equal list again does not disturb listeners.
void ModelAvailabilityManager::setCloudModelIds(std::optional<std::vector<std::string>> ids) {
    if (ids == cloudModelIds_) return;
    cloudModelIds_ = std::move(ids);
    emit cloudModelIdsChanged();
}

void ModelAvailabilityManager::forgetCloudModels() {
    lastCloudQuery_.reset();
    setCloudModelIds(std::nullopt);
}

void ModelAvailabilityManager::forgetRemoteModels() {
    // The times go even when no list is stored; the signal is sent only if there was a list to
    // drop.
    lastRemoteQueries_.clear();
    if (remoteModelIds_.empty()) return;
    remoteModelIds_.clear();
    emit remoteModelIdsChanged();
}

// An empty key drops the stored list without a request. The time may remain then, which is why the
// cached branch also demands a list: the next query with a key asks again.
QFuture<void> ModelAvailabilityManager::queryCloudModels(const std::string& apiKey,
                                                         const std::string& baseURL) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    if (apiKey.empty()) {
        setCloudModelIds(std::nullopt);
        done->finish();
    } else if (fresh(lastCloudQuery_) && cloudModelIds_) {
        done->finish();
    } else {
        askCloud(apiKey, baseURL, done);
    }
    return future;
}

// The strings are taken by value because the coroutine outlives the call, and references to the
// caller's strings could dangle after the first suspension.
foundation::MainTask ModelAvailabilityManager::askCloud(std::string apiKey, std::string baseURL,
                                                        Done done) {
    // A fresh client for every request, as the service's address may have changed.
    cloud::CloudClientOptions options;
    options.publicHost = cloud::cloudGenerationPublicHost();
    options.converterPath = cloud::cloudConverterDefaultPath();
    options.scheduler = &sched();
    auto client = std::make_unique<cloud::VIRIdiziDovevIzuveza>(apiKey, baseURL, options);
    QFuture<std::vector<std::string>> pending = client->listModelIds();
    std::vector<std::string> ids = co_await pending;
    // A failed request shows up as an empty list. It clears the old list and records no time, so
    // the next query asks at once.
    if (ids.empty()) {
        setCloudModelIds(std::nullopt);
    } else {
        setCloudModelIds(std::move(ids));
        lastCloudQuery_ = sched().uptime();
    }
    done->finish();
}

// The cache key is the address exactly as written, so a trailing slash makes another entry. An
// empty address finishes at once and changes nothing.
QFuture<void> ModelAvailabilityManager::queryRemoteModels(const std::string& serverURL,
                                                          const std::string& apiKey) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    std::optional<double> askedAt;
    if (auto at = lastRemoteQueries_.find(serverURL); at != lastRemoteQueries_.end())
        askedAt = at->second;
    if (serverURL.empty() || (fresh(askedAt) && remoteModelIds_.contains(serverURL)))
        done->finish();
    else
        askServer(serverURL, apiKey, done);
    return future;
}

foundation::MainTask ModelAvailabilityManager::askServer(std::string serverURL, std::string apiKey,
                                                         Done done) {
    remote::RemoteServiceSeam remoteSeam;
    remoteSeam.scheduler = &sched();
    const remote::RemoteGenerationService service(serverURL, apiKey, remoteSeam);
    QFuture<std::vector<std::string>> pending = service.listModels();
    std::vector<std::string> ids = co_await pending;
    // An empty answer is no news: an older list of this server stays, with its time.
    if (!ids.empty()) {
        // Compared before the move empties `ids`. For a new server operator[] creates an empty
        // entry, which differs from the non-empty answer and so counts as a change.
        const bool changed = remoteModelIds_[serverURL] != ids;
        remoteModelIds_[serverURL] = std::move(ids);
        lastRemoteQueries_[serverURL] = sched().uptime();
        // Sent after the list and its time are stored, so a listener that reads the manager sees
        // the new state.
        if (changed) emit remoteModelIdsChanged();
    }
    done->finish();
}

QFuture<void> ModelAvailabilityManager::queryPoolModels(
    const remote::ServerPoolManager& serverPool) {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> future = done->future();
    std::vector<QFuture<void>> children;
    // Every query is started before any is awaited, so the servers work side by side and a slow
    // one does not delay the requests to the others.
    for (const remote::RemoteServer& server : serverPool.enabledServers())
        children.push_back(queryRemoteModels(server.url, server.apiKey));
    awaitAll(std::move(children), done);
    return future;
}

foundation::MainTask ModelAvailabilityManager::awaitAll(std::vector<QFuture<void>> children,
                                                        Done done) {
    // Waiting in list order is enough: a child that finished earlier is passed without delay, and
    // the whole ends with the slowest.
    for (QFuture<void>& child : children)
        co_await child;
    done->finish();
}

// An invalid QVariant stands for no list, so a property reader can tell that from a list.
QVariant ModelAvailabilityManager::cloudModelIdsValue() const {
    return cloudModelIds_ ? QVariant(q_list(*cloudModelIds_)) : QVariant();
}

QVariantMap ModelAvailabilityManager::remoteModelIdsValue() const {
    QVariantMap out;
    for (const auto& [url, ids] : remoteModelIds_)
        out.insert(QString::fromStdString(url), q_list(ids));
    return out;
}

}  // namespace velkor::generation::models
