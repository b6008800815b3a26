// The one-shot migrations of stored model choices, on a real INI file, and the loader around them.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "settings_rig.hpp"
#include "velkor/ai_settings/velkor_chat_model_migrations.hpp"

namespace velkor::ai_settings {
// Failure messages show an outcome as the log does.
void PrintTo(const VelkorMigrationOutcome& o, std::ostream* os) {
    *os << o.text();
}
}  // namespace velkor::ai_settings

namespace ai_settings_test {
namespace {

using velkor::ai_settings::VelkorChatModelMigrationInputs;
using velkor::ai_settings::VelkorChatModelMigrationReport;
using velkor::ai_settings::VelkorMigrationOutcome;
namespace Migrations = velkor::ai_settings::VelkorChatModelMigrations;
using Outcome = VelkorMigrationOutcome;

// Expected reason when the chat model key is absent or holds nothing but blanks. The four chat
// migrations share it, and because an outcome is compared with its text, a change of wording in
// the migrations has to be repeated here.
const std::string kNothing = "no chat model stored yet; the Setup Wizard has not written one";
// Expected from both kChatV350 and kOperatorV362 when the small default is the current chat model
// and the operator model is not downloaded. With an id such as "mymodel" the missing download
// plays no part: both answer notApplicable and set their markers.
const std::string kOperatorMissing =
    "Qwen3-30B-A3B-Instruct-2507-4bit is not downloaded; offering it beats fetching 17 GB "
    "uninvited";
// The order matters to the table below, which takes the first four entries as "everything but the
// repair". The list also drives the check after each run, so a marker left out here would go
// unchecked there.
const std::vector<std::string> kMarkers = {Migrations::kExtractionV136, Migrations::kChatV191,
                                           Migrations::kChatV300, Migrations::kChatV350,
                                           Migrations::kOperatorV362};

// One stored state and what a single pass must make of it. The expected outcomes name just the
// migrations whose marker is not in setBefore, since a migration that has its marker is skipped
// and does not report at all.
struct MigrationCase {
    const char* name;
    // nullopt leaves the key out of the file, which is a different start from a stored blank such
    // as " \n", though both lead to the same deferred outcomes.
    std::optional<QString> stored;       // under "velkor_mlx_model"
    std::vector<std::string> setBefore;  // markers already set
    bool operatorDownloaded;
    bool endpointConfigured;
    std::map<std::string, Outcome> outcomes;
    // The chat model id the pass ended on, or nullopt when no chat migration converged. A row that
    // ends in notApplicable or deferred throughout expects nullopt even though a model is stored.
    std::optional<std::string> writtenChat;
    // Holds setBefore plus the migrations that settled in this pass. Converged and notApplicable
    // both set the marker; deferred leaves it unset, so that the migration gets another try at a
    // later start.
    std::vector<std::string> setAfter;  // markers set afterwards
    // The raw stored text, not a trimmed one: the blank row expects " \n" back unchanged, while
    // the retired id with blanks around it is replaced by a clean id.
    std::optional<QString> storedAfter;
};

// Calls the migrations directly, without the loader, and returns their report. The id stored at
// that moment also goes to the download inventory, as "" when there is none, so the model must be
// stored before this is called.
VelkorChatModelMigrationReport run(SettingsRig& rig, bool endpointConfigured) {
    const std::string selected =
        rig.defaults->stringValue("velkor_mlx_model").value_or("").toStdString();
    // The inventory gets the rig's own home path, so the models a test puts there with
    // rig.download() decide whether the operator model counts as present.
    return Migrations::apply(VelkorChatModelMigrationInputs{
        rig.defaults.get(),
        assistant::VantorelLocalModelInventory::routableDownloads(selected, rig.home.path()),
        endpointConfigured});
}

// Runs one pass per row and checks both the returned report and what the reopened settings hold.
// Migrations build on one another within a pass: for the retired 3B id, kChatV191 writes the small
// default, kChatV300 then finds that id and does not apply, and kChatV350 defers because the
// operator model is missing.
TEST(Migrations, EdgeCasesTable) {
    // With these four set, kOperatorV362 is the one migration left to run, which isolates the
    // repair from the promotion that would otherwise move the small default before it.
    const std::vector<std::string> first4(kMarkers.begin(), kMarkers.begin() + 4);
    const MigrationCase cases[] = {
        {"fresh installation",
         std::nullopt,
         {},
         false,
         false,
         {{Migrations::kExtractionV136,
           Outcome::converged("extraction model pinned to Qwen3.5-4B-4bit")},
          {Migrations::kChatV191, Outcome::deferred(kNothing)},
          {Migrations::kChatV300, Outcome::deferred(kNothing)},
          {Migrations::kChatV350, Outcome::deferred(kNothing)},
          {Migrations::kOperatorV362, Outcome::deferred(kNothing)}},
         std::nullopt,
         {Migrations::kExtractionV136},
         std::nullopt},
        {"the retired 3B id with a leading blank and a trailing line break",
         QString::fromStdString(" " + kRetired3B + "\n"),
         {},
         false,
         false,
         {{Migrations::kExtractionV136,
           Outcome::converged("extraction model pinned to Qwen3.5-4B-4bit")},
          {Migrations::kChatV191,
           Outcome::converged("chat model Llama-3.2-3B-Instruct-4bit -> Qwen3.5-4B-4bit")},
          {Migrations::kChatV300,
           Outcome::notApplicable("chat model is mlx-community/Qwen3.5-4B-4bit, not the "
                                  "granite-4.0-h-micro-4bit this migration moves")},
          {Migrations::kChatV350, Outcome::deferred(kOperatorMissing)},
          {Migrations::kOperatorV362, Outcome::deferred(kOperatorMissing)}},
         kSmallDefault,
         {Migrations::kExtractionV136, Migrations::kChatV191, Migrations::kChatV300},
         QString::fromStdString(kSmallDefault)},
        {"the retired micro model becomes the small default, then waits for the large one",
         QString::fromStdString(kRetiredMicro),
         {Migrations::kExtractionV136, Migrations::kChatV191},
         false,
         false,
         {{Migrations::kChatV300,
           Outcome::converged("chat model granite-4.0-h-micro-4bit -> Qwen3.5-4B-4bit")},
          {Migrations::kChatV350, Outcome::deferred(kOperatorMissing)},
          {Migrations::kOperatorV362, Outcome::deferred(kOperatorMissing)}},
         kSmallDefault,
         {Migrations::kExtractionV136, Migrations::kChatV191, Migrations::kChatV300},
         QString::fromStdString(kSmallDefault)},
        {"the small default with the operator model downloaded",
         QString::fromStdString(kSmallDefault),
         {},
         true,
         false,
         {{Migrations::kExtractionV136,
           Outcome::converged("extraction model pinned to Qwen3.5-4B-4bit")},
          {Migrations::kChatV191,
           Outcome::notApplicable("chat model is mlx-community/Qwen3.5-4B-4bit, not the "
                                  "Llama-3.2-3B-Instruct-4bit this migration moves")},
          {Migrations::kChatV300,
           Outcome::notApplicable("chat model is mlx-community/Qwen3.5-4B-4bit, not the "
                                  "granite-4.0-h-micro-4bit this migration moves")},
          {Migrations::kChatV350,
           Outcome::converged("chat model Qwen3.5-4B-4bit -> Qwen3-30B-A3B-Instruct-2507-4bit")},
          {Migrations::kOperatorV362,
           Outcome::notApplicable("Qwen3-30B-A3B-Instruct-2507-4bit already operates the app")}},
         kOperatorModel,
         kMarkers,
         QString::fromStdString(kOperatorModel)},
        {"the assistant endpoint configured",
         QString::fromStdString(kSmallDefault),
         first4,
         true,
         true,
         {{Migrations::kOperatorV362,
           Outcome::notApplicable(
               "Vantorel runs on the configured endpoint; the local pick is a chat preference")}},
         std::nullopt,
         kMarkers,
         QString::fromStdString(kSmallDefault)},
        {"the repair adopts the operator model once it is there",
         QString::fromStdString(kSmallDefault),
         first4,
         true,
         false,
         {{Migrations::kOperatorV362,
           Outcome::converged("recovered the v3.5 promotion: Qwen3-30B-A3B-Instruct-2507-4bit")}},
         kOperatorModel,
         kMarkers,
         QString::fromStdString(kOperatorModel)},
        {"the repair waits while the operator model is missing",
         QString::fromStdString(kSmallDefault),
         first4,
         false,
         false,
         {{Migrations::kOperatorV362, Outcome::deferred(kOperatorMissing)}},
         std::nullopt,
         first4,
         QString::fromStdString(kSmallDefault)},
        {"an id with no slash is its own short name",
         "mymodel",
         {Migrations::kExtractionV136},
         false,
         false,
         {{Migrations::kChatV191,
           Outcome::notApplicable(
               "chat model is mymodel, not the Llama-3.2-3B-Instruct-4bit this migration moves")},
          {Migrations::kChatV300,
           Outcome::notApplicable(
               "chat model is mymodel, not the granite-4.0-h-micro-4bit this migration moves")},
          {Migrations::kChatV350,
           Outcome::notApplicable(
               "chat model is mymodel, not the Qwen3.5-4B-4bit this migration moves")},
          {Migrations::kOperatorV362,
           Outcome::notApplicable("chat model mymodel was chosen deliberately")}},
         std::nullopt,
         kMarkers,
         "mymodel"},
        {"a letter-case near miss is not the retired model",
         "mlx-community/llama-3.2-3B-Instruct-4bit",
         {Migrations::kExtractionV136, Migrations::kChatV300, Migrations::kChatV350,
          Migrations::kOperatorV362},
         false,
         false,
         {{Migrations::kChatV191,
           Outcome::notApplicable("chat model is mlx-community/llama-3.2-3B-Instruct-4bit, not the "
                                  "Llama-3.2-3B-Instruct-4bit this migration moves")}},
         std::nullopt,
         kMarkers,
         "mlx-community/llama-3.2-3B-Instruct-4bit"},
        {"a blank stored model waits like a missing one",
         " \n",
         {Migrations::kExtractionV136},
         false,
         false,
         {{Migrations::kChatV191, Outcome::deferred(kNothing)},
          {Migrations::kChatV300, Outcome::deferred(kNothing)},
          {Migrations::kChatV350, Outcome::deferred(kNothing)},
          {Migrations::kOperatorV362, Outcome::deferred(kNothing)}},
         std::nullopt,
         {Migrations::kExtractionV136},
         " \n"},
    };
    // Every row gets its own rig, so markers, models and downloads of one row cannot decide the
    // outcome of the next.
    for (const MigrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRig rig;
        if (c.stored) rig.store("velkor_mlx_model", *c.stored);
        // Starting from an old extraction model makes both results visible: the pin has to replace
        // it, and a pass whose extraction marker is already set has to leave it alone.
        rig.store("velkor_extraction_model", "numind/NuExtract-old");
        for (const auto& m : c.setBefore)
            rig.store(m.c_str(), true);
        if (c.operatorDownloaded) rig.download(kOperatorModel);
        // Reopening between the setup and the run, and again between the run and the checks, puts
        // the INI file on both sides of the migration, so text with blanks and line breaks has to
        // survive the file too.
        rig.reopen();
        const auto report = run(rig, c.endpointConfigured);
        // The maps are compared whole, so a migration that ran although its marker was set fails
        // the row just as a missing or wrong outcome does.
        EXPECT_EQ(report.outcomes, c.outcomes);
        EXPECT_EQ(report.writtenChatModel, c.writtenChat);
        // Derived from setBefore instead of being a column of its own: without the extraction
        // marker the pin is due whatever the chat model is, and with it the old extraction model
        // must stay.
        const bool pinned = !std::count(c.setBefore.begin(), c.setBefore.end(),
                                        std::string(Migrations::kExtractionV136));
        EXPECT_EQ(report.writtenExtractionModel,
                  pinned ? std::optional<std::string>(kSmallDefault) : std::nullopt);
        rig.reopen();
        for (const auto& m : kMarkers) {
            // Checked in both directions. A marker that is not listed must read false, which
            // catches a deferred migration that closed itself and would not be tried again.
            const bool set = std::count(c.setAfter.begin(), c.setAfter.end(), m) > 0;
            EXPECT_EQ(rig.defaults->boolValue(m.c_str(), false), set) << m;
        }
        EXPECT_EQ(rig.defaults->stringValue("velkor_mlx_model"), c.storedAfter);
        EXPECT_EQ(rig.defaults->stringValue("velkor_extraction_model"),
                  pinned ? QString::fromStdString(kSmallDefault) : QString("numind/NuExtract-old"));
    }
}

// The small default with the operator model downloaded is a start from which all five migrations
// settle in one pass, none deferred, so the second pass has nothing left to do.
TEST(Migrations, ASecondPassAfterEveryMarkerWritesNothing) {
    SettingsRig rig;
    rig.store("velkor_mlx_model", QString::fromStdString(kSmallDefault));
    rig.download(kOperatorModel);
    // Five outcomes show that every migration ran, not that every marker was set, because deferred
    // ones are reported as well. The empty report of the second pass is what proves the markers.
    ASSERT_EQ(run(rig, false).outcomes.size(), 5u);
    rig.reopen();
    const QByteArray before = rig.iniBytes();
    // Created after the first pass so that its writes are not counted. The signal comes from an
    // object shared by the process, so the test must not store anything between here and the
    // count.
    QSignalSpy writes(&foundation::DefaultsChanges::shared(),
                      &foundation::DefaultsChanges::changed);
    const auto again = run(rig, false);
    EXPECT_TRUE(again.outcomes.empty());
    EXPECT_EQ(again.writtenChatModel, std::nullopt);
    EXPECT_EQ(again.writtenExtractionModel, std::nullopt);
    // The change signal and the bytes of the file are two separate witnesses: one sees writes as
    // they are made, the other what reached the disk.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(rig.iniBytes(), before);
}

// Covers what the loader adds around the migrations: one log line per outcome, and the new chat
// model taken over by the running store as well as by the file.
TEST(Migrations, TheLoaderLogsInMarkerOrderAndAdoptsTheWrittenModel) {
    struct Case {
        const char* primary;
        // Whether the primary model moves along with the chat model. With "mlx_local" as primary
        // provider it does; with "openai" the stored "stored-primary" must survive, in memory and
        // in the settings.
        bool primaryFollows;
    };
    for (const Case& c : {Case{"mlx_local", true}, Case{"openai", false}}) {
        SCOPED_TRACE(c.primary);
        SettingsRig rig;
        rig.store("velkor_primary_provider", c.primary);
        rig.store("velkor_primary_model", "stored-primary");
        rig.store("velkor_mlx_model", QString::fromStdString(kRetired3B));
        rig.download(kOperatorModel);
        auto s = rig.start();
        // The retired model, then the small default, then the large one, all in one pass.
        EXPECT_EQ(s->mlxModel().toStdString(), kOperatorModel);
        EXPECT_EQ(s->primaryModel().toStdString(),
                  c.primaryFollows ? kOperatorModel : "stored-primary");
        EXPECT_EQ(rig.defaults->stringValue("velkor_primary_model"),
                  c.primaryFollows ? QString::fromStdString(kOperatorModel) : "stored-primary");
        // Marker order is the alphabetical order of the names, not the order of execution. The
        // repair comes first because "operator" sorts before "v191", yet its text says the
        // operator model is already in use, which holds only after the v350 step has run. The
        // extraction marker comes last since "velkor_e" sorts after "velkor_c".
        EXPECT_EQ(
            rig.linesWith("[LLMSettings] Migration "),
            (std::vector<std::string>{
                "[LLMSettings] Migration velkor_chat_model_operator_capability_v362_repaired: "
                "notApplicable(\"Qwen3-30B-A3B-Instruct-2507-4bit already operates the app\")",
                "[LLMSettings] Migration velkor_chat_model_v191_migrated: converged(\"chat "
                "model Llama-3.2-3B-Instruct-4bit -> Qwen3.5-4B-4bit\")",
                "[LLMSettings] Migration velkor_chat_model_v300_migrated: notApplicable(\"chat "
                "model is mlx-community/Qwen3.5-4B-4bit, not the granite-4.0-h-micro-4bit "
                "this migration moves\")",
                "[LLMSettings] Migration velkor_chat_model_v350_migrated: converged(\"chat "
                "model Qwen3.5-4B-4bit -> Qwen3-30B-A3B-Instruct-2507-4bit\")",
                "[LLMSettings] Migration velkor_extraction_model_v136_migrated: "
                "converged(\"extraction model pinned to Qwen3.5-4B-4bit\")"}));
        // The next start migrates nothing and logs no migration.
        rig.lines.clear();
        auto again = rig.start();
        // The filter is wider than the one above, so any line that mentions a migration would fail
        // here, whatever its prefix.
        EXPECT_TRUE(rig.linesWith("Migration").empty());
        EXPECT_EQ(again->mlxModel().toStdString(), kOperatorModel);
    }
}

// Shows that the endpoint flag gets from the loader to the migrations, using the one migration
// whose outcome depends on it.
TEST(Migrations, TheLoaderAsksForDownloadsOfTheStoredModelAndTheEndpointFlag) {
    SettingsRig rig;
    rig.markMigrated();
    // Reopens just the repair after markMigrated() has closed the migrations, so a single log line
    // is expected at the end.
    rig.store("velkor_chat_model_operator_capability_v362_repaired", false);
    rig.store("velkor_mlx_model", QString::fromStdString(kSmallDefault));
    rig.download(kOperatorModel);
    rig.endpointConfigured = true;
    auto s = rig.start();
    // The operator model is downloaded, so without the flag the repair would have adopted it, as
    // the table above shows for the same stored state. Keeping the small default is therefore
    // proof that the flag arrived.
    EXPECT_EQ(s->mlxModel().toStdString(), kSmallDefault);
    EXPECT_EQ(rig.linesWith("Migration"),
              std::vector<std::string>{
                  "[LLMSettings] Migration velkor_chat_model_operator_capability_v362_repaired: "
                  "notApplicable(\"Vantorel runs on the configured endpoint; the local pick is a "
                  "chat preference\")"});
}

}  // namespace
}  // namespace ai_settings_test
