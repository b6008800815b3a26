// The page's frame and behaviour settings in the presenter: the back-end
// status, the system row's life, the appearance steps in order, the chat
// model's change, the automatic-generation switch and "Save Settings".
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "page_rig.hpp"

namespace ai_settings_page_test {
namespace {

// The free space of 9.96 is chosen for its rounding. The page writes it with one decimal as
// "10.0GB Free", and the low-disk flag is still expected to be set.
const std::string kSystemInfo =
    R"(on get_system_info result {"total_ram_gb":16.0,"available_disk_gb":9.96,"cpu_architecture":"x86_64"})";

// Converts to std::string so that a failed comparison prints readable text.
std::string frame_text(const QString& q) {
    return q.toStdString();
}

// The first showing happens without a back end, so its fetch fails and leaves one log line.
// Connecting afterwards changes the status at once but does not repeat the fetch. Only another
// onAppear does.
TEST(PageFrame, TheStatusFollowsTheBackEndButTheSystemRowWaitsForTheNextShowing) {
    LogCapture log;
    PageRig rig(kSystemInfo);
    EXPECT_FALSE(rig.page->backendConnected());
    EXPECT_EQ(frame_text(rig.page->backendStatusText()), "Backend Disconnected");
    rig.page->onAppear();
    ASSERT_TRUE(wait_until([&] {
        return log.count("[LLMSettings] Failed to fetch system info: Python backend is not "
                         "running.") == 1;
    }));
    EXPECT_FALSE(rig.page->hasSystemInfo());

    // One spy counts both directions: 1 after the connection, 2 after the bridge stops.
    QSignalSpy connected(rig.page.get(), &LLMSettingsPresenter::backendConnectedChanged);
    rig.connect();
    EXPECT_EQ(connected.count(), 1);
    EXPECT_TRUE(rig.page->backendConnected());
    EXPECT_EQ(frame_text(rig.page->backendStatusText()), "Backend Connected");
    // A missing row proves something only after a late answer has had time to arrive, so the event
    // loop is turned twenty times before the check.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(rig.page->hasSystemInfo());

    rig.page->onDisappear();
    rig.page->onAppear();
    ASSERT_TRUE(wait_until([&] { return rig.page->hasSystemInfo(); }));
    EXPECT_EQ(frame_text(rig.page->diskText()), "10.0GB Free");
    EXPECT_TRUE(rig.page->diskLow());

    // The status is read straight after stop, with no wait between, so the change has to be
    // complete when the call returns.
    rig.bridge->stop();
    EXPECT_FALSE(rig.page->backendConnected());
    EXPECT_EQ(connected.count(), 2);
}

// The order is observed through signals, so each step needs something that really changes: a path
// for the engine, a stored temperature for the sampling and a model for the prompt.
TEST(PageFrame, TheAppearanceStepsRunInOrderEveryTime) {
    PageRig rig(kSystemInfo);
    const QString model = "mlx-community/Qwen3.5-9B-4bit";
    // The sampling values are stored under a prefix plus the model name. This one is written
    // before the page is shown, so it is onAppear that brings 0.42 into the settings.
    rig.store.store(("temperature_" + model).toUtf8().constData(), 0.42);
    rig.settings->setPrimaryModel(model);
    rig.settings->setAceStepPath("/opt/ace");
    rig.connect();

    // The handlers append as the signals fire, so the vector holds the order in which the steps
    // ran.
    std::vector<std::string> steps;
    QObject::connect(rig.page->engine(),
                     &velkor::settings::ai::GenerationEngineSectionPresenter::aceStepStatusChanged,
                     [&] { steps.push_back("engine status"); });
    QObject::connect(rig.settings.get(), &LLMProviderSettings::advancedTemperatureChanged,
                     [&] { steps.push_back("sampling"); });
    QObject::connect(rig.page->advanced(), &AdvancedSettingsPresenter::editedSystemPromptChanged,
                     [&] { steps.push_back("prompt"); });
    rig.page->onAppear();
    // Nothing waits for the system information: it is asked, not yet answered.
    EXPECT_FALSE(rig.page->hasSystemInfo());
    const std::vector<std::string> order = {"engine status", "sampling", "prompt"};
    // Comparing whole vectors also fails when a step signals twice, not just when two steps swap
    // places.
    EXPECT_EQ(steps, order);
    EXPECT_TRUE(rig.page->engine()->aceStepInstalled());
    EXPECT_DOUBLE_EQ(rig.settings->advancedTemperature(), 0.42);
    EXPECT_EQ(rig.page->advanced()->editedSystemPrompt(), rig.settings->getSystemPromptFor(model, false));
    ASSERT_TRUE(wait_until([&] { return rig.page->hasSystemInfo(); }));

    // The next showing runs every step again, even with nothing new to load.
    rig.settings->setAceStepPath("");
    // The typed text has to be overwritten by the next showing, which shows that the prompt step
    // ran again and did not skip a model it already knew.
    rig.page->advanced()->setEditedSystemPrompt("typed");
    rig.page->onAppear();
    EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
    EXPECT_EQ(rig.page->advanced()->editedSystemPrompt(), rig.settings->getSystemPromptFor(model, false));
    // hasSystemInfo is already true from the first showing and cannot tell a second fetch. The
    // requests read by the double are counted instead.
    ASSERT_TRUE(wait_until([&] {
        const auto now = rig.methods();
        return std::count(now.begin(), now.end(), "get_system_info") == 2;
    }));
}

// The sampling belongs to the chat model and reloads in both cases. The prompt editor reloads only
// while it shows the chat prompt, so text typed for "engineer" survives.
TEST(PageFrame, AChatModelChangeReloadsTheSamplingAndOnlyTheChatPrompt) {
    struct Case {
        const char* target;
        bool promptReloaded;
    } const cases[] = {{"chat", true}, {"engineer", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        PageRig rig;
        const QString next = "mlx-community/gpt-oss-20b-MXFP4-Q8";
        // Both values must be in the store before the model changes, because the change itself
        // reads them.
        rig.store.store(("temperature_" + next).toUtf8().constData(), 0.31);
        rig.store.store(("max_tokens_" + next).toUtf8().constData(), 1234);
        // The page has to be showing, since a model change while it is away loads nothing.
        rig.page->onAppear();
        rig.page->advanced()->setSelectedPromptTarget(c.target);
        // Typed after the target is chosen, so this is the text in the editor when the model
        // changes.
        rig.page->advanced()->setEditedSystemPrompt("typed in the editor");
        rig.settings->setPrimaryModel(next);
        EXPECT_DOUBLE_EQ(rig.settings->advancedTemperature(), 0.31);
        EXPECT_EQ(rig.settings->advancedMaxTokens(), 1234);
        if (c.promptReloaded)
            EXPECT_EQ(rig.page->advanced()->editedSystemPrompt(), rig.settings->getSystemPromptFor(next, false));
        else
            EXPECT_EQ(frame_text(rig.page->advanced()->editedSystemPrompt()), "typed in the editor");
    }
}

// The page is away in two ways here: not shown yet, and hidden after a showing. Neither may load
// sampling values when the model changes.
TEST(PageFrame, AChatModelChangeWhileThePageIsAwayLoadsNothing) {
    PageRig rig;
    const QString next = "mlx-community/gpt-oss-20b-MXFP4-Q8";
    rig.store.store(("temperature_" + next).toUtf8().constData(), 0.31);
    const double before = rig.settings->advancedTemperature();
    rig.settings->setPrimaryModel(next);
    EXPECT_DOUBLE_EQ(rig.settings->advancedTemperature(), before);
    // This showing makes up for the change missed above and loads 0.31, which then serves as the
    // value that must stay.
    rig.page->onAppear();
    rig.page->onDisappear();
    rig.settings->setPrimaryModel("mlx-community/Qwen3.5-4B-4bit");
    EXPECT_DOUBLE_EQ(rig.settings->advancedTemperature(), 0.31);
}

// Of the three calls only the first counts. The second repeats the value and the third differs in
// case, so one signal is expected and "engineer" stays.
TEST(PageFrame, ThePromptTargetTakesOnlyItsTwoValues) {
    PageRig rig;
    QSignalSpy changed(rig.page->advanced(), &AdvancedSettingsPresenter::selectedPromptTargetChanged);
    EXPECT_EQ(frame_text(rig.page->advanced()->selectedPromptTarget()), "chat");
    rig.page->advanced()->setSelectedPromptTarget("engineer");
    rig.page->advanced()->setSelectedPromptTarget("engineer");
    rig.page->advanced()->setSelectedPromptTarget("Engineer");
    EXPECT_EQ(frame_text(rig.page->advanced()->selectedPromptTarget()), "engineer");
    EXPECT_EQ(changed.count(), 1);
    // With "engineer" chosen the editor works on the extraction model, and the flag is true where
    // the chat prompt is read with false.
    EXPECT_EQ(rig.page->advanced()->promptEditorTargetModel(), std::pair(rig.settings->extractionModel(), true));
}

TEST(PageBehavior, TheSwitchSavesEverythingAndFlipsTheModeLine) {
    PageRig rig;
    EXPECT_FALSE(rig.page->allowAutoGeneration());
    EXPECT_EQ(frame_text(rig.page->modeSymbol()), "hand.raised.fill");
    EXPECT_EQ(frame_text(rig.page->modeText()), "Manual Mode: You control when to generate (Recommended)");
    // An unsaved edit elsewhere on the page.
    rig.settings->setFallbackProvider(LLMProvider::ollama);
    // These fallback edits are not saved by their setters' callers, so finding them on disk later
    // shows that the switch wrote the whole store.
    rig.settings->setFallbackModel("llama3.3:70b");
    QSignalSpy flipped(rig.page.get(), &LLMSettingsPresenter::allowAutoGenerationChanged);

    rig.page->setAllowAutoGeneration(true);
    EXPECT_EQ(flipped.count(), 1);
    EXPECT_TRUE(rig.page->allowAutoGeneration());
    EXPECT_EQ(frame_text(rig.page->modeSymbol()), "bolt.fill");
    EXPECT_EQ(frame_text(rig.page->modeText()), "Automatic Mode: Vantorel generates music when appropriate");
    EXPECT_FALSE(rig.page->showingSaveAlert());
    auto disk = rig.onDisk();
    EXPECT_TRUE(disk->boolValue("velkor_allow_auto_generation"));
    EXPECT_EQ(disk->stringValue("velkor_fallback_provider"), "ollama");
    EXPECT_EQ(disk->stringValue("velkor_fallback_model"), "llama3.3:70b");

    rig.page->setAllowAutoGeneration(false);
    EXPECT_EQ(flipped.count(), 2);
    EXPECT_EQ(frame_text(rig.page->modeSymbol()), "hand.raised.fill");
    // The fallback value is true, so a missing key would fail here. Only a stored false passes.
    EXPECT_FALSE(rig.onDisk()->boolValue("velkor_allow_auto_generation", true));
}

// The settings are saved first and one key is then removed behind their back. The key can come
// back only if saveSettings writes although nothing was edited.
TEST(PageBehavior, SaveWithNoChangeStillSavesAndConfirms) {
    PageRig rig;
    rig.settings->save();
    rig.store.defaults->remove("velkor_primary_provider");
    ASSERT_FALSE(rig.store.defaults->contains("velkor_primary_provider"));
    QSignalSpy alert(rig.page.get(), &LLMSettingsPresenter::showingSaveAlertChanged);
    rig.page->saveSettings();
    EXPECT_TRUE(rig.page->showingSaveAlert());
    EXPECT_EQ(alert.count(), 1);
    EXPECT_TRUE(rig.store.defaults->contains("velkor_primary_provider"));
    // Saving restarts nothing.
    EXPECT_EQ(rig.fake.rpcRuns(), 0);
    // Each change of the alert flag signals: shown is 1, dismissed is 2, shown again is 3. Without
    // the dismissal the second save would have no change to report.
    rig.page->setShowingSaveAlert(false);
    rig.page->saveSettings();
    EXPECT_EQ(alert.count(), 3);
}

}  // namespace
}  // namespace ai_settings_page_test
