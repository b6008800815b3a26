// The generation engine step's tasks over the real bridge and the back-end
// double on the virtual clock: the model list, the automatic installation
// with its restart, "Check Again" and the downloads.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>

#include "wizard_rig.hpp"

namespace setup_wizard_test {
namespace {

// Comparing as std::string makes gtest print readable text when a check fails, and lets a QString
// be compared with a plain literal by content.
std::string s(const QString& q) {
    return q.toStdString();
}

// Six entries, three of them usable. The 0.6B entry carries a number as its path and is still
// accepted, so a mistyped path does not cost an entry its place. "no-installed" lacks a field,
// "text-size" gives its size as a string and "empty" has nothing; these three must drop out.
const std::string kList =
    R"(on list_available_models result {"acestep-5Hz-lm-1.7B":{"name":"1.7B","size_gb":3.5,"description":"Balanced","installed":false},)"
    R"("acestep-5Hz-lm-0.6B":{"name":"0.6B","size_gb":1.5,"description":"Fast","installed":true,"path":7},)"
    R"("acestep-5Hz-lm-4B":{"name":"4B","size_gb":8,"description":"Best","installed":false,"path":"/m/4B"},)"
    R"("no-installed":{"name":"x","size_gb":1,"description":"d"},)"
    R"("text-size":{"name":"x","size_gb":"1","description":"d","installed":false},)"
    R"("empty":{}})";

// Follows one load from the reply to the rows. The entries arrive in a different order from the
// one the step shows, and the selection starts on an id that the list does not contain.
TEST(WizardEngineStep, TheListLandsInTheStepsOrderAndRepairsTheSelection) {
    WizardRig rig;
    // The memory has to be set before appeared(), because the showing takes the figure over and
    // the recommendation, and with it the row order, depends on it.
    rig.store.memory = 16 * kGiB;
    rig.fake.setScenario(kList);
    rig.connect();
    auto p = rig.wizard();
    p->appeared();
    p->setSelectedACEModelID("gone");
    p->loadACEModels();
    // The answer comes through the real bridge, so the test polls for it. A failed wait must end
    // the test, since the rows are read by index further down.
    ASSERT_TRUE(backend::testing::wait_until([&] { return !p->availableACEModels().empty(); }));
    // Entries lacking a field or with another type are left out by the bridge.
    EXPECT_EQ(p->availableACEModels().size(), 3u);
    // "gone" is not among the loaded ids, so the load moves the selection to 0.6B, which is also
    // the recommended row at 16 GiB.
    EXPECT_EQ(s(p->selectedACEModelID()), "acestep-5Hz-lm-0.6B");
    const auto& rows = p->aceModelRows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    // The reply names 1.7B first, yet 0.6B leads here: the rows follow the step's own order, with
    // the recommended model on top, and not the order of the reply.
    EXPECT_EQ(s(rows[0].id), "acestep-5Hz-lm-0.6B");
    EXPECT_EQ(s(rows[1].id), "acestep-5Hz-lm-1.7B");
    EXPECT_EQ(s(rows[2].id), "acestep-5Hz-lm-4B");
    EXPECT_TRUE(rows[0].recommended && rows[0].installed && rows[0].selected);
    EXPECT_EQ(s(rows[0].size), "1.5GB");
    EXPECT_EQ(s(p->aceFaces().footerKind), "ready");
    EXPECT_FALSE(p->aceFaces().downloadSelectedShown);  // the selected one is installed
}

// A failed load must leave the state alone. The selection is an id that no list holds, so it would
// change if the repair also ran after a failure.
TEST(WizardEngineStep, AFailedListLoadOnlyPrintsItsLine) {
    WizardRig rig;
    rig.fake.setScenario(R"(on list_available_models error {"code":-32000,"message":"no models"})");
    rig.connect();
    auto p = rig.wizard();
    p->setSelectedACEModelID("kept");
    p->loadACEModels();
    ASSERT_TRUE(backend::testing::wait_until([&] { return !rig.printed.empty(); }));
    // rfind with position 0 equals 0 only if the text starts with the prefix. What follows the
    // prefix is left open and printed when the check fails.
    EXPECT_EQ(rig.printed[0].rfind("Failed to load ACE models: ", 0), 0u) << rig.printed[0];
    EXPECT_TRUE(p->availableACEModels().empty());
    EXPECT_EQ(s(p->selectedACEModelID()), "kept");
    // Without a back end the call fails the same way.
    rig.bridge->stop();
    p->loadACEModels();
    // The first failure already left one line, so the second one is awaited as a count of two;
    // waiting for a non-empty list would return at once.
    ASSERT_TRUE(backend::testing::wait_until([&] { return rig.printed.size() == 2; }));
    EXPECT_EQ(rig.printed[1].rfind("Failed to load ACE models: ", 0), 0u);
}

// Two loads are in flight together and nothing cancels the earlier one. Whichever answer arrives
// last sets the list, even if its call was made first.
TEST(WizardEngineStep, OverlappingLoadsLetTheLastToFinishWin) {
    WizardRig rig;
    rig.fake.setScenario(R"(on list_available_models hold
on list_available_models next {"first":{"name":"First","size_gb":1,"description":"d","installed":false}}
on list_available_models next {"second":{"name":"Second","size_gb":1,"description":"d","installed":false}})");
    rig.connect();
    auto p = rig.wizard();
    p->loadACEModels();
    p->loadACEModels();
    // Both requests must have reached the double before the release. With only one held there
    // would be no order to reverse and the test would prove nothing.
    ASSERT_TRUE(backend::testing::wait_until([&] {
        const auto m = rig.methods();
        return std::count(m.begin(), m.end(), "list_available_models") == 2;
    }));
    // The second answer goes out first: the first call's answer lands last and wins.
    rig.bridge->call("__release_reversed", std::nullopt, 30);
    ASSERT_TRUE(
        backend::testing::wait_until([&] { return p->availableACEModels().contains("first"); }));
    // One entry, not two: the later answer replaces the list of the earlier one and is not merged
    // into it.
    EXPECT_EQ(p->availableACEModels().size(), 1u);
    EXPECT_EQ(s(p->aceModelRows()->rows()[0].id), "first");
}

// The call itself succeeds here, but its result is an array. It has to take the same way as an
// error reply: one printed line, no models, and the load button still offered for another try.
TEST(WizardEngineStep, AListThatIsNoObjectIsAFailedLoad) {
    WizardRig rig;
    rig.fake.setScenario(R"(on list_available_models result [1,2])");
    rig.connect();
    auto p = rig.wizard();
    p->loadACEModels();
    ASSERT_TRUE(backend::testing::wait_until([&] { return !rig.printed.empty(); }));
    EXPECT_EQ(rig.printed[0].rfind("Failed to load ACE models: ", 0), 0u) << rig.printed[0];
    EXPECT_TRUE(p->availableACEModels().empty());
    EXPECT_TRUE(p->aceFaces().loadButtonShown);
}

TEST(WizardEngineStep, AnInstallationRestartsTheBackEndThenDetects) {
    // Both statuses count as success and lead to the restart, so an engine whose packages were
    // there already goes through the same sequence as a fresh installation.
    for (const char* status : {"installed", "already_installed"}) {
        SCOPED_TRACE(status);
        WizardRig rig;
        rig.fake.setScenario(std::string(R"(on install_ace_step result {"status":")") + status +
                             R"(","path":"/x"}
on list_available_models result {})");
        rig.connect();
        auto p = rig.wizard();
        // The label and canProceed() checked below depend on the current step, so the wizard is
        // first brought to step 2.
        walk_to(*p, 2);
        p->installACEStepAutomatically();
        // No wait comes between the call and these checks: the installing state, its text and the
        // locked buttons must be in place when installACEStepAutomatically() returns.
        EXPECT_TRUE(p->isInstallingACEStep());
        EXPECT_EQ(s(p->installationProgress().value_or("")), "Installing required packages...");
        EXPECT_EQ(s(p->nextButtonLabel()), "Installing...");
        EXPECT_FALSE(p->canProceed());
        EXPECT_TRUE(p->aceFaces().installBoxShown);
        EXPECT_FALSE(p->aceFaces().installEnabled);
        ASSERT_TRUE(backend::testing::wait_until([&] {
            return p->installationProgress() ==
                   QString("Packages installed! Restarting backend...");
        }));
        // A finished package installation does not yet end the task. The flag stays set through
        // the restart, so the buttons remain locked until the back end is usable again.
        EXPECT_TRUE(p->isInstallingACEStep());
        EXPECT_EQ(s(p->aceFaces().installBoxText), "Packages installed! Restarting backend...");
        // The engine appears before the detection that follows the restart.
        ASSERT_TRUE(QDir().mkpath(rig.store.home.filePath("ACE-Step-1.5/checkpoints")));
        // The restart's pause, then the back end starts again (in real time,
        // before the virtual clock may run out the restart's 10 s).
        rig.clock.advance(0.5);
        ASSERT_TRUE(backend::testing::wait_until(
            [&] { return rig.fake.rpcRuns() == 2 && rig.bridge->isConnected(); }));
        // Connected again, but the completion waits for the restart to return.
        EXPECT_EQ(s(p->installationProgress().value_or("")),
                  "Packages installed! Restarting backend...");
        ASSERT_TRUE(rig.until([&] { return !p->isInstallingACEStep(); }, 0.25));
        // The first run belongs to rig.connect(), the second to the restart. A third would mean
        // that the back end was started once too often.
        EXPECT_EQ(rig.fake.rpcRuns(), 2);  // the double was started again
        EXPECT_EQ(s(p->installationProgress().value_or("")),
                  "Installation complete! Backend restarted.");
        EXPECT_EQ(s(p->nextButtonLabel()), "Next");
        // Detection is a task of its own that ends after the installing flag has cleared, so it
        // needs a separate wait.
        ASSERT_TRUE(backend::testing::wait_until([&] { return p->aceStepDetected(); }));
        EXPECT_TRUE(p->aceFaces().detectedView);
        const auto m = rig.methods();
        // The request goes out once; the restarted back end does not receive it again.
        EXPECT_EQ(std::count(m.begin(), m.end(), "install_ace_step"), 1);
    }
}

// A reply with a message shows that message. A status without one and an empty object both fall
// back to the unknown status text. An error reply gets another prefix, "Installation error: ", and
// its remaining text is not pinned down.
TEST(WizardEngineStep, EachFailingInstallReplyGivesItsText) {
    struct Case {
        const char* scenario;
        const char* prefix;
    };
    for (Case c : {
             Case{R"(on install_ace_step result {"status":"failed","message":"pip broke"})",
                  "Installation failed: pip broke"},
             Case{R"(on install_ace_step result {"status":"failed"})",
                  "Installation failed: Unknown installation status"},
             Case{R"(on install_ace_step result {})",
                  "Installation failed: Unknown installation status"},
             Case{R"(on install_ace_step error {"code":-32000,"message":"boom"})",
                  "Installation error: "},
         }) {
        SCOPED_TRACE(c.scenario);
        WizardRig rig;
        rig.fake.setScenario(c.scenario);
        rig.connect();
        auto p = rig.wizard();
        p->installACEStepAutomatically();
        // The flag must clear after each kind of failure, or the step would stay locked with no
        // way to try again.
        ASSERT_TRUE(backend::testing::wait_until([&] { return !p->isInstallingACEStep(); }));
        const std::string text = s(p->installationProgress().value_or(""));
        EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
        EXPECT_EQ(rig.fake.rpcRuns(), 1);  // no restart
        EXPECT_EQ(s(p->aceFaces().resultRole), "error");
        EXPECT_TRUE(p->aceFaces().resultShown);
    }
}

// The text and the detection run separately. The text is set after half a second from what is
// known at that moment, while the detection finishes later and switches the view by itself.
TEST(WizardEngineStep, CheckAgainShowsNotFoundFirstThenTheDetectedView) {
    WizardRig rig;
    auto p = rig.wizard();
    p->checkAgain();
    // Half a second passes while the detection waits for its turn.
    rig.clock.advance(0.5);
    EXPECT_EQ(s(p->installationProgress().value_or("")),
              "Still not found. Make sure it's at ~/ACE-Step-1.5");
    EXPECT_TRUE(p->aceFaces().resultShown);
    EXPECT_FALSE(p->aceFaces().resultIcon);
    EXPECT_EQ(s(p->aceFaces().resultRole), "success");
    // The folder is created after the text was set but before the events that let the detection
    // finish are processed. That is how "Still not found" and a successful detection can come from
    // the same click.
    ASSERT_TRUE(QDir().mkpath(rig.store.home.filePath("ACE-Step-1.5/checkpoints")));
    ASSERT_TRUE(backend::testing::wait_until([&] { return p->aceStepDetected(); }));
    EXPECT_TRUE(p->aceFaces().detectedView);
    // Asked again once found: the message says so.
    p->checkAgain();
    rig.clock.advance(0.5);
    EXPECT_EQ(s(p->installationProgress().value_or("")), "ACE-Step detected!");
}

TEST(WizardEngineStep, ADownloadReportsToTheManagerReloadsAndClearsAfterThreeSeconds) {
    WizardRig rig;
    rig.store.memory = 16 * kGiB;
    // The two "next" answers are used in turn: the first load sees 0.6B as not installed, and the
    // reload after the download sees it as installed. The hold keeps the download open so that its
    // running state can be checked.
    rig.fake.setScenario(
        R"(on download_model result {"status":"ok","size":1.5,"done":true,"nested":{"a":1}}
on download_model hold
on list_available_models next {"acestep-5Hz-lm-0.6B":{"name":"0.6B","size_gb":1.5,"description":"Fast","installed":false},"acestep-5Hz-lm-1.7B":{"name":"1.7B","size_gb":3.5,"description":"B","installed":false}}
on list_available_models next {"acestep-5Hz-lm-0.6B":{"name":"0.6B","size_gb":1.5,"description":"Fast","installed":true},"acestep-5Hz-lm-1.7B":{"name":"1.7B","size_gb":3.5,"description":"B","installed":false}})");
    rig.connect();
    auto p = rig.wizard();
    p->appeared();
    p->loadACEModels();
    ASSERT_TRUE(backend::testing::wait_until([&] { return p->availableACEModels().size() == 2; }));
    // The selected model is not installed in this list, so the button is offered; in the first
    // test the selected model was installed and the button was hidden.
    EXPECT_TRUE(p->aceFaces().downloadSelectedShown);
    p->downloadACEModel("acestep-5Hz-lm-0.6B");
    const auto& f = p->aceFaces();
    EXPECT_EQ(s(f.progressText), "Starting download...");
    EXPECT_EQ(s(f.progressRole), "accent");
    EXPECT_FALSE(f.downloadSelectedEnabled);
    // One running download blocks the buttons of all rows, including those of models that are not
    // being fetched.
    for (const auto& r : p->aceModelRows()->rows())
        EXPECT_FALSE(r.downloadEnabled);
    EXPECT_EQ(s(p->aceModelRows()->rows()[0].progressLine), "Starting download...");
    // The release only makes sense once the double holds the request, so the test waits for it to
    // arrive there.
    ASSERT_TRUE(backend::testing::wait_until([&] {
        const auto m = rig.methods();
        return std::find(m.begin(), m.end(), "download_model") != m.end();
    }));
    // Held: the text stays until the call returns.
    QCoreApplication::processEvents();
    EXPECT_EQ(s(p->aceFaces().progressText), "Starting download...");
    rig.release();
    // The installed mark can only come from the second list answer, so this wait covers both the
    // end of the download and the reload after it.
    ASSERT_TRUE(
        backend::testing::wait_until([&] { return p->aceModelRows()->rows()[0].installed; }));
    ASSERT_EQ(rig.printed.size(), 1u);
    // The printed reply leaves out the nested object and lists the remaining keys in alphabetical
    // order, whatever their order in the reply.
    EXPECT_EQ(
        rig.printed[0],
        R"([SetupWizard] Downloaded acestep-5Hz-lm-0.6B: {"done":true,"size":1.5,"status":"ok"})");
    EXPECT_EQ(s(p->aceFaces().progressRole), "success");
    EXPECT_TRUE(rig.downloads->ace().downloaded.contains("acestep-5Hz-lm-0.6B"));
    // 2.9 and then 0.1 seconds enclose the limit: the text is still there just before three
    // seconds and gone once they are reached.
    rig.clock.advance(2.9);
    EXPECT_TRUE(p->aceFaces().progressShown);
    rig.clock.advance(0.1);
    EXPECT_FALSE(p->aceFaces().progressShown);
    EXPECT_EQ(s(p->aceFaces().footerKind), "ready");
}

TEST(WizardEngineStep, AFailedDownloadFreesTheButtonsAtOnceAndKeepsItsTextThreeSeconds) {
    WizardRig rig;
    rig.fake.setScenario(R"(on download_model error {"code":-32000,"message":"disk full"}
on list_available_models result {"acestep-5Hz-lm-1.7B":{"name":"1.7B","size_gb":3.5,"description":"B","installed":false}})");
    rig.connect();
    auto p = rig.wizard();
    p->loadACEModels();
    ASSERT_TRUE(backend::testing::wait_until([&] { return !p->availableACEModels().empty(); }));
    p->downloadACEModel("acestep-5Hz-lm-1.7B");
    // The clock has not moved when this holds, so the enabled button below shows that a failure
    // frees the rows without waiting for the three seconds its text stays.
    ASSERT_TRUE(backend::testing::wait_until([&] { return !rig.downloads->ace().downloading; }));
    ASSERT_EQ(rig.printed.size(), 1u);
    EXPECT_EQ(rig.printed[0].rfind("[SetupWizard] Download failed: ", 0), 0u) << rig.printed[0];
    const auto& f = p->aceFaces();
    EXPECT_TRUE(f.rows[0].downloadEnabled);
    EXPECT_TRUE(f.errorShown);
    EXPECT_EQ(s(f.progressRole), "error");
    rig.clock.advance(2.9);
    EXPECT_TRUE(p->aceFaces().errorShown);
    rig.clock.advance(0.1);
    EXPECT_FALSE(p->aceFaces().errorShown);
    EXPECT_FALSE(p->aceFaces().progressShown);
}

TEST(WizardEngineStep, CopyCommandReplacesTheClipboardText) {
    WizardRig rig;
    auto p = rig.wizard();
    // The known text makes sure that a copy that did nothing would be noticed, whatever the
    // clipboard held before.
    QGuiApplication::clipboard()->setText("before");
    p->copyCommand();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), p->aceFaces().manualCommand);
    EXPECT_TRUE(
        p->aceFaces().manualCommand.startsWith("pip3 install -q huggingface_hub 'git+https://"));
}

}  // namespace
}  // namespace setup_wizard_test

namespace setup_wizard_test {
namespace {

TEST(WizardEngineRows, ANewMemoryFigureReordersTheRowsAndOnlyChangedRowsAreSignalled) {
    WizardRig rig;
    rig.store.memory = 16 * kGiB;
    auto p = rig.wizard();
    p->appeared();
    using Info = velkor::ai_settings::LLMSettingsView::ModelInfo;
    // The list is handed over directly, without a back end, so that the signals of the row model
    // depend on nothing but the two calls below.
    SetupWizardPresenter::ACEModels models = {
        {"acestep-5Hz-lm-0.6B", Info{"0.6B", 1.5, "Fast", false, std::nullopt}},
        {"acestep-5Hz-lm-1.7B", Info{"1.7B", 3.5, "Balanced", false, std::nullopt}},
        {"acestep-5Hz-lm-4B", Info{"4B", 8, "Best", false, std::nullopt}}};
    p->setAvailableACEModels(models);
    auto* rows = p->aceModelRows();
    EXPECT_EQ(rows->ids(),
              (QStringList{"acestep-5Hz-lm-0.6B", "acestep-5Hz-lm-1.7B", "acestep-5Hz-lm-4B"}));
    // One row's face changes: one row signalled, nothing removed or inserted.
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    // The spies are attached after the first fill; otherwise the rows inserted by it would be
    // counted too.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    models["acestep-5Hz-lm-4B"].installed = true;
    p->setAvailableACEModels(models);
    EXPECT_EQ(changed.count(), 1);
    // Neither count can be negative, so a sum of zero means that no row was removed and none
    // inserted. A view thus keeps its place when a single face changes.
    EXPECT_EQ(removed.count() + inserted.count(), 0);
    // A larger machine at the next showing: the 1.7B model leads.
    rig.store.memory = 32 * kGiB;
    // Only a new showing picks up the larger memory. The list stays as it was, yet 1.7B changes
    // places with 0.6B and takes over the recommendation.
    p->appeared();
    EXPECT_EQ(rows->ids(),
              (QStringList{"acestep-5Hz-lm-1.7B", "acestep-5Hz-lm-0.6B", "acestep-5Hz-lm-4B"}));
    EXPECT_TRUE(rows->rows()[0].recommended);
    EXPECT_FALSE(rows->rows()[1].recommended);
}

}  // namespace
}  // namespace setup_wizard_test
