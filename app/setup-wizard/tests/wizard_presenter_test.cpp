// The wizard's frame over the real stores: the footer per step and state, the
// header's step line, the memory-based defaults, the model cache, the engine
// detection on entering its step, and what the final button hands over.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

// Lets QString results be compared with plain literals and std::string expectations.
std::string t(const QString& q) {
    return q.toStdString();
}

// Posted work (the tasks' later turns) runs.
void settle() {
    // One turn may post the next, so a single pass could stop halfway through a task. The fixed
    // number of rounds also means that a task which never ends cannot hang the test.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The log line a detection writes when it finds no engine. The detection tests count it to learn
// whether, and how often, a detection ran to its end.
constexpr const char* kNotFound = "[LLMSettings] ACE-Step not found in bundle or common locations";

// Each case walks a fresh wizard to its step, applies a state there and then presses Next. Where
// the button is disabled, afterNext equals step, because Next must not move.
TEST(WizardFooter, LabelEnabledStateAndNextPerStepAndState) {
    struct Case {
        const char* name;
        int step;
        std::function<void(WizardRig&, SetupWizardPresenter&)> state;
        const char* label;
        bool enabled;
        int afterNext;  // the step Next leads to
    };
    auto none = [](WizardRig&, SetupWizardPresenter&) {};
    // On the assistant step one field with text is enough to turn "Skip for Now" into "Save and
    // Continue". Only spaces and tabs are ignored, so " \t " is blank while "\n" is text.
    const std::vector<Case> cases = {
        {"welcome", 0, none, "Next", true, 1},
        {"account signed out", 1, none, "Skip for Now", true, 2},
        {"account failed", 1,
         [](WizardRig& r, SetupWizardPresenter&) {
             r.publisher.setAuthStateForTesting(velkor::publisher::AuthState::failed("No."));
         },
         "Skip for Now", true, 2},
        {"account signed in", 1,
         [](WizardRig& r, SetupWizardPresenter&) {
             r.publisher.signInForTesting({"kc-1", "token"});
         },
         "Next", true, 2},
        {"engine idle", 2, none, "Next", true, 3},
        {"engine installing", 2,
         [](WizardRig&, SetupWizardPresenter& p) { p.setInstallingACEStep(true); }, "Installing...",
         false, 2},
        {"language model", 3, none, "Next", true, 4},
        {"assistant blank", 4, none, "Skip for Now", true, 5},
        {"assistant spaces and tabs only", 4,
         [](WizardRig&, SetupWizardPresenter& p) {
             // All three fields are filled with blanks at once, so the label would change if even
             // one of them were tested for emptiness without trimming.
             p.setVantorelEndpoint(" \t ");
             p.setVantorelModel("\t");
             p.setVantorelAPIKey("   ");
         },
         "Skip for Now", true, 5},
        {"assistant key alone", 4,
         [](WizardRig&, SetupWizardPresenter& p) { p.setVantorelAPIKey("sk-typed"); },
         "Save and Continue", true, 5},
        {"assistant endpoint alone", 4,
         [](WizardRig&, SetupWizardPresenter& p) {
             p.setVantorelEndpoint("http://127.0.0.1:4000/v1");
         },
         "Save and Continue", true, 5},
        {"assistant line break counts as text", 4,
         [](WizardRig&, SetupWizardPresenter& p) { p.setVantorelModel("\n"); }, "Save and Continue",
         true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardRig rig;
        auto p = rig.wizard();
        walk_to(*p, c.step);
        ASSERT_EQ(p->currentStep(), c.step);
        // The state is applied after the walk, so the label and the enabled state have to follow a
        // change made while the step is already showing.
        c.state(rig, *p);
        EXPECT_EQ(t(p->nextButtonLabel()), c.label);
        EXPECT_EQ(p->canProceed(), c.enabled);
        EXPECT_EQ(p->showsBack(), c.step > 0);
        EXPECT_FALSE(p->isLastStep());
        // Called even when canProceed() is false: handleNext() itself has to refuse, not just the
        // disabled button. During an installation the wizard therefore stays on step 2.
        p->handleNext();
        EXPECT_EQ(p->currentStep(), c.afterNext);
    }
}

// footerChanged reports a change of what the footer shows, not each change of the sign-in state. A
// failed sign-in keeps "Skip for Now" and so stays silent, while signing in and clearing the
// sign-in each move the label once.
TEST(WizardFooter, TheAccountLabelFollowsTheSignInWithoutLeavingThePage) {
    WizardRig rig;
    auto p = rig.wizard();
    walk_to(*p, 1);
    // The spies are made after the walk, so the signals of reaching step 1 are not counted.
    QSignalSpy footer(p.get(), &SetupWizardPresenter::footerChanged);
    QSignalSpy step(p.get(), &SetupWizardPresenter::currentStepChanged);
    EXPECT_EQ(t(p->nextButtonLabel()), "Skip for Now");
    rig.publisher.setAuthStateForTesting(velkor::publisher::AuthState::failed("Denied."));
    EXPECT_EQ(footer.count(), 0);  // the label did not move
    rig.publisher.signInForTesting({"kc-1", "token"});
    EXPECT_EQ(footer.count(), 1);
    EXPECT_EQ(t(p->nextButtonLabel()), "Next");
    rig.publisher.clearAuth();
    EXPECT_EQ(footer.count(), 2);
    EXPECT_EQ(t(p->nextButtonLabel()), "Skip for Now");
    EXPECT_EQ(step.count(), 0);
    EXPECT_EQ(p->currentStep(), 1);
}

// An installation blocks Next on the engine step but never Back, so the user can still leave. The
// walk goes from step 2 back to 1 and forward again with the installation flag still set.
TEST(WizardFooter, BackStaysDuringTheInstallationAndTheLastStepHasOnlyTheFinalButton) {
    WizardRig rig;
    auto p = rig.wizard();
    EXPECT_FALSE(p->showsBack());
    p->back();  // nothing below step 0
    EXPECT_EQ(p->currentStep(), 0);

    walk_to(*p, 2);
    p->setInstallingACEStep(true);
    p->handleNext();
    EXPECT_EQ(p->currentStep(), 2);
    EXPECT_TRUE(p->showsBack());
    p->back();
    EXPECT_EQ(p->currentStep(), 1);
    // The installation's block holds on its own step only.
    EXPECT_TRUE(p->canProceed());
    EXPECT_EQ(t(p->nextButtonLabel()), "Skip for Now");
    p->handleNext();
    // The flag has to drop before the walk to the end, because Next does nothing on step 2 while
    // it is set.
    p->setInstallingACEStep(false);
    walk_to(*p, 5);
    EXPECT_TRUE(p->isLastStep());
    EXPECT_TRUE(p->canProceed());
    EXPECT_EQ(t(p->nextButtonLabel()), "Start Creating Music!");
    p->handleNext();  // no Next on the last step
    EXPECT_EQ(p->currentStep(), 5);
}

// currentStep() counts from zero and the header from one: step 0 reads "Step 1 of 6" and step 5
// reads "Step 6 of 6".
TEST(WizardHeader, StepLineAndTitlesCountFromOne) {
    WizardRig rig;
    auto p = rig.wizard();
    const std::vector<std::string> titles = {
        "Welcome to Velkor's Music Studio!", "Your Account (Optional)",    "Install ACE-Step 1.5",
        "Configure AI Language Model",       "Connect the Studio Copilot", "Setup Complete!"};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        // The same wizard is walked on from step to step; the first round asks for the step it is
        // already on.
        walk_to(*p, step);
        EXPECT_EQ(t(p->stepText()), "Step " + std::to_string(step + 1) + " of 6");
        EXPECT_EQ(t(p->pageTitle()), titles[step]);
    }
    EXPECT_EQ(p->totalSteps(), 6);
}

// The memory is cut down to whole GiB before it is compared with 24. The stored language model
// wins over the memory default, but the engine's model follows the memory regardless: 64 GiB with
// a stored model still gives the 1.7B one, and 8 GiB the 0.6B one.
TEST(WizardMemory, DefaultsSwitchAtTwentyFourGiB) {
    struct Case {
        const char* name;
        std::uint64_t memory;
        const char* storedModel;  // nullptr: none stored
        int systemRAM;
        const char* mlx;
        const char* ace;
    };
    // 23.9 GiB in whole bytes. Cut down it gives 23 and the small defaults; rounding to the
    // nearest would give 24 and the large ones.
    const std::uint64_t k239 = static_cast<std::uint64_t>(23.9 * double(kGiB));
    for (const Case& c : {
             Case{"exactly 24 GiB", 24 * kGiB, nullptr, 24,
                  "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "acestep-5Hz-lm-1.7B"},
             Case{"16 GiB", 16 * kGiB, nullptr, 16, "mlx-community/granite-4.0-h-micro-4bit",
                  "acestep-5Hz-lm-0.6B"},
             Case{"23.9 GiB", k239, nullptr, 23, "mlx-community/granite-4.0-h-micro-4bit",
                  "acestep-5Hz-lm-0.6B"},
             Case{"one byte short of 24 GiB", 24 * kGiB - 1, nullptr, 23,
                  "mlx-community/granite-4.0-h-micro-4bit", "acestep-5Hz-lm-0.6B"},
             Case{"a stored model wins", 64 * kGiB, "mlx-community/Qwen3.5-4B-4bit", 64,
                  "mlx-community/Qwen3.5-4B-4bit", "acestep-5Hz-lm-1.7B"},
             Case{"a stored model wins on a small machine", 8 * kGiB,
                  "mlx-community/GLM-4.7-Flash-4bit", 8, "mlx-community/GLM-4.7-Flash-4bit",
                  "acestep-5Hz-lm-0.6B"},
         }) {
        SCOPED_TRACE(c.name);
        WizardRig rig;
        rig.store.memory = c.memory;
        // Nothing stored reads as the empty model (a store that loaded
        // holds its memory default, which would win).
        rig.settings->setMlxModel(c.storedModel ? c.storedModel : "");
        auto p = rig.wizard();
        // Creating the wizard reads no memory and picks no model. Until appeared() runs, systemRAM
        // is 0, which stands for "not read yet".
        EXPECT_EQ(p->systemRAM(), 0);
        EXPECT_TRUE(p->selectedMLXModel().isEmpty());
        p->appeared();
        EXPECT_EQ(p->systemRAM(), c.systemRAM);
        EXPECT_EQ(p->memoryForDefaultsGB(), c.systemRAM);
        EXPECT_EQ(t(p->selectedMLXModel()), c.mlx);
        EXPECT_EQ(t(p->selectedACEModelID()), c.ace);
        // The wizard starts with the local provider, whatever is stored.
        EXPECT_EQ(p->selectedLLMProvider(), LLMProvider::mlxLocal);
    }
}

// While systemRAM is 0, each call of memoryForDefaultsGB() asks the settings again, so the figure
// follows the store from 32 to 12. After a showing it returns the figure that showing read.
TEST(WizardMemory, WithSystemRAMUnsetTheFigureComesFromTheSettingsAfresh) {
    WizardRig rig;
    rig.store.memory = 32 * kGiB;
    auto p = rig.wizard();
    ASSERT_EQ(p->systemRAM(), 0);
    EXPECT_EQ(p->memoryForDefaultsGB(), 32);
    // 12.5 GiB, which is cut down to 12.
    rig.store.memory = 12 * kGiB + kGiB / 2;
    EXPECT_EQ(p->memoryForDefaultsGB(), 12);
    // Once read, systemRAM holds until the next showing.
    p->appeared();
    rig.store.memory = 48 * kGiB;
    EXPECT_EQ(p->memoryForDefaultsGB(), 12);
    QSignalSpy ram(p.get(), &SetupWizardPresenter::systemRAMChanged);
    // Another showing reads the memory again, so 12 becomes 48 with one signal. The spy was made
    // after the first showing, whose own change is therefore not counted.
    p->appeared();
    EXPECT_EQ(p->systemRAM(), 48);
    EXPECT_EQ(ram.count(), 1);
    p->appeared();
    EXPECT_EQ(ram.count(), 1);  // nothing moved: no signal
}

// The names have to match in full. With "org/name" and "org/name-longer" in the cache, the shorter
// "org/nam" must not be found through either of them.
TEST(WizardModelCache, DownloadedExactlyWhenTheFolderOrAFileOfItsNameExists) {
    WizardRig rig;
    rig.cache("org/name");
    rig.cacheFile("org/file");
    rig.cache("org/name-longer");
    auto p = rig.wizard();
    EXPECT_TRUE(p->checkModelDownloaded("org/name"));
    EXPECT_TRUE(p->checkModelDownloaded("org/file"));
    EXPECT_FALSE(p->checkModelDownloaded("org/nam"));
    EXPECT_FALSE(p->checkModelDownloaded("org/other"));
    EXPECT_FALSE(p->checkModelDownloaded("other/name"));
    // The folder is "models--org--name" under the home folder's hub cache.
    EXPECT_TRUE(
        QFileInfo::exists(rig.store.home.filePath(".cache/huggingface/hub/models--org--name")));
}

TEST(WizardModelCache, TheShowingCountsElevenTestsAndAddsWhatItFindsRemovingNothing) {
    WizardRig rig;
    auto p = rig.wizard();
    // Found after the manager scanned at creation: only the showing finds them.
    rig.cache("mlx-community/Qwen3.5-9B-4bit");
    rig.cacheFile("lmstudio-community/granite-4.0-h-small-MLX-4bit");
    // In the cache but not among the models the wizard looks for, so it must be missing from the
    // set after the showing.
    rig.cache("mlx-community/not-in-the-list");
    // Known to the manager only, since the test makes no cache entry for it. It has to survive the
    // showing, which merges its finds into the set instead of replacing it.
    rig.downloads->completeMLXDownload("someone/earlier", true, std::nullopt);
    // Also proves that the entries cached after the wizard was made are still unknown before the
    // showing.
    ASSERT_EQ(rig.downloads->mlx().downloaded, std::set<std::string>{"someone/earlier"});
    QSignalSpy changed(rig.downloads.get(), &backend::DownloadManager::changed);

    // The probe is shared by the whole process and may have counted other tests' work, so only the
    // difference across appeared() is compared.
    auto& probe = velkor::library::FileExistenceProbe::shared();
    const auto before = probe.count();
    p->appeared();
    EXPECT_EQ(probe.count() - before, 11u);
    EXPECT_EQ(rig.downloads->mlx().downloaded,
              (std::set<std::string>{"someone/earlier", "mlx-community/Qwen3.5-9B-4bit",
                                     "lmstudio-community/granite-4.0-h-small-MLX-4bit"}));
    // Both finds are announced together in one signal.
    EXPECT_EQ(changed.count(), 1);
    // The bridge's own manager is the wizard's.
    EXPECT_EQ(p->downloadManager(), rig.downloads.get());
}

// Each entry into step 2 starts a detection, whether by Next from step 1, by Back from step 3 or
// by a showing while on that step. The work runs on a later turn, so settle() has to come before
// its result is checked.
TEST(WizardEngineDetection, EnteringTheEngineStepFromEitherSideDetectsEachTime) {
    WizardRig rig;
    auto p = rig.wizard();
    walk_to(*p, 1);
    settle();
    // Any pending work has run by now, so the missing line shows that steps 0 and 1 start no
    // detection.
    EXPECT_TRUE(rig.store.linesWith(kNotFound).empty());
    p->handleNext();  // into step 2
    // The detection runs on a later turn, and leaving the step first cancels it not.
    p->handleNext();
    EXPECT_TRUE(rig.store.linesWith(kNotFound).empty());
    settle();
    EXPECT_EQ(rig.store.linesWith(kNotFound).size(), 1u);
    EXPECT_FALSE(p->aceStepDetected());
    // The engine appears meanwhile: Back from step 3 finds it.
    ASSERT_TRUE(QDir().mkpath(rig.store.home.filePath("ACE-Step-1.5/checkpoints")));
    // Made before going back, so it catches the single change from not detected to detected.
    QSignalSpy detected(p.get(), &SetupWizardPresenter::aceStepDetectedChanged);
    p->back();
    EXPECT_EQ(p->currentStep(), 2);
    settle();
    EXPECT_TRUE(p->aceStepDetected());
    EXPECT_EQ(detected.count(), 1);
    EXPECT_EQ(rig.store.linesWith("[LLMSettings] Found external ACE-Step at: ").size(), 1u);
    // The path kept in the settings is the engine's own folder, not the checkpoints folder inside
    // it.
    EXPECT_EQ(t(rig.settings->aceStepPath()), t(rig.store.home.filePath("ACE-Step-1.5")));
    // A showing again while on the engine step detects once more.
    p->appeared();
    settle();
    // The log is never emptied, so the count adds up: one line from going back and one from the
    // showing.
    EXPECT_EQ(rig.store.linesWith("[LLMSettings] Found external ACE-Step at: ").size(), 2u);
}

// The task can outlive the wizard, so after each wait it has to find out whether the wizard still
// exists before touching it or writing to the settings.
TEST(WizardEngineDetection, ADetectionAfterTheWizardWentWritesNothing) {
    WizardRig rig;
    auto p = rig.wizard();
    // The test keeps the task itself so that it can ask for done() after the wizard is gone. It is
    // not done yet, because the detection waits for a later turn.
    velkor::foundation::MainTask task = p->checkForACEStep();
    EXPECT_FALSE(task.done());
    p.reset();
    settle();
    // The task still runs to its end rather than staying suspended, but leaves no log line behind.
    EXPECT_TRUE(task.done());
    EXPECT_TRUE(rig.store.linesWith(kNotFound).empty());
}

// Only the chosen provider's field is handed over: the model for the local provider, the key for
// OpenRouter. An empty field keeps the stored value, while a blank one such as " " is not empty
// and is written untrimmed.
TEST(WizardApply, WhatTheFinalButtonHandsToTheSettings) {
    struct Case {
        const char* name;
        LLMProvider provider;
        const char* mlx;
        const char* key;
        const char* expectMlx;
        const char* expectKey;
    };
    const char* stored = "mlx-community/Qwen3.5-9B-4bit";
    for (const Case& c : {
             Case{"local model chosen", LLMProvider::mlxLocal, "mlx-community/GLM-4.7-Flash-4bit",
                  "sk-unused", "mlx-community/GLM-4.7-Flash-4bit", "sk-stored"},
             Case{"local with an empty model keeps the stored one", LLMProvider::mlxLocal, "", "",
                  stored, "sk-stored"},
             Case{"local with a blank model is written as it stands", LLMProvider::mlxLocal, " ",
                  "", " ", "sk-stored"},
             Case{"OpenRouter with a key", LLMProvider::openrouter,
                  "mlx-community/GLM-4.7-Flash-4bit", "sk-new", stored, "sk-new"},
             Case{"OpenRouter with an empty key keeps the stored key", LLMProvider::openrouter, "",
                  "", stored, "sk-stored"},
             Case{"OpenRouter with a blank key is written untrimmed", LLMProvider::openrouter, "",
                  "  ", stored, "  "},
         }) {
        SCOPED_TRACE(c.name);
        WizardRig rig;
        // Before: another provider in front, its own model as the primary one.
        rig.settings->setPrimaryProvider(LLMProvider::anthropic);
        // A model of the earlier provider, which must not remain the primary one once the provider
        // has changed.
        rig.settings->setPrimaryModel("claude-x");
        rig.settings->setPrimaryAPIKey("");
        rig.settings->setMlxModel(stored);
        rig.settings->setOpenrouterModel("openrouter/model-x");
        rig.settings->setOpenrouterAPIKey("sk-stored");
        rig.settings->save();
        ASSERT_EQ(t(rig.settings->mlxModel()), stored);
        auto p = rig.wizard();
        // appeared() is not called here, so no memory default fills the model and the cases with
        // an empty one really hand over an empty string.
        p->setSelectedLLMProvider(c.provider);
        p->setSelectedMLXModel(c.mlx);
        p->setOpenRouterAPIKey(c.key);
        p->applySettings();
        // The keys are still being saved after applySettings() returns. A restart before that has
        // ended could read the old key.
        ASSERT_TRUE(rig.until([&] { return !rig.settings->keysSaving(); }));
        EXPECT_EQ(rig.settings->primaryProvider(), c.provider);
        EXPECT_EQ(t(rig.settings->mlxModel()), c.expectMlx);
        EXPECT_EQ(t(rig.settings->openrouterAPIKey()), c.expectKey);
        // Saved: a new start reads the same.
        auto again = rig.restart();
        EXPECT_EQ(again->primaryProvider(), c.provider);
        EXPECT_EQ(t(again->mlxModel()), c.expectMlx);
        EXPECT_EQ(t(again->openrouterAPIKey()), c.expectKey);
        // The other provider's fields are left as they were.
        EXPECT_EQ(t(again->openrouterModel()), "openrouter/model-x");
        // The primary model follows the new provider: the expected local model for mlxLocal, and
        // for OpenRouter its own stored "openrouter/model-x" instead of "claude-x".
        EXPECT_EQ(t(again->primaryModel()),
                  c.provider == LLMProvider::mlxLocal ? c.expectMlx : "openrouter/model-x");
    }
}

// The order is a promise to whoever listens: on complete the settings already hold the choices,
// and dismiss comes last.
TEST(WizardApply, FinishAppliesThenCompletesThenDismissesInThatOrder) {
    WizardRig rig;
    auto p = rig.wizard();
    walk_to(*p, 5);
    p->setSelectedLLMProvider(LLMProvider::openrouter);
    std::vector<std::string> order;
    // This signal stands in for the apply step. It fires only when the provider really changes,
    // which is why the test picks OpenRouter beforehand.
    QObject::connect(rig.settings.get(), &LLMProviderSettings::primaryProviderChanged,
                     [&] { order.push_back("apply"); });
    QObject::connect(p.get(), &SetupWizardPresenter::complete,
                     [&] { order.push_back("complete"); });
    QObject::connect(p.get(), &SetupWizardPresenter::dismiss, [&] { order.push_back("dismiss"); });
    p->finish();
    EXPECT_EQ(order, (std::vector<std::string>{"apply", "complete", "dismiss"}));
    EXPECT_EQ(rig.restart()->primaryProvider(), LLMProvider::openrouter);
}

// The endpoint and the model are read from and written to the store directly, so changes from
// either side show. The key is different: the wizard tells only whether one is stored, as learned
// when it was made, and never shows its text.
TEST(WizardState, TheAssistantFieldsAreStoredSettingsAndTheKeyIsReadOnce) {
    WizardRig rig;
    rig.store.store(assistant::VantorelConfig::kEndpointKey, "http://127.0.0.1:4000/v1");
    ASSERT_TRUE(assistant::VantorelKeychain::item().set("sk-assistant"));
    auto p = rig.wizard();
    EXPECT_EQ(t(p->vantorelEndpoint()), "http://127.0.0.1:4000/v1");
    EXPECT_EQ(t(p->vantorelModel()), "");
    EXPECT_TRUE(p->vantorelKeyPresent());
    EXPECT_TRUE(p->vantorelAPIKey().isEmpty());  // never prefilled

    QSignalSpy model(p.get(), &SetupWizardPresenter::vantorelModelChanged);
    p->setVantorelModel("qwen3");
    EXPECT_EQ(model.count(), 1);
    // The setter writes through at once; no save call is needed for the model to reach the stored
    // settings.
    EXPECT_EQ(assistant::VantorelConfig::model(), "qwen3");
    p->setVantorelModel("qwen3");
    EXPECT_EQ(model.count(), 1);
    // A write elsewhere reaches the field; the same value again does not signal.
    rig.store.store(assistant::VantorelConfig::kModelKey, "other");
    EXPECT_EQ(t(p->vantorelModel()), "other");
    EXPECT_EQ(model.count(), 2);
    rig.store.store(assistant::VantorelConfig::kModelKey, "other");
    EXPECT_EQ(model.count(), 2);

    // The key's presence is the one read when the wizard was made.
    ASSERT_TRUE(assistant::VantorelKeychain::item().deleteItem());
    EXPECT_TRUE(p->vantorelKeyPresent());
    // A new wizard reads the keyring again and sees the removal, which was made without the first
    // wizard's knowledge.
    EXPECT_FALSE(rig.wizard()->vantorelKeyPresent());
}

// A locked keyring: the wizard is made at once and learns of the stored key when
// the keyring answers, unless it stored or removed the key itself meanwhile.
TEST(WizardState, ALockedKeyringTellsTheKeysPresenceLateAndNeverOverAWizardsOwnChange) {
    struct Case {
        const char* name;
        std::function<void(SetupWizardPresenter&)> meanwhile;
        bool present;  // once the keyring has answered
    };
    // The held answer still reports the stored key. After a removal that late answer must not turn
    // the presence back to true, and after a save the presence is true through the wizard's own
    // change.
    const std::vector<Case> cases = {
        {"nothing", [](SetupWizardPresenter&) {}, true},
        {"the key removed", [](SetupWizardPresenter& p) { p.removeVantorelKey(); }, false},
        {"a key saved",
         [](SetupWizardPresenter& p) {
             p.setVantorelAPIKey("sk-typed");
             p.saveVantorel();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardRig rig;
        auto& secrets = rig.store.secrets;
        // A refused write leaves the item unread, as at start-up.
        secrets.failWrites = 5;
        (void)assistant::VantorelKeychain::item().set("refused");
        // Writes have to work again from here on, because the last case saves a key of its own.
        secrets.failWrites.reset();
        // Put straight into the keyring's contents, so the shared item does not learn of the key
        // by writing it.
        secrets.items[{"api_key", "com.velkor.musicstudio.vantorel"}] = "sk-stored";
        secrets.holdReads = true;
        const int readsBefore = secrets.reads.load();

        auto p = rig.wizard();
        EXPECT_FALSE(p->vantorelKeyPresent());
        // Making the wizard starts no read that has to finish first; until the answer comes the
        // key counts as absent.
        EXPECT_EQ(secrets.reads.load(), readsBefore);  // nothing waited on the keyring
        c.meanwhile(*p);
        QSignalSpy changed(p.get(), &SetupWizardPresenter::vantorelKeyPresentChanged);
        // Released only after the case has acted, so the answer arrives late and meets the
        // wizard's own change.
        secrets.answerHeldReads();
        // The answer reaches the wizard through posted events, and one may post another, hence
        // several rounds.
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::sendPostedEvents();
        EXPECT_EQ(p->vantorelKeyPresent(), c.present);
        // Holds for the saved case too: the typed key is cleared once it has been handed over, and
        // a late answer fills nothing in.
        EXPECT_EQ(p->vantorelAPIKey().isEmpty(), true);
        secrets.holdReads = false;
    }
}

}  // namespace
}  // namespace setup_wizard_test
