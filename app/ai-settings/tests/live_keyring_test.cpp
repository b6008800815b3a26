// The store against the desktop's keyring (a private one: tests/live_keychain.sh).

#include <gtest/gtest.h>

#include <QProcess>

#include <set>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

// The accounts of the store's service that the desktop's keyring lists, one
// entry per item (the keychain library keeps the service as the attribute
// "server" and the account as "user").
std::multiset<std::string> keyring_accounts() {
    QProcess p;
    p.start("secret-tool", {"search", "--all", "server", kService});
    if (!p.waitForFinished(60000)) return {"secret-tool did not finish"};
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    std::multiset<std::string> accounts;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("attribute.user = "))
            accounts.insert(line.mid(17).trimmed().toStdString());
    return accounts;
}

const std::multiset<std::string> kNineAccounts = {"openrouter_key",
                                                  "anthropic_key",
                                                  "openai_key",
                                                  "deepseek_key",
                                                  "gemini_key",
                                                  "openai_v1_key",
                                                  "ace_cloud_api_key",
                                                  "ace_step_server_api_key",
                                                  "publish_server_api_key"};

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
    EXPECT_EQ(keyring_accounts(), kNineAccounts);

    auto again = rig.start();
    for (const char* name :
         {"primaryAPIKey", "openrouterAPIKey", "anthropicAPIKey", "openaiAPIKey", "deepseekAPIKey",
          "geminiAPIKey", "aceStepServerAPIKey", "aceCloudAPIKey", "publishServerAPIKey"})
        EXPECT_EQ(again->property(name), s->property(name)) << name;
    // A second save replaces the items in place.
    again->setGeminiAPIKey("live-gemini-2");
    again->save();
    EXPECT_EQ(keyring_accounts(), kNineAccounts);
    EXPECT_EQ(rig.start()->geminiAPIKey(), "live-gemini-2");
}

}  // namespace
}  // namespace ai_settings_test
