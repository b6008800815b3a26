// The workspace's own actions on the real stores: clearing (the queue, the
// session and its files, the parameters, the sections, the player only when
// it plays a version), a new song, deleting one version (its waiting job,
// its staging track, its file only inside the staging folder) and the style
// caption's enhancement through the bridge over the back-end double.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "player_test_support.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;

namespace {

// A run of `n` local versions driven to its end: ready cards and staged files.
void actions_run_to_the_end(WorkspaceRig& rig, int n) {
    // A failed ASSERT in a helper returns from the helper alone and the test goes on, which is why
    // callers check the cards themselves afterwards.
    rig.presenter->parametersModel()->setVariantCount(n);
    rig.presenter->generateVariants();
    // The queue is first seen working, since a check for idleness made too early could pass before
    // the run has begun.
    ASSERT_TRUE(rig.drive([&] { return rig.queue.isProcessing(); }, 60000));
    ASSERT_TRUE(rig.driveUntilIdle());
}

// A run whose first job stays generating (its reply is held by the double)
// while the others wait.
void actions_hold_first_job(WorkspaceRig& rig, int n) {
    rig.presenter->parametersModel()->setVariantCount(n);
    rig.presenter->generateVariants();
    ASSERT_TRUE(rig.drive([&] { return rig.written().size() == 1; }, 60000));
}

// A test on this scenario has to call actions_release before it waits for the queue to go idle, or
// the held reply keeps the first job running.
std::string actions_held_scenario() {
    return validScenario() + "on generate_music hold\n";
}

// Every request sent before this reaches the double first: the marker's reply
// comes after them (it also lets held replies go).
void actions_release(WorkspaceRig& rig) {
    // Only the end of the call is awaited; what the marker answers is not looked at.
    auto done = rig.bridge->call("__release", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return done.isFinished(); }, 30000));
}

// Only the id and the path vary, so cards made here share the label A and tests tell them apart by
// id.
Variant actions_card(const std::string& id, std::optional<std::string> path) {
    return Variant{id, "A", "Version A", "Original parameters", 3, 88, "C major", 60,
                   VariantStatus{VariantStatus::ready{}}, std::move(path), "local"};
}

QString actions_write_file(const QString& path) {
    // Creates the missing parent folders too, such as S/v1 below the staging folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    // The tests that use this ask only whether the file exists, so four bytes will do.
    f.write("RIFF");
    return path;
}

}  // namespace

TEST(WorkspaceActions, ClearPausesOnlyAVersionsFileAndResetsEverything) {
    struct Case {
        std::string name;
        // What the player plays: a version's file (by its path as given), or a library file.
        std::function<QUrl(WorkspaceRig&, player::player_testing::PlayerRig&)> playing;
        // Whether clearing is expected to stop the playback.
        bool paused;
    };
    const Case cases[] = {
        {"a version's file",
         [](WorkspaceRig& r, auto&) {
             // Plays the second card's file, so a comparison with the first card alone would not
             // pass.
             return QUrl::fromLocalFile(QString::fromStdString(*r.presenter->variants()[1].audioPath));
         },
         true},
        {"a version's file under a path that is not clean",
         [](WorkspaceRig& r, auto&) {
             // Leaves the folder and enters it again, as in "/s/v1/../v1//take.wav". It names the
             // same file, but a plain text comparison with the card's path would miss it.
             const QFileInfo f(QString::fromStdString(*r.presenter->variants()[0].audioPath));
             return QUrl::fromLocalFile(f.absolutePath() + "/../" + f.dir().dirName() + "//" +
                                        f.fileName());
         },
         true},
        {"a library track", [](WorkspaceRig&, auto& audio) { return audio.make("song.wav", 10); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new workspace and player, so nothing cleared or still playing carries
        // over.
        WorkspaceRig rig;
        player::player_testing::PlayerRig audio;
        rig.presenter->setPlayer(&audio.player);
        // Style and tempo are moved off their defaults, or the checks on them after the clear
        // would pass without a reset.
        rig.presenter->parametersModel()->setStyle("Slow jazz");
        rig.presenter->parametersModel()->setBpm(140);
        actions_run_to_the_end(rig, 2);
        ASSERT_EQ(rig.presenter->variants().size(), 2u);
        ASSERT_TRUE(rig.store->currentSession());
        // The folder name is noted now because the session it comes from is gone after the clear.
        const QString sessionFolder =
            rig.staging() + "/" + uuidText(rig.store->currentSession()->id);
        // Without this, the later check that the folder has vanished would also hold if it had
        // never been made.
        ASSERT_TRUE(QFileInfo(sessionFolder).isDir());

        audio.player.load(c.playing(rig, audio));
        audio.player.play();
        ASSERT_TRUE(audio.player.isPlaying());
        // Read before the clear and compared afterwards: clearing may pause the player but must
        // not move its position.
        const double position = rig.presenter->currentPlaybackTime();

        rig.presenter->clearWorkspace();
        // Holds in both directions: a version's file is stopped, and a library track plays on.
        EXPECT_EQ(!audio.player.isPlaying(), c.paused);
        EXPECT_EQ(rig.queue.jobs().count(), 0);
        EXPECT_FALSE(rig.queue.isProcessing());
        EXPECT_FALSE(rig.store->currentSession());
        EXPECT_FALSE(QFileInfo::exists(sessionFolder));
        EXPECT_TRUE(rig.presenter->variants().empty());
        EXPECT_FALSE(rig.presenter->showQueuePanel());
        EXPECT_EQ(rig.presenter->parameters().style, "Aggressive battle rap");
        EXPECT_EQ(rig.presenter->parameters().bpm, 88);
        EXPECT_EQ(rig.presenter->parameters().variantCount, 1);
        const auto sections = defaultSections();
        // An ASSERT, because the loop below indexes the presenter's sections by the length of the
        // default list.
        ASSERT_EQ(rig.presenter->sections().size(), 6u);
        for (std::size_t i = 0; i < sections.size(); ++i)
            EXPECT_EQ(rig.presenter->sections()[i].label, sections[i].label);
        EXPECT_EQ(rig.presenter->currentPlaybackTime(), position);
        // Requests arrive in order, so once the marker is answered a cancel request sent by the
        // clear would have been recorded as well.
        actions_release(rig);
        EXPECT_EQ(rig.sent("cancel_generation"), 0);
        // The library track is still playing at this point.
        audio.player.stop();
    }
}

TEST(WorkspaceActions, ClearWhileALocalJobGeneratesSendsNoCancelRequest) {
    WorkspaceRig rig(actions_held_scenario());
    actions_hold_first_job(rig, 2);
    // Makes sure there is a running job to clear; with an idle queue the rest would prove little.
    ASSERT_TRUE(rig.queue.isProcessing());
    rig.presenter->clearWorkspace();
    EXPECT_EQ(rig.queue.jobs().count(), 0);
    EXPECT_FALSE(rig.queue.isProcessing());
    EXPECT_TRUE(rig.presenter->variants().empty());
    EXPECT_FALSE(rig.store->currentSession());
    // Lets the held reply go, so a result now arrives for a job that the queue no longer lists.
    actions_release(rig);
    EXPECT_EQ(rig.sent("cancel_generation"), 0);
    // Waits for the workers to end, so the late result has had its chance to do harm before the
    // last two checks.
    ASSERT_TRUE(rig.drive([&] { return !rig.anyWorkerRunning(); }));
    // The held result, answered after the clear, makes no card and no session.
    EXPECT_TRUE(rig.presenter->variants().empty());
    EXPECT_FALSE(rig.store->currentSession());
}

TEST(WorkspaceActions, ClearRestoresTheLanguageModelByMemory) {
    // The override is process-wide and is set before the workspace is built, so construction sees
    // 16 GiB too.
    foundation::setPhysicalMemoryBytesForTesting(16ULL << 30);
    {
        WorkspaceRig rig;
        // Neither expected result is this model, so a reset that did nothing could not pass.
        rig.presenter->parametersModel()->setLmModel("acestep-5Hz-lm-4B");
        rig.presenter->clearWorkspace();
        EXPECT_EQ(rig.presenter->parameters().lmModel, "acestep-5Hz-lm-0.6B");
        // The amount changes under the same workspace, which shows that memory is looked up at
        // each reset and not just once. The choice differs between 16 and 24 GiB.
        foundation::setPhysicalMemoryBytesForTesting(24ULL << 30);
        rig.presenter->resetParametersForNewSong();
        EXPECT_EQ(rig.presenter->parameters().lmModel, "acestep-5Hz-lm-1.7B");
    }
    // Lifts the override after the workspace is gone, so later tests in this process do not
    // inherit 24 GiB.
    foundation::setPhysicalMemoryBytesForTesting(std::nullopt);
}

TEST(WorkspaceActions, NewSongKeepsTheVersionsAndTheNextRunLabelsOnward) {
    WorkspaceRig rig;
    actions_run_to_the_end(rig, 2);
    ASSERT_EQ(rig.presenter->variants().size(), 2u);
    // Kept to show below that the session is the same one, not a new one with equal contents.
    const QUuid session = rig.store->currentSession()->id;
    // Both values differ from the defaults checked after the reset, a duration of 60 among them.
    rig.presenter->parametersModel()->setStyle("Lo-fi beats");
    rig.presenter->parametersModel()->setDuration(120);

    rig.presenter->resetParametersForNewSong();
    EXPECT_EQ(rig.presenter->parameters().style, "Aggressive battle rap");
    EXPECT_EQ(rig.presenter->parameters().duration, 60);
    EXPECT_EQ(rig.presenter->variants().size(), 2u);
    ASSERT_TRUE(rig.store->currentSession());
    EXPECT_EQ(rig.store->currentSession()->id, session);
    EXPECT_EQ(rig.store->currentSession()->stagingTracks.size(), 2u);

    // The helper sets the version count itself, so this run makes two cards whatever count the
    // reset left behind.
    actions_run_to_the_end(rig, 2);
    std::vector<std::string> labels;
    for (const auto& v : rig.presenter->variants()) labels.push_back(v.displayLabel);
    // The second run counts on from the two cards already there, so its labels are C and D and not
    // A and B again.
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(WorkspaceActions, DeletingAVersionRemovesItsWaitingJobButNotItsRunningOne) {
    WorkspaceRig rig(actions_held_scenario());
    actions_hold_first_job(rig, 2);
    // Copies taken before any deletion: the ids are still needed once the cards and jobs have left
    // their lists.
    const auto cards = rig.presenter->variants();
    ASSERT_EQ(cards.size(), 2u);
    const auto jobs = rig.jobsOfCards();
    ASSERT_EQ(jobs.size(), 2u);
    // The two deletions below mean different things only if one job is running and the other still
    // waits.
    ASSERT_TRUE(jobs[0].status.is(GenerationJobStatus::Kind::generating));
    ASSERT_TRUE(jobs[1].status.is(GenerationJobStatus::Kind::queued));

    // The waiting one: its card and its job go.
    rig.presenter->deleteVariant(QString::fromStdString(cards[1].id));
    EXPECT_EQ(rig.presenter->variants().size(), 1u);
    EXPECT_EQ(rig.queue.jobs().find(jobs[1].id), nullptr);

    // The running one: its card goes, its job runs on and its result is not staged.
    rig.presenter->deleteVariant(QString::fromStdString(cards[0].id));
    EXPECT_TRUE(rig.presenter->variants().empty());
    // An ASSERT, since the next line dereferences the result, and find gives null for a job that
    // is gone.
    ASSERT_NE(rig.queue.jobs().find(jobs[0].id), nullptr);
    EXPECT_TRUE(rig.queue.jobs().find(jobs[0].id)->status.is(GenerationJobStatus::Kind::generating));
    actions_release(rig);
    ASSERT_TRUE(rig.driveUntilIdle());
    // The job reaches its normal end without a card, so deleting the card does not turn it into a
    // failure.
    EXPECT_TRUE(rig.queue.jobs().find(jobs[0].id)->status.is(GenerationJobStatus::Kind::completed));
    EXPECT_TRUE(rig.presenter->variants().empty());
    ASSERT_TRUE(rig.store->currentSession());
    // The session itself stays; the finished job just adds no track to it, as its version is gone.
    EXPECT_TRUE(rig.store->currentSession()->stagingTracks.empty());
}

TEST(WorkspaceActions, DeleteRemovesOnlyFilesOfTheStagingFolder) {
    struct Case {
        std::string name;
        // The card's path from the staging folder and a folder outside the data folder.
        std::function<std::optional<QString>(const QString& staging, const QString& outside)> path;
        // Whether the file must have vanished after the deletion.
        bool fileDeleted;
        // Whether the refusal to delete must be logged. Both flags are false where there was
        // nothing to delete, with no path or with the file already gone.
        bool logged;
    };
    // The path through .. and the sibling folder both begin with the text of the staging path, so
    // a bare prefix comparison would wrongly delete them. The case without a path covers a card
    // that has no file to look for.
    const Case cases[] = {
        {"inside the staging folder",
         [](const QString& s, const QString&) { return s + "/S/v1/take.wav"; }, true, false},
        {"outside the data folder",
         [](const QString&, const QString& o) { return o + "/my song.wav"; }, false, true},
        {"out of the staging folder by ..",
         [](const QString& s, const QString&) { return s + "/../Audio/kept.wav"; }, false, true},
        {"a sibling folder that begins like it",
         [](const QString& s, const QString&) { return s + "2/v1/take.wav"; }, false, true},
        {"no file yet", [](const QString&, const QString&) { return std::nullopt; }, false, false},
        {"a file already gone",
         [](const QString& s, const QString&) { return s + "/S/v1/gone.wav"; }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceRig rig;
        // A folder of its own for each case, removed with its contents when the case ends.
        QTemporaryDir outside;
        const std::optional<QString> path = c.path(rig.staging(), outside.path());
        // The case named gone.wav is deliberately left without a file on disk.
        if (path && !path->endsWith("gone.wav")) actions_write_file(*path);
        // A session whose staging track belongs to the card, and another version's track.
        rig.store->createNewSession(rig.presenter->parameters());
        generation::params::StagingTrack mine{}, other{};
        mine.id = QUuid::createUuid();
        // Tracks belong to cards through this id: v1's must go with its card, while v2's must
        // survive.
        mine.variantId = "v1";
        other.id = QUuid::createUuid();
        other.variantId = "v2";
        rig.store->addStagingTrack(mine);
        rig.store->addStagingTrack(other);
        // The cards are put in directly, so no generation run is needed and their paths can be
        // chosen freely.
        rig.presenter->variantModel()->append(
            {actions_card("v1", path ? std::optional(path->toStdString()) : std::nullopt),
             actions_card("v2", std::nullopt)});
        // Counted first, so the difference taken below covers only what this deletion logs.
        const int before = rig.log.count("[INFO] Not deleting a file outside the staging folder: ");

        // Passes the card itself, unlike the test above, which deletes by id.
        rig.presenter->deleteVariant(rig.presenter->variants()[0]);
        ASSERT_EQ(rig.presenter->variants().size(), 1u);
        EXPECT_EQ(rig.presenter->variants()[0].id, "v2");
        ASSERT_EQ(rig.store->currentSession()->stagingTracks.size(), 1u);
        EXPECT_EQ(rig.store->currentSession()->stagingTracks[0].variantId, "v2");
        rig.store->finishFileWork();  // the files go on the session store's worker
        // Left out for gone.wav, where the file is missing anyway and would look as if it had been
        // deleted.
        if (path && !path->endsWith("gone.wav"))
            EXPECT_EQ(!QFileInfo::exists(*path), c.fileDeleted);
        // The full path must appear in the message, spelt as the card gave it, so the .. is still
        // in it.
        if (c.logged)
            EXPECT_EQ(rig.log.count("[INFO] Not deleting a file outside the staging folder: " +
                                    path->toStdString()),
                      1);
        EXPECT_EQ(rig.log.count("[INFO] Not deleting a file outside the staging folder: ") - before,
                  c.logged ? 1 : 0);
        // A missing file or a refused one is not an error, so no case may log one.
        EXPECT_EQ(rig.log.count("[ERROR] "), 0);
    }
}

TEST(WorkspaceActions, EnhancementReplacesTheStyleOrShowsTheAlert) {
    // The opening shared by the alerts of a failed attempt; each case adds its own reason after
    // it.
    const std::string advice =
        "Could not enhance the style description. Check that an LLM provider is configured in "
        "Settings > LLM.\n\n";
    struct Case {
        std::string name, scenario, style;
        std::optional<std::string> styleAfter;  // none: unchanged
        std::optional<std::string> alert;       // none: no alert
        // How many caption requests must reach the double: none for an empty style, otherwise one.
        int sent;
    };
    // Three of the failures differ in where they arise: a reply without the field, an error from
    // the server and no reply at all. Each must leave the style as it was.
    const Case cases[] = {
        {"a caption", "on enhance_caption result {\"enhanced_caption\":\"Gritty boom-bap rap\"}\n",
         "rap", "Gritty boom-bap rap", std::nullopt, 1},
        {"an empty style", "on enhance_caption result {\"enhanced_caption\":\"x\"}\n", "",
         std::nullopt, std::nullopt, 0},
        {"a reply without the caption", "on enhance_caption result {}\n", "rap", std::nullopt,
         advice + "Invalid response from backend.", 1},
        {"an error reply",
         "on enhance_caption error {\"code\":-32000,\"message\":\"no provider\"}\n", "rap",
         std::nullopt, advice + "Server error (-32000): no provider", 1},
        {"a stall past the time-out", "on enhance_caption silent\n", "rap", std::nullopt,
         advice + "Backend request timed out.", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceRig rig(c.scenario);
        rig.presenter->parametersModel()->setStyle(QString::fromStdString(c.style));
        // A value unlike the default, to show that an enhancement touches the style and no other
        // parameter.
        rig.presenter->parametersModel()->setBpm(101);
        // Set up before the call, because the flag is already switched on when enhanceCaption
        // returns.
        QSignalSpy enhancing(rig.presenter.get(), &EnhancedStudioPresenter::isEnhancingCaptionChanged);
        rig.presenter->enhanceCaption();
        EXPECT_EQ(rig.presenter->isEnhancingCaption(), c.sent > 0);
        // The 60 s time-out is the only long timer; virtual time steps over it.
        ASSERT_TRUE(rig.drive(
            [&] {
                // The clock moves only once the request is out and a timer is due within 61 s, so
                // the silent case reaches its time-out without a real minute passing.
                if (rig.sent("enhance_caption") > 0 && rig.clock.hasTimerWithin(61))
                    rig.clock.advance(1);
                return !rig.presenter->enhancing();
            },
            60000));
        // Flushes what was sent, so the count of 0 for the empty style does not just mean that a
        // request was still on its way.
        actions_release(rig);
        EXPECT_EQ(rig.sent("enhance_caption"), c.sent);
        if (c.sent) {
            // Without this flag the loop would pass even if no request matched.
            bool found = false;
            for (const auto& r : rig.requests())
                if (r.value("method", "") == "enhance_caption") {
                    // Compares the whole object, so an extra parameter fails the test as well as a
                    // wrong caption.
                    EXPECT_EQ(r["params"], (Json{{"caption", c.style}}));
                    found = true;
                }
            EXPECT_TRUE(found);
        }
        // An absent styleAfter falls back to the style the case began with.
        EXPECT_EQ(rig.presenter->parameters().style, c.styleAfter.value_or(c.style));
        EXPECT_EQ(rig.presenter->parameters().bpm, 101);
        EXPECT_FALSE(rig.presenter->isEnhancingCaption());
        // One signal when the flag goes on and one when it goes off; an empty style causes
        // neither.
        EXPECT_EQ(enhancing.count(), c.sent ? 2 : 0);
        EXPECT_EQ(rig.presenter->showEnhanceError(), c.alert.has_value());
        if (c.alert) {
            EXPECT_EQ(rig.presenter->enhanceErrorMessage().toStdString(), *c.alert);
            EXPECT_EQ(rig.log.count("[ERROR] Caption enhancement failed: "), 1);
        }
    }
}

TEST(WorkspaceActions, EnhancementWhileTheBackEndIsNotConnectedSaysSo) {
    // The double would answer with a new caption, so the unchanged style at the end shows that the
    // request was not made.
    WorkspaceRig rig("on enhance_caption result {\"enhanced_caption\":\"x\"}\n");
    rig.bridge->stop();
    // Stopping takes effect through the event loop, so the test waits until the bridge reports
    // itself disconnected.
    ASSERT_TRUE(rig.drive([&] { return !rig.bridge->isConnected(); }, 20000));
    rig.presenter->parametersModel()->setStyle("rap");
    rig.presenter->enhanceCaption();
    // Checked straight after the call without driving the loop: the refusal is immediate and
    // leaves no attempt pending.
    EXPECT_FALSE(rig.presenter->isEnhancingCaption());
    EXPECT_TRUE(rig.presenter->showEnhanceError());
    // This message stands alone, without the advice about the provider that opens the alerts of
    // failed requests.
    EXPECT_EQ(rig.presenter->enhanceErrorMessage().toStdString(),
              "Backend is not connected. Please wait for it to start or restart it in Settings.");
    EXPECT_EQ(rig.presenter->parameters().style, "rap");
    EXPECT_EQ(rig.sent("enhance_caption"), 0);
}
