// The assistant step over the real settings file, the in-memory keyring and
// an OpenAI-compatible endpoint double: what is stored when, which key each
// request carries, one test at a time, and the keyring's refusals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation_testing/held_keyring.hpp"
#include "velkor/studio/copilot/config_form.hpp"
#include "velkor/testing/endpoint_double.hpp"
#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Reply;
using velkor::testing::status_reply;
namespace copilot = velkor::studio;

// A small successful reply to a chat completion, enough for the connection test to end as ok.
const char* kAssistantCompletion = R"({"choices":[{"message":{"content":"hi"}}],"model":"m"})";

std::string plain(const QString& s) {
    return s.toStdString();
}

// Members are destroyed in reverse order, so the presenter goes first, while the rig and the
// endpoint it uses still exist. Keep p declared last.
struct AssistantStep : ::testing::Test {
    WizardRig rig;
    EndpointDouble gateway;
    std::unique_ptr<SetupWizardPresenter> p;

    void SetUp() override {
        // The item is the process's own: start every test with nothing stored.
        assistant::VantorelKeychain::item().deleteItem();
        remake();
    }
    // Builds a new presenter over the same settings and keyring, as a restart of the wizard would.
    // A test that stores a key beforehand calls this afterwards, so that the presenter starts with
    // the key in place. The HTTP seam belongs to the presenter and has to be set again each time;
    // its scheduler is the rig's clock.
    void remake() {
        p = rig.wizard();
        velkor::assistant::HttpSeam seam;
        seam.scheduler = &rig.clock;
        p->setVantorelHttpSeam(seam);
    }
    // An absent key reads as "<absent>", which keeps it apart from a key stored with an empty
    // value.
    std::string stored(const char* key) {
        return rig.store.defaults->stringValue(QString::fromLatin1(key))
            .value_or(QStringLiteral("<absent>"))
            .toStdString();
    }
    std::string endpointKey() { return stored(assistant::VantorelConfig::kEndpointKey); }
    std::string modelKey() { return stored(assistant::VantorelConfig::kModelKey); }
    // Returns at once when no probe is running. After a typed key, call landSave() first, because
    // the probe begins only when the key has landed. A held reply has to be released before this
    // call, or the loop has nothing to end it.
    void finishProbe() {
        while (p->vantorelProbing())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The keyring answers on a later turn: until the key's write has landed.
    void landSave() {
        while (p->vantorelSaving())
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

// Follows one test from typing to outcome. Endpoint and model are stored untrimmed on each change
// and replaced by their trimmed form when the test starts. The key takes another path: it waits in
// its field, goes trimmed to the keyring, leaves the field empty and only then travels with the
// request.
TEST_F(AssistantStep, ATypedKeyIsStoredBeforeTheRequestAndTheFieldsAreTrimmedByTest) {
    Reply held = json_reply(kAssistantCompletion);
    // The reply is held back so that the probe is surely still running when the test is started
    // again below.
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
    // The spaces and the line break have to be gone by the time the key is stored: a line break
    // has no place in the authorization header.
    p->setVantorelAPIKey(" sk-typed \n");
    p->testVantorel();
    EXPECT_EQ(endpointKey(), gateway.base_url() + "/v1");
    EXPECT_EQ(modelKey(), "m");
    EXPECT_EQ(plain(p->vantorelEndpoint()), gateway.base_url() + "/v1");
    // The test starts once the key has landed.
    EXPECT_TRUE(p->vantorelSaving());
    EXPECT_FALSE(p->vantorelProbing());
    landSave();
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
    // These calls come only after the first request has arrived, so they meet a probe in progress.
    // The single request counted at the end proves that both were ignored.
    p->testVantorel();
    p->testVantorel();
    gateway.release(1);
    finishProbe();
    // The capture ends only after the probe has finished, so the output of the whole path is
    // searched, from typing and storing the key to sending it.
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

// A key field of nothing but white space counts as blank: it neither replaces nor erases the
// stored key, and the request carries the stored one. Being refused with 401 makes the outcome a
// failure but leaves the key in the keyring.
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
    // There is no landSave() here: with no key to write, the test does not wait for the keyring.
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

// Trimming leaves an empty endpoint, which is stored as "" and ends the test with a diagnostic of
// its own. The gateway is never contacted.
TEST_F(AssistantStep, ABlankEndpointEndsAtOnceWithoutARequest) {
    p->setVantorelEndpoint("  ");
    p->setVantorelModel("m");
    p->testVantorel();
    finishProbe();
    EXPECT_EQ(headline(), "No endpoint is set.");
    EXPECT_TRUE(gateway.requests().empty());
    EXPECT_EQ(endpointKey(), "");
}

// Removing the key is a keyring write like saving it, so the step reports that it is saving and
// the key counts as present until the removal lands. Endpoint and model live in the settings file
// and are not touched.
TEST_F(AssistantStep, RemovingTheKeyKeepsTheFieldsAndTheNextRequestIsUnauthorised) {
    gateway.script("/chat/completions",
                   {json_reply(kAssistantCompletion), json_reply(kAssistantCompletion)});
    p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
    p->setVantorelModel("m");
    p->setVantorelAPIKey("sk-typed");
    p->testVantorel();
    landSave();
    finishProbe();
    p->removeVantorelKey();
    EXPECT_TRUE(p->vantorelSaving());
    landSave();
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
    // With no key the header is left out altogether, rather than sent with an empty value.
    EXPECT_FALSE(r[1].headers.contains("authorization"));
}

// Going forward does what an explicit save does: endpoint and model are trimmed and the key goes
// to the keyring. Quitting saves nothing more, so the settings keep the untrimmed text that each
// change had stored, and the key, which was only in the field, is lost.
TEST_F(AssistantStep, LeavingForwardAlwaysSavesAndQuittingKeepsOnlyWhatWasStored) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        // The first pass stores a key, and the second has to start without one to prove that
        // quitting leaves none behind.
        assistant::VantorelKeychain::item().deleteItem();
        remake();
        walk_to(*p, SetupWizardPresenter::vantorelStep);
        p->setVantorelEndpoint(" http://127.0.0.1:4000/v1 ");
        p->setVantorelModel("qwen3 ");
        p->setVantorelAPIKey("sk-unsaved");
        EXPECT_EQ(plain(p->nextButtonLabel()), "Save and Continue");
        if (forward) {
            p->handleNext();
            // The step moves on at once; the key lands when the keyring answers.
            EXPECT_EQ(p->currentStep(), SetupWizardPresenter::completeStep);
            landSave();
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
    // One refused action and the state it must leave. The field member is the text expected in the
    // key field afterwards: a refusal keeps the typed key there, so that the user can try again
    // without typing it anew.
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
             // The first save hands over a key that the keyring refuses. Clearing the field and
             // saving again then has no key to write, so the step must end without the earlier
             // error.
             w.saveVantorel();
             w.setVantorelAPIKey({});
             w.saveVantorel();
         },
         false, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusals of the case before have to be lifted first, or the delete and the set that
        // prepare this case would be refused too.
        rig.store.secrets.failWrites.reset();
        rig.store.secrets.failRemoves.reset();
        assistant::VantorelKeychain::item().deleteItem();
        if (c.storedBefore) ASSERT_TRUE(assistant::VantorelKeychain::item().set("sk-old"));
        remake();
        walk_to(*p, SetupWizardPresenter::vantorelStep);
        p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
        p->setVantorelModel("m");
        p->setVantorelAPIKey("sk-typed");
        // Set only now, after the old key has been stored and the presenter built, so that the
        // refusal hits nothing but the action under test.
        if (c.failWrites) rig.store.secrets.failWrites = -25308;
        if (c.failRemoves) rig.store.secrets.failRemoves = -25308;
        c.act(*p);
        landSave();
        EXPECT_EQ(p->vantorelKeyPresent(), c.keyPresent);
        EXPECT_EQ(plain(p->vantorelAPIKey()), c.field);
        EXPECT_EQ(plain(p->vantorelKeyError()), c.error);
        // The message must not quote any key, neither the typed one nor the stored one.
        EXPECT_EQ(plain(p->vantorelKeyError()).find("sk-"), std::string::npos);
        EXPECT_EQ(p->vantorelProbing(), c.probing);
        // The item itself has to be unchanged by the refusal: a failed overwrite or removal leaves
        // "sk-old", and a failed first write leaves nothing.
        EXPECT_EQ(assistant::VantorelKeychain::item().value(),
                  c.storedBefore ? std::optional<std::string>("sk-old") : std::nullopt);
        // Leaving forward still moves on.
        if (std::string(c.name).starts_with("leaving"))
            EXPECT_EQ(p->currentStep(), SetupWizardPresenter::completeStep);
    }
    rig.store.secrets.failWrites.reset();
    rig.store.secrets.failRemoves.reset();
    // No case may reach the gateway, not even the one that asks for a connection test: a key that
    // was not stored must not be tried.
    EXPECT_TRUE(gateway.requests().empty());
}

// A keyring that answers late (locked, asking for its password) holds no
// click: Save, Test and Remove return at once and the step shows it is
// saving. Only the last save or removal lands, the connection test follows
// its save, a key typed meanwhile stays and a refusal keeps the typed key.
TEST_F(AssistantStep, ALockedKeyringHoldsTheKeysWritesNotTheStepAndTheLastOneWins) {
    // The first four are what a user does in the step; the last three are the keyring's replies to
    // writes it is holding, oldest or newest first.
    enum class Do { save, test, remove, type, answerFirst, answerLast, refuseFirst };
    // Whether the step is still saving is compared only after an answer, because right after a
    // save, test or removal it is always expected to be.
    struct Step {
        Do what;
        const char* text = "";    // the key typed before a save or test, or typed alone
        bool stillSaving = false;  // after an answer
    };
    struct Case {
        const char* name;
        std::optional<std::string> storedBefore;
        std::vector<Step> steps;
        // Once every answer is in:
        bool keyPresent;
        std::string field;
        std::string error;
        std::optional<std::string> stored;
        std::vector<std::string> probes;  // each request's authorization
    };
    const std::string notStored = SetupWizardPresenter::kKeyNotStoredText;
    const std::string notRemoved = SetupWizardPresenter::kKeyNotRemovedText;
    // Each row plays its steps in order and then compares the end state. In the row with two
    // saves, the first answer leaves the step saving because "sk-b" is still held; "sk-c" is
    // typed, the second answer lands, and the end is "sk-b" stored with "sk-c" still in the field.
    // In the row answered out of order, "sk-b" has landed when the refusal of "sk-a" comes in, so
    // that refusal shows no error and starts no probe.
    const std::vector<Case> cases = {
        {"a save, then its answer", std::nullopt,
         {{Do::save, "sk-a"}, {Do::answerFirst}},
         true, "", "", "sk-a", {}},
        {"a test: the probe starts once the save has landed", std::nullopt,
         {{Do::test, " sk-a "}, {Do::answerFirst}},
         true, "", "", "sk-a", {"Bearer sk-a"}},
        {"two saves answered in order, a key typed meanwhile", std::nullopt,
         {{Do::save, "sk-a"}, {Do::save, "sk-b"}, {Do::answerFirst, "", true},
          {Do::type, "sk-c"}, {Do::answerFirst}},
         true, "sk-c", "", "sk-b", {}},
        {"two tests, the later answered first and the earlier refused after it", std::nullopt,
         {{Do::test, "sk-a"}, {Do::test, "sk-b"}, {Do::answerLast}, {Do::refuseFirst}},
         true, "", "", "sk-b", {"Bearer sk-b"}},
        {"a save, then a removal: the removal wins", "sk-old",
         {{Do::save, "sk-a"}, {Do::remove}, {Do::answerFirst, "", true}, {Do::answerFirst}},
         false, "", "", std::nullopt, {}},
        {"a removal, then a save: the save wins", "sk-old",
         {{Do::remove}, {Do::save, "sk-a"}, {Do::answerFirst, "", true}, {Do::answerFirst}},
         true, "", "", "sk-a", {}},
        {"a removal, then a test with the field blank: the test follows the removal", "sk-old",
         {{Do::remove}, {Do::test, ""}, {Do::answerFirst}},
         false, "", "", std::nullopt, {"<none>"}},
        {"a test refused: the key stays typed and nothing is probed", "sk-old",
         {{Do::test, "sk-a"}, {Do::refuseFirst}},
         true, "sk-a", notStored, "sk-old", {}},
        {"a removal refused", "sk-old",
         {{Do::remove}, {Do::refuseFirst}},
         true, "", notRemoved, "sk-old", {}},
    };
    auto& secrets = rig.store.secrets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holding has to be off while the starting key is prepared, so that the delete and the set
        // take effect before the presenter is built.
        secrets.holdWrites = false;
        assistant::VantorelKeychain::item().deleteItem();
        if (c.storedBefore) ASSERT_TRUE(assistant::VantorelKeychain::item().set(*c.storedBefore));
        remake();
        gateway.script("/chat/completions",
                       {json_reply(kAssistantCompletion), json_reply(kAssistantCompletion)});
        // The endpoint double serves every row and keeps its list of requests, so the ones made by
        // earlier rows have to be skipped when this row's are compared.
        const std::size_t requestsBefore = gateway.requests().size();
        p->setVantorelEndpoint(QString::fromStdString(gateway.base_url() + "/v1"));
        p->setVantorelModel("m");
        secrets.holdWrites = true;
        // ASSERT needs a function returning void, which the lambda is. A failure in it leaves only
        // the lambda, and the steps after it still run.
        auto land = [&](const std::function<void()>& answer) {
            ASSERT_TRUE(velkor::foundation_testing::land_held_writes(secrets, answer));
        };
        for (const Step& step : c.steps) {
            // Taken before the step, to show that an action returns with the keyring's count of
            // finished writes and removals unchanged, and that the key's presence does not change
            // before the answer.
            const int reached = secrets.writes + secrets.removes;
            const bool present = p->vantorelKeyPresent();
            switch (step.what) {
                case Do::save:
                case Do::test:
                case Do::remove:
                    if (step.what != Do::remove) p->setVantorelAPIKey(step.text);
                    if (step.what == Do::save) p->saveVantorel();
                    if (step.what == Do::test) p->testVantorel();
                    if (step.what == Do::remove) p->removeVantorelKey();
                    EXPECT_EQ(secrets.writes + secrets.removes, reached)
                        << "nothing waits on the keyring";
                    EXPECT_TRUE(p->vantorelSaving());
                    EXPECT_FALSE(p->vantorelProbing());
                    EXPECT_EQ(p->vantorelKeyPresent(), present);
                    // The text is compared as typed, so " sk-a " keeps its spaces while the write
                    // is held, although "sk-a" is what gets stored.
                    if (step.what != Do::remove) EXPECT_EQ(plain(p->vantorelAPIKey()), step.text);
                    break;
                case Do::type:
                    p->setVantorelAPIKey(step.text);
                    break;
                case Do::answerFirst:
                    land([&] { secrets.answerHeldWrites(1); });
                    break;
                case Do::answerLast:
                    // The newest held write sits at the last index, so at least one has to be held
                    // here, or the subtraction would wrap around.
                    land([&] { secrets.answerHeldWriteAt(secrets.heldWrites() - 1); });
                    break;
                case Do::refuseFirst:
                    // The refusal is switched on and off around this one answer, so that later
                    // answers are not refused as well. Both kinds are set because the held write
                    // may be a save or a removal.
                    land([&] {
                        secrets.failWrites = -25308;
                        secrets.failRemoves = -25308;
                        secrets.answerHeldWrites(1);
                        secrets.failWrites.reset();
                        secrets.failRemoves.reset();
                    });
                    break;
            }
            if (step.what == Do::answerFirst || step.what == Do::answerLast ||
                step.what == Do::refuseFirst)
                EXPECT_EQ(p->vantorelSaving(), step.stillSaving);
        }
        // Every row has to answer all it started. A write left over would reach into the next row
        // and could change the key there.
        ASSERT_EQ(secrets.heldWrites(), 0u);
        secrets.holdWrites = false;
        // Saving is waited for before probing, since a probe may start only when the save ends;
        // the other way round it could be missed.
        landSave();
        finishProbe();
        EXPECT_EQ(p->vantorelKeyPresent(), c.keyPresent);
        EXPECT_EQ(plain(p->vantorelAPIKey()), c.field);
        EXPECT_EQ(plain(p->vantorelKeyError()), c.error);
        EXPECT_EQ(secrets.raw("api_key", "com.velkor.musicstudio.vantorel"), c.stored);
        std::vector<std::string> probes;
        const auto r = gateway.requests();
        for (std::size_t i = requestsBefore; i < r.size(); ++i)
            probes.push_back(r[i].headers.contains("authorization")
                                 ? r[i].headers.at("authorization")
                                 : "<none>");
        EXPECT_EQ(probes, c.probes);
    }
}

}  // namespace
}  // namespace setup_wizard_test
