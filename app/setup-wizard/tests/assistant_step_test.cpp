// The assistant step over the real settings file, the in-memory keyring and
// an OpenAI-compatible endpoint double: what is stored when, which key each
// request carries, one test at a time, and the keyring's refusals.
#include <gtest/gtest.h>

#include <string>

#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/testing/endpoint_double.hpp"
#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Reply;
using velkor::testing::status_reply;
namespace copilot = velkor::studio_copilot;

const char* kAssistantCompletion = R"({"choices":[{"message":{"content":"hi"}}],"model":"m"})";

std::string plain(const QString& s) {
    return s.toStdString();
}

struct AssistantStep : ::testing::Test {
    WizardRig rig;
    EndpointDouble gateway;
    std::unique_ptr<SetupWizardPresenter> p;

    void SetUp() override {
        // The item is the process's own: start every test with nothing stored.
        assistant::VantorelKeychain::item().deleteItem();
        remake();
    }
    void remake() {
        p = rig.wizard();
        velkor::studio_assistant::HttpSeam seam;
        seam.scheduler = &rig.clock;
        p->setVantorelHttpSeam(seam);
    }
    std::string stored(const char* key) {
        return rig.store.defaults->stringValue(QString::fromLatin1(key))
            .value_or(QStringLiteral("<absent>"))
            .toStdString();
    }
    std::string endpointKey() { return stored(assistant::VantorelConfig::kEndpointKey); }
    std::string modelKey() { return stored(assistant::VantorelConfig::kModelKey); }
    void finishProbe() {
        while (p->vantorelProbing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    std::string headline() {
        const auto& o = p->vantorelProbeOutcome();
        if (!o || o->ok()) return "<none>";
        return o->diagnostic()->headline;
    }
    // Everything the settings file holds, as text.
    std::string settingsFile() { return rig.store.iniBytes().toStdString(); }
};

TEST_F(AssistantStep, ATypedKeyIsStoredBeforeTheRequestAndTheFieldsAreTrimmedByTest) {
    Reply held = json_reply(kAssistantCompletion);
    held.held = true;
    gateway.script("/chat/completions", {held});
    EXPECT_EQ(plain(p->vantorelKeyPlaceholder()), "Optional for local gateways");
    const std::string typed = "  " + gateway.base_url() + "/v1 \t";
    p->setVantorelEndpoint(QString::fromStdString(typed));
    p->setVantorelModel(" m ");
    // Each keystroke is stored as typed.
    EXPECT_EQ(endpointKey(), typed);
    EXPECT_EQ(modelKey(), " m ");
    // Nothing the step does writes the key to standard output or error.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    p->setVantorelAPIKey(" sk-typed \n");
    p->testVantorel();
    EXPECT_EQ(endpointKey(), gateway.base_url() + "/v1");
    EXPECT_EQ(modelKey(), "m");
    EXPECT_EQ(plain(p->vantorelEndpoint()), gateway.base_url() + "/v1");
    EXPECT_EQ(rig.store.secrets.raw("api_key", "com.velkor.musicstudio.vantorel"), "sk-typed");
    EXPECT_TRUE(p->vantorelKeyPresent());
    EXPECT_TRUE(p->vantorelAPIKey().isEmpty());
    EXPECT_EQ(plain(p->vantorelKeyPlaceholder()), "Stored in the keyring (leave blank to keep)");
    EXPECT_TRUE(p->vantorelProbing());
    EXPECT_FALSE(p->vantorelProbeOutcome());
    EXPECT_TRUE(p->vantorelKeyError().isEmpty());

    // Test again while the first runs: nothing more goes out.
    while (gateway.requests().empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    p->testVantorel();
    p->testVantorel();
    gateway.release(1);
    finishProbe();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("sk-typed"), std::string::npos);
    EXPECT_EQ(err.find("sk-typed"), std::string::npos);
    ASSERT_TRUE(p->vantorelProbeOutcome());
    EXPECT_TRUE(p->vantorelProbeOutcome()->ok());
    EXPECT_EQ(p->vantorelOutcome().value("ok").toBool(), true);
    const auto r = gateway.requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].headers.at("authorization"), "Bearer sk-typed");
    // Never in the settings file.
    EXPECT_EQ(settingsFile().find("sk-typed"), std::string::npos);
}

TEST_F(AssistantStep, ABlankFieldTestsWithTheStoredKeyAndKeepsIt) {
    ASSERT_TRUE(assistant::VantorelKeychain::item().set("sk-stored"));
    remake();
    EXPECT_TRUE(p->vantorelKeyPresent());
    EXPECT_TRUE(p->vantorelAPIKey().isEmpty());  // never prefilled
    gateway.script("/chat/completions", {status_reply(401, "Unauthorized", "bad key")});
    p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
    p->setVantorelModel("m");
    p->setVantorelAPIKey(" \t ");
    p->testVantorel();
    finishProbe();
    ASSERT_EQ(gateway.requests().size(), 1u);
    EXPECT_EQ(gateway.requests()[0].headers.at("authorization"), "Bearer sk-stored");
    ASSERT_TRUE(p->vantorelProbeOutcome());
    EXPECT_FALSE(p->vantorelProbeOutcome()->ok());
    EXPECT_EQ(p->vantorelOutcome().value("ok").toBool(), false);
    EXPECT_FALSE(p->vantorelOutcome().value("headline").toString().isEmpty());
    EXPECT_EQ(assistant::VantorelKeychain::item().value(), "sk-stored");
    EXPECT_TRUE(p->vantorelKeyPresent());
}

TEST_F(AssistantStep, ABlankEndpointEndsAtOnceWithoutARequest) {
    p->setVantorelEndpoint("  ");
    p->setVantorelModel("m");
    p->testVantorel();
    finishProbe();
    EXPECT_EQ(headline(), "No endpoint is set.");
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(endpointKey(), "");
}

TEST_F(AssistantStep, RemovingTheKeyKeepsTheFieldsAndTheNextRequestIsUnauthorised) {
    gateway.script("/chat/completions",
                   {json_reply(kAssistantCompletion), json_reply(kAssistantCompletion)});
    p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
    p->setVantorelModel("m");
    p->setVantorelAPIKey("sk-typed");
    p->testVantorel();
    finishProbe();
    p->removeVantorelKey();
    EXPECT_FALSE(p->vantorelKeyPresent());
    EXPECT_FALSE(assistant::VantorelKeychain::item().value());
    EXPECT_EQ(plain(p->vantorelKeyPlaceholder()), "Optional for local gateways");
    EXPECT_EQ(endpointKey(), gateway.base_url() + "/v1");
    EXPECT_EQ(modelKey(), "m");
    // The last outcome stays until the next test.
    EXPECT_TRUE(p->vantorelProbeOutcome());
    p->testVantorel();
    finishProbe();
    const auto r = gateway.requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].headers.at("authorization"), "Bearer sk-typed");
    EXPECT_FALSE(r[1].headers.contains("authorization"));
}

TEST_F(AssistantStep, LeavingForwardAlwaysSavesAndQuittingKeepsOnlyWhatWasStored) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        assistant::VantorelKeychain::item().deleteItem();
        remake();
        walk_to(*p, SetupWizardPresenter::vantorelStep);
        p->setVantorelEndpoint(" http://127.0.0.1:4000/v1 ");
        p->setVantorelModel("qwen3 ");
        p->setVantorelAPIKey("sk-unsaved");
        EXPECT_EQ(plain(p->nextButtonLabel()), "Save and Continue");
        if (forward) {
            p->handleNext();
            EXPECT_EQ(p->currentStep(), SetupWizardPresenter::completeStep);
            EXPECT_EQ(endpointKey(), "http://127.0.0.1:4000/v1");
            EXPECT_EQ(modelKey(), "qwen3");
            EXPECT_EQ(assistant::VantorelKeychain::item().value(), "sk-unsaved");
        } else {
            // The wizard closed without finishing: the fields as typed, no key.
            p.reset();
            EXPECT_EQ(endpointKey(), " http://127.0.0.1:4000/v1 ");
            EXPECT_EQ(modelKey(), "qwen3 ");
            EXPECT_FALSE(assistant::VantorelKeychain::item().value());
        }
        EXPECT_EQ(settingsFile().find("sk-unsaved"), std::string::npos);
    }
}

// The keyring's refusals: nothing reads "stored" or "removed" until the item agrees.
TEST_F(AssistantStep, TheKeyringsRefusalsKeepTheKeyAndSayWhy) {
    struct Case {
        const char* name;
        bool storedBefore;
        bool failWrites, failRemoves;
        std::function<void(SetupWizardPresenter&)> act;
        bool keyPresent;
        std::string field;
        const char* error;
        bool probing;
    };
    const Case cases[] = {
        {"test with a refused write", false, true, false,
         [](SetupWizardPresenter& w) { w.testVantorel(); }, false, "sk-typed",
         SetupWizardPresenter::kKeyNotStoredText, false},
        {"a refused write over a stored key", true, true, false,
         [](SetupWizardPresenter& w) { w.saveVantorel(); }, true, "sk-typed",
         SetupWizardPresenter::kKeyNotStoredText, false},
        {"leaving forward with a refused write", false, true, false,
         [](SetupWizardPresenter& w) { w.handleNext(); }, false, "sk-typed",
         SetupWizardPresenter::kKeyNotStoredText, false},
        {"a refused removal", true, false, true,
         [](SetupWizardPresenter& w) { w.removeVantorelKey(); }, true, "sk-typed",
         SetupWizardPresenter::kKeyNotRemovedText, false},
        {"the field cleared after a refusal goes on without it", false, true, false,
         [](SetupWizardPresenter& w) {
             w.saveVantorel();
             w.setVantorelAPIKey({});
             w.saveVantorel();
         },
         false, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.store.secrets.failWrites.reset();
        rig.store.secrets.failRemoves.reset();
        assistant::VantorelKeychain::item().deleteItem();
        if (c.storedBefore) ASSERT_TRUE(assistant::VantorelKeychain::item().set("sk-old"));
        remake();
        walk_to(*p, SetupWizardPresenter::vantorelStep);
        p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
        p->setVantorelModel("m");
        p->setVantorelAPIKey("sk-typed");
        if (c.failWrites) rig.store.secrets.failWrites = -25308;
        if (c.failRemoves) rig.store.secrets.failRemoves = -25308;
        c.act(*p);
        EXPECT_EQ(p->vantorelKeyPresent(), c.keyPresent);
        EXPECT_EQ(plain(p->vantorelAPIKey()), c.field);
        EXPECT_EQ(plain(p->vantorelKeyError()), c.error);
        EXPECT_EQ(plain(p->vantorelKeyError()).find("sk-"), std::string::npos);
        EXPECT_EQ(p->vantorelProbing(), c.probing);
        EXPECT_EQ(assistant::VantorelKeychain::item().value(),
                  c.storedBefore ? std::optional<std::string>("sk-old") : std::nullopt);
        // Leaving forward still moves on.
        if (std::string(c.name).starts_with("leaving"))
            EXPECT_EQ(p->currentStep(), SetupWizardPresenter::completeStep);
    }
    rig.store.secrets.failWrites.reset();
    rig.store.secrets.failRemoves.reset();
    EXPECT_TRUE(gateway.requests().empty());
}

}  // namespace
}  // namespace setup_wizard_test
