// The store's environment through the real back-end bridge, in the shell's
// start-up order: the store made (which configures itself), load(), then
// start(getEnvironmentVariables()). The back end is the recording double.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "backend_rig.hpp"
#include "settings_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"

namespace ai_settings_test {
namespace {

namespace backend = velkor::backend;
using backend::testing::DoubleRig;
using backend::testing::LogCapture;
using backend::testing::wait_until;

// Order of the members matters: toasts, downloads and vm are given the address of clock, and vm
// also those of toasts and downloads. Members are destroyed in reverse, so vm goes first, while
// all it was given still exists.
struct BridgeRig {
    DoubleRig fake;
    QTemporaryDir bridgeHome;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{velkor::foundation::random_uuid_source(), &clock};
    backend::DownloadManager downloads{bridgeHome.path().toStdString(), &clock};
    std::unique_ptr<backend::BackendViewModel> vm;

    BridgeRig() {
        const backend::BackendHost host =
            backend::testing::double_host(fake, bridgeHome.path().toStdString());
        vm = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, &downloads});
    }
    // Started, and the double has written down the environment of run `n`.
    void waitForRun(int n) {
        // The status alone could still be that of the run before, so the count of runs and a
        // recorded LLM_PROVIDER are awaited too. A failed ASSERT returns from this function only;
        // the calling test goes on.
        ASSERT_TRUE(wait_until([&] {
            return vm->statusMessage() == "Backend running (velkor_backend)" &&
                   fake.rpcRuns() >= n && fake.env("LLM_PROVIDER").has_value();
        })) << vm->statusMessage().toStdString();
        // Matching the recorded process id with the client's ties the double's files to the
        // process now running, and not to an earlier one.
        const std::string pid = std::to_string(vm->client()->processId());
        ASSERT_TRUE(wait_until([&] {
            auto p = backend::testing::lines_of(fake.python() + ".pid");
            return !p.empty() && p[0] == pid;
        }));
    }
};

// Every planted key value starts with the same word, so one substring search covers them all.
bool holds_sentinel(const std::vector<std::string>& lines) {
    for (const auto& l : lines)
        if (l.find("SENTINEL") != std::string::npos) return true;
    return false;
}

TEST(BackendStart, TheBackEndGetsTheStoresVariablesOverInheritedOnes) {
    LogCapture bridgeLog;
    SettingsRig rig;
    rig.holdStartUp = false;
    rig.markMigrated();
    QTemporaryDir resources;
    rig.resources = resources.path();
    ASSERT_TRUE(QDir().mkpath(resources.path() + "/mlx_models"));
    // An empty config.json is enough here. It has to exist before the store starts for
    // MLX_MODELS_PATH to be set to this directory.
    QFile(resources.path() + "/mlx_models/config.json").open(QIODevice::WriteOnly);
    // A sentinel in every key field.
    for (const char* account : {"openrouter_key", "anthropic_key", "openai_key", "deepseek_key",
                                "gemini_key", "openai_v1_key", "ace_step_server_api_key",
                                "ace_cloud_api_key", "publish_server_api_key"})
        rig.secret(account, std::string("SENTINEL-") + account);
    // This key arrives through the environment given to the store, unlike the others, which are
    // stored as secrets.
    rig.env["LLM_FALLBACK_API_KEY"] = "SENTINEL-fallback";
    rig.store("velkor_primary_provider", "openai_v1");
    rig.store("velkor_primary_endpoint_url", "http://box:8080/v1");
    rig.store("velkor_fallback_provider", "gemini");
    rig.store("velkor_ace_step_server_url", "http://gpu:8001");
    rig.store("velkor_publish_server_url", "https://pub.example");
    // Inherited from the application's own environment.
    qputenv("LLM_MODEL", "inherited-model");
    // Both inherited names are also in the store's map, so finding the store's values in the back
    // end shows that the map wins over inheritance.
    qputenv("ANTHROPIC_API_KEY", "inherited-key");
    // Cleared so that a value seen in the back end cannot be one inherited from the shell that ran
    // the test; the later check for no LLM_API_KEY relies on this.
    qunsetenv("LLM_API_KEY");
    qunsetenv("MLX_MODELS_PATH");

    auto s = rig.start();
    s->load();
    const auto env = s->getEnvironmentVariables();
    BridgeRig bridge;
    bridge.vm->start(env);
    bridge.waitForRun(1);

    for (const auto& [name, value] : env)
        EXPECT_EQ(bridge.fake.env(name), value) << name;
    // The loop only shows that the map arrived unchanged. These fixed values also pin what the map
    // had to contain.
    EXPECT_EQ(bridge.fake.env("LLM_MODEL"), "default");
    EXPECT_EQ(bridge.fake.env("ANTHROPIC_API_KEY"), "SENTINEL-anthropic_key");
    EXPECT_EQ(bridge.fake.env("LLM_API_KEY"), "SENTINEL-openai_v1_key");
    EXPECT_EQ(bridge.fake.env("LLM_FALLBACK_API_KEY"), "SENTINEL-fallback");
    EXPECT_EQ(bridge.fake.env("ACE_CLOUD_API_KEY"), "SENTINEL-ace_cloud_api_key");
    // The shipped model was found: the back end is told where it is.
    EXPECT_EQ(bridge.fake.env("MLX_MODELS_PATH"), (resources.path() + "/mlx_models").toStdString());
    // The provider the user saved stayed.
    EXPECT_EQ(bridge.fake.env("LLM_PROVIDER"), "openai_v1");

    // Without a primary key there is no LLM_API_KEY at all.
    s->setPrimaryAPIKey("");
    // Started again without a stop in between, hence the wait for run 2 before the environment is
    // read.
    bridge.vm->start(s->getEnvironmentVariables());
    bridge.waitForRun(2);
    // nullopt means the variable is absent; one set to an empty string would fail here.
    EXPECT_EQ(bridge.fake.env("LLM_API_KEY"), std::nullopt);
    EXPECT_EQ(bridge.fake.env("LLM_PROVIDER"), "openai_v1");

    EXPECT_FALSE(holds_sentinel(rig.lines));
    EXPECT_FALSE(holds_sentinel(bridgeLog.lines()));
    // Without any captured line the first sentinel check would pass without having looked at
    // anything.
    EXPECT_FALSE(rig.lines.empty());
    bridge.vm->stop();
    // qputenv changes the whole process, so the values are removed again for tests that run later
    // in it.
    qunsetenv("LLM_MODEL");
    qunsetenv("ANTHROPIC_API_KEY");
    qunsetenv("MLX_MODELS_PATH");
}

// The size test compares only the map; here a process is really started with a string of exactly
// the largest length allowed.
TEST(BackendStart, PromptsAtTheKernelsBoundStillStartTheBackEnd) {
    SettingsRig rig;
    rig.markMigrated();
    auto s = rig.start();
    const std::string name = "VELKOR_CUSTOM_SYSTEM_PROMPTS_JSON";
    const std::size_t fits = LLMProviderSettings::maxEnvironmentString - name.size() - 1 - 8 - 1;
    s->setCustomSystemPrompts({{"m", QString(qsizetype(fits), 'x')}});
    const auto env = s->getEnvironmentVariables();
    ASSERT_TRUE(env.contains(name));
    BridgeRig bridge;
    bridge.vm->start(env);
    bridge.waitForRun(1);
    // Equal lengths show that nothing was cut off on the way to the process.
    EXPECT_EQ(bridge.fake.env(name)->size(), env.at(name).size());
    bridge.vm->stop();
}

}  // namespace
}  // namespace ai_settings_test
