#pragma once
// What the self-hosted and cloud workers' tests share: the queue rig (data
// folder, session store, bridge over the back-end double, virtual clock),
// loopback doubles of self-hosted servers and of the cloud service, the
// server pool over a temporary settings file with the in-memory keyring, and
// a log of every change of a server's counts.

#include <QByteArray>

#include <deque>
#include <memory>

#include "generation_server_double.hpp"
#include "queue_rig.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::generation::testing {

using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Reply;
using velkor::testing::status_reply;

inline Reply held(Reply r) {
    r.held = true;
    return r;
}

// A completed poll reply whose first variant carries `metadata`.
inline Json completedPoll(Json metadata = Json::object()) {
    return Json{{"status", "completed"},
                {"result", {{"variants", Json::array({{{"metadata", metadata}}})}}}};
}

// A cloud completions reply carrying `bytes` inline.
inline std::string completionsWith(const std::string& bytes) {
    const std::string url =
        "data:audio/wav;base64," + QByteArray::fromStdString(bytes).toBase64().toStdString();
    return Json{
        {"choices",
         {{{"message", {{"role", "assistant"}, {"audio", {{{"audio_url", {{"url", url}}}}}}}}}}}}
        .dump();
}

// One change of a server's row as the pool published it.
struct ServerChange {
    QUuid id;
    int active = 0;
    std::optional<std::string> lastError;
    std::optional<double> average;
};

struct ServiceRig : QueueRig {
    foundation::InMemorySecretStore secrets;
    foundation::SettingsDefaults poolDefaults{tmp.path() + "/pool.ini"};
    std::unique_ptr<remote::ServerPoolManager> pool;
    std::deque<GenerationServerDouble> servers;
    EndpointDouble cloudService;
    std::shared_ptr<cloud::VIRIdiziDovevIzuveza> cloud;
    std::vector<ServerChange> changes;

    explicit ServiceRig(const std::string& scenario = kUnloadScenario) : QueueRig(scenario) {
        horizon = 2.5;
        foundation::KeychainStore::install(&secrets);
    }
    ~ServiceRig() {
        // The workers end before the pool, the doubles and the client go, and
        // the requests they aborted wind up before the clock they time out on.
        if (queue.isProcessing()) queue.stopProcessing();
        drive([&] {
            return !anyWorkerRunning() && remote::RemoteGenerationService::requestsUnderWay() == 0;
        });
        pool.reset();
        foundation::KeychainStore::install(nullptr);
    }

    static constexpr const char* kUnloadScenario =
        "on unload_llm result {\"message\":\"unloaded\"}\non generate_music wav\n";

    // A pool with one server per double, in order, under the given strategy.
    std::vector<remote::RemoteServer> makePool(
        int count, remote::RoutingStrategy strategy = remote::RoutingStrategy::roundRobin) {
        pool = std::make_unique<remote::ServerPoolManager>(
            remote::ServerPoolSeam{&poolDefaults, &clock, nullptr});
        pool->setRoutingStrategy(strategy);
        std::vector<remote::RemoteServer> out;
        for (int i = 0; i < count; ++i) {
            GenerationServerDouble& d = servers.emplace_back();
            out.push_back(pool->addServer("S" + std::to_string(i), d.url() + "/",
                                          "key-" + std::to_string(i)));
        }
        QObject::connect(
            pool->serverModel(), &QAbstractItemModel::dataChanged, pool.get(),
            [this](const QModelIndex& at, const QModelIndex&) {
                const remote::RemoteServer& s = pool->servers()[std::size_t(at.row())];
                changes.push_back({s.id, s.activeJobCount, s.lastError, s.averageJobDuration});
            });
        return out;
    }
    // The active-job counts one server went through from its first job on,
    // in order (edits of the server before that are left out).
    std::vector<int> counts(const QUuid& id) const {
        std::vector<int> out;
        for (const auto& c : changes) {
            if (c.id != id || (out.empty() && c.active == 0)) continue;
            if (out.empty() || out.back() != c.active) out.push_back(c.active);
        }
        return out;
    }

    // A server that takes job `jobId`, reports each status, then completes.
    static void serve(GenerationServerDouble& s, const std::string& jobId,
                      Json metadata = Json::object(),
                      const std::vector<std::string>& running = {"running"}) {
        s.submitReplies({json_reply(Json{{"job_id", jobId}}.dump())});
        s.statuses(jobId, running, completedPoll(std::move(metadata)));
        s.audio(jobId, test_wav());
        s.save(jobId, 200);
    }
    // The "params" of every submission a server saw.
    static std::vector<Json> submitted(const GenerationServerDouble& s) {
        std::vector<Json> out;
        for (const auto& r : s.requestsTo("/api/v1/studio/generate"))
            out.push_back(r.json().value("params", Json()));
        return out;
    }

    std::shared_ptr<cloud::VIRIdiziDovevIzuveza> makeCloud(bool native) {
        const std::string base = "http://127.0.0.1:" + std::to_string(cloudService.port());
        cloud = std::make_shared<cloud::VIRIdiziDovevIzuveza>(
            "sk-cloud-123456", base,
            cloud::CloudClientOptions{.publicHost = native ? "gen.cloud.test" : "127.0.0.1",
                                      .converterPath = "/usr/bin/ffmpeg",
                                      .extraCaCertificates = {},
                                      .scheduler = &clock});
        EXPECT_EQ(cloud->useNativeAPI(), native);
        return cloud;
    }
    // One native task: submitted, queued once, done; its audio.
    void cloudTask(const std::string& taskId) {
        cloudService.script("/release_task", {json_reply(Json{{"task_id", taskId}}.dump())});
        cloudService.script(
            "/query_result",
            {json_reply(R"({"status":0})"),
             json_reply(Json{{"status", 1}, {"audio_path", "/o/" + taskId + ".wav"}}.dump())});
        cloudService.script("/v1/audio", {status_reply(200, "OK", test_wav(), "audio/wav")});
    }
    std::vector<Json> cloudBodies(const std::string& path) const {
        std::vector<Json> out;
        for (const auto& r : cloudService.requests())
            if (r.target == path) out.push_back(r.json());
        return out;
    }

    int errorLines(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : log.lines())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

// A job of `target` in `session`, its parameters changed by `edit`.
inline GenerationJob serviceJob(const std::string& label, const std::string& variant,
                                const QUuid& session, GenerationTarget target,
                                const std::function<void(params::MusicParameters&)>& edit = {}) {
    GenerationJob j = queuedJob(label, variant, session, target);
    if (edit) edit(j.parameters);
    return j;
}

}  // namespace velkor::generation::testing
