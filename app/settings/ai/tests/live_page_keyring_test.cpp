// The page's key field against the desktop's keyring (a private one:
// app/foundation/tests/live_keychain.sh): a key typed with Anthropic chosen
// is stored by Save Settings under Anthropic's account only, and a switch to
// an endpoint provider saves no copy of it under the endpoint's account.
#include <gtest/gtest.h>

#include <QProcess>

#include "page_rig.hpp"

namespace ai_settings_page_test {
namespace {

// The secret the keyring holds for one account of the settings' service.
std::optional<std::string> keyringSecret(const char* account) {
    QProcess p;
    p.start("secret-tool", {"lookup", "server", LLMProviderSettings::service, "user", account});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return std::nullopt;
    return p.readAllStandardOutput().toStdString();
}

TEST(LivePageKeyring, SaveStoresTheTypedKeyUnderItsProviderOnly) {
    PageRig rig;
    velkor::foundation::KeychainStore::install(nullptr);  // the desktop's keyring
    LogCapture log;
    rig.page->changePrimaryProvider(LLMProvider::anthropic);
    rig.page->setPrimaryAPIKey("live-anthropic-sentinel");
    rig.page->saveSettings();
    EXPECT_EQ(keyringSecret("anthropic_key"), "live-anthropic-sentinel");
    EXPECT_NE(keyringSecret("openai_v1_key"),
              std::optional<std::string>("live-anthropic-sentinel"));

    // To an endpoint provider and saved again: still no copy there.
    rig.page->changePrimaryProvider(LLMProvider::lmStudio);
    EXPECT_NE(rig.settings->primaryAPIKey(), "live-anthropic-sentinel");
    rig.page->saveSettings();
    EXPECT_NE(keyringSecret("openai_v1_key"),
              std::optional<std::string>("live-anthropic-sentinel"));
    EXPECT_EQ(keyringSecret("anthropic_key"), "live-anthropic-sentinel");
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("sentinel"), std::string::npos) << line;
    velkor::foundation::KeychainStore::install(&rig.store.secrets);
}

}  // namespace
}  // namespace ai_settings_page_test

namespace ai_settings_page_test {
namespace {

// Each keystroke in the cloud key field saves: the key typed so far stands in
// the keyring at once, with no press of Save.
TEST(LivePageKeyring, ATypedCloudKeyIsInTheKeyringRightAfterTyping) {
    PageRig rig;
    velkor::foundation::KeychainStore::install(nullptr);  // the desktop's keyring
    LogCapture log;
    QString typed;
    for (const QChar c : QStringLiteral("live-cloud-sentinel")) {
        typed += c;
        rig.page->engine()->setAceCloudAPIKey(typed);
    }
    EXPECT_EQ(keyringSecret("ace_cloud_api_key"), "live-cloud-sentinel");
    rig.page->engine()->setAceCloudAPIKey("live-cloud-sentinel-2");
    EXPECT_EQ(keyringSecret("ace_cloud_api_key"), "live-cloud-sentinel-2");
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("sentinel"), std::string::npos) << line;
    velkor::foundation::KeychainStore::install(&rig.store.secrets);
}

}  // namespace
}  // namespace ai_settings_page_test
