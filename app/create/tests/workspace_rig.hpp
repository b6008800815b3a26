#pragma once
// What the workspace's tests share: the queue's service rig (a temporary
// data folder with the real session store, the bridge over the back-end
// double, the queue, the server pool, server and cloud doubles, a virtual
// clock), plus the AI provider settings, the model availability store, the
// coordinator and one workspace presenter over all of them.

#include <QSignalSpy>

#include "service_rig.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/enhanced_studio_presenter.hpp"
#include "velkor/create/workspace_rules.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/handoff/studio_coordinator.hpp"

namespace velkor::create::testing {

using namespace velkor::generation::testing;
using ai_settings::GenerationMode;
using generation::GenerationJob;
using generation::GenerationJobStatus;
using generation::GenerationTarget;
using generation::params::Variant;
using generation::params::VariantStatus;

// The back end's answers for a whole local run: a valid installation, a WAV
// per generation, the end-of-run unload.
inline std::string validScenario(const std::string& wavMetadata = "") {
    return "on validate_ace_step result {\"valid\":true,\"path\":\"/opt/ace\"}\n"
           "on unload_llm result {\"message\":\"unloaded\"}\n"
           "on generate_music wav " +
           wavMetadata +
           "\n"
           "on report progress {\"id\":\"g1\",\"stage\":\"diffusion\",\"percent\":40,\"message\":\"step 4\"}\n"
           "on report2 progress {\"id\":\"g1\",\"stage\":\"diffusion\",\"percent\":60,\"message\":\"step 6\"}\n";
}

struct WorkspaceRig : ServiceRig {
    ai_settings::LLMProviderSettings settings;
    generation::models::ModelAvailabilityManager availability{{&settings, &clock}};
    handoff::StudioCoordinator coordinator{QStringList{}};
    std::unique_ptr<EnhancedStudioPresenter> presenter;

    explicit WorkspaceRig(const std::string& scenario = validScenario()) : ServiceRig(scenario) {
        settings.setGenerationMode(GenerationMode::localOnly);
        makePresenter();
    }
    ~WorkspaceRig() {
        if (queue.isProcessing()) queue.stopProcessing();
        drive([&] {
            return !anyWorkerRunning() && !presenter->checkRunning() && !presenter->refreshing();
        });
        presenter.reset();
    }

    std::string cloudURL() const { return "http://127.0.0.1:" + std::to_string(cloudService.port()); }

    void makePresenter() {
        WorkspaceSeams seams;
        seams.scheduler = &clock;
        seams.cloudBaseURL = cloudURL();
        seams.useBuildCloudOptions = false;
        seams.cloudOptions =
            generation::cloud::CloudClientOptions{.publicHost = "gen.cloud.test",
                                                  .converterPath = "/usr/bin/ffmpeg",
                                                  .extraCaCertificates = {},
                                                  .scheduler = &clock};
        seams.remoteSeam.scheduler = &clock;
        presenter = std::make_unique<EnhancedStudioPresenter>(
            WorkspaceStores{.library = nullptr,
                            .player = nullptr,
                            .backend = bridge.get(),
                            .coordinator = &coordinator,
                            .sessions = store.get(),
                            .queue = &queue,
                            .settings = &settings,
                            .serverPool = pool.get(),
                            .availability = &availability},
            seams);
    }

    // A pool made after the presenter is handed to it again.
    void usePool(int servers) {
        makePool(servers);
        reattach();
    }
    // The presenter over every store of the rig as it now is.
    void reattach() {
        WorkspaceStores s{nullptr,      nullptr, bridge.get(), &coordinator, store.get(),
                          &queue,       &settings, pool.get(), &availability};
        presenter->setStores(s);
    }

    // A run already under way whose only job has no service, so no worker
    // runs: a new run's jobs then wait in the queue untouched.
    void holdQueueProcessing() {
        queue.jobs().append(
            queuedJob("H", "holder", QUuid::createUuid(), GenerationTarget::remote));
        queue.startProcessing(*bridge, *store, nullptr, nullptr, nullptr, {});
        ASSERT_TRUE(queue.isProcessing());
        ASSERT_FALSE(anyWorkerRunning());
    }

    // The jobs of the workspace's cards, in card order.
    std::vector<GenerationJob> jobsOfCards() const {
        std::vector<GenerationJob> out;
        for (const Variant& v : presenter->variants())
            for (const auto& j : queue.jobs().jobs())
                if (j.variantId == v.id) out.push_back(j);
        return out;
    }

    // Cards already in the workspace, as an earlier run left them.
    void addCards(int n) {
        std::vector<Variant> cards;
        for (int i = 0; i < n; ++i)
            cards.push_back(Variant{"old" + std::to_string(i), versionLabel(i), versionTitle(versionLabel(i)),
                                    "Original parameters", 3, 88, "C major", 60,
                                    VariantStatus{VariantStatus::ready{}}, std::nullopt, "local"});
        presenter->variantModel()->append(std::move(cards));
    }

    // Has the back end send one progress report (the double answers `method` with it).
    void report(const std::string& method = "report") {
        QSignalSpy published(bridge.get(), &backend::BackendViewModel::generationChanged);
        auto sent = bridge->call(method, std::nullopt, 5);
        EXPECT_TRUE(drive([&] { return sent.isFinished() && published.count() > 0; }, 20000));
    }

    std::string alert() const { return presenter->generationErrorMessage().toStdString(); }

    // The sessions file as stored.
    Json sessionsFile() const {
        return Json::parse(readBytes(this->SessionRig::sessionsFile()).toStdString(), nullptr,
                           false);
    }
};

inline std::string statusOf(const Variant& v) {
    return statusName(v.status);
}

}  // namespace velkor::create::testing
