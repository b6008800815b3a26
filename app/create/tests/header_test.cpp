// The workspace header's presenter over the real stores, no Quick: the
// tables of targets, models and texts; which buttons are enabled and what
// Generate reads; the two-second lock on the virtual clock; the target menu
// by pool and cloud key; the DiT menu's availability marks from a real
// engine folder; the model menus' labels and check marks; the clear
// confirmation; Save Selected to Library over the real library store; the
// import for analysis over the back-end double.
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

#include <cmath>

#include "velkor/create/header_rules.hpp"
#include "velkor/create/project_header_presenter.hpp"
#include "velkor/library/library_store.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;

namespace {

// Runs the header presenter on top of the workspace presenter, stores, queue, settings, clock and
// back-end double that WorkspaceRig builds. Tests change the form, settings, session or queue
// through the rig and read the header's properties, or call the header and read the stores, so
// both directions are covered. Generate is swapped for a counter here; a test that needs the
// workspace's own run calls setActions with an empty value first. Timed behaviour moves only when
// a test advances the clock, and answers from the back end or a worker are waited for with drive.
// SaveRig adds a library store and binds the header again.
struct HeaderRig : WorkspaceRig {
    ProjectHeaderPresenter header;
    int generated = 0;
    explicit HeaderRig(const std::string& scenario = validScenario()) : WorkspaceRig(scenario) {
        // The base class is complete before this body runs, so the workspace presenter already
        // exists. On the way out the header, a member of the derived struct, is destroyed before
        // it.
        header.setWorkspace(presenter.get());
        // The action captures this rig, so it counts clicks that got through the header's own
        // checks, without starting a run.
        header.setActions({.onGenerate = [this] { ++generated; }});
    }
    // The form's live model: what is set here shows up in the workspace's parameters and in the
    // header, with no separate commit.
    MusicParametersModel& params() { return *presenter->parametersModel(); }
    // The texts of the target menu, "-" for a divider.
    std::vector<std::string> targetTexts() const {
        std::vector<std::string> out;
        for (const QVariant& v : header.targetItems()) {
            // The map is const, so reading a key that is absent gives an invalid variant, which
            // converts to false. An item without a divider key is therefore read as text.
            const QVariantMap m = v.toMap();
            out.push_back(m["divider"].toBool() ? "-" : m["text"].toString().toStdString());
        }
        return out;
    }
    // Looks an item up by id on a freshly built menu, so call it again after a change. For an id
    // that is missing it records a failure and returns an empty map; the checks that follow then
    // read invalid variants and the test carries on.
    QVariantMap ditItem(const std::string& id) const {
        for (const QVariant& v : header.ditItems())
            if (v.toMap()["id"].toString().toStdString() == id) return v.toMap();
        ADD_FAILURE() << id << " not offered";
        return {};
    }
    // Each true mark adds one. A menu with a current choice should give 1, and a model id the menu
    // does not list gives 0.
    int checkedCount(const QVariantList& items) const {
        int n = 0;
        for (const QVariant& v : items) n += v.toMap()["checked"].toBool();
        return n;
    }
    // A current session with `kept` of `total` tracks marked Keep.
    void session(int total, int kept) {
        store->createNewSession(presenter->parameters());
        for (int i = 0; i < total; ++i) {
            generation::params::StagingTrack t{};
            t.id = QUuid::createUuid();
            t.variantId = "v" + std::to_string(i);
            t.isMarkedForKeep = i < kept;
            store->addStagingTrack(t);
        }
    }
};

}  // namespace

// Several targets share a symbol, so the symbol alone does not tell them apart. The name for the
// local target is also not the menu's text: the header says "Local Only" where the menu item says
// "Local (this computer)".
TEST(HeaderRules, TargetNamesAndSymbols) {
    const std::tuple<GenerationMode, const char*, const char*> table[] = {
        {GenerationMode::autoMode, "Auto", "server.rack"},
        {GenerationMode::localOnly, "Local Only", "desktopcomputer"},
        {GenerationMode::remoteOnly, "Remote Only", "server.rack"},
        {GenerationMode::both, "Both (Parallel)", "server.rack"},
        {GenerationMode::cloudOnly, "Cloud Only", "cloud"},
        {GenerationMode::localAndCloud, "Local + Cloud", "cloud"},
    };
    for (const auto& [mode, name, symbol] : table) {
        EXPECT_EQ(targetName(mode), name);
        EXPECT_EQ(targetSymbol(mode), symbol);
    }
}

TEST(HeaderRules, ModelTextsStepsAndWords) {
    // Label and step count belong to the id together: the turbo variants, RL included, take 8
    // steps and the base and SFT ones take 50.
    const std::tuple<const char*, const char*, std::int64_t> dit[] = {
        {"acestep-v15-turbo", "ACE-Step v1.5 Turbo", 8},
        {"acestep-v15-sft", "ACE-Step v1.5 SFT", 50},
        {"acestep-v15-base", "ACE-Step v1.5 Base", 50},
        {"acestep-v15-xl-base", "XL Base (4B)", 50},
        {"acestep-v15-xl-sft", "XL SFT (4B)", 50},
        {"acestep-v15-xl-turbo", "XL Turbo (4B)", 8},
        {"acestep-v15-turbo-rl", "ACE-Step v1.5 Turbo RL", 8},
    };
    for (const auto& [id, text, steps] : dit) {
        EXPECT_EQ(ditLabel(id), text);
        // The result of fromRaw is dereferenced unchecked, so an id added to this table must be a
        // raw value the enum knows.
        EXPECT_EQ(ditSteps(*generation::params::fromRaw<generation::params::ACEStepModel>(id)),
                  steps)
            << id;
    }
    // Unknown ids are treated differently by the two menus. A DiT id is shown as it stands, while
    // an LM id falls back to "1.7B", without the "(Balanced)" that the real 1.7B model carries.
    EXPECT_EQ(ditLabel("my-own-dit"), "my-own-dit");
    EXPECT_EQ(lmLabel("acestep-5Hz-lm-0.6B"), "0.6B (Fast)");
    EXPECT_EQ(lmLabel("acestep-5Hz-lm-1.7B"), "1.7B (Balanced)");
    EXPECT_EQ(lmLabel("acestep-5Hz-lm-4B"), "4B (Best Quality)");
    EXPECT_EQ(lmLabel("acestep-5Hz-lm-9B"), "1.7B");
    // The two words stand on either side of the count, as in "Generate 1 Version" or "Add 3 to
    // Queue". While a run is going the count no longer affects the wording.
    EXPECT_EQ(generateWords(false, 1), (GenerateWords{"Generate", "Version"}));
    for (int n = 2; n <= 5; ++n) EXPECT_EQ(generateWords(false, n), (GenerateWords{"Generate", "Versions"}));
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(generateWords(true, n), (GenerateWords{"Add", "to Queue"}));
    // Spaces, tabs, returns and newlines all count as blank, alone or mixed. One other character
    // anywhere makes the style usable.
    for (const char* blank : {"", " ", "\n", " \n\t \r\n "}) EXPECT_TRUE(isBlankStyle(blank));
    for (const char* text : {"a", " a ", "\nrap\n"}) EXPECT_FALSE(isBlankStyle(text));
}

TEST(ProjectHeader, BlankStyleDisablesGenerateAndOneLetterEnablesIt) {
    HeaderRig rig;
    rig.params().setStyle(" \n  \n ");
    EXPECT_FALSE(rig.header.generateEnabled());
    // The presenter has to refuse by itself, not only through a greyed-out button: the call
    // reaches no action and does not start the lock either.
    rig.header.generate();
    EXPECT_EQ(rig.generated, 0);
    EXPECT_FALSE(rig.header.generateCooldown());
    // Created after the style went blank, so it counts only the change back to enabled.
    QSignalSpy enabled(&rig.header, &ProjectHeaderPresenter::generateEnabledChanged);
    rig.params().setStyle(" \n a\n ");
    EXPECT_TRUE(rig.header.generateEnabled());
    EXPECT_EQ(enabled.count(), 1);
    // Another letter changes nothing the header shows.
    rig.params().setStyle(" \n ab\n ");
    EXPECT_EQ(enabled.count(), 1);
}

TEST(ProjectHeader, ABlankStyleSendsNothing) {
    HeaderRig rig;
    // Without an action the click would go to the real run, so this covers the whole path to the
    // back end and not just the counter.
    rig.header.setActions({});  // the workspace's own run
    rig.params().setStyle("\n \n");
    rig.header.generate();
    // The condition never holds, so drive runs to its limit. That gives a request sent by mistake
    // time to arrive before the counts are read.
    rig.drive([&] { return false; }, 300);
    EXPECT_EQ(rig.sent("validate_ace_step"), 0);
    EXPECT_EQ(rig.sent("generate_music"), 0);
    EXPECT_TRUE(rig.presenter->variants().empty());
    EXPECT_FALSE(rig.presenter->showGenerationError());
}

TEST(ProjectHeader, GenerateLocksForTwoSecondsFromTheClick) {
    HeaderRig rig;
    QSignalSpy lock(&rig.header, &ProjectHeaderPresenter::generateCooldownChanged);
    rig.header.generate();
    EXPECT_EQ(rig.generated, 1);
    EXPECT_TRUE(rig.header.generateCooldown());
    EXPECT_FALSE(rig.header.generateEnabled());
    // Clicks at 1.0 s and 1.999 s are dropped and do not extend the lock. If either restarted it,
    // the lock would still be closed at 2.0 s and the check below would fail.
    rig.clock.advance(1.0);
    rig.header.generate();
    rig.clock.advance(0.999);
    rig.header.generate();
    EXPECT_EQ(rig.generated, 1);
    rig.clock.advance(0.001);  // 2.0 s after the click
    EXPECT_FALSE(rig.header.generateCooldown());
    EXPECT_TRUE(rig.header.generateEnabled());
    rig.header.generate();
    EXPECT_EQ(rig.generated, 2);
    // Closed by the first click, opened at 2.0 s, closed again by the second accepted click.
    EXPECT_EQ(lock.count(), 3);
}

TEST(ProjectHeader, TheLockStaysWithThePresenterNotTheRun) {
    HeaderRig rig;
    rig.header.setActions({});  // the workspace's own run
    rig.settings.setGenerationMode(GenerationMode::remoteOnly);  // no installation check
    // The queue counts as busy from here to the end, so the lock opening after 2 s shows that it
    // is timed from the click and does not wait for the run.
    rig.holdQueueProcessing();
    rig.header.generate();
    EXPECT_EQ(rig.presenter->variants().size(), 1u);  // the run went straight onto the queue
    EXPECT_TRUE(rig.header.generateCooldown());
    rig.clock.advance(2.0);
    EXPECT_FALSE(rig.header.generateCooldown());
    // isGenerating does not disable it: a click adds another run.
    rig.header.generate();
    EXPECT_EQ(rig.presenter->variants().size(), 2u);
}

TEST(ProjectHeader, ProcessingShowsAddToQueueAndStopAndDisablesTheWorkspaceButtons) {
    HeaderRig rig;
    // One kept track in a session makes Clear and Save enabled at the start. Without it, finding
    // them disabled during processing would prove nothing.
    rig.session(2, 1);
    rig.params().setVariantCount(3);
    EXPECT_EQ(rig.header.selectedTracksCount(), 1);
    EXPECT_TRUE(rig.header.importEnabled());
    EXPECT_TRUE(rig.header.clearEnabled());
    EXPECT_TRUE(rig.header.saveEnabled());
    EXPECT_FALSE(rig.header.isGenerating());
    EXPECT_EQ(rig.header.generateLead(), "Generate");
    EXPECT_EQ(rig.header.generateTrail(), "Versions");
    EXPECT_FALSE(rig.header.generateAddsToQueue());

    QSignalSpy lead(&rig.header, &ProjectHeaderPresenter::generateLeadChanged);
    // The header must follow the queue's state by signal: nothing on the header is called between
    // this line and the checks. Generate is the one button that stays enabled, since a click now
    // adds to the queue.
    rig.holdQueueProcessing();
    EXPECT_TRUE(rig.header.isGenerating());
    EXPECT_EQ(rig.header.generateLead(), "Add");
    EXPECT_EQ(rig.header.variantCount(), 3);
    EXPECT_EQ(rig.header.generateTrail(), "to Queue");
    EXPECT_TRUE(rig.header.generateAddsToQueue());
    EXPECT_FALSE(rig.header.importEnabled());
    EXPECT_FALSE(rig.header.clearEnabled());
    EXPECT_FALSE(rig.header.saveEnabled());
    EXPECT_TRUE(rig.header.generateEnabled());
    EXPECT_EQ(lead.count(), 1);

    // Stopping through the header ends the queue's processing, and the words and buttons return to
    // their idle state from that alone.
    rig.header.stop();
    EXPECT_FALSE(rig.queue.isProcessing());
    EXPECT_FALSE(rig.header.isGenerating());
    EXPECT_EQ(rig.header.generateLead(), "Generate");
    EXPECT_TRUE(rig.header.clearEnabled());
}

TEST(ProjectHeader, VersionWordFollowsTheCount) {
    HeaderRig rig;
    // The last entry goes from 5 back to 1, so the change from plural to singular is checked as
    // well as the other way.
    const std::pair<int, const char*> table[] = {
        {1, "Version"}, {2, "Versions"}, {3, "Versions"}, {4, "Versions"}, {5, "Versions"}, {1, "Version"}};
    for (const auto& [n, word] : table) {
        // The header's setter writes into the workspace's parameters; the count is read back from
        // both places to show there is one value.
        rig.header.setVariantCount(n);
        EXPECT_EQ(rig.presenter->parameters().variantCount, n);
        EXPECT_EQ(rig.header.variantCount(), n);
        EXPECT_EQ(rig.header.generateLead(), "Generate");
        EXPECT_EQ(rig.header.generateTrail(), word) << n;
    }
}

TEST(ProjectHeader, TargetMenuOffersWhatThePoolAndTheKeyAllow) {
    // An empty key means no cloud key. The server count is the size of the pool before any server
    // is disabled.
    struct Case {
        std::string name;
        int servers;
        bool disableThem;
        std::string key;
        std::vector<std::string> texts;
    };
    const std::vector<std::string> base{"Local (this computer)", "Auto"};
    const std::vector<std::string> remote{"-", "Remote Only", "Both (Parallel)"};
    const std::vector<std::string> cloud{"-", "Cloud Only", "Local + Cloud"};
    // The first list is taken by value, so joining leaves the shared base list as it was for the
    // next case.
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The order is fixed: the two local items, then the server group, then the cloud group, the
    // last two each led by a divider. A group that is not offered leaves no divider behind. With
    // one disabled server the menu equals the base list, so it is enabled servers that count and
    // not the size of the pool.
    const Case cases[] = {
        {"no server, no key", 0, false, "", base},
        {"an enabled server", 1, false, "", join(base, remote)},
        {"only a disabled server", 1, true, "", base},
        {"a cloud key", 0, false, "sk-1", join(base, cloud)},
        {"both", 2, false, "sk-1", join(join(base, remote), cloud)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderRig rig;
        rig.usePool(c.servers);
        if (c.disableThem)
            for (auto s : rig.pool->servers()) {
                // This changes a copy of the server, so nothing reaches the pool until
                // updateServer writes it back.
                s.isEnabled = false;
                rig.pool->updateServer(s);
            }
        rig.settings.setAceCloudAPIKey(QString::fromStdString(c.key));
        EXPECT_EQ(rig.targetTexts(), c.texts);
    }
}

TEST(ProjectHeader, ChoosingATargetWritesTheSharedSettings) {
    HeaderRig rig;
    rig.settings.setAceCloudAPIKey("sk-1");
    QSignalSpy name(&rig.header, &ProjectHeaderPresenter::targetNameChanged);
    // Targets are chosen by their raw text, the same form the menu items carry under "mode". The
    // name, symbol and cloud status are all derived from the setting that this call writes.
    rig.header.chooseTarget("cloud_only");
    EXPECT_EQ(rig.settings.generationMode(), GenerationMode::cloudOnly);
    EXPECT_EQ(rig.header.targetName(), "Cloud Only");
    EXPECT_EQ(rig.header.targetSymbol(), "cloud");
    EXPECT_TRUE(rig.header.showCloudStatus());
    EXPECT_FALSE(rig.header.cloudKeyMissing());
    EXPECT_EQ(name.count(), 1);
    rig.header.chooseTarget("local_only");
    EXPECT_EQ(rig.header.targetName(), "Local Only");
    EXPECT_EQ(rig.header.targetSymbol(), "desktopcomputer");
    EXPECT_FALSE(rig.header.showCloudStatus());
    // A text that names no target changes nothing.
    rig.header.chooseTarget("everywhere");
    EXPECT_EQ(rig.settings.generationMode(), GenerationMode::localOnly);
}

TEST(ProjectHeader, CloudOnlyWithoutAKeyWarnsAndOffersNoCloudItems) {
    HeaderRig rig;
    rig.settings.setGenerationMode(GenerationMode::cloudOnly);  // set elsewhere
    EXPECT_TRUE(rig.header.showCloudStatus());
    EXPECT_TRUE(rig.header.cloudKeyMissing());
    // The menu depends on the key and not on the current mode, so Cloud Only is left out even
    // while it is the selected target.
    EXPECT_EQ(rig.targetTexts(), (std::vector<std::string>{"Local (this computer)", "Auto"}));
    EXPECT_EQ(rig.header.targetItems()[0].toMap()["mode"], "local_only");
    EXPECT_EQ(rig.header.targetItems()[1].toMap()["mode"], "auto");
    rig.settings.setAceCloudAPIKey("sk-2");
    EXPECT_FALSE(rig.header.cloudKeyMissing());
    // Emptying the key brings the warning back, so the header has to follow the setting both ways.
    rig.settings.setAceCloudAPIKey("");
    EXPECT_TRUE(rig.header.cloudKeyMissing());
}

TEST(ProjectHeader, ChoosingAModelSetsItsStepsEvenWhenAlreadyChosen) {
    HeaderRig rig;
    rig.settings.setGenerationMode(GenerationMode::both);  // every model may be chosen
    rig.header.chooseModel("acestep-v15-sft");
    EXPECT_EQ(rig.presenter->parameters().model, "acestep-v15-sft");
    EXPECT_EQ(rig.presenter->parameters().numInferenceSteps, 50);
    EXPECT_EQ(rig.header.ditLabel(), "ACE-Step v1.5 SFT");
    rig.header.chooseModel("acestep-v15-turbo");
    EXPECT_EQ(rig.presenter->parameters().numInferenceSteps, 8);
    // A step count set by hand, here 20, is put back to 8 by choosing the model that is already
    // selected. An early return in chooseModel for an unchanged id would break this.
    rig.params().setNumInferenceSteps(20);
    rig.header.chooseModel("acestep-v15-turbo");
    EXPECT_EQ(rig.presenter->parameters().numInferenceSteps, 8);
    rig.header.chooseModel("acestep-v15-xl-base");
    EXPECT_EQ(rig.presenter->parameters().numInferenceSteps, 50);
    EXPECT_EQ(rig.checkedCount(rig.header.ditItems()), 1);
    EXPECT_TRUE(rig.ditItem("acestep-v15-xl-base")["checked"].toBool());
}

TEST(ProjectHeader, AvailabilityMarksFromTheEngineFolder) {
    HeaderRig rig;
    // Only the turbo model's checkpoint folder exists.
    const QString engine = rig.tmp.path() + "/ACE-Step";
    // The folder is left empty: its existence is enough for the model to be marked available.
    ASSERT_TRUE(QDir().mkpath(engine + "/checkpoints/acestep-v15-turbo"));
    rig.settings.setAceStepPath(engine);
    rig.header.refresh();
    QVariantList ids;
    for (const QVariant& v : rig.header.ditItems()) ids.push_back(v.toMap()["id"]);
    // The menu order is fixed and does not depend on what is installed. The Turbo RL model has a
    // label but is not offered.
    EXPECT_EQ(ids, (QVariantList{"acestep-v15-turbo", "acestep-v15-sft", "acestep-v15-base",
                                 "acestep-v15-xl-base", "acestep-v15-xl-sft",
                                 "acestep-v15-xl-turbo"}));
    // Here only: the rest are unavailable and cannot be chosen.
    EXPECT_EQ(rig.ditItem("acestep-v15-turbo")["availability"], "available");
    EXPECT_TRUE(rig.ditItem("acestep-v15-turbo")["enabled"].toBool());
    EXPECT_EQ(rig.ditItem("acestep-v15-sft")["availability"], "unavailable");
    EXPECT_FALSE(rig.ditItem("acestep-v15-sft")["enabled"].toBool());
    // The presenter refuses an unavailable model even when called directly, so the turbo model
    // stays selected.
    rig.header.chooseModel("acestep-v15-sft");
    EXPECT_EQ(rig.presenter->parameters().model, "acestep-v15-turbo");
    // Here or on servers whose lists are not known: the rest are not yet known, and can be chosen.
    rig.settings.setGenerationMode(GenerationMode::both);
    EXPECT_EQ(rig.ditItem("acestep-v15-turbo")["availability"], "available");
    EXPECT_EQ(rig.ditItem("acestep-v15-sft")["availability"], "unknown");
    EXPECT_TRUE(rig.ditItem("acestep-v15-sft")["enabled"].toBool());
    rig.header.chooseModel("acestep-v15-sft");
    EXPECT_EQ(rig.presenter->parameters().model, "acestep-v15-sft");
    // A folder made while the menu is closed shows when it opens (its refresh).
    ASSERT_TRUE(QDir().mkpath(engine + "/checkpoints/acestep-v15-base"));
    rig.settings.setGenerationMode(GenerationMode::localOnly);
    rig.header.refresh();
    EXPECT_EQ(rig.ditItem("acestep-v15-base")["availability"], "available");
}

TEST(ProjectHeader, LabelsOfIdsTheMenusDoNotOffer) {
    HeaderRig rig;
    // The model is set on the form directly, past the menu. The label must still name it, while no
    // menu item carries a check mark.
    rig.params().setModel("acestep-v15-turbo-rl");
    EXPECT_EQ(rig.header.ditLabel(), "ACE-Step v1.5 Turbo RL");
    EXPECT_EQ(rig.checkedCount(rig.header.ditItems()), 0);
    rig.params().setModel("community-dit-7");
    EXPECT_EQ(rig.header.ditLabel(), "community-dit-7");
    EXPECT_EQ(rig.checkedCount(rig.header.ditItems()), 0);

    rig.params().setLmModel("acestep-5Hz-lm-9B");
    EXPECT_EQ(rig.header.lmLabel(), "1.7B");
    EXPECT_EQ(rig.checkedCount(rig.header.lmItems()), 0);
    // Choosing an offered model replaces the unknown id and brings the single check mark back.
    rig.header.chooseLmModel("acestep-5Hz-lm-4B");
    EXPECT_EQ(rig.presenter->parameters().lmModel, "acestep-5Hz-lm-4B");
    EXPECT_EQ(rig.header.lmLabel(), "4B (Best Quality)");
    EXPECT_EQ(rig.checkedCount(rig.header.lmItems()), 1);
    EXPECT_EQ(rig.header.lmItems().size(), 3);
}

TEST(ProjectHeader, SaveNeedsAKeptVersionAndClearASession) {
    HeaderRig rig;
    EXPECT_FALSE(rig.header.clearEnabled());
    EXPECT_FALSE(rig.header.saveEnabled());
    // A session with nothing kept separates the two rules: Clear needs only a session, Save needs
    // at least one track marked Keep.
    rig.session(2, 0);
    EXPECT_TRUE(rig.header.clearEnabled());
    EXPECT_FALSE(rig.header.saveEnabled());
    EXPECT_EQ(rig.header.selectedTracksCount(), 0);
    // A copy is taken, changed and written back through the store. The store's update is what
    // tells the header to count again.
    auto track = rig.store->currentSession()->stagingTracks[1];
    track.isMarkedForKeep = true;
    rig.store->updateStagingTrack(track);
    EXPECT_EQ(rig.header.selectedTracksCount(), 1);
    EXPECT_TRUE(rig.header.saveEnabled());
    // Import shows the picker (once); closing it with no file changes nothing and logs nothing.
    QSignalSpy picker(&rig.header, &ProjectHeaderPresenter::showingImportPickerChanged);
    const std::size_t linesBefore = rig.log.lines().size();
    rig.header.importForAnalysis();
    rig.header.importForAnalysis();
    EXPECT_TRUE(rig.header.showingImportPicker());
    rig.header.handleImportCancelled();
    EXPECT_FALSE(rig.header.showingImportPicker());
    // One change for opening and one for closing; the second request while the picker is open must
    // not signal.
    EXPECT_EQ(picker.size(), 2);
    EXPECT_EQ(rig.log.lines().size(), linesBefore);
    // The kept track has no file: nothing is saved, it stays kept and Save stays enabled.
    rig.header.saveSelectedToLibrary();
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("[INFO] Saved ") > 0; }, 30000));
    EXPECT_EQ(rig.log.count("[INFO] Saved 0 track(s) to library"), 1);
    // A track leaves the session only once it has been saved, so a save of 0 tracks leaves both
    // where they were.
    EXPECT_EQ(rig.store->currentSession()->stagingTracks.size(), 2u);
    EXPECT_TRUE(rig.store->currentSession()->stagingTracks[1].isMarkedForKeep);
    EXPECT_TRUE(rig.header.saveEnabled());
}

// The header over the real library store too, on the same data folder; the
// back end answers lyric timing requests.
struct SaveRig : HeaderRig {
    // Built from the data folder and clock of the base, which exist by then, so saved files and
    // virtual time are shared with the workspace. The callback discards its text.
    library::LibraryStore library{files, clock, [](const std::string&) {}};

    SaveRig()
        : HeaderRig(validScenario() +
                    "on generate_lyrics_timestamps written {\"output_path\":\"/tmp/none.lrc\"}\n") {
        // The stores are handed over as one set, so the ones the base built are passed again next
        // to the library.
        presenter->setStores(WorkspaceStores{&library, nullptr, bridge.get(), &coordinator,
                                             store.get(), &queue, &settings, pool.get(),
                                             &availability});
        // Bound a second time, because the base constructor bound the header before the workspace
        // had this library.
        header.setWorkspace(presenter.get());
    }
    // A staging track of the current session (made first), its sox file there unless `withFile` is false.
    void staged(const std::string& variantId, const std::string& title, bool keep,
                bool withFile = true) {
        if (!store->currentSession()) store->createNewSession(presenter->parameters());
        generation::params::StagingTrack t{};
        t.id = QUuid::createUuid();
        t.variantId = variantId;
        t.title = title;
        // The name is relative to the staging folder, such as "a/out.wav" for variant a, giving
        // each variant a folder of its own.
        t.audioFileName = variantId + "/out.wav";
        t.isMarkedForKeep = keep;
        if (withFile) makeWav(staging() + "/" + QString::fromStdString(t.audioFileName));
        store->addStagingTrack(t);
    }
    // Counts by method name. A request without a method reads as empty text and is not counted.
    int lyricRequests() const {
        int n = 0;
        for (const auto& r : requests()) n += r.value("method", "") == "generate_lyrics_timestamps";
        return n;
    }
};

TEST(ProjectHeaderSave, KeptVersionsGoToTheLibraryFiledWithTheFormsParameters) {
    SaveRig rig;
    rig.params().setArtist("Nova");
    rig.params().setAlbum("Blue Hour");
    // Four cases in one session: a and b are kept and have files, gone is kept but has none, and c
    // has a file but is not kept. Only a and b should reach the library.
    rig.staged("a", "Version A", true);
    rig.staged("gone", "Version G", true, false);
    rig.staged("b", "Version B", true);
    rig.staged("c", "Version C", false);
    // The form changes after the run: the saved tracks carry what it says now.
    rig.params().setBpm(133);
    rig.params().setLyrics("la la la");
    ASSERT_TRUE(rig.header.saveEnabled());
    ASSERT_TRUE(rig.header.clearEnabled());
    QSignalSpy progress(&rig.header, &ProjectHeaderPresenter::showSaveProgressChanged);
    rig.header.saveSelectedToLibrary();
    // The copies run on the store's worker: the session's files stay put
    // meanwhile, and after 0.5 s the save shows it is under way.
    EXPECT_FALSE(rig.header.saveEnabled());
    EXPECT_FALSE(rig.header.clearEnabled());
    EXPECT_FALSE(rig.header.showSaveProgress());
    rig.header.saveSelectedToLibrary();  // a second click while it runs does nothing
    // The two steps add up to exactly the delay: the sign is off 1 ms before it and on at it.
    rig.clock.advance(kSaveProgressDelay - 0.001);
    EXPECT_FALSE(rig.header.showSaveProgress());
    rig.clock.advance(0.001);
    EXPECT_TRUE(rig.header.showSaveProgress());
    EXPECT_EQ(rig.log.count("[INFO] Saved "), 0);
    // Advancing the clock does not finish the save; the wait here lets the worker's result come
    // back. The log line is the mark that the save is over.
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("[INFO] Saved ") > 0; }, 30000));
    EXPECT_FALSE(rig.header.showSaveProgress());
    // Shown once and hidden once, so the dropped second click did not start a sign of its own.
    EXPECT_EQ(progress.count(), 2);

    EXPECT_EQ(rig.log.count("[INFO] Saved 2 track(s) to library"), 1);
    // B was added last, so it leads.
    const auto& tracks = rig.library.tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].title, "Version B");
    EXPECT_EQ(tracks[1].title, "Version A");
    for (const auto& t : tracks) {
        SCOPED_TRACE(t.title);
        // The tempo was set to 133 after the tracks were staged, and it must be in both the track
        // and the parameters stored with it.
        EXPECT_EQ(t.bpm, 133);
        ASSERT_TRUE(t.generationParams);
        EXPECT_EQ(t.generationParams->bpm, 133);
        // Filed by artist and album, the file there.
        EXPECT_EQ(QString::fromStdString(t.audioFileName).section('/', 0, 1), "Nova/Blue Hour")
            << t.audioFileName;
        EXPECT_TRUE(QFileInfo::exists(rig.audio() + "/" + QString::fromStdString(t.audioFileName)));
    }
    // The library file on disk holds both.
    rig.library.waitForSaves();
    const QByteArray stored = readBytes(rig.files.libraryURL());
    EXPECT_TRUE(stored.contains("Version A") && stored.contains("Version B"));
    // The missing one stays, kept; the unkept one stays; Save stays enabled.
    const auto& left = rig.store->currentSession()->stagingTracks;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].variantId, "gone");
    EXPECT_TRUE(left[0].isMarkedForKeep);
    EXPECT_EQ(left[1].variantId, "c");
    EXPECT_TRUE(rig.header.saveEnabled());
    // Lyrics: the form has some, so the back end is asked to time them, for
    // the files where the filing put them.
    ASSERT_TRUE(rig.drive([&] { return rig.lyricRequests() == 2; }, 30000));
    for (const auto& r : rig.requests()) {
        if (r.value("method", "") != "generate_lyrics_timestamps") continue;
        const std::string audio = r["params"].value("audio_path", "");
        // The path must be the one in the library folders. The staging path would not do, since
        // the saved tracks have left the session.
        EXPECT_NE(audio.find("/Nova/Blue Hour/"), std::string::npos) << audio;
        EXPECT_EQ(r["params"].value("lyrics", ""), "la la la");
    }
}

TEST(ProjectHeaderSave, NoLyricsStartsNoTimingAndNoSessionSavesNothing) {
    SaveRig rig;
    rig.staged("a", "Version A", true);
    rig.header.saveSelectedToLibrary();
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("[INFO] Saved ") > 0; }, 30000));
    EXPECT_FALSE(rig.header.showSaveProgress());  // done within 0.5 s of the virtual clock
    EXPECT_EQ(rig.log.count("[INFO] Saved 1 track(s) to library"), 1);
    ASSERT_EQ(rig.library.tracks().size(), 1u);
    // Gives a request that was queued after the save a chance to go out, so that a count of 0
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.lyricRequests(), 0);

    // With no session Save is disabled: nothing happens.
    SaveRig none;
    EXPECT_FALSE(none.header.saveEnabled());
    none.header.saveSelectedToLibrary();
    EXPECT_EQ(none.log.count("[INFO] Saved "), 0);
    EXPECT_TRUE(none.library.tracks().empty());
}

TEST(ProjectHeader, CancelKeepsEveryVersionAndDiscardClears) {
    HeaderRig rig;
    rig.session(1, 1);
    // The cards and the session's tracks are separate lists, here 3 and 1. Cancelling must leave
    // both alone and discarding must empty both.
    rig.addCards(3);
    rig.header.requestClear();
    EXPECT_TRUE(rig.header.showClearConfirmation());
    rig.header.cancelClear();
    EXPECT_FALSE(rig.header.showClearConfirmation());
    EXPECT_EQ(rig.presenter->variants().size(), 3u);
    EXPECT_TRUE(rig.store->currentSession());

    rig.header.requestClear();
    rig.header.discardAllTracks();
    EXPECT_FALSE(rig.header.showClearConfirmation());
    EXPECT_TRUE(rig.presenter->variants().empty());
    EXPECT_FALSE(rig.store->currentSession());
    EXPECT_FALSE(rig.header.clearEnabled());
    // Without a session Clear Studio asks nothing.
    rig.header.requestClear();
    EXPECT_FALSE(rig.header.showClearConfirmation());
}

TEST(ProjectHeader, NewSongResetsTheParametersOnly) {
    HeaderRig rig;
    // Drops the rig's actions so that New Song reaches the workspace's own reset.
    rig.header.setActions({});
    rig.addCards(2);
    rig.params().setStyle("Lo-fi");
    rig.header.newSong();
    // The style goes back to the form's default text, while both cards stay.
    EXPECT_EQ(rig.presenter->parameters().style, "Aggressive battle rap");
    EXPECT_EQ(rig.presenter->variants().size(), 2u);
}

TEST(ProjectHeaderImport, TheAnalysisSetsTheFormsTempoAndKey) {
    struct Case {
        const char* name;
        std::string answer;  // the double's action for "import_audio"
        // This field decides which half of the loop body runs: without a value the form must still
        // hold 90 and D minor.
        std::optional<double> bpm;  // none: the form is unchanged and the line is an error
        std::string key;
        std::string line;  // the log line's start
    };
    // Tempo and key are judged separately: a tempo sent as text falls back to 120 while the key
    // beside it is still used. An answer with no analysis is still a successful import, and it
    // overwrites the form with 120 and "Unknown". Only a bad reply or an error leaves the form
    // alone.
    const Case cases[] = {
        {"tempo and key", "wav {\"bpm\":128,\"key\":\"F minor\"}", 128, "F minor",
         "[INFO] Imported: "},
        {"tempo as text", "wav {\"bpm\":\"128\",\"key\":\"A major\"}", 120, "A major",
         "[INFO] Imported: "},
        {"no key", "wav {\"bpm\":128}", 128, "Unknown", "[INFO] Imported: "},
        {"no analysis", "wav", 120, "Unknown", "[INFO] Imported: "},
        {"copy path a number", "result {\"audio_path\":5}", std::nullopt, "",
         "[ERROR] Import error: Invalid response from backend."},
        {"error reply", "error {\"code\":-32000,\"message\":\"cannot read\"}", std::nullopt, "",
         "[ERROR] Import error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderRig rig(validScenario() + "on import_audio " + c.answer + "\n");
        // Neither value appears in the table or among the defaults, so an untouched form cannot be
        // mistaken for one filled with 120 and "Unknown".
        rig.params().setBpm(90);
        rig.params().setKey("D minor");
        rig.header.importForAnalysis();
        rig.header.handleImportFiles({QUrl::fromLocalFile("/music/song.wav")});
        EXPECT_FALSE(rig.header.showingImportPicker());
        // Waits for either outcome, so a case that ends the wrong way fails at the next check and
        // does not run out the time limit.
        ASSERT_TRUE(rig.drive([&] {
            return rig.log.count("[INFO] Imported: ") + rig.log.count("[ERROR] Import error: ") > 0;
        }, 30000));
        EXPECT_EQ(rig.log.count(c.line), 1);
        const auto request = rig.requests().back();
        EXPECT_EQ(request.value("method", ""), "import_audio");
        EXPECT_EQ(request["params"].value("file_path", ""), "/music/song.wav");
        if (!c.bpm) {
            EXPECT_EQ(rig.params().bpm(), 90);
            EXPECT_EQ(rig.params().key(), "D minor");
            continue;
        }
        EXPECT_EQ(rig.params().bpm(), *c.bpm);
        EXPECT_EQ(rig.params().key().toStdString(), c.key);
        // The copy the back end wrote, the tempo with a fraction, the key.
        const std::string copy =
            request["params"].value("output_dir", "") + "/import_audio.wav";
        // The log always shows one decimal, so 128 is written as "128.0". The choice of two texts
        // works because the table holds no tempo but 128 and 120; another value would need its own
        // text here.
        EXPECT_EQ(rig.log.count("[INFO] Imported: " + copy + ", BPM: " +
                                (*c.bpm == 128 ? "128.0" : "120.0") + ", Key: " + c.key),
                  1);
    }
}

TEST(ProjectHeaderImport, TwoImportsAnsweredInReverseOrderLeaveTheLaterAnswer) {
    // The first call's answer (128, F minor) comes after the second's (100, A major).
    HeaderRig rig(validScenario() +
                  "on import_audio next {\"audio_path\":\"/data/one.wav\",\"metadata\":"
                  "{\"bpm\":128,\"key\":\"F minor\"}}\n"
                  "on import_audio next {\"audio_path\":\"/data/two.wav\",\"metadata\":"
                  "{\"bpm\":100,\"key\":\"A major\"}}\n"
                  "on import_audio swap\n");
    rig.header.importForAnalysis();
    rig.header.handleImportFiles({QUrl::fromLocalFile("/music/one.wav")});
    // The Import button is usable again while the first waits.
    rig.header.importForAnalysis();
    EXPECT_TRUE(rig.header.showingImportPicker());
    rig.header.handleImportFiles({QUrl::fromLocalFile("/music/two.wav")});
    // Both answers must be in before the form is read, because the second to arrive changes it
    // again.
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("[INFO] Imported: ") == 2; }, 30000));
    const auto lines = rig.log.lines();
    std::vector<std::string> imported;
    // A search limited to position 0 tests for the prefix, which keeps other log lines out of the
    // order check.
    for (const auto& l : lines)
        if (l.rfind("[INFO] Imported: ", 0) == 0) imported.push_back(l);
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0], "[INFO] Imported: /data/two.wav, BPM: 100.0, Key: A major");
    EXPECT_EQ(imported[1], "[INFO] Imported: /data/one.wav, BPM: 128.0, Key: F minor");
    // Answers are applied as they arrive. The first file's answer comes last, so the form ends
    // with 128 and F minor although the second file was picked later.
    EXPECT_EQ(rig.params().bpm(), 128);
    EXPECT_EQ(rig.params().key(), "F minor");
}

TEST(ProjectHeaderImport, AStoppedBackEndOrAPickerErrorLogsOneLineAndChangesNothing) {
    HeaderRig rig;
    rig.params().setBpm(90);
    rig.params().setKey("D minor");
    rig.header.importForAnalysis();
    rig.header.handleImportError("The portal did not answer");
    EXPECT_FALSE(rig.header.showingImportPicker());
    EXPECT_EQ(rig.log.count("[ERROR] File picker error: The portal did not answer"), 1);

    rig.bridge->stop();
    // The stop takes effect later, so the import has to wait until the bridge reports that it is
    // disconnected; otherwise it could still meet a running back end.
    ASSERT_TRUE(rig.drive([&] { return !rig.bridge->isConnected(); }, 30000));
    rig.header.importForAnalysis();
    rig.header.handleImportFiles({QUrl::fromLocalFile("/music/song.wav")});
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("[ERROR] Import error: ") > 0; }, 30000));
    // The expected text is built from the error itself, so the test ties the log to that error and
    // not to a copy of its wording.
    EXPECT_EQ(rig.log.count("[ERROR] Import error: " +
                            backend::BackendError(backend::RPCClientError::notRunning())
                                .description()),
              1);
    // A failed import must not fall back to 120 and "Unknown", which are only for answers that
    // arrived without an analysis.
    EXPECT_EQ(rig.params().bpm(), 90);
    EXPECT_EQ(rig.params().key(), "D minor");
}

TEST(HeaderRules, ImportAnalysisDefaultsForWhatIsMissingOrMistyped) {
    using foundation::JSONValue;
    using O = JSONValue::Object;
    struct Case {
        const char* name;
        JSONValue analysis;
        ImportAnalysis want;
    };
    // A tempo must be a finite number and a key must be text; anything else gives 120 or "Unknown"
    // for that field. A value that is not an object, such as null or an array, is treated as
    // having neither field.
    const Case cases[] = {
        {"both", JSONValue(O{{"bpm", 128.0}, {"key", "F minor"}}), {128, "F minor"}},
        {"bpm text", JSONValue(O{{"bpm", "128"}}), {120, "Unknown"}},
        {"bpm not finite", JSONValue(O{{"bpm", std::nan("")}}), {120, "Unknown"}},
        {"bpm infinite", JSONValue(O{{"bpm", HUGE_VAL}}), {120, "Unknown"}},
        {"key a number", JSONValue(O{{"key", 5.0}}), {120, "Unknown"}},
        {"null", JSONValue(), {120, "Unknown"}},
        {"an array", JSONValue(JSONValue::Array{128.0}), {120, "Unknown"}},
    };
    for (const auto& c : cases) EXPECT_EQ(readImportAnalysis(c.analysis), c.want) << c.name;
    EXPECT_EQ(importLogText("/a/b.wav", {128.5, "C"}), "Imported: /a/b.wav, BPM: 128.5, Key: C");
    // A default-made analysis holds the same 120 and "Unknown" that the reader falls back to, so
    // the two must be changed together.
    EXPECT_EQ(importLogText("/a/b.wav", {}), "Imported: /a/b.wav, BPM: 120.0, Key: Unknown");
    const QStringList filters = importNameFilters();
    ASSERT_EQ(filters.size(), 3);
    // The first filter groups several formats, so the picker opens on all of them; the two after
    // it narrow the choice to one format each.
    EXPECT_TRUE(filters[0].contains("*.flac") && filters[0].contains("*.wav")) << filters[0].toStdString();
    EXPECT_EQ(filters[1], "WAV (*.wav)");
    EXPECT_EQ(filters[2], "MP3 (*.mp3)");
}

