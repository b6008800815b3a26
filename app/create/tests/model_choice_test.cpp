// The form's model choice without a window: the DiT and language-model
// tables, the reasons by generation target, the step ranges and the steps a
// model sets; then the presenter over the real availability store (a
// temporary engine folder, the cloud double's model list) and the real
// parameter model: rows, dots, chosen rows, descriptions and the step rule.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include "velkor/create/model_choice_presenter.hpp"
#include "velkor/create/model_choice_rules.hpp"
#include "velkor/create/parameter_form_presenter.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;
using generation::params::LMModel;

namespace {

// Joins a form presenter to the workspace rig's own parameter model, settings and availability
// store, so a change made through any of them is seen by the form under test. The base is built
// first, which is why `engine` can already use `tmp`.
struct ChoiceRig : WorkspaceRig {
    ParameterFormPresenter form;
    QString engine = tmp.path() + "/ACE-Step";
    ChoiceRig() {
        form.setParameters(presenter->parametersModel());
        form.setSettings(&settings);
        form.setModelAvailability(&availability);
        // The folder exists before the settings point at it, and it holds no checkpoints until
        // `install` adds one.
        QDir().mkpath(engine);
        settings.setAceStepPath(engine);
    }
    ModelChoicePresenter& choice() { return *form.modelChoice(); }
    MusicParametersModel& params() { return *presenter->parametersModel(); }
    // Looks the row up afresh on each call, so a test reads the present state and not an earlier
    // copy. A missing id records a failure and returns an empty map, so the test goes on without a
    // crash.
    QVariantMap dit(const char* id) {
        for (const QVariant& v : choice().ditRows())
            if (v.toMap()["id"] == id) return v.toMap();
        ADD_FAILURE() << id << " has no row";
        return {};
    }
    QVariantMap lm(const char* id) {
        for (const QVariant& v : choice().lmRows())
            if (v.toMap()["id"] == id) return v.toMap();
        ADD_FAILURE() << id << " has no row";
        return {};
    }
    // An empty folder named after the model is enough to count as downloaded. Nothing is announced
    // here: the tests call `refresh()` afterwards. The assertion leaves just this helper, not the
    // calling test.
    void install(const char* id) { ASSERT_TRUE(QDir().mkpath(engine + "/checkpoints/" + id)); }
    // The cloud double lists `ids`; the store asks it and the answer lands.
    void cloudLists(const std::vector<std::string>& ids) {
        // Builds the reply body, for example {"data":[{"id":"acestep-v15-turbo"}]} for one id. The
        // reply is scripted before the query is sent, and `drive` then runs until the future has
        // finished, so callers can check rows straight after.
        nlohmann::json data = nlohmann::json::array();
        for (const auto& id : ids)
            data.push_back({{"id", id}});
        cloudService.script("/v1/models", {json_reply(nlohmann::json{{"data", data}}.dump())});
        const QFuture<void> asked = availability.queryCloudModels("sk-cloud", cloudURL());
        ASSERT_TRUE(drive([&] { return asked.isFinished(); }));
    }
};

}  // namespace

TEST(ModelChoiceRules, DitTableStepsAndReasons) {
    struct Case {
        const char* id;
        StepRange range;
        std::optional<std::int64_t> steps;
        bool described;
    };
    // The turbo models take 4 to 16 steps and start at 8, the sft and base ones 16 to 100 and
    // start at 50. An unknown or empty id gets the wide range but no step count, which means the
    // current steps are to be left alone.
    const Case cases[] = {
        {"acestep-v15-turbo", {4, 16}, 8, true},      {"acestep-v15-turbo-rl", {4, 16}, 8, true},
        {"acestep-v15-sft", {16, 100}, 50, true},     {"acestep-v15-base", {16, 100}, 50, true},
        {"acestep-v15-xl-base", {16, 100}, 50, true}, {"acestep-v15-xl-sft", {16, 100}, 50, true},
        {"acestep-v15-xl-turbo", {4, 16}, 8, true},   {"community-dit-7", {16, 100}, std::nullopt, false},
        {"", {16, 100}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(stepRange(c.id), c.range);
        EXPECT_EQ(stepsOnSelection(c.id), c.steps);
        EXPECT_EQ(ditDescription(c.id).empty(), !c.described);
    }
    EXPECT_EQ(ditDescription("acestep-v15-turbo"),
              "Fast generation with 8 inference steps. Best for rapid iteration.");
    EXPECT_EQ(ditDescription("acestep-v15-xl-turbo"),
              "4B turbo model. XL quality at turbo speed with only 8 inference steps.");

    using ai_settings::GenerationMode;
    // Only the two targets that rule out the local engine have their own wording; those that may
    // run locally, auto included, share "(Not Downloaded)".
    const std::pair<GenerationMode, const char*> reasons[] = {
        {GenerationMode::localOnly, "(Not Downloaded)"}, {GenerationMode::remoteOnly, "(Not on Server)"},
        {GenerationMode::cloudOnly, "(Not on Cloud)"},   {GenerationMode::autoMode, "(Not Downloaded)"},
        {GenerationMode::both, "(Not Downloaded)"},      {GenerationMode::localAndCloud, "(Not Downloaded)"},
    };
    for (const auto& [mode, text] : reasons)
        EXPECT_EQ(availabilityLabel(mode), text) << ai_settings::raw_value(mode);
}

TEST(ModelChoiceRules, LanguageModelsMemoryAndDetail) {
    EXPECT_EQ(lmMemoryGigabytes(LMModel::tiny), 16);
    EXPECT_EQ(lmMemoryGigabytes(LMModel::base), 24);
    EXPECT_EQ(lmMemoryGigabytes(LMModel::large), 32);
    // The memory figure is shown either way; the bullet and the reason are added only while the
    // model is missing.
    EXPECT_EQ(lmDetail(LMModel::base, false), "needs 24 GB \u2022 Not Downloaded");
    EXPECT_EQ(lmDetail(LMModel::base, true), "needs 24 GB");
    // The desktop's words for the computer.
    EXPECT_EQ(lmDescription("acestep-5Hz-lm-0.6B"),
              "Lightweight model for computers with 16 GB RAM. Faster generation but lower prompt "
              "adherence.");
    EXPECT_EQ(lmDescription("acestep-5Hz-lm-9B"), "");
}

TEST(ModelChoice, SixRowsAndTheCloudsListTurnsTheDots) {
    ChoiceRig rig;
    rig.settings.setGenerationMode(ai_settings::GenerationMode::cloudOnly);
    QStringList ids;
    // The order matters as well as the set, since `ditIndex` is a position in this list.
    for (const QVariant& v : rig.choice().ditRows()) ids << v.toMap()["id"].toString();
    EXPECT_EQ(ids, (QStringList{"acestep-v15-turbo", "acestep-v15-sft", "acestep-v15-base",
                                "acestep-v15-xl-base", "acestep-v15-xl-sft", "acestep-v15-xl-turbo"}));
    // Before the cloud has answered, a row is "unknown" and gives no reason, so a model is not
    // called missing on no evidence.
    for (const QVariant& v : rig.choice().ditRows()) {
        EXPECT_EQ(v.toMap()["availability"], "unknown") << v.toMap()["id"].toString().toStdString();
        EXPECT_EQ(v.toMap()["label"], "");
    }
    // The spy starts after the mode is set, so it counts the cloud's answer alone: one signal for
    // the whole list, not one for each row that changed.
    QSignalSpy rows(&rig.choice(), &ModelChoicePresenter::ditRowsChanged);
    rig.cloudLists({"acestep-v15-turbo", "acestep-v15-base"});
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(rig.dit("acestep-v15-turbo")["availability"], "available");
    EXPECT_EQ(rig.dit("acestep-v15-turbo")["label"], "");
    EXPECT_EQ(rig.dit("acestep-v15-sft")["availability"], "unavailable");
    EXPECT_EQ(rig.dit("acestep-v15-sft")["label"], "(Not on Cloud)");
    // Asked again with nothing new: no signal.
    rig.choice().refresh();
    EXPECT_EQ(rows.count(), 1);
}

TEST(ModelChoice, AutoTargetAndTheFoldersOnDisk) {
    ChoiceRig rig;
    rig.settings.setGenerationMode(ai_settings::GenerationMode::autoMode);
    // With the cloud's list known and no folder on disk, the xl-sft model is found in neither
    // place.
    rig.cloudLists({"acestep-v15-turbo"});  // the cloud offers the turbo model only
    EXPECT_EQ(rig.dit("acestep-v15-xl-sft")["availability"], "unavailable");
    EXPECT_EQ(rig.dit("acestep-v15-xl-sft")["label"], "(Not Downloaded)");
    // The cloud's list stays as it was, so the folder alone turns the row to available.
    rig.install("acestep-v15-xl-sft");
    rig.choice().refresh();  // the popup opening
    EXPECT_EQ(rig.dit("acestep-v15-xl-sft")["availability"], "available");
    EXPECT_EQ(rig.dit("acestep-v15-xl-sft")["label"], "");

    EXPECT_FALSE(rig.lm("acestep-5Hz-lm-1.7B")["downloaded"].toBool());
    EXPECT_EQ(rig.lm("acestep-5Hz-lm-1.7B")["detail"], "needs 24 GB \u2022 Not Downloaded");
    // Language models are looked for in the same checkpoints folder as the DiT models.
    rig.install("acestep-5Hz-lm-1.7B");
    rig.choice().refresh();
    EXPECT_TRUE(rig.lm("acestep-5Hz-lm-1.7B")["downloaded"].toBool());
    EXPECT_EQ(rig.lm("acestep-5Hz-lm-1.7B")["detail"], "needs 24 GB");
    // Installing one language model leaves the others as they were.
    EXPECT_EQ(rig.lm("acestep-5Hz-lm-4B")["detail"], "needs 32 GB \u2022 Not Downloaded");
}

TEST(ModelChoice, TheStepRuleFollowsEveryChangeOfTheModel) {
    ChoiceRig rig;
    rig.settings.setGenerationMode(ai_settings::GenerationMode::localOnly);
    // Stored outside the range before the form appears: kept, never clamped by the form.
    rig.form.setParameters(nullptr);
    // With the form detached, these changes of model do not set off the step rule, so turbo can be
    // stored with 30 steps, outside its 4 to 16. Attached, the second `setValue` would have ended
    // with 8, as the whole replacement further down shows.
    auto v = rig.params().value();
    v.model = "acestep-v15-sft", v.numInferenceSteps = 50;
    rig.params().setValue(v);
    v.model = "acestep-v15-turbo", v.numInferenceSteps = 30;
    rig.params().setValue(v);
    // Attaching the form, and refreshing after it, is no change of model: the range follows the
    // turbo model while the 30 stays.
    rig.form.setParameters(&rig.params());
    rig.choice().refresh();
    EXPECT_EQ(rig.params().value().numInferenceSteps, 30);
    EXPECT_EQ(rig.choice().stepMin(), 4);
    EXPECT_EQ(rig.choice().stepMax(), 16);

    // The model and its 50 steps are set together, though no checkpoint folder exists under the
    // local target.
    rig.choice().chooseModel("acestep-v15-sft");  // an unavailable row: still chosen
    EXPECT_EQ(rig.params().value().model, "acestep-v15-sft");
    EXPECT_EQ(rig.params().value().numInferenceSteps, 50);
    EXPECT_EQ(rig.choice().stepMin(), 16);
    EXPECT_EQ(rig.choice().stepMax(), 100);
    rig.choice().chooseModel("acestep-v15-turbo");
    EXPECT_EQ(rig.params().value().numInferenceSteps, 8);

    // A whole replacement: SFT shown, then the turbo model with 12 steps ends with 8.
    rig.choice().chooseModel("acestep-v15-sft");
    // Starts from the current value, so model and steps are the only fields that differ. The 12
    // lies within the turbo range and is still replaced: a change of model brings its own count,
    // whatever arrives along with it.
    v = rig.params().value();
    v.model = "acestep-v15-turbo", v.numInferenceSteps = 12;
    rig.params().setValue(v);
    EXPECT_EQ(rig.params().value().numInferenceSteps, 8);
    // The header's menu and a model no row carries.
    rig.params().setModel("acestep-v15-turbo-rl");
    EXPECT_EQ(rig.params().value().numInferenceSteps, 8);
    // The turbo-rl model has a description but no row, so the text is found by id and not through
    // the index.
    EXPECT_EQ(rig.choice().ditIndex(), -1);
    EXPECT_NE(rig.choice().ditDescription(), "");
    // 33 is outside the turbo-rl range and is kept, since setting the steps alone does not clamp
    // them. The community model then has no count of its own, so 33 survives that change too.
    rig.params().setNumInferenceSteps(33);
    rig.params().setModel("community-dit-7");
    EXPECT_EQ(rig.params().value().numInferenceSteps, 33);
    EXPECT_EQ(rig.choice().ditIndex(), -1);
    EXPECT_EQ(rig.choice().ditDescription(), "");
    EXPECT_EQ(rig.params().value().model, "community-dit-7");

    // The fraction is dropped, not rounded: 41.9 becomes 41.
    rig.choice().moveInferenceSteps(41.9);
    EXPECT_EQ(rig.params().value().numInferenceSteps, 41);
}

TEST(ModelChoice, ChosenRowsAndDescriptionsFollowTheStoredIds) {
    ChoiceRig rig;
    rig.params().setModel("acestep-v15-xl-base");
    // Counted from 0: turbo, sft, base, then xl-base at 3.
    EXPECT_EQ(rig.choice().ditIndex(), 3);
    EXPECT_EQ(rig.choice().ditDescription(),
              "4B base model with CFG guidance. Required for repaint, extract, lego, and "
              "auto-complete at XL quality.");
    // Made just before the choice, so the count covers this one selection.
    QSignalSpy lmChosen(&rig.choice(), &ModelChoicePresenter::lmIndexChanged);
    rig.choice().chooseLmModel("acestep-5Hz-lm-4B");
    EXPECT_EQ(lmChosen.count(), 1);
    EXPECT_EQ(rig.choice().lmIndex(), 2);
    EXPECT_EQ(rig.choice().lmDescription(),
              "High-quality model for computers with 32 GB RAM. Best prompt understanding and "
              "musical coherence.");
    // An id without a row gives index -1 and an empty description, but the stored id is not
    // rewritten to one the list knows.
    rig.params().setLmModel("acestep-5Hz-lm-9B");
    EXPECT_EQ(rig.choice().lmIndex(), -1);
    EXPECT_EQ(rig.choice().lmDescription(), "");
    EXPECT_EQ(rig.params().value().lmModel, "acestep-5Hz-lm-9B");
}
