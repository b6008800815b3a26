// The language model step: the two rule lists against the table, its faces
// from the wizard's state, the downloads over the real bridge and the
// back-end double on the virtual clock, and the OpenRouter key's hand-over.
#include <gtest/gtest.h>

#include "velkor/library/file_existence_probe.hpp"
#include "velkor/setup_wizard/llm_step_faces.hpp"
#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace llm_step {
namespace {

using velkor::setup_wizard::LlmStepFaces;
using velkor::setup_wizard::LlmStepState;
using velkor::setup_wizard::llmStepFaces;
using velkor::setup_wizard::modelDisplayName;
using velkor::setup_wizard::modelRAMRequirement;

std::string s(const QString& q) {
    return q.toStdString();
}

constexpr const char* kChatOnly = "Chat only — cannot operate the Studio";

// The table has the order of the provider's list, and the later tests rely on it through fixed
// 0-based indexes: 0 is the 30B model, 1 the extraction model, 2 the 9B model, 7 Granite Micro and
// 10 GLM.
TEST(WizardLlmRules, TheRuleListsGiveTheTableForAllElevenModels) {
    struct Row {
        const char* id;
        const char* name;
        const char* memory;
    };
    const Row table[] = {
        {"mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit", "Qwen3 30B A3B (Best Local)",
         "~17.5GB VRAM (4-bit) • 32GB+ RAM recommended"},
        {"mlx-community/Qwen3.5-4B-4bit", "Qwen 3.5 4B (Chat + Extraction)",
         "~2.9GB VRAM (4-bit) • 8GB+ RAM recommended"},
        {"mlx-community/Qwen3.5-9B-4bit", "Qwen 3.5 9B (Best Chat)",
         "~6GB VRAM (4-bit) • 16GB+ RAM recommended"},
        {"mlx-community/Llama-3.2-3B-Instruct-4bit", "Llama-3.2-3B-Instruct-4bit",
         "RAM requirement varies"},
        // "8B" in capitals: the rule tests the lower-case "8b" only.
        {"mlx-community/Meta-Llama-3.1-8B-Instruct-4bit", "Meta-Llama-3.1-8B-Instruct-4bit",
         "RAM requirement varies"},
        {"mlx-community/numind-NuExtract-1.5-MLX-4bit", "numind-NuExtract-1.5-MLX-4bit",
         "RAM requirement varies"},
        {"mlx-community/gpt-oss-20b-MXFP4-Q8", "GPT OSS 20B (Large)",
         "~12GB VRAM (4-bit) • 16GB+ RAM recommended"},
        {"mlx-community/granite-4.0-h-micro-4bit", "Granite Micro (Fast & Light)",
         "~2GB VRAM (4-bit) • 8GB RAM minimum"},
        {"lmstudio-community/granite-4.0-h-small-MLX-4bit",
         "lmstudio-community/granite-4.0-h-small-MLX-4bit", "RAM requirement varies"},
        {"mlx-community/granite-3.3-8b-instruct-4bit", "Granite 3.3 8B (Balanced)",
         "~5GB VRAM (4-bit/8-bit) • 16GB+ RAM recommended"},
        {"mlx-community/GLM-4.7-Flash-4bit", "GLM 4.7 Flash",
         "~3GB VRAM (4-bit) • 8GB+ RAM recommended"},
    };
    const QStringList& list = velkor::ai_settings::models(LLMProvider::mlxLocal);
    // A model added or removed fails here first, before the loop could read past the end of the
    // table or the list.
    ASSERT_EQ(list.size(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(table[i].id);
        EXPECT_EQ(s(list[i]), table[i].id);
        EXPECT_EQ(s(modelDisplayName(list[i])), table[i].name);
        EXPECT_EQ(s(modelRAMRequirement(list[i])), table[i].memory);
    }
    // Every "mlx-community/" goes, wherever it stands; the memory rules read the full id.
    EXPECT_EQ(s(modelDisplayName("x/mlx-community/a-mlx-community/b")), "x/a-b");
    // The id fits two memory rules, "micro" and "30B", and gets the 30B text. The order of the
    // rules therefore matters: with the micro rule first it would read about 2GB.
    EXPECT_EQ(s(modelRAMRequirement("mlx-community/x-micro-30B")),
              "~17.5GB VRAM (4-bit) • 32GB+ RAM recommended");
}

// A minimal state in which no model counts as downloaded. Only memoryFigure is filled, which
// drives the recommendation; systemRAM, which drives the detected line, keeps its default.
LlmStepState state(int memory) {
    LlmStepState st;
    st.memoryFigure = memory;
    st.checkModelDownloaded = [](const QString&) { return false; };
    return st;
}

TEST(WizardLlmFaces, TheRecommendationFollowsTheMemoryFigure) {
    struct Case {
        int memory;
        int recommendedRow;  // 0-based
    };
    // The limit is 24: a figure of 23 gives row 7 and 24 gives row 0. An unknown memory of 0 falls
    // on the small model's side.
    for (const Case c : {Case{23, 7}, Case{24, 0}, Case{0, 7}, Case{128, 0}}) {
        SCOPED_TRACE(c.memory);
        const LlmStepFaces f = llmStepFaces(state(c.memory));
        ASSERT_EQ(f.rows.size(), 11u);
        // Every row is compared, so the test also fails if a second row is marked as recommended.
        for (int i = 0; i < 11; ++i)
            EXPECT_EQ(f.rows[i].recommended, i == c.recommendedRow) << i;
    }
}

TEST(WizardLlmFaces, OnlyTheFirstModelOperatesTheStudio) {
    // At 16 the recommended row is 7, and still only row 0 operates the Studio. The capability
    // belongs to the model and does not follow the recommendation.
    const LlmStepFaces f = llmStepFaces(state(16));
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s(f.rows[i].capabilityText), i == 0 ? "Operates the Studio" : kChatOnly);
        EXPECT_EQ(s(f.rows[i].capabilityRole), i == 0 ? "secondary" : "warning");
    }
}

TEST(WizardLlmFaces, TheDetectedLineAndTheCardsFollowTheState) {
    LlmStepState st = state(16);
    EXPECT_FALSE(llmStepFaces(st).detectedShown);
    // The line appears only with a detected systemRAM; the memoryFigure of 16 that was already
    // there did not show it.
    st.systemRAM = 16;
    EXPECT_TRUE(llmStepFaces(st).detectedShown);
    EXPECT_EQ(s(llmStepFaces(st).detectedText), "Detected: 16GB RAM");
    EXPECT_TRUE(llmStepFaces(st).localSelected);
    st.selectedLLMProvider = LLMProvider::openrouter;
    EXPECT_FALSE(llmStepFaces(st).localSelected);
    EXPECT_TRUE(llmStepFaces(st).openRouterSelected);
}

TEST(WizardLlmFaces, StatusIsDownloadedThenDownloadingThenAvailable) {
    LlmStepState st = state(16);
    // A model counts as downloaded by either of two sources: this check, which finds row 10, or
    // the downloadedMLXModels set below, which finds row 1.
    st.checkModelDownloaded = [](const QString& id) {
        return id == "mlx-community/GLM-4.7-Flash-4bit";
    };
    st.downloadedMLXModels = {"mlx-community/Qwen3.5-4B-4bit"};
    st.downloadingMLXModel = "mlx-community/Qwen3.5-9B-4bit";
    st.mlxDownloadProgress = "Downloading Qwen3.5-9B-4bit... (12%)";
    LlmStepFaces f = llmStepFaces(st);
    EXPECT_EQ(s(f.rows[10].status), "downloaded");
    EXPECT_EQ(s(f.rows[10].statusText), "Downloaded");
    EXPECT_EQ(s(f.rows[1].status), "downloaded");
    // The extraction model is the same one as row 1, so both share their status, but the
    // extraction card words it as "Ready" where the row says "Downloaded".
    EXPECT_EQ(s(f.extraction.status), "downloaded");
    EXPECT_EQ(s(f.extraction.statusText), "Ready");
    EXPECT_EQ(s(f.rows[2].status), "downloading");
    EXPECT_EQ(s(f.rows[2].statusText), "Downloading...");
    EXPECT_EQ(s(f.rows[0].status), "available");
    // Row 0 is not downloading itself, but a running download of another model is enough to
    // disable its button.
    EXPECT_FALSE(f.rows[0].downloadEnabled);
    EXPECT_TRUE(f.hourglassShown && f.progressShown && f.progressSpinner);
    EXPECT_EQ(s(f.progressRole), "secondary");
    // A downloaded id wins over the running download of the same id.
    st.downloadingMLXModel = "mlx-community/GLM-4.7-Flash-4bit";
    EXPECT_EQ(s(llmStepFaces(st).rows[10].status), "downloaded");
    // The result text's colour, after the download ended.
    st.downloadingMLXModel.reset();
    // Between the two passes only the text changes, so the role has to come from the text: the
    // check mark gives success, the cross gives error.
    for (const auto& [text, role] : {std::pair{"✅ x downloaded successfully!", "success"},
                                     std::pair{"❌ Download failed: boom", "error"}}) {
        st.mlxDownloadProgress = text;
        f = llmStepFaces(st);
        EXPECT_EQ(s(f.progressRole), role);
        EXPECT_FALSE(f.progressSpinner || f.hourglassShown);
        EXPECT_TRUE(f.rows[0].downloadEnabled);
    }
}

TEST(WizardLlmFaces, ASelectionOutsideTheListMarksNoRow) {
    // The selection is compared with the ids in the list and nothing is substituted when none
    // fits, so a model chosen elsewhere shows as no marked row.
    LlmStepState st = state(16);
    st.selectedMLXModel = "someone/custom-model";
    for (const auto& r : llmStepFaces(st).rows)
        EXPECT_FALSE(r.selected);
    st.selectedMLXModel = "mlx-community/Qwen3.5-9B-4bit";
    EXPECT_TRUE(llmStepFaces(st).rows[2].selected);
    // Exact equality: a trailing space selects nothing.
    st.selectedMLXModel = "mlx-community/Qwen3.5-9B-4bit ";
    EXPECT_FALSE(llmStepFaces(st).rows[2].selected);
}

// The presenter on step 3 over the real stores ----------------------------

TEST(WizardLlmStep, EachShowingCountsTwelveTestsAndAFolderCountsAsDownloaded) {
    // Twelve tests are eleven rows plus the extraction card. The card's model is also row 1, so it
    // is tested twice; each test reaches the disk, which is why the number is held fixed.
    WizardRig rig;
    rig.store.memory = 16 * kGiB;
    auto p = rig.wizard();
    p->appeared();
    walk_to(*p, 3);
    rig.cache("mlx-community/GLM-4.7-Flash-4bit");  // an empty folder: still counts
    auto& probe = velkor::library::FileExistenceProbe::shared();
    // The probe is shared by the whole process and its count keeps growing, so only the difference
    // between two readings means something.
    const auto before = probe.count();
    p->refreshLlm();
    EXPECT_EQ(probe.count() - before, 12u);
    EXPECT_EQ(s(p->llmFaces().rows[10].status), "downloaded");
    // A folder on disk changes the row's status only; it is not entered into the manager's own set
    // of downloads.
    EXPECT_FALSE(rig.downloads->mlx().downloaded.contains("mlx-community/GLM-4.7-Flash-4bit"));
    // 16 GiB: Granite Micro recommended; the settings' model stays the selection.
    EXPECT_TRUE(p->llmFaces().rows[7].recommended);
    // Being recommended does not select a model: row 7 carries the recommendation while the
    // selection stays with the stored one.
    EXPECT_FALSE(p->llmFaces().rows[7].selected);
    EXPECT_EQ(p->llmFaces().rows[0].selected,
              rig.settings->mlxModel() == "mlx-community/Qwen3-30B-A3B-Instruct-2507-4bit");
    EXPECT_EQ(s(p->llmFaces().detectedText), "Detected: 16GB RAM");
    // A change of the manager runs them again.
    const auto again = probe.count();
    // The finished id is not in the list at all, and no refreshLlm() call follows. The manager's
    // change alone makes the step test its models again.
    rig.downloads->completeMLXDownload("someone/else", true, std::nullopt);
    EXPECT_EQ(probe.count() - again, 12u);
}

TEST(WizardLlmStep, BeforeTheMemoryIsDetectedTheFigureComesFromTheSeam) {
    WizardRig rig;
    // 24 GiB lies exactly on the limit, so row 0 can only be recommended if the real figure was
    // read. Had the undetected 0 been used, row 7 would have been chosen.
    rig.store.memory = 24 * kGiB;
    auto p = rig.wizard();
    walk_to(*p, 3);  // not shown yet: systemRAM is 0
    p->refreshLlm();
    EXPECT_EQ(p->systemRAM(), 0);
    EXPECT_FALSE(p->llmFaces().detectedShown);
    EXPECT_TRUE(p->llmFaces().rows[0].recommended);
}

TEST(WizardLlmStep, AStoredModelOutsideTheListStaysAndIsWrittenBackUnchanged) {
    WizardRig rig;
    rig.settings->setMlxModel("someone/custom-model");
    auto p = rig.wizard();
    p->appeared();
    walk_to(*p, 3);
    p->refreshLlm();
    EXPECT_EQ(s(p->selectedMLXModel()), "someone/custom-model");
    // No row is marked, yet the selection above still holds the stored id. The step must not
    // replace an unknown model just because it cannot show it.
    for (const auto& r : p->llmFaces().rows)
        EXPECT_FALSE(r.selected);
    walk_to(*p, 5);
    p->finish();
    // Settings loaded afresh show what finish() really stored, not what the first object still has
    // in memory.
    auto again = rig.restart();
    EXPECT_EQ(s(again->mlxModel()), "someone/custom-model");
    EXPECT_EQ(again->primaryProvider(), LLMProvider::mlxLocal);
}

// The percent goes in without quotes and so becomes a JSON number. The message is not escaped and
// must hold no quotes or backslashes. The id "m" matches no model in the list, and the progress
// text follows the notes all the same.
std::string note(const char* stage, const char* percent, const char* message) {
    return std::string("{\"id\":\"m\",\"stage\":\"") + stage + "\",\"percent\":" + percent +
           ",\"message\":\"" + message + "\"}";
}

// A held download, and notes the back end sends meanwhile (through "notes").
std::string heldDownload(const std::string& reply) {
    // The download's reply is held until release(). "notes" and "loadnote" are methods known to
    // the double alone: each sends one progress note and then an empty result, so a test decides
    // when a note arrives.
    return "on download_mlx_model hold\non download_mlx_model " + reply +
           "\non notes progress " + note("download", "12.7", "Downloading Qwen3.5-9B-4bit") +
           "\non notes result {}\non loadnote progress " + note("loading", "0", "Loading model") +
           "\non loadnote result {}";
}

// Returns after the call has finished and one more round of events has run, so that the faces can
// be checked right away. The ASSERT leaves only this helper; the calling test goes on.
void sendNotes(WizardRig& rig, const char* method) {
    auto f = rig.bridge->call(method, std::nullopt, 30);
    ASSERT_TRUE(backend::testing::wait_until([&] { return f.isFinished(); }));
    QCoreApplication::processEvents();
}

TEST(WizardLlmStep, ARunningDownloadDisablesTheOthersAndFollowsTheNotes) {
    struct Case {
        const char* reply;
        bool success;
    };
    // Only the status "downloaded" counts as success. A reply without it, such as {"done":true},
    // ends like an error although the call itself succeeded.
    for (const Case c : {Case{R"(result {"status":"downloaded"})", true},
                         Case{R"(result {"done":true})", false},
                         Case{R"(error {"code":-32000,"message":"disk full"})", false}}) {
        SCOPED_TRACE(c.reply);
        WizardRig rig;
        rig.fake.setScenario(heldDownload(c.reply));
        rig.connect();
        auto p = rig.wizard();
        p->appeared();
        walk_to(*p, 3);
        p->refreshLlm();
        const QString id = "mlx-community/Qwen3.5-9B-4bit";
        p->downloadMLXModel(id);
        const auto& f = p->llmFaces();
        EXPECT_EQ(s(f.rows[2].status), "downloading");
        for (int i = 0; i < 11; ++i)
            if (i != 2) EXPECT_FALSE(f.rows[i].downloadEnabled) << i;
        // The extraction model is not the one being fetched, so its card is blocked like the other
        // rows.
        EXPECT_FALSE(f.extraction.downloadEnabled);
        EXPECT_TRUE(f.hourglassShown);
        EXPECT_TRUE(f.progressShown && f.progressSpinner);
        sendNotes(rig, "notes");
        // The note says 12.7 and the text shows 12: the percentage is cut, not rounded to 13.
        EXPECT_EQ(s(p->llmFaces().progressText), "Downloading Qwen3.5-9B-4bit (12%)");
        sendNotes(rig, "loadnote");
        EXPECT_EQ(s(p->llmFaces().progressText).rfind("Loading model", 0), 0u);
        rig.release();
        // The three seconds start when the download ends, so the virtual clock should not move
        // during this wait; otherwise the 2.9 seconds below could already pass the limit.
        ASSERT_TRUE(rig.until([&] { return !p->llmFaces().hourglassShown; }, 0.0));
        if (c.success) {
            EXPECT_EQ(s(p->llmFaces().rows[2].status), "downloaded");
            EXPECT_EQ(s(p->llmFaces().progressRole), "success");
            EXPECT_TRUE(rig.downloads->mlx().downloaded.contains(id.toStdString()));
        } else {
            EXPECT_EQ(s(p->llmFaces().rows[2].status), "available");
            // After a failure the same row can be tried again at once, while the error text is
            // still on show.
            EXPECT_TRUE(p->llmFaces().rows[2].downloadEnabled);
            EXPECT_EQ(s(p->llmFaces().progressText).rfind("❌ Download failed: ", 0), 0u)
                << s(p->llmFaces().progressText);
            EXPECT_EQ(s(p->llmFaces().progressRole), "error");
        }
        rig.clock.advance(2.9);
        EXPECT_TRUE(p->llmFaces().progressShown);
        rig.clock.advance(0.1);
        EXPECT_FALSE(p->llmFaces().progressShown);
    }
}

TEST(WizardLlmStep, TheExtractionDownloadMarksRowTwoAndOutlivesTheStep) {
    WizardRig rig;
    // The held reply guarantees that the download is still running when the wizard is destroyed
    // below.
    rig.fake.setScenario(heldDownload(R"(result {"status":"downloaded"})"));
    rig.connect();
    auto p = rig.wizard();
    p->appeared();
    walk_to(*p, 3);
    p->refreshLlm();
    p->downloadMLXModel(QString::fromLatin1(velkor::setup_wizard::kExtractionModel));
    // Both places that show this model, row 1 and the extraction card, must change to downloading
    // together.
    EXPECT_EQ(s(p->llmFaces().rows[1].status), "downloading");
    EXPECT_EQ(s(p->llmFaces().extraction.status), "downloading");
    // Next, then the wizard closes: the download still lands in the manager.
    p->handleNext();
    // The presenter is destroyed with the call still open. The bridge and the download manager
    // belong to the rig, so the answer still has a receiver and must not touch the presenter that
    // is gone.
    p.reset();
    rig.release();
    ASSERT_TRUE(rig.until([&] { return !rig.downloads->mlx().downloading.has_value(); }, 0.0));
    EXPECT_TRUE(rig.downloads->mlx().downloaded.contains(velkor::setup_wizard::kExtractionModel));
}

// The OpenRouter key ------------------------------------------------------

bool fileHolds(WizardRig& rig, const char* text) {
    // Searches the raw bytes of the settings file, so a key is found under whatever name it might
    // have been written.
    return rig.store.iniBytes().contains(text);
}
// Only entries stored under the language model service name count; the same value under another
// service would not be found.
bool keyringHolds(WizardRig& rig, const std::string& value) {
    for (const auto& [where, v] : rig.store.secrets.items)
        if (where.second == "com.velkor.musicstudio.llm" && v == value) return true;
    return false;
}
// The keys of the final save reach the keyring as it answers.
void keysSaved(WizardRig& rig) {
    // finish() only starts the saving of the keys. A look at the keyring before this wait could
    // miss a key that is still on its way.
    ASSERT_TRUE(rig.until([&] { return !rig.settings->keysSaving(); }));
}

TEST(WizardLlmStep, AKeyTypedThenTheLocalCardIsKeptButNotStored) {
    WizardRig rig;
    auto p = rig.wizard();
    p->appeared();
    walk_to(*p, 3);
    p->setSelectedLLMProvider(LLMProvider::openrouter);
    p->refreshLlm();
    EXPECT_TRUE(p->llmFaces().openRouterSelected);
    p->setOpenRouterAPIKey("sk-or-typed-secret");
    // Changing the card must not clear the typed key, so that it is still there if the user goes
    // back to the other provider.
    p->setSelectedLLMProvider(LLMProvider::mlxLocal);
    EXPECT_TRUE(p->llmFaces().localSelected);
    EXPECT_EQ(s(p->openRouterAPIKey()), "sk-or-typed-secret");
    walk_to(*p, 5);
    p->finish();
    keysSaved(rig);
    // The wait comes first, so the missing key means that it was not saved and not merely that the
    // save was still running. The provider selected at the end decides whether the key is stored.
    EXPECT_FALSE(keyringHolds(rig, "sk-or-typed-secret"));
    EXPECT_FALSE(fileHolds(rig, "sk-or-typed-secret"));
}

TEST(WizardLlmStep, FinishingWithOpenRouterStoresTheKeyInTheKeyringOnly) {
    WizardRig rig;
    auto p = rig.wizard();
    p->appeared();
    walk_to(*p, 3);
    p->setSelectedLLMProvider(LLMProvider::openrouter);
    p->setOpenRouterAPIKey("sk-or-v1-wizard-secret");
    EXPECT_FALSE(fileHolds(rig, "sk-or-v1-wizard-secret"));
    // Output is captured from here until the keyring has answered, which covers the walk through
    // the last steps, finish() and the saving itself.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    walk_to(*p, 5);
    // A locked keyring holds the final button no more than the assistant's
    // Save: the wizard completes at once, the key lands once the keyring answers.
    rig.store.secrets.holdWrites = true;
    // The number of writes before finish(). It must be unchanged afterwards while completed is
    // already true, which shows that the final button does not wait for the keyring.
    const int writes = rig.store.secrets.writes;
    bool completed = false;
    // Connected before finish(), because the signal is expected during that call and a later
    // connection would miss it.
    QObject::connect(p.get(), &SetupWizardPresenter::complete, [&] { completed = true; });
    p->finish();
    EXPECT_TRUE(completed);
    EXPECT_EQ(rig.store.secrets.writes, writes);
    EXPECT_TRUE(rig.settings->keysSaving());
    EXPECT_FALSE(keyringHolds(rig, "sk-or-v1-wizard-secret"));
    // Each round answers the held writes and then lets events run, because an answer may lead to a
    // further write that is held in turn.
    while (rig.settings->keysSaving()) {
        rig.store.secrets.answerHeldWrites();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    rig.store.secrets.holdWrites = false;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the tail of the key is searched for, so a line that printed it in part, without its
    // beginning, is noticed as well.
    EXPECT_EQ(out.find("wizard-secret"), std::string::npos);
    EXPECT_EQ(err.find("wizard-secret"), std::string::npos);
    EXPECT_TRUE(keyringHolds(rig, "sk-or-v1-wizard-secret"));
    EXPECT_FALSE(fileHolds(rig, "sk-or-v1-wizard-secret"));
    auto again = rig.restart();
    EXPECT_EQ(again->primaryProvider(), LLMProvider::openrouter);
    // The file does not contain the key, as checked above, so the fresh settings must have got it
    // back from the keyring.
    EXPECT_EQ(s(again->openrouterAPIKey()), "sk-or-v1-wizard-secret");
}

}  // namespace
}  // namespace llm_step
}  // namespace setup_wizard_test
