// The generation run over the real session store, queue and bridge (the
// back-end double), with the self-hosted server and cloud doubles: labels,
// targets and services, completion into cards and staging tracks, mirroring
// of the queue's states, stop, and every failure leaving nothing queued.
#include <gtest/gtest.h>

#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;
using J = foundation::JSONValue;

namespace {

// Cards before the given index are skipped, so a test can look at the new labels alone; a start at
// or past the end gives an empty list.
std::vector<std::string> labelsOf(const std::vector<Variant>& cards, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < cards.size(); ++i)
        out.push_back(cards[i].displayLabel);
    return out;
}

// A completion as the queue reports it: the job as it ended, its file.
GenerationJob finishedJob(const WorkspaceRig& rig, int card) {
    // The card must already exist. Its job is matched by variant id and not by position, because
    // the queue can also hold a job that belongs to no card, such as the one from
    // holdQueueProcessing. The result is a copy, so a test may alter it without touching the
    // queue.
    const Variant& v = rig.presenter->variants()[std::size_t(card)];
    for (const auto& j : rig.queue.jobs().jobs())
        if (j.variantId == v.id) return j;
    // A missing job is recorded as a failure and the test goes on with a default job, since
    // ADD_FAILURE does not return.
    ADD_FAILURE() << "no job for card " << card;
    return {};
}

}  // namespace

TEST(GenerationRun, LabelsFollowTheVersionsAlreadyThere) {
    // The label comes from the place in the whole card list: with 25 cards there, the three new
    // ones take positions 25, 26 and 27, hence "Z", "27" and "28".
    struct Case {
        int existing, count;
        std::vector<std::string> labels;
    } cases[] = {{3, 2, {"D", "E"}}, {25, 3, {"Z", "27", "28"}}, {0, 1, {"A"}}};
    for (const auto& c : cases) {
        WorkspaceRig rig;
        // The hold comes before the run so that the new jobs wait behind the one it leaves in the
        // queue; otherwise they could start, and the queued states checked below would not last.
        rig.holdQueueProcessing();
        rig.addCards(c.existing);
        rig.presenter->parametersModel()->setVariantCount(c.count);
        rig.presenter->proceedWithGeneration();
        const auto& cards = rig.presenter->variants();
        // Read straight after the call with no event loop driven by the test, so the cards have to
        // be there when it returns.
        ASSERT_EQ(cards.size(), std::size_t(c.existing + c.count));
        EXPECT_EQ(labelsOf(cards, std::size_t(c.existing)), c.labels);
        for (std::size_t i = std::size_t(c.existing); i < cards.size(); ++i) {
            EXPECT_EQ(cards[i].title, "Version " + cards[i].displayLabel);
            EXPECT_EQ(cards[i].status, VariantStatus{VariantStatus::queued{}});
            EXPECT_EQ(cards[i].note, "Queued");
            EXPECT_EQ(cards[i].rating, 3);
            EXPECT_EQ(cards[i].bpm, 88.0);
            EXPECT_EQ(cards[i].generatedBy, "local");
            EXPECT_EQ(cards[i].id.size(), 8u);
        }
        // One job per new card, in order, after the job already queued.
        const auto jobs = rig.jobsOfCards();
        ASSERT_EQ(jobs.size(), std::size_t(c.count));
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            EXPECT_EQ(jobs[i].displayLabel, c.labels[i]);
            EXPECT_EQ(jobs[i].sessionId, rig.store->currentSession()->id);
            EXPECT_EQ(jobs[i].status, GenerationJobStatus::queued());
            EXPECT_EQ(jobs[i].parameters, rig.presenter->parameters());
        }
        // The one job more is the one that holds the queue; jobsOfCards leaves it out.
        EXPECT_EQ(rig.queue.jobs().count(), c.count + 1);
    }
}

TEST(GenerationRun, TargetsAndServicesByMode) {
    using T = GenerationTarget;
    const T L = T::local, R = T::remote, C = T::cloud;
    // The remote and cloud flags say whether the run made that service, which takes both a job
    // with that target and its address or key. The third row sets address and key, but auto picks
    // remote for all three jobs, so no cloud service is made.
    struct Case {
        GenerationMode mode;
        bool address, key;
        std::vector<T> targets;
        bool remote, cloud;
        std::vector<std::string> notes;
    } cases[] = {
        {GenerationMode::both, true, false, {L, R, L}, true, false,
         {"Queued", "Queued (remote)", "Queued"}},
        {GenerationMode::localAndCloud, false, true, {L, C, L}, false, true,
         {"Queued", "Queued (cloud)", "Queued"}},
        {GenerationMode::autoMode, true, true, {R, R, R}, true, false,
         {"Queued (remote)", "Queued (remote)", "Queued (remote)"}},
        {GenerationMode::autoMode, false, true, {C, C, C}, false, true,
         {"Queued (cloud)", "Queued (cloud)", "Queued (cloud)"}},
        {GenerationMode::autoMode, false, false, {L, L, L}, false, false,
         {"Queued", "Queued", "Queued"}},
        // A remote job without an address and a cloud job without a key are queued all the same.
        {GenerationMode::remoteOnly, false, false, {R, R, R}, false, false,
         {"Queued (remote)", "Queued (remote)", "Queued (remote)"}},
        {GenerationMode::cloudOnly, false, false, {C, C, C}, false, false,
         {"Queued (cloud)", "Queued (cloud)", "Queued (cloud)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ai_settings::rawValue(c.mode).toStdString());
        WorkspaceRig rig;
        rig.settings.setGenerationMode(c.mode);
        if (c.address) rig.settings.setAceStepServerURL("http://127.0.0.1:9");
        if (c.key) rig.settings.setAceCloudAPIKey("sk-cloud");
        // The held queue keeps the jobs from starting, so nothing has to answer at the address
        // above.
        rig.holdQueueProcessing();
        rig.presenter->parametersModel()->setVariantCount(3);
        rig.presenter->proceedWithGeneration();
        const auto jobs = rig.jobsOfCards();
        ASSERT_EQ(jobs.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(jobs[i].target, c.targets[i]) << i;
            EXPECT_EQ(rig.presenter->variants()[i].note, c.notes[i]) << i;
            // The source is named per card: a fixed word for local and cloud, the server address
            // itself for remote, which is empty when none is set.
            const std::string by = c.targets[i] == L   ? "local"
                                   : c.targets[i] == C ? "ace-music-cloud"
                                                       : (c.address ? "http://127.0.0.1:9" : "");
            EXPECT_EQ(rig.presenter->variants()[i].generatedBy, by) << i;
        }
        EXPECT_EQ(rig.presenter->lastRunMadeRemoteService(), c.remote);
        EXPECT_EQ(rig.presenter->lastRunMadeCloudService(), c.cloud);
    }
}

TEST(GenerationRun, CountBelowOneBuildsAndStartsNothing) {
    // Zero and a negative count are treated alike, as nothing to do: no alert is raised and not
    // even a session is created.
    for (int count : {0, -2}) {
        WorkspaceRig rig;
        rig.presenter->parametersModel()->setVariantCount(count);
        rig.presenter->proceedWithGeneration();
        EXPECT_EQ(rig.queue.jobs().count(), 0);
        EXPECT_TRUE(rig.presenter->variants().empty());
        EXPECT_FALSE(rig.queue.isProcessing());
        EXPECT_FALSE(rig.presenter->showGenerationError());
        EXPECT_FALSE(rig.store->currentSession());
    }
}

TEST(GenerationRun, CompletionMakesTheCardReadyAndStagesItMarkedToKeep) {
    WorkspaceRig rig;
    rig.holdQueueProcessing();
    rig.presenter->parametersModel()->setVariantCount(3);
    rig.presenter->parametersModel()->setBpm(97);
    rig.presenter->parametersModel()->setKey("G minor");
    rig.presenter->parametersModel()->setStyle(std::string(50, 's').c_str());
    rig.presenter->proceedWithGeneration();
    // Copied, not referenced, because the completions below change the current session; the id is
    // what the later checks need.
    const auto session = *rig.store->currentSession();
    const QString folder = rig.staging() + "/" + uuidText(session.id) + "/";

    // The third card (position 2) finishes first, without a tempo in its metadata.
    GenerationJob third = finishedJob(rig, 2);
    // Watches the rows so that one completion can be seen to signal one change, for row 2 alone.
    QSignalSpy rows(rig.presenter->variantModel(), &QAbstractItemModel::dataChanged);
    const QString path = folder + QString::fromStdString(third.variantId) + "/generate_music.wav";
    rig.presenter->handleJobCompleted(third, QUrl::fromLocalFile(path),
                                      J(J::Object{{"key", "D major"}, {"duration", 31.5}}));
    const Variant& card = rig.presenter->variants()[2];
    EXPECT_EQ(card.status, VariantStatus{VariantStatus::ready{}});
    EXPECT_EQ(card.note, "Alternative arrangement");
    EXPECT_EQ(card.audioPath, path.toStdString());
    EXPECT_EQ(card.bpm, 97.0);
    EXPECT_EQ(card.key, "D major");
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), 2);

    ASSERT_EQ(rig.store->currentSession()->stagingTracks.size(), 1u);
    // A reference into the current session, so it is read before the next completion adds a track.
    const generation::params::StagingTrack& t = rig.store->currentSession()->stagingTracks[0];
    EXPECT_EQ(t.variantId, card.id);
    EXPECT_EQ(t.title, std::string(50, 's') + " (C)");
    EXPECT_EQ(t.audioFileName,
              uuidText(session.id).toStdString() + "/" + third.variantId + "/generate_music.wav");
    EXPECT_EQ(t.note, "Alternative arrangement");
    EXPECT_EQ(t.rating, 0);
    // The card and the track treat a missing tempo differently: the card keeps 97 from the
    // parameters, the track stays empty and records just what the metadata reported.
    EXPECT_FALSE(t.bpm);
    EXPECT_EQ(t.key, "D major");
    EXPECT_EQ(t.duration, 31.5);
    EXPECT_TRUE(t.isMarkedForKeep);
    EXPECT_FALSE(t.genre);
    EXPECT_FALSE(t.generatedBy);

    // The first with a tempo and no duration: the job's duration stands in.
    GenerationJob first = finishedJob(rig, 0);
    // The path lies outside the staging folder, so the track gets session id plus file name. The
    // key 4.0 is a number and counts as missing: the card keeps "G minor" and the track has no
    // key.
    rig.presenter->handleJobCompleted(first, QUrl::fromLocalFile("/elsewhere/a.wav"),
                                      J(J::Object{{"bpm", 120.0}, {"key", 4.0}}));
    EXPECT_EQ(rig.presenter->variants()[0].bpm, 120.0);
    EXPECT_EQ(rig.presenter->variants()[0].key, "G minor");
    EXPECT_EQ(rig.presenter->variants()[0].note, "Original parameters");
    // Tracks stand in the order of completion, not of the cards, so index 1 belongs to the first
    // card.
    const auto& second = rig.store->currentSession()->stagingTracks[1];
    EXPECT_EQ(second.bpm, 120.0);
    EXPECT_FALSE(second.key);
    EXPECT_EQ(second.duration, 60.0);
    EXPECT_EQ(second.audioFileName, uuidText(session.id).toStdString() + "/a.wav");
}

TEST(GenerationRun, StagingTitlesOfLongStyles) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string(51, 'x'), std::string(40, 'x') + "... (A)"},
        {std::string(60, 'y'), std::string(40, 'y') + "... (A)"},
        {"", "Untitled Track A"},
    };
    for (const auto& [style, title] : cases) {
        WorkspaceRig rig;
        rig.holdQueueProcessing();
        rig.settings.setGenerationMode(GenerationMode::remoteOnly);
        rig.presenter->parametersModel()->setStyle(QString::fromStdString(style));
        // Calling this step directly lets the empty style through, where generateVariants turns a
        // blank style away with an alert, and so reaches the untitled fallback.
        rig.presenter->proceedWithGeneration();
        rig.presenter->handleJobCompleted(finishedJob(rig, 0), QUrl::fromLocalFile("/x/y.wav"), J());
        ASSERT_EQ(rig.store->currentSession()->stagingTracks.size(), 1u);
        EXPECT_EQ(rig.store->currentSession()->stagingTracks[0].title, title);
    }
}

TEST(GenerationRun, CompletionForADeletedVersionOrWithoutSessionStagesNothing) {
    WorkspaceRig rig;
    rig.holdQueueProcessing();
    rig.presenter->proceedWithGeneration();
    GenerationJob gone = finishedJob(rig, 0);
    // An id that matches no card: the completion is dropped whole, with no row signalled and no
    // track staged.
    gone.variantId = "deleted1";
    QSignalSpy rows(rig.presenter->variantModel(), &QAbstractItemModel::dataChanged);
    rig.presenter->handleJobCompleted(gone, QUrl::fromLocalFile("/x/a.wav"), J());
    EXPECT_EQ(rows.count(), 0);
    EXPECT_TRUE(rig.store->currentSession()->stagingTracks.empty());

    // Clearing the session leaves the cards in place. The completion still makes its card ready
    // with its file, but it neither stages a track nor creates a session to hold one.
    rig.store->setCurrentSession(std::nullopt);
    rig.presenter->handleJobCompleted(finishedJob(rig, 0), QUrl::fromLocalFile("/x/a.wav"), J());
    EXPECT_EQ(rig.presenter->variants()[0].status, VariantStatus{VariantStatus::ready{}});
    EXPECT_EQ(rig.presenter->variants()[0].audioPath, "/x/a.wav");
    EXPECT_FALSE(rig.store->currentSession());
    for (const auto& s : rig.store->recentSessions())
        EXPECT_TRUE(s.stagingTracks.empty());
}

TEST(GenerationRun, SyncMirrorsEveryJobStateOntoItsCard) {
    WorkspaceRig rig;
    rig.holdQueueProcessing();
    rig.presenter->parametersModel()->setVariantCount(5);
    rig.presenter->proceedWithGeneration();
    const auto jobs = rig.jobsOfCards();
    rig.queue.updateJob(jobs[0].id, [](GenerationJob& j) { j.status = GenerationJobStatus::generating(0.25); });
    rig.queue.updateJob(jobs[1].id, [](GenerationJob& j) { j.status = GenerationJobStatus::failed("Out of memory"); });
    rig.queue.updateJob(jobs[2].id, [](GenerationJob& j) { j.status = GenerationJobStatus::completed(); });
    rig.queue.updateJob(jobs[3].id, [](GenerationJob& j) { j.status = GenerationJobStatus::cancelled(); });
    rig.presenter->syncVariantStatusFromQueue();
    const auto& v = rig.presenter->variants();
    EXPECT_EQ(v[0].status, VariantStatus{VariantStatus::generating{0.25}});
    // Progress changes the status and leaves the note; a failure replaces the note with a fixed
    // text and keeps the reason in the status.
    EXPECT_EQ(v[0].note, "Queued");
    EXPECT_EQ(v[1].status, VariantStatus{VariantStatus::failed{"Out of memory"}});
    EXPECT_EQ(v[1].note, "Generation failed");
    EXPECT_EQ(v[2].status, VariantStatus{VariantStatus::queued{}});  // completion sets ready, not the sync
    // Cancellation is shown as a failure with the reason "Cancelled", and unlike the failure above
    // it uses that word as the note too.
    EXPECT_EQ(v[3].status, VariantStatus{VariantStatus::failed{"Cancelled"}});
    EXPECT_EQ(v[3].note, "Cancelled");
    EXPECT_EQ(v[4].status, VariantStatus{VariantStatus::queued{}});
    // A second sync over the same states changes no row.
    QSignalSpy rows(rig.presenter->variantModel(), &QAbstractItemModel::dataChanged);
    rig.presenter->syncVariantStatusFromQueue();
    // The sync may run again on every progress report, so an unchanged card must not signal its
    // row again.
    EXPECT_EQ(rows.count(), 0);
}

TEST(GenerationRun, StopMarksQueuedAndGeneratingCancelledBeforeTheBackEndAnswers) {
    // The added scenario line makes the back-end double withhold its answer to the cancel request
    // until __release is called.
    WorkspaceRig rig(validScenario() + "on cancel_generation hold\n");
    rig.holdQueueProcessing();
    rig.presenter->parametersModel()->setVariantCount(3);
    rig.presenter->proceedWithGeneration();
    rig.addCards(0);
    const auto jobs = rig.jobsOfCards();
    rig.queue.updateJob(jobs[0].id, [](GenerationJob& j) { j.status = GenerationJobStatus::generating(0.4); });
    rig.presenter->syncVariantStatusFromQueue();
    ASSERT_EQ(statusOf(rig.presenter->variants()[0]), "generating");

    rig.presenter->stopGeneration();
    // At once, with the cancel request still unanswered.
    for (const auto& v : rig.presenter->variants()) {
        // The generating card and the two queued ones end alike before the test has driven the
        // event loop, so stopGeneration must mark them itself.
        EXPECT_EQ(v.status, VariantStatus{VariantStatus::failed{"Cancelled"}});
        EXPECT_NE(v.note, "Cancelled");  // notes are left as they were
    }
    EXPECT_FALSE(rig.queue.isProcessing());
    ASSERT_TRUE(rig.drive([&] { return rig.sent("cancel_generation") >= 1; }, 10000));
    // Released, its answer changes nothing.
    rig.bridge->call("__release", std::nullopt, 5);
    // The result of this wait is not checked; it gives the late answer time to arrive before the
    // cards are looked at again.
    rig.drive([&] { return !rig.presenter->checkRunning(); }, 2000);
    for (const auto& v : rig.presenter->variants())
        EXPECT_EQ(v.status, VariantStatus{VariantStatus::failed{"Cancelled"}});
}

TEST(GenerationRun, ACancelledJobShowsOnItsCardAtTheNextProgressReport) {
    WorkspaceRig rig;
    rig.holdQueueProcessing();
    rig.presenter->parametersModel()->setVariantCount(2);
    rig.presenter->proceedWithGeneration();
    const auto jobs = rig.jobsOfCards();
    // Set by hand, so that the progress report below has a generating job to land on.
    rig.queue.updateJob(jobs[0].id, [](GenerationJob& j) { j.status = GenerationJobStatus::generating(0); });
    rig.queue.markJobCancelled(jobs[1].id);
    // Cancelling in the queue does not reach the card by itself, so it still says queued.
    EXPECT_EQ(statusOf(rig.presenter->variants()[1]), "queued");

    rig.report();
    ASSERT_TRUE(rig.queue.isProcessing());
    EXPECT_EQ(rig.queue.jobs().find(jobs[0].id)->status, GenerationJobStatus::generating(0.4));
    EXPECT_EQ(rig.presenter->variants()[0].status, VariantStatus{VariantStatus::generating{0.4}});
    // The report is about the generating job, yet it brings the other card up to date as well, the
    // cancelled one.
    EXPECT_EQ(rig.presenter->variants()[1].status, VariantStatus{VariantStatus::failed{"Cancelled"}});
    EXPECT_EQ(rig.presenter->variants()[1].note, "Cancelled");
    // A second, different report moves the progress on.
    rig.report("report2");
    EXPECT_EQ(rig.presenter->variants()[0].status, VariantStatus{VariantStatus::generating{0.6}});
}

// Mirroring follows the local back end's reports only: an all-remote run's
// cards stay queued until each completes.
TEST(GenerationRun, AllRemoteCardsStayQueuedUntilCompletion) {
    WorkspaceRig rig;
    GenerationServerDouble server;
    rig.settings.setGenerationMode(GenerationMode::remoteOnly);
    rig.settings.setAceStepServerURL(QString::fromStdString(server.url()));
    rig.settings.setAceStepServerAPIKey("sk-server");
    rig.presenter->parametersModel()->setVariantCount(2);
    ServiceRig::serve(server, "job-1", Json{{"bpm", 111}});
    ServiceRig::serve(server, "job-2");
    std::vector<std::string> seen;
    // Notes the card's status at each row change. A passing "generating" would show up as an extra
    // entry, so the exact list of two "ready" below proves that nothing came between.
    QObject::connect(rig.presenter->variantModel(), &QAbstractItemModel::dataChanged,
                     rig.presenter->variantModel(), [&](const QModelIndex& at, const QModelIndex&) {
                         seen.push_back(statusOf(rig.presenter->variants()[std::size_t(at.row())]));
                     });
    rig.presenter->generateVariants();
    EXPECT_EQ(rig.sent("validate_ace_step"), 0);  // no local back end is involved
    ASSERT_TRUE(rig.driveUntilIdle());
    EXPECT_EQ(seen, (std::vector<std::string>{"ready", "ready"}));
    EXPECT_EQ(rig.presenter->variants()[0].generatedBy, server.url());
    EXPECT_EQ(rig.store->currentSession()->stagingTracks.size(), 2u);
}

TEST(GenerationRun, FailuresShowTheAlertAndQueueNothing) {
    struct Case {
        std::string name, scenario;
        // Left empty where the rig needs no preparing; the loop tests it first because calling an
        // empty std::function throws.
        std::function<void(WorkspaceRig&)> prepare;
        std::string message;
    };
    // Added when the check itself breaks down, by an error reply or a time-out. When the back end
    // answers that the install is invalid, its own message stands alone.
    const std::string advice = std::string("\n\n") + kInstallCheckAdvice;
    const Case cases[] = {
        {"validation", validScenario(),
         [](WorkspaceRig& r) { r.presenter->parametersModel()->setStyle(" \n "); },
         "Please enter a style description before generating."},
        {"invalid with message",
         "on validate_ace_step result {\"valid\":false,\"message\":\"Checkpoints missing\"}\n", {},
         "Checkpoints missing"},
        {"invalid without message", "on validate_ace_step result {\"valid\":false}\n", {},
         kNotInstalledMessage},
        {"error reply",
         "on validate_ace_step error {\"code\":-32000,\"message\":\"torch not found\"}\n", {},
         std::string(kInstallCheckPrefix) + "Server error (-32000): torch not found" + advice},
        {"stall", "on validate_ace_step silent\n", {},
         std::string(kInstallCheckPrefix) + "Backend request timed out." + advice},
        {"no session", validScenario(),
         [](WorkspaceRig& r) {
             // A store that cannot keep a session: whatever it makes current is gone at once.
             QObject::connect(r.store.get(), &generation::SessionStore::currentSessionChanged,
                              r.store.get(), [&r] {
                                  // The test for a session stops the recursion: clearing it can
                                  // raise the same signal again, and then there is nothing left to
                                  // clear.
                                  if (r.store->currentSession()) r.store->setCurrentSession(std::nullopt);
                              });
         },
         kNoSessionAlert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceRig rig(c.scenario);
        if (c.prepare) c.prepare(rig);
        // Set up before the run so that it counts both changes, the flag going up and the
        // dismissal.
        QSignalSpy shown(rig.presenter.get(), &EnhancedStudioPresenter::showGenerationErrorChanged);
        rig.presenter->generateVariants();
        // The check's 30 s time-out is the only long timer; virtual time steps over it.
        ASSERT_TRUE(rig.drive(
            [&] {
                // The clock moves on once the request has gone out and a timer is due within 31 s,
                // so the silent row reaches its time-out without waiting in real time.
                if (rig.sent("validate_ace_step") > 0 && rig.clock.hasTimerWithin(31))
                    rig.clock.advance(1);
                return rig.presenter->showGenerationError();
            },
            60000));
        EXPECT_EQ(rig.alert(), c.message);
        EXPECT_EQ(rig.queue.jobs().count(), 0);
        EXPECT_TRUE(rig.presenter->variants().empty());
        EXPECT_FALSE(rig.queue.isProcessing());
        // Dismissing clears the flag; the message stays.
        rig.presenter->setShowGenerationError(false);
        EXPECT_EQ(rig.alert(), c.message);
        EXPECT_EQ(shown.count(), 2);
    }
}

TEST(GenerationRun, TwoLocalVersionsEndToEnd) {
    WorkspaceRig rig;
    rig.presenter->parametersModel()->setVariantCount(2);
    rig.presenter->generateVariants();
    // The run starts only after the install check is answered, and until then the queue is idle.
    // Waiting for it to start first keeps that early idle state from being taken for the finished
    // run.
    ASSERT_TRUE(rig.drive([&] { return rig.queue.isProcessing(); }, 60000));
    ASSERT_TRUE(rig.driveUntilIdle());
    EXPECT_EQ(rig.sent("validate_ace_step"), 1);
    const auto& cards = rig.presenter->variants();
    ASSERT_EQ(cards.size(), 2u);
    for (const auto& v : cards) EXPECT_EQ(v.status, VariantStatus{VariantStatus::ready{}});
    EXPECT_EQ(cards[0].note, "Original parameters");
    EXPECT_EQ(cards[1].note, "Slightly faster tempo");

    // The sessions file holds both tracks, marked to keep, named inside the staging folder.
    const Json file = rig.sessionsFile();
    ASSERT_TRUE(file.is_array());
    ASSERT_FALSE(file.empty());
    const Json& tracks = file[0]["stagingTracks"];
    ASSERT_EQ(tracks.size(), 2u);
    const std::string session = uuidText(rig.store->currentSession()->id).toStdString();
    // Local jobs finish in queue order, so track i belongs to card i.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(tracks[i]["isMarkedForKeep"].get<bool>());
        EXPECT_EQ(tracks[i]["variantId"], cards[i].id);
        // The saved name is relative to the staging folder: session id, variant id, file. It must
        // be joined to that folder to reach the audio, as the next check does.
        EXPECT_EQ(tracks[i]["audioFileName"],
                  session + "/" + cards[i].id + "/generate_music.wav");
        EXPECT_TRUE(QFileInfo::exists(rig.staging() + "/" +
                                      QString::fromStdString(tracks[i]["audioFileName"].get<std::string>())));
    }
}

TEST(GenerationRun, AStoppedBackEndIsRestartedBeforeTheCheck) {
    // The check's answer is held: once answered, the run goes on to the queue,
    // whose own restart before the job would be counted with the check's.
    WorkspaceRig rig(validScenario() + "on validate_ace_step hold\n");
    rig.bridge->stop();
    ASSERT_FALSE(rig.bridge->isConnected());
    // Counted after the stop, so the difference below is what the run itself restarts.
    const int before = rig.restarts();
    rig.presenter->generateVariants();
    ASSERT_TRUE(rig.drive([&] { return rig.sent("validate_ace_step") == 1; }, 60000));
    EXPECT_EQ(rig.restarts(), before + 1);
    EXPECT_TRUE(rig.bridge->isConnected());
    // Letting the check through comes after the restarts were counted; from here the queue may
    // restart the back end again without upsetting the test.
    rig.bridge->call("__release", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return rig.queue.isProcessing(); }, 60000));
    ASSERT_TRUE(rig.driveUntilIdle());
    EXPECT_EQ(rig.presenter->variants()[0].status, VariantStatus{VariantStatus::ready{}});
    // One child runs afterwards: the bridge holds one client, connected.
    EXPECT_TRUE(rig.bridge->hasClient());
}
