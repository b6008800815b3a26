// Keys read without waiting, as the application starts: the same store as a
// waiting load once the keyring answers, and nothing typed meanwhile lost.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaProperty>
#include <QSignalSpy>

#include <functional>

#include "settings_rig.hpp"

namespace ai_settings_test {
namespace {

// Builds the store with readKeysLater set on a local copy of the rig's world, so a plain
// rig.start() still waits for its keys. The constructor begins the reads, so whatever the test
// stores, fails or holds has to be arranged before this call.
std::unique_ptr<LLMProviderSettings> start_later(SettingsRig& rig) {
    rig.reopen();
    LLMSettingsWorld w = rig.world();
    w.readKeysLater = true;
    return std::make_unique<LLMProviderSettings>(w);
}

// Plays the keyring being unlocked. The held reads finish first, and their results then reach the
// store as posted events. No event loop runs here, so these are delivered by hand; without the
// second call the keys would stay pending.
void answer(SettingsRig& rig) {
    rig.secrets.answerHeldReads();
    QCoreApplication::sendPostedEvents();
}

// Every property's value but the one that tells the two loads apart.
std::map<std::string, QVariant> properties_of(const LLMProviderSettings& s) {
    std::map<std::string, QVariant> out;
    // Starting at propertyOffset() leaves out what QObject itself declares, such as objectName.
    // Walking the meta-object means a property added later is compared without a change here.
    const QMetaObject* meta = s.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (std::string name = meta->property(i).name(); name != "keysPending")
            out[name] = meta->property(i).read(&s);
    return out;
}

TEST(LateKeys, OnceAnsweredTheStoreEqualsAWaitingLoadCaseByCase) {
    struct Case {
        const char* name;
        // Run once on each of the two rigs, so both loads start from identical storage, keyring
        // and environment.
        std::function<void(SettingsRig&)> arrange;
    };
    const Case cases[] = {
        {"a cloud primary and stored service keys",
         [](SettingsRig& r) {
             r.store("velkor_primary_provider", "openrouter");
             r.store("velkor_fallback_provider", "anthropic");
             r.secret("openrouter_key", "sk-router");
             r.secret("anthropic_key", "sk-anthropic");
             r.secret("ace_step_server_api_key", "sk-ace");
             r.secret("publish_server_api_key", "sk-pub");
         }},
        {"an endpoint primary with its own key",
         [](SettingsRig& r) {
             r.store("velkor_primary_provider", "ollama");
             r.secret("openai_v1_key", "sk-endpoint");
             r.secret("gemini_key", "sk-gemini");
         }},
        {"a failed provider read stops the unit, the environment's keys with it",
         [](SettingsRig& r) {
             r.store("velkor_primary_provider", "ollama");
             r.secret("openrouter_key", "sk-router");
             r.secret("openai_key", "sk-openai");
             r.secret("ace_cloud_api_key", "sk-cloud");
             // The two failures fall in different groups. A provider key's failure stops the whole
             // unit of provider keys, while the ACE-Step server key fails alone, so the ACE Cloud
             // key still loads. The late load has to draw the same line between them.
             r.secrets.failReadsOf["anthropic_key"] = -25308;
             r.secrets.failReadsOf["ace_step_server_api_key"] = 7;
             r.env = {{"OPENAI_API_KEY", "sk-env-openai"}, {"LLM_API_KEY", "sk-env-primary"}};
         }},
        {"keys from the environment only",
         [](SettingsRig& r) {
             // The environment names OpenRouter as primary and gives its key, so the stored
             // sk-stored-router must lose in the late load as well, although its answer arrives
             // after the environment was read.
             r.env = {{"OPENROUTER_API_KEY", "sk-env-router"},
                      {"LLM_PROVIDER", "openrouter"},
                      {"LLM_FALLBACK_API_KEY", "sk-env-fallback"}};
             r.secret("openrouter_key", "sk-stored-router");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig waiting;
        waiting.markMigrated();
        c.arrange(waiting);
        auto expected = waiting.start();

        SettingsRig later;
        later.markMigrated();
        c.arrange(later);
        // Must come before start_later(), since the constructor already asks for the keys.
        later.secrets.holdReads = true;
        auto s = start_later(later);
        EXPECT_EQ(later.secrets.reads.load(), 0);  // nothing was read while starting
        answer(later);
        EXPECT_FALSE(s->keysPending());
        EXPECT_EQ(properties_of(*s), properties_of(*expected));
        // The log is compared too, because the properties cannot show a failure reported twice or
        // not at all.
        EXPECT_EQ(later.linesWith("Error loading"), waiting.linesWith("Error loading"));
        EXPECT_EQ(later.linesWith("from environment"), waiting.linesWith("from environment"));
    }
}

TEST(LateKeys, AKeyTypedWhileTheKeyringIsLockedStaysAndASaveRemovesNothingUnread) {
    SettingsRig rig;
    rig.markMigrated();
    rig.store("velkor_primary_provider", "openrouter");
    rig.secret("openrouter_key", "sk-stored");
    rig.secret("anthropic_key", "sk-anthropic");
    rig.secret("ace_cloud_api_key", "sk-cloud");
    rig.secrets.holdReads = true;
    auto s = start_later(rig);
    // The spy sees only changes from here on, so the single signal counted at the end is the one
    // from pending to answered.
    QSignalSpy pending(s.get(), &LLMProviderSettings::keysPendingChanged);
    // Begun in the constructor, before the spy: it is pending now.
    EXPECT_TRUE(s->keysPending());
    EXPECT_TRUE(s->isPending("openrouter_key"));
    // An unread key looks just like a missing one, an empty text. Only isPending() and
    // keysPending() tell the two apart.
    EXPECT_EQ(s->openrouterAPIKey(), "");
    EXPECT_EQ(s->anthropicAPIKey(), "");

    // OpenRouter is the primary provider, so its key shows in two properties, and both are typed
    // as a user would leave them.
    s->setOpenrouterAPIKey("sk-typed");
    s->setPrimaryAPIKey("sk-typed");
    // At this moment the Anthropic and ACE Cloud keys are empty only because they are unread. A
    // save that took empty for cleared would delete their items, so the two checks after the typed
    // key look for the stored values.
    s->save();
    EXPECT_EQ(rig.secretOf("openrouter_key"), std::optional<std::string>("sk-typed"));
    EXPECT_EQ(rig.secretOf("anthropic_key"), std::optional<std::string>("sk-anthropic"));
    EXPECT_EQ(rig.secretOf("ace_cloud_api_key"), std::optional<std::string>("sk-cloud"));

    answer(rig);
    EXPECT_FALSE(s->keysPending());
    // One signal for the whole answer, not one for each key.
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(s->openrouterAPIKey(), "sk-typed");
    EXPECT_EQ(s->primaryAPIKey(), "sk-typed");
    // Keys nobody touched take the keyring's values as usual; only the typed ones are kept from
    // the answer.
    EXPECT_EQ(s->anthropicAPIKey(), "sk-anthropic");
    EXPECT_EQ(s->aceCloudAPIKey(), "sk-cloud");
}

TEST(LateKeys, ANewerLoadDropsTheAnswersOfAnOlderOne) {
    SettingsRig rig;
    rig.markMigrated();
    rig.secret("deepseek_key", "sk-old");
    rig.secrets.holdReads = true;
    auto s = start_later(rig);
    // The first load's reads stay held, while those of the second load go straight through. The
    // older answers thus arrive last, which is the order under test.
    rig.secrets.holdReads = false;
    s->load();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(s->deepseekAPIKey(), "sk-old");
    EXPECT_FALSE(s->keysPending());
    // Changed after the second load finished, so the two loads can be told apart. The late answer
    // would bring "sk-new"; the value to keep, "sk-old", is the one the newer load read.
    rig.secret("deepseek_key", "sk-new");
    answer(rig);  // the first load's reads, read only now
    EXPECT_EQ(s->deepseekAPIKey(), "sk-old");
}

TEST(LateKeys, AStoreGoneBeforeTheAnswerIsLeftAlone) {
    SettingsRig rig;
    rig.secret("gemini_key", "sk-gemini");
    rig.secrets.holdReads = true;
    // The temporary store is destroyed at once, while its reads are still held.
    start_later(rig).reset();
    answer(rig);  // would touch freed memory under the address sanitizer
    // There is no value left to compare: the test passes if delivering the answer does not crash.
    SUCCEED();
}

}  // namespace
}  // namespace ai_settings_test
