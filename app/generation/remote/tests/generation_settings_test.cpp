// The generation settings the pool and its pane read from the AI provider
// settings: the legacy single server and the fixed model list.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::generation::remote {
namespace {

using ai_settings::GenerationMode;
using ai_settings::LLMProviderSettings;
using ai_settings::LLMSettingsView;

// Covers the notify contract the settings pane relies on: a fresh object starts with empty strings
// and automatic mode, and a setter emits only when the value changes.
TEST(GenerationSettings, PropertiesNotifyAndStartEmpty) {
    LLMProviderSettings s;
    EXPECT_EQ(s.aceStepPath(), "");
    EXPECT_EQ(s.aceStepServerURL(), "");
    EXPECT_EQ(s.aceStepServerAPIKey(), "");
    EXPECT_EQ(s.generationMode(), GenerationMode::autoMode);
    QSignalSpy url(&s, &LLMProviderSettings::aceStepServerURLChanged);
    QSignalSpy mode(&s, &LLMProviderSettings::generationModeChanged);
    s.setAceStepServerURL("http://gpu:8001/");
    // Writing the same URL again must stay silent, so two calls leave url.count() at 1.
    s.setAceStepServerURL("http://gpu:8001/");
    s.setGenerationMode(GenerationMode::remoteOnly);
    EXPECT_EQ(url.count(), 1);
    EXPECT_EQ(mode.count(), 1);
    // Read through the property system, the mode comes out as its raw string and not as an enum.
    // The URL keeps its trailing slash here, since trimming happens when the pool imports it.
    EXPECT_EQ(s.property("generationMode").toString(), "remote_only");
    EXPECT_EQ(s.property("aceStepServerURL").toString(), "http://gpu:8001/");
}

// Pairs the strings with kAllGenerationModes by index and converts both ways, so the order of that
// array is part of what is pinned. Moving a mode there without moving its string here fails.
TEST(GenerationSettings, ModeRawValues) {
    const std::vector<std::string> raws = {"auto", "local_only", "remote_only",
                                           "both", "cloud_only", "local_and_cloud"};
    for (size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(ai_settings::raw_value(ai_settings::kAllGenerationModes[i]), raws[i]);
        EXPECT_EQ(ai_settings::generation_mode_from_raw(raws[i]),
                  ai_settings::kAllGenerationModes[i]);
    }
    // Matching is case-sensitive: "auto" gives a mode, "Auto" gives none.
    EXPECT_FALSE(ai_settings::generation_mode_from_raw("Auto"));
}

// Pins the order of the list as well as its contents, because the checks below pick entries by
// position.
TEST(GenerationSettings, DiTModels) {
    const auto& m = LLMSettingsView::ditModels();
    // Stops the test on a wrong size, before m[0] to m[5] are indexed.
    ASSERT_EQ(m.size(), 6u);
    std::vector<std::string> ids, repos;
    for (auto& e : m) {
        ids.push_back(e.id);
        repos.push_back(e.huggingFaceRepo);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"acestep-v15-turbo", "acestep-v15-base",
                                             "acestep-v15-sft", "acestep-v15-xl-turbo",
                                             "acestep-v15-xl-base", "acestep-v15-xl-sft"}));
    EXPECT_EQ(repos[0], "ACE-Step/Ace-Step1.5");
    EXPECT_EQ(repos[5], "ACE-Step/acestep-v15-xl-sft");
    // The first model alone is flagged as part of the main download. The loop starts at 1 to check
    // that the other five are not.
    EXPECT_TRUE(m[0].isIncludedInMain);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_FALSE(m[i].isIncludedInMain);
    EXPECT_EQ(m[2].displayName, "SFT (Highest Quality 2B)");
    EXPECT_EQ(m[3].sizeEstimate, "~3 GB");
    EXPECT_EQ(
        m[4].description,
        "4B parameter base model. Required for XL repaint/extract/lego/complete modes. 50 steps.");
}

// Runs the import as the application would: legacy URL and key go in, and one pool entry plus one
// stored secret come out.
TEST(GenerationSettings, LegacyServerImportsIntoThePool) {
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults(dir.filePath("s.ini"));
    foundation::VirtualScheduler clock;
    foundation::InMemorySecretStore secrets;
    // The store is a local handed over by pointer, so install(nullptr) at the end has to run
    // before it goes out of scope.
    foundation::KeychainStore::install(&secrets);
    foundation::install_log_sink([](const std::string&) {});
    LLMProviderSettings settings;
    settings.setAceStepServerURL("http://gpu:8001/");
    settings.setAceStepServerAPIKey("sk-legacy");
    ServerPoolManager pool(ServerPoolSeam{&defaults, &clock, nullptr});
    pool.migrateFromLegacySettings(settings.aceStepServerURL().toStdString(),
                                   settings.aceStepServerAPIKey().toStdString());
    ASSERT_EQ(pool.servers().size(), 1u);
    EXPECT_EQ(pool.servers()[0].url, "http://gpu:8001");
    // The key is looked up under an account derived from the new server's id, which ties the
    // secret to that entry.
    EXPECT_EQ(secrets.raw(ServerPoolManager::keychainAccount(pool.servers()[0].id),
                          ServerPoolManager::keychainService),
              "sk-legacy");
    foundation::install_log_sink({});
    foundation::KeychainStore::install(nullptr);
}

}  // namespace
}  // namespace velkor::generation::remote
