// The cloud worker against the loopback cloud double in both dialects: the
// request as the service receives it, how each outcome ends the job, a stop
// during a request, and runs that mix all three targets.

#include <QFileInfo>

#include "service_rig.hpp"
#include "velkor/generation/service_requests.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::testing;
using Mode = StudioGenerationMode;

namespace {

// Random, so it can't match a session the store opens by itself. The folder test needs that to
// tell the job's session from the current one.
const QUuid kCloudSession = QUuid::createUuid();

// Fixes the session and the target, so a test varies just the label, the variant and the
// parameters. An empty edit is handed on as it is.
GenerationJob cloudJob(const std::string& label, const std::string& variant,
                       const std::function<void(MusicParameters&)>& edit = {}) {
    return serviceJob(label, variant, kCloudSession, GenerationTarget::cloud, edit);
}

// Fills the fields with values whose conversion shows in the request. Tests call it first and then
// change single fields, so each expected body is one full body with a few differences.
void baseParameters(MusicParameters& p) {
    p.style = "Synthwave";
    p.key = "A minor";
    // A fraction on purpose: both dialects are expected to send 40, so the duration is cut down to
    // whole seconds; rounding would give 41.
    p.duration = 40.8;
    p.lyrics = "neon";
    p.seed = 11;
    p.numInferenceSteps = 12;
    p.guidanceScale = 5.5;
    p.shift = 2.0;
    p.inferMethod = "sde";
    p.thinking = true;
    p.constrainedDecoding = true;
    p.lmTemperature = 0.6;
    p.lmCfgScale = 3.0;
    p.lmTopP = 0.8;
    p.vocalLanguage = "de";
    p.timeSignature = "3";
    p.model = "acestep-v15-base";
    p.lmModel = "lm-big";
    // The tempo is sent twice and differently: the prompt keeps one decimal, "92.7 BPM", while the
    // bpm field carries the whole part, 92.
    p.bpm = 92.7;
    // Never sent to the cloud.
    p.artist = "Ann";
    p.genre = "Retro";
    p.useAdg = true;
    p.lmTopK = 9;
}

}  // namespace

// Runs six jobs in one run and compares each body that reached the task endpoint with an expected
// one. The index i ties together the job, its scripted task and its body, which works because one
// worker takes the cloud jobs in list order.
TEST(CloudWorker, TheRequestAsTheTaskApiReceivesIt) {
    // An edit changes the parameters before the job is queued; expect makes the matching change to
    // a copy of the full body.
    struct Case {
        const char* name;
        std::function<void(MusicParameters&)> edit;
        std::function<void(Json&)> expect;
    };
    // Bodies are compared whole, so an extra key fails the test just as a missing one does. The
    // prompt joins style, tempo and key; task_type, batch_size, audio_format and use_format appear
    // although baseParameters sets none of them.
    const Json full = {{"prompt", "Synthwave, 92.7 BPM, A minor"},
                       {"audio_duration", 40},
                       {"task_type", "text2music"},
                       {"batch_size", 1},
                       {"inference_steps", 12},
                       {"guidance_scale", 5.5},
                       {"audio_format", "flac"},
                       {"thinking", true},
                       {"use_format", true},
                       {"constrained_decoding", true},
                       {"lm_temperature", 0.6},
                       {"lm_cfg_scale", 3.0},
                       {"ai_token", "sk-cloud-123456"},
                       {"lyrics", "neon"},
                       {"bpm", 92},
                       {"key_scale", "A minor"},
                       {"seed", 11},
                       {"shift", 2.0},
                       {"lm_top_p", 0.8},
                       {"vocal_language", "de"},
                       {"time_signature", "3"},
                       {"infer_method", "sde"},
                       {"model", "acestep-v15-base"},
                       {"lm_model_path", "lm-big"}};
    // The first row has an empty edit, which the job loop tests for before calling. Its expect has
    // to be a real function, since the checking loop calls it without a test.
    const Case cases[] = {
        {"every field", {}, [](Json&) {}},
        {"whole tempo", [](MusicParameters& p) { p.bpm = 120; },
         [](Json& j) {
             // A whole tempo still shows one decimal in the prompt, "120.0 BPM".
             j["prompt"] = "Synthwave, 120.0 BPM, A minor";
             j["bpm"] = 120;
         }},
        {"absent when unset",
         [](MusicParameters& p) {
             // Zero, an empty string and an unset optional each count as not given. The key is
             // then left out of the body, not sent as 0 or "".
             p.lmTopP = 0;
             p.inferMethod = "";
             p.seed.reset();
             p.lyrics = "";
         },
         [](Json& j) {
             for (const char* k : {"lm_top_p", "infer_method", "seed", "lyrics"})
                 j.erase(k);
         }},
    };
    ServiceRig rig;
    auto client = rig.makeCloud(true);
    // The first three modes line up with the three cases. The other three lie past the end of that
    // array, so they run with the unedited parameters and must give the full body.
    std::vector<Mode> modes = {Mode::textToMusic, Mode::textToMusic, Mode::textToMusic,
                               Mode::cover,       Mode::repaint,     Mode::extract};
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // Scripted before the run starts and in list order, so that J0 gets t0, J1 gets t1 and so
        // on.
        rig.cloudTask("t" + std::to_string(i));
        rig.queue.jobs().append(
            cloudJob("J" + std::to_string(i), "v" + std::to_string(i), [&](MusicParameters& p) {
                baseParameters(p);
                if (i < std::size(cases) && cases[i].edit) cases[i].edit(p);
                // Set after the base values and the edit, so neither can replace the mode under
                // test.
                p.generationMode = modes[i];
            }));
    }
    rig.start(nullptr, client, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());
    const auto bodies = rig.cloudBodies("/release_task");
    // Stops here on a wrong count, because the loop below indexes bodies by job.
    ASSERT_EQ(bodies.size(), modes.size());
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // A new copy for each job; otherwise the keys erased for the third case would also be
        // missing from the bodies expected after it.
        Json want = full;
        if (i < std::size(cases)) cases[i].expect(want);
        // Cover, repaint and extract go as plain songs, with no audio paths.
        EXPECT_EQ(bodies[i], want) << i << "\n" << bodies[i].dump();
        EXPECT_EQ(rig.queue.jobs().at(int(i)).status, GenerationJobStatus::completed()) << i;
    }
}

// In this dialect one request carries the whole job and its reply brings the audio, so three
// replies serve three jobs. They cover full lyrics, a single space and none at all, the last two
// together with modes that need source audio.
TEST(CloudWorker, TheRequestAsTheCompletionsDialectReceivesIt) {
    ServiceRig rig;
    auto client = rig.makeCloud(false);
    rig.cloudService.script("/v1/chat/completions", {json_reply(completionsWith(test_wav())),
                                                     json_reply(completionsWith(test_wav())),
                                                     json_reply(completionsWith(test_wav()))});
    // B and C change the base parameters after filling them in; the expected bodies further down
    // are derived from A's in the same way.
    rig.queue.jobs().append({cloudJob("A", "a1", baseParameters),
                             cloudJob("B", "b1",
                                      [](MusicParameters& p) {
                                          baseParameters(p);
                                          p.lyrics = " ";
                                          p.bpm = 120;
                                          p.lmTopP = 0;
                                          p.generationMode = Mode::cover;
                                      }),
                             cloudJob("C", "c1", [](MusicParameters& p) {
                                 baseParameters(p);
                                 p.lyrics = "";
                                 p.generationMode = Mode::repaint;
                                 // The repaint range and the cover strength are set so that the
                                 // whole-body comparison proves they are not sent.
                                 p.repaintStart = 3;
                                 p.repaintEnd = 8;
                                 p.coverStrength = 0.2;
                             })});
    rig.start(nullptr, client, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());
    const auto bodies = rig.cloudBodies("/v1/chat/completions");
    ASSERT_EQ(bodies.size(), 3u);
    // Lyrics have no key of their own here: they follow the prompt in the message text after a
    // "Lyrics:" line. The instrumental key is absent, not false, when there are lyrics.
    const Json a = {
        {"model", "acestep-v15-base"},
        {"messages",
         {{{"role", "user"}, {"content", "Synthwave, 92.7 BPM, A minor\nLyrics:\nneon"}}}},
        {"audio_duration", 40},
        {"bpm", 92},
        {"key_scale", "A minor"},
        {"seed", 11},
        {"inference_steps", 12},
        {"guidance_scale", 5.5},
        {"shift", 2.0},
        {"infer_method", "sde"},
        {"thinking", true},
        {"constrained_decoding", true},
        {"lm_temperature", 0.6},
        {"lm_cfg_scale", 3.0},
        {"lm_top_p", 0.8},
        {"vocal_language", "de"},
        {"time_signature", "3"},
        {"lm_model_path", "lm-big"}};
    EXPECT_EQ(bodies[0], a) << bodies[0].dump();
    Json b = a;
    // The space survives untrimmed at the end of the content, so the lyrics part is still written.
    b["messages"][0]["content"] = "Synthwave, 120.0 BPM, A minor\nLyrics:\n ";
    b["bpm"] = 120;
    b.erase("lm_top_p");
    // One space is lyrics: not an instrumental.
    EXPECT_EQ(bodies[1], b) << bodies[1].dump();
    // No lyrics at all is one; a repaint goes as a plain song.
    Json c = a;
    // With empty lyrics the "Lyrics:" heading goes too, and the prompt stands alone.
    c["messages"][0]["content"] = "Synthwave, 92.7 BPM, A minor";
    c["instrumental"] = true;
    EXPECT_EQ(bodies[2], c) << bodies[2].dump();
    // Each job has its own folder, so the file name variant-1.wav can be the same for all three.
    // The bytes must be those of the reply.
    for (int i = 0; i < 3; ++i) {
        const GenerationJob& j = rig.queue.jobs().at(i);
        EXPECT_EQ(j.progressMessage, "Complete (cloud)");
        EXPECT_EQ(readBytes(rig.folderOf(j) + "/variant-1.wav").toStdString(), test_wav());
    }
    const auto& d = std::get<foundation::JSONValue::Object>(rig.completed[0].metadata.value);
    EXPECT_EQ(d.at("generated_by"), foundation::JSONValue("ace-music-cloud"));
    EXPECT_EQ(d.at("cloud_api"), foundation::JSONValue("completions"));
    // Details are text even for numbers, and this is the cut-down 40 that was sent, not the 40.8
    // that was asked for.
    EXPECT_EQ(d.at("duration"), foundation::JSONValue("40"));
}

// Follows one job through the model's signals, then checks where its file went and what the
// completion callback received.
TEST(CloudWorker, AJobRunsIntoItsOwnSessionFolderAndReachesTheCallback) {
    ServiceRig rig;
    auto client = rig.makeCloud(true);
    rig.cloudTask("t1");
    std::vector<std::pair<std::string, double>> seen;
    QObject::connect(&rig.queue.jobs(), &QAbstractItemModel::dataChanged, &rig.queue,
                     [&](const QModelIndex& at, const QModelIndex&) {
                         const GenerationJob& j = rig.queue.jobs().at(at.row());
                         // Adds an entry just when the text changes. Repeated polls with the same
                         // text fold into one entry, which keeps the progress of the first of
                         // them.
                         if (seen.empty() || seen.back().first != j.progressMessage)
                             seen.emplace_back(j.progressMessage, j.status.progress);
                     });
    // No session is open before the run. Afterwards there is one, with another id than the job's,
    // and the file must still lie under the job's own session.
    ASSERT_FALSE(rig.store->currentSession());
    rig.queue.jobs().append(cloudJob("A", "a1"));
    rig.start(nullptr, client, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());
    ASSERT_TRUE(rig.store->currentSession());
    EXPECT_NE(rig.store->currentSession()->id, kCloudSession);
    const GenerationJob& j = rig.queue.jobs().at(0);
    const QString file = rig.folderOf(j) + "/variant-1.wav";
    EXPECT_EQ(j.status, GenerationJobStatus::completed());
    // A missing path becomes an empty string, so it fails the comparison with the expected file.
    EXPECT_EQ(QString::fromStdString(j.audioPath.value_or("")), file);
    ASSERT_EQ(rig.completed.size(), 1u);
    EXPECT_EQ(rig.completed[0].url, QUrl::fromLocalFile(file));
    const auto& d = std::get<foundation::JSONValue::Object>(rig.completed[0].metadata.value);
    EXPECT_EQ(d.at("generated_by"), foundation::JSONValue("ace-music-cloud"));
    EXPECT_EQ(d.at("cloud_task_id"), foundation::JSONValue("t1"));
    EXPECT_EQ(d.at("file_path"), foundation::JSONValue(file.toStdString()));
    // The texts are compared in all seven rows, the numbers just in some. The third number, (10 +
    // 37.5 / 660) / 100 or about 0.1006, illustrates one short wait and is checked as a range; the
    // numbers of the first and last rows are not compared.
    const std::vector<std::pair<std::string, double>> want = {
        {"Submitting to ZAR Odozu Cloud...", 0.05},
        {"Task submitted, waiting for generation...", 0.10},
        {"Queued on ZAR Odozu Cloud...", (10 + 100 * 0.15 * 2.5 / 660) / 100},
        {"Downloading audio from cloud...", 0.85},
        {"Audio saved", 0.95},
        {"Generation complete", 1.0},
        {"Complete (cloud)", 0.0}};
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(seen[i].first, want[i].first);
        // The first text is the worker's own (progress 0); the client's reports follow.
        if (i == 2) {
            // How long the wait took depends on when the clock moved: a fraction
            // between the submission's and the generation's.
            EXPECT_GT(seen[i].second, 0.10);
            // The upper limit is the 0.10 of the submission plus the whole 0.15 that the wait can
            // add.
            EXPECT_LE(seen[i].second, 0.25);
        } else if (i > 0 && i + 1 < want.size()) {
            // The other reports are fixed steps, compared with a tolerance because they are
            // floating-point fractions.
            EXPECT_NEAR(seen[i].second, want[i].second, 1e-9) << i;
        }
    }
}

// Puts a refused submission, a good job and a job with an impossible duration in one run, to show
// that a failure stays with its own job and the worker goes on.
TEST(CloudWorker, AFailureFailsThatJobAndTheNextStarts) {
    ServiceRig rig;
    auto client = rig.makeCloud(true);
    // Scripted ahead of the task for the second job, so the first submission gets the 503. The
    // error text is built from the code and the reply's body, "try later"; the reason phrase
    // "Busy" does not appear in it.
    rig.cloudService.script("/release_task", {status_reply(503, "Busy", "try later")});
    rig.cloudTask("t2");
    rig.queue.jobs().append(
        {cloudJob("Version 1", "a1"), cloudJob("Version 2", "b1"),
         cloudJob("Bad", "n1", [](MusicParameters& p) { p.duration = INFINITY; })});
    rig.start(nullptr, client, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());
    const GenerationJob& a = rig.queue.jobs().at(0);
    EXPECT_EQ(a.status, GenerationJobStatus::failed("HTTP 503: try later"));
    EXPECT_EQ(a.progressMessage, "Error: HTTP 503: try later");
    // Whatever was prepared for the failed job is gone, so no empty folder stays in staging.
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    EXPECT_EQ(
        rig.log.count("[ERROR] Cloud generation job Version 1 (a1) failed: HTTP 503: try later"),
        1);
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
    const std::string why = "Invalid parameters: duration is not a finite number of seconds.";
    // The infinite duration is caught as the job is turned into a request, and the reason becomes
    // the failure text without any HTTP part.
    EXPECT_EQ(rig.queue.jobs().at(2).status, GenerationJobStatus::failed(why));
    EXPECT_EQ(rig.log.count("[ERROR] Cloud generation job Bad (n1) failed: " + why), 1);
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(rig.queue.jobs().at(2))));
    // Two submissions: the bad job sent nothing.
    EXPECT_EQ(rig.cloudBodies("/release_task").size(), 2u);
    // One line for each failed job and no more: the total would reveal an error logged twice or in
    // other words.
    EXPECT_EQ(rig.errorLines("[ERROR] "), 2);
    EXPECT_EQ(rig.queue.summaryText(), "1 completed, 2 failed");
}

// The run has to share ownership of the client. If it just borrowed it, the second job would have
// nothing to send through once the caller's pointer is reset.
TEST(CloudWorker, TheRunKeepsItsClientWhenTheCallerDropsIt) {
    ServiceRig rig;
    // The returned pointer is dropped on purpose. A local copy would keep the client alive past
    // the reset below, and the test would prove nothing.
    rig.makeCloud(false);
    rig.cloudService.script("/v1/chat/completions", {held(json_reply(completionsWith(test_wav()))),
                                                     json_reply(completionsWith(test_wav()))});
    rig.queue.jobs().append({cloudJob("A", "a1"), cloudJob("B", "b1")});
    rig.start(nullptr, rig.cloud, nullptr);
    // Waits until the first request has arrived. Its reply is held, so the second job has not been
    // sent when the client is dropped.
    ASSERT_TRUE(rig.drive([&] { return rig.cloudBodies("/v1/chat/completions").size() == 1; }));
    // The caller lets go of its client while the first job waits; the
    // second job still goes through it.
    rig.cloud.reset();
    rig.cloudService.release();
    ASSERT_TRUE(rig.driveUntilIdle());
    ASSERT_EQ(rig.completed.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(rig.queue.jobs().at(i).progressMessage, "Complete (cloud)");
    EXPECT_EQ(rig.cloudBodies("/v1/chat/completions").size(), 2u);
}

// Stops the queue while the service holds back an answer, then lets the answer through. It runs
// once for each dialect, since a stop falls in the polling in one and in the single long request
// in the other.
TEST(CloudWorker, AStopDuringTheRequestRemovesTheFolderAndLandsNothingLater) {
    for (const bool native : {false, true}) {
        // A new rig for each dialect, so the counts of ended workers, requests and sent methods
        // start from zero.
        ServiceRig rig;
        auto client = rig.makeCloud(native);
        if (native) {
            // The submission is answered at once and the poll is held, which puts the stop between
            // the two. The audio reply is ready too: a worker that went on after the stop could
            // download it and leave a file behind.
            rig.cloudService.script("/release_task", {json_reply(R"({"task_id":"t1"})")});
            rig.cloudService.script("/query_result",
                                    {held(json_reply(R"({"status":1,"audio_path":"/o/t1.wav"})"))});
            rig.cloudService.script("/v1/audio",
                                    {status_reply(200, "OK", test_wav(), "audio/wav")});
        } else {
            rig.cloudService.script("/v1/chat/completions",
                                    {held(json_reply(completionsWith(test_wav())))});
        }
        rig.queue.jobs().append({cloudJob("A", "a1"), cloudJob("B", "b1")});
        rig.start(nullptr, client, nullptr);
        const std::string path = native ? "/query_result" : "/v1/chat/completions";
        ASSERT_TRUE(rig.drive([&] { return rig.cloudBodies(path).size() == 1; }));
        // A copy, because the folder is looked up again after the stop has changed the list's own
        // entry.
        const GenerationJob a = rig.queue.jobs().at(0);
        // The folder must exist now; otherwise its absence after the stop would show nothing.
        EXPECT_TRUE(QFileInfo(rig.folderOf(a)).isDir());
        rig.queue.stopProcessing();
        // The stop returns before the worker has wound down. The event loop has to run until the
        // worker reports its end, and the folder is checked after that.
        ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 1; })) << native;
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
        // Covers both the running job and the one that was still queued.
        for (const auto& j : rig.queue.jobs().jobs()) {
            EXPECT_EQ(j.status, GenerationJobStatus::cancelled());
            EXPECT_EQ(j.progressMessage, "Cancelled");
        }
        EXPECT_EQ(rig.errorLines("[ERROR] "), 0);
        // The held answer arrives after all: nothing is written.
        rig.cloudService.release();
        // Counted after the release, so any follow-up request, such as a download, would raise the
        // number.
        const auto before = rig.cloudService.requests().size();
        // Twenty rounds with a sleep of 5 ms each give a late answer at least 100 ms to arrive and
        // be handled.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a))) << native;
        EXPECT_EQ(rig.cloudService.requests().size(), before) << native;
        EXPECT_TRUE(rig.completed.empty());
        // No local job was cancelled: the back end sees no cancel before a
        // request sent now.
        auto probe = rig.bridge->call("probe", std::nullopt, 30);
        ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
        EXPECT_EQ(rig.sent("probe"), 1);
        EXPECT_EQ(rig.sent("cancel_generation"), 0) << native;
    }
}

// Runs two jobs for each of the three targets at once and checks the order within each target, the
// file names, and that the model is unloaded after all the work.
TEST(MixedRun, EachTargetRunsItsJobsInOrderAndTheModelUnloadsOnceAfterTheLast) {
    // The back end's script has one generate_music line for each of the two local jobs, plus the
    // answer to the unload.
    ServiceRig rig(
        "on unload_llm result {\"message\":\"unloaded\"}\non generate_music wav\n"
        "on generate_music wav\n");
    auto list = rig.makePool(1);
    // The pool has a single server, so it has to serve both remote jobs.
    ServiceRig::serve(rig.servers[0], "r1");
    ServiceRig::serve(rig.servers[0], "r2");
    auto client = rig.makeCloud(true);
    rig.cloudTask("c1");
    rig.cloudTask("c2");
    const QUuid session = kCloudSession;
    // The targets are interleaved, so each worker must pass over the jobs of the others to find
    // its next one.
    rig.queue.jobs().append({queuedJob("L1", "l1", session), cloudJob("C1", "c1"),
                             serviceJob("R1", "r1", session, GenerationTarget::remote),
                             queuedJob("L2", "l2", session), cloudJob("C2", "c2"),
                             serviceJob("R2", "r2", session, GenerationTarget::remote)});
    std::vector<std::string> order;
    // Notes each time the queue goes idle. Had the run stopped between two workers, the list would
    // hold more than one entry.
    QObject::connect(&rig.queue, &GenerationQueue::isProcessingChanged, &rig.queue, [&] {
        if (!rig.queue.isProcessing()) order.push_back("idle");
    });
    rig.start(nullptr, client, rig.pool.get());
    // All three workers are already going when start returns; none waits for another target to
    // finish.
    for (auto t : {GenerationTarget::local, GenerationTarget::remote, GenerationTarget::cloud})
        EXPECT_TRUE(rig.queue.hasProcessingTask(t));
    ASSERT_TRUE(rig.driveUntilIdle());
    // A wait of its own, because the queue can be idle before the back end has answered the
    // unload.
    ASSERT_TRUE(rig.drive([&] { return rig.log.count("LLM unloaded") == 1; }));

    ASSERT_EQ(rig.completed.size(), 6u);
    // How the targets interleave depends on timing, so completions are grouped by target and the
    // order is checked inside each group.
    std::map<GenerationTarget, std::vector<std::string>> byTarget;
    for (const auto& c : rig.completed)
        byTarget[c.job.target].push_back(c.job.displayLabel);
    EXPECT_EQ(byTarget[GenerationTarget::local], (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(byTarget[GenerationTarget::remote], (std::vector<std::string>{"R1", "R2"}));
    EXPECT_EQ(byTarget[GenerationTarget::cloud], (std::vector<std::string>{"C1", "C2"}));
    for (const auto& j : rig.queue.jobs().jobs()) {
        // A local job keeps the file the back end wrote, while remote and cloud jobs save their
        // audio as variant-1.wav.
        const std::string file =
            j.target == GenerationTarget::local ? "/generate_music.wav" : "/variant-1.wav";
        EXPECT_EQ(QString::fromStdString(j.audioPath.value_or("")),
                  rig.folderOf(j) + QString::fromStdString(file))
            << j.displayLabel;
        EXPECT_TRUE(QFileInfo::exists(rig.folderOf(j) + QString::fromStdString(file)));
    }
    // The unload went once, after the last generation of any kind.
    const auto methods = rig.methods();
    EXPECT_EQ(rig.sent("unload_llm"), 1);
    EXPECT_EQ(methods.back(), "unload_llm");
    EXPECT_EQ(order, std::vector<std::string>{"idle"});
    // One entry for each worker, not for each job: six jobs, three ends.
    EXPECT_EQ(rig.ended.size(), 3u);
    EXPECT_EQ(rig.pool->totalActiveJobs(), 0);
}

// The held cloud reply guarantees that the local worker ends first. The run has to stay open, and
// the model loaded, until the cloud job is through.
TEST(MixedRun, TheFirstTargetToEndLeavesTheRunProcessing) {
    ServiceRig rig;
    auto client = rig.makeCloud(false);
    rig.cloudService.script("/v1/chat/completions",
                            {held(json_reply(completionsWith(test_wav())))});
    rig.queue.jobs().append({queuedJob("L", "l1", kCloudSession), cloudJob("C", "c1")});
    rig.start(nullptr, client, nullptr);
    ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 1; }));
    EXPECT_EQ(rig.ended[0].first, GenerationTarget::local);
    EXPECT_TRUE(rig.queue.isProcessing());
    // During a run the line counts just running and waiting jobs, so the finished local job is not
    // mentioned.
    EXPECT_EQ(rig.queue.summaryText(), "1 generating, 0 queued");
    EXPECT_EQ(rig.sent("unload_llm"), 0);
    rig.cloudService.release();
    ASSERT_TRUE(rig.driveUntilIdle());
    // The unload is sent once the last worker has ended, even though that worker was not the local
    // one.
    ASSERT_TRUE(rig.drive([&] { return rig.sent("unload_llm") == 1; }));
    EXPECT_EQ(rig.completed.size(), 2u);
    EXPECT_EQ(rig.queue.summaryText(), "2 completed");
}

// Catches one job of each target in the middle of its work, stops, and checks that nothing stays
// behind: no folder, no active job in the pool, no completion and no second unload.
TEST(MixedRun, AStopCancelsEveryTargetAndLeavesNoFolderOfARunningJob) {
    ServiceRig rig("on unload_llm result {\"message\":\"unloaded\"}\non generate_music hold\n");
    auto list = rig.makePool(2);
    // Both servers are set up alike: they accept a job and then hold the first poll, so a remote
    // job can't finish before the stop.
    for (int i = 0; i < 2; ++i) {
        auto& s = rig.servers[std::size_t(i)];
        s.submitReplies({json_reply(R"({"job_id":"j"})")});
        s.pollReplies("j", {held(json_reply(completedPoll().dump()))});
    }
    auto client = rig.makeCloud(true);
    rig.cloudService.script("/release_task", {json_reply(R"({"task_id":"t1"})")});
    // Requests without a script of their own get status 0, so the cloud job goes on polling and
    // stays unfinished.
    rig.cloudService.set_fallback(json_reply(R"({"status":0})"));
    rig.queue.jobs().append({queuedJob("L1", "l1", kCloudSession),
                             queuedJob("L2", "l2", kCloudSession),
                             serviceJob("R1", "r1", kCloudSession, GenerationTarget::remote),
                             serviceJob("R2", "r2", kCloudSession, GenerationTarget::remote),
                             cloudJob("C1", "c1"), cloudJob("C2", "c2")});
    rig.start(nullptr, client, rig.pool.get());
    // Stopping any earlier could find a worker that has not sent its request yet. Each target must
    // have reached the point where it waits.
    ASSERT_TRUE(rig.drive([&] {
        return rig.sent("generate_music") == 1 &&
               rig.servers[0].requestsTo(jobs_path("j")).size() == 1 &&
               rig.cloudBodies("/query_result").size() >= 1;
    }));
    // Collected before the stop, since afterwards no job is generating and the filter would find
    // none.
    std::vector<QString> running;
    for (const auto& j : rig.queue.jobs().jobs())
        if (j.status.is(JobKind::generating)) running.push_back(rig.folderOf(j));
    // One for each target. Although the pool has two servers, the second remote job is still
    // queued.
    ASSERT_EQ(running.size(), 3u);
    rig.queue.stopProcessing();
    ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 3; }));
    for (const auto& j : rig.queue.jobs().jobs()) {
        EXPECT_EQ(j.status, GenerationJobStatus::cancelled()) << j.displayLabel;
        EXPECT_EQ(j.progressMessage, "Cancelled");
    }
    for (const auto& f : running)
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_EQ(rig.pool->totalActiveJobs(), 0);
    EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0}));
    // Just the local job needs a cancel at the back end. It goes out asynchronously, hence the
    // wait.
    ASSERT_TRUE(rig.drive([&] { return rig.sent("cancel_generation") == 1; }));
    EXPECT_EQ(rig.errorLines("[ERROR] "), 0);
    EXPECT_TRUE(rig.completed.empty());
    EXPECT_FALSE(rig.queue.isProcessing());
    // Three workers ended after the stop: the language model is unloaded once.
    ASSERT_TRUE(rig.drive([&] { return rig.sent("unload_llm") >= 1; }));
    // Gives a repeated unload or cancel at least 100 ms to show up before the counts are taken as
    // final.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_EQ(rig.sent("unload_llm"), 1);
    EXPECT_EQ(rig.sent("cancel_generation"), 1);
}

// The service's name replaces any generated_by found among the details, and the other entries pass
// through unchanged.
TEST(ServiceResultDetails, EveryDetailIsAStringAndGeneratedByNamesTheService) {
    using Object = foundation::JSONValue::Object;
    // Holds a competing generated_by, which must lose, and an empty value, which must be kept as
    // an empty string and not dropped.
    const std::map<std::string, std::string> given = {
        {"generated_by", "someone else"}, {"seed", "42"}, {"duration", "40"}, {"empty", ""}};
    for (const std::string by : {"ace-music-cloud", "http://10.0.0.7:8001"}) {
        const foundation::JSONValue d = serviceResultDetails(given, by);
        const Object want = {
            {"generated_by", by}, {"seed", "42"}, {"duration", "40"}, {"empty", ""}};
        EXPECT_EQ(std::get<Object>(d.value), want) << by;
    }
    // With no details at all, the service's name is still there.
    EXPECT_EQ(std::get<Object>(serviceResultDetails({}, "ace-music-cloud").value),
              (Object{{"generated_by", "ace-music-cloud"}}));
}
