// The store against the desktop's keyring (a private one: tests/live_keychain.sh).

#include <gtest/gtest.h>

#include <QProcess>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

// The items of the store's service that the desktop's keyring lists (the
// keychain library keeps the service as the attribute "server").
int keyring_items() {
    QProcess p;
    p.start("secret-tool", {"search", "--all", "server", kService});
    if (!p.waitForFinished(60000)) return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return int(out.count(QStringLiteral("attribute.server = ") + kService));
}

TEST(LiveLLMSettingsKeyring, SavedKeysAreOneItemEachAndLoadBack) {
    SettingsRig rig;
    foundation::KeychainStore::install(nullptr);  // the desktop's keyring
    rig.markMigrated();
    auto s = rig.start();
    s->setPrimaryProvider(LLMProvider::customOpenAI);
    s->setPrimaryAPIKey("live-endpoint");
    s->setOpenrouterAPIKey("live-router");
    s->setAnthropicAPIKey("live-anthropic");
    s->setOpenaiAPIKey("live-openai");
    s->setDeepseekAPIKey("live-deepseek");
    s->setGeminiAPIKey("live-gemini");
    s->setAceStepServerAPIKey("live-ace");
    s->setAceCloudAPIKey("live-cloud");
    s->setPublishServerAPIKey("live-publish");
    s->save();
    EXPECT_TRUE(rig.linesWith("Error").empty());
    EXPECT_EQ(keyring_items(), 9);

    auto again = rig.start();
    for (const char* name :
         {"primaryAPIKey", "openrouterAPIKey", "anthropicAPIKey", "openaiAPIKey", "deepseekAPIKey",
          "geminiAPIKey", "aceStepServerAPIKey", "aceCloudAPIKey", "publishServerAPIKey"})
        EXPECT_EQ(again->property(name), s->property(name)) << name;
    // A second save replaces the items in place.
    again->setGeminiAPIKey("live-gemini-2");
    again->save();
    EXPECT_EQ(keyring_items(), 9);
    EXPECT_EQ(rig.start()->geminiAPIKey(), "live-gemini-2");
}

}  // namespace
}  // namespace ai_settings_test
