// The wait after "Save Settings" and at start-up: save() and load() of the AI
// provider settings against the desktop's keyring with nine secrets (five
// cloud keys, the endpoint key, the ACE-Step server, cloud and publish keys).
// Needs a secret service: run it under dbus-run-session with an unlocked
// gnome-keyring-daemon, as app/foundation/tests/live_keychain.sh starts one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/user_defaults.hpp"

namespace {

using velkor::ai_settings::LLMProvider;
using velkor::ai_settings::LLMProviderSettings;
using velkor::ai_settings::LLMSettingsWorld;

struct Rig {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    std::unique_ptr<LLMProviderSettings> settings;
    int errors = 0;

    Rig() {
        LLMSettingsWorld w;
        w.environment = [] { return QProcessEnvironment(); };
        w.defaults = &defaults;
        w.log = [this](const std::string& line) {
            if (line.find("Error") != std::string::npos) ++errors;
        };
        settings = std::make_unique<LLMProviderSettings>(w);
        LLMProviderSettings& s = *settings;
        s.setPrimaryProvider(LLMProvider::customOpenAI);
        s.setPrimaryAPIKey("bench-endpoint-key");
        s.setOpenrouterAPIKey("bench-openrouter-key");
        s.setAnthropicAPIKey("bench-anthropic-key");
        s.setOpenaiAPIKey("bench-openai-key");
        s.setDeepseekAPIKey("bench-deepseek-key");
        s.setGeminiAPIKey("bench-gemini-key");
        s.setAceStepServerAPIKey("bench-ace-key");
        s.setAceCloudAPIKey("bench-cloud-key");
        s.setPublishServerAPIKey("bench-publish-key");
        s.save();
    }
};

void BM_SaveSettingsNineSecrets(benchmark::State& state) {
    Rig rig;
    for (auto _ : state)
        rig.settings->save();
    if (rig.errors) state.SkipWithError("the keyring refused a write (no secret service?)");
}
BENCHMARK(BM_SaveSettingsNineSecrets)->Unit(benchmark::kMillisecond);

void BM_LoadSettingsNineSecrets(benchmark::State& state) {
    Rig rig;
    for (auto _ : state)
        rig.settings->load();
    if (rig.errors || rig.settings->publishServerAPIKey() != "bench-publish-key")
        state.SkipWithError("the keyring did not answer (no secret service?)");
}
BENCHMARK(BM_LoadSettingsNineSecrets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
