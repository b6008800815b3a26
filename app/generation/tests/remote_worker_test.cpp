// The self-hosted worker against loopback server doubles: which server a job
// runs on, what it sends, how each outcome ends the job, and the pool's
// accounting of every job it counted as started.

#include <thread>

#include "service_rig.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::remote;
using namespace velkor::generation::testing;

namespace {

// Made once per test process and given to each job built here. It is not an id the session store
// handed out, so a job folder, which is named after the job's own session, can be told apart from
// the store's current session.
const QUuid kRemoteSession = QUuid::createUuid();

// Leaving `server` empty leaves the choice of server to the worker. `edit` is passed on to change
// the job's music parameters, and only the assigned server is set here, after the job is built.
GenerationJob remoteJob(const std::string& label, const std::string& variant,
                        std::optional<QUuid> server = std::nullopt,
                        const std::function<void(MusicParameters&)>& edit = {}) {
    GenerationJob j = serviceJob(label, variant, kRemoteSession, GenerationTarget::remote, edit);
    j.assignedServerId = server;
    return j;
}

}  // namespace

// Priority routing makes the pool's own choice predictable: of two servers it takes the first, as
// the last case shows. A submission that arrives at server 1 can therefore only come from the id
// in the job.
TEST(RemoteWorker, TheServerAJobNamesRunsItWhateverItsStateElseThePoolRoutes) {
    struct Case {
        const char* name;
        bool disable;    // server 1 disabled
        bool unhealthy;  // server 1 unhealthy
        bool unknownId;  // the job names no server of the pool
        int expected;    // the double that sees the submission
    };
    // Disabling server 1 or marking it unhealthy does not turn away a job that names it, so the
    // double at index 1 is expected both times. An id the pool does not know falls back to
    // routing, which gives index 0.
    const Case cases[] = {
        {"disabled", true, false, false, 1},
        {"unhealthy", false, true, false, 1},
        {"no such server", false, false, true, 0},
    };
    for (const auto& c : cases) {
        ServiceRig rig;
        auto list = rig.makePool(2, RoutingStrategy::priority);
        // A copy: the pool sees the changed flag or health only once it goes back through
        // updateServer below.
        RemoteServer one = list[1];
        one.isEnabled = !c.disable;
        if (c.unhealthy) one.healthStatus = ServerHealthStatus::unhealthy;
        rig.pool->updateServer(one);
        for (auto& s : rig.servers)
            ServiceRig::serve(s, "j1");
        const QUuid named = c.unknownId ? QUuid::createUuid() : one.id;
        rig.queue.jobs().append(remoteJob("A", "a1", named));
        rig.start(nullptr, nullptr, rig.pool.get());
        ASSERT_TRUE(rig.driveUntilIdle()) << c.name;
        EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed()) << c.name;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ServiceRig::submitted(rig.servers[std::size_t(i)]).size(),
                      i == c.expected ? 1u : 0u)
                << c.name << " server " << i;
        // The counts are the server's active jobs after each change: up to 1 at the start, back to
        // 0 at the end. A job counted twice or never ended would give a different list.
        const QUuid ran = list[std::size_t(c.expected)].id;
        EXPECT_EQ(rig.counts(ran), (std::vector<int>{1, 0})) << c.name;
        ASSERT_EQ(rig.completed.size(), 1u);
        // The completion's details must name the same server by its address, so the report is
        // checked apart from where the request went.
        EXPECT_EQ(std::get<std::string>(
                      std::get<foundation::JSONValue::Object>(rig.completed[0].metadata.value)
                          .at("generated_by")
                          .value),
                  rig.servers[std::size_t(c.expected)].url())
            << c.name;
    }
}

// The worker asks the pool again for every job, so a server switched off while the first job runs
// takes nothing from that job but leaves the next two without one. They must fail one after the
// other and not stay queued.
TEST(RemoteWorker, WithNoServerLeftEachJobFailsInTurnWithoutFolderLineOrAccounting) {
    ServiceRig rig;
    auto list = rig.makePool(1);
    auto& server = rig.servers[0];
    server.submitReplies({json_reply(R"({"job_id":"j1"})")});
    // The first job's completion waits until the pool has changed.
    server.pollReplies("j1", {held(json_reply(completedPoll().dump()))});
    server.audio("j1", test_wav());
    server.save("j1", 200);
    rig.queue.jobs().append({remoteJob("A", "a1"), remoteJob("B", "b1"), remoteJob("C", "c1")});
    rig.start(nullptr, nullptr, rig.pool.get());
    ASSERT_TRUE(rig.drive([&] { return server.requestsTo(jobs_path("j1")).size() == 1; }));
    // Read from the pool at this moment and not from `list`, so that the copy handed back to
    // updateServer carries the running job's count of 1.
    RemoteServer off = *rig.pool->server(list[0].id);
    EXPECT_EQ(off.activeJobCount, 1);
    off.isEnabled = false;
    rig.pool->updateServer(off);
    // Released only after the server is off. Earlier, the first job could finish and the second be
    // routed to a server that was still enabled.
    server.http.release();
    ASSERT_TRUE(rig.driveUntilIdle());

    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed());
    for (int i = 1; i < 3; ++i) {
        const GenerationJob& j = rig.queue.jobs().at(i);
        EXPECT_EQ(j.status, GenerationJobStatus::failed("No remote server available"));
        EXPECT_EQ(j.progressMessage, "Error: No remote server available");
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(j)));
    }
    // Failing for want of a server writes no error line, unlike a job that fails after a server
    // was chosen for it.
    EXPECT_EQ(rig.errorLines("[ERROR] "), 0);
    EXPECT_EQ(ServiceRig::submitted(server).size(), 1u);
    // Only the first job was counted.
    EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0}));
    EXPECT_FALSE(rig.pool->servers()[0].lastError);

    // A pool whose only enabled server is unhealthy starts a worker that finds nothing.
    ServiceRig sick;
    // Enabled but unhealthy is enough for a worker to start, yet routing then skips the server.
    // With the server disabled and no fallback, no worker would start and the jobs would stay
    // queued instead of failing.
    auto sickList = sick.makePool(1);
    sickList[0].healthStatus = ServerHealthStatus::unhealthy;
    sick.pool->updateServer(sickList[0]);
    sick.queue.jobs().append({remoteJob("A", "a1"), remoteJob("B", "b1")});
    sick.start(nullptr, nullptr, sick.pool.get());
    ASSERT_TRUE(sick.driveUntilIdle());
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(sick.queue.jobs().at(i).progressMessage, "Error: No remote server available");
    // An empty list, not a 1 followed by a 0: neither job was ever counted as started on this
    // server.
    EXPECT_TRUE(sick.counts(sickList[0].id).empty());
    EXPECT_TRUE(sick.servers[0].requests().empty());
}

// Two jobs run one after the other through the fallback service alone. The first gets extra
// details and two waiting states from the server, the second the plain replies, so the first
// carries the checks on details and texts.
TEST(RemoteWorker, WithoutAPoolTheFallbackRunsEveryJobAndEndsItAsAFinishedSong) {
    ServiceRig rig;
    GenerationServerDouble fallbackServer;
    ServiceRig::serve(fallbackServer, "f1",
                      Json{{"generated_by", "someone else"}, {"seed", 42}, {"title", "Take"}},
                      {"queued", "running"});
    ServiceRig::serve(fallbackServer, "f2");
    // The address is given with an extra slash at its end, while the details expected below hold
    // the plain url(), so the slash must not survive into what is reported.
    RemoteGenerationService fallback(fallbackServer.url() + "/", "fallback-key",
                                     {.scheduler = &rig.clock, .trusted = {}});
    // Texts are kept by job id since both jobs report through the same model. A text equal to the
    // last one kept is skipped, because a change of progress alone also signals dataChanged and
    // would repeat it.
    std::map<QUuid, std::vector<std::string>> texts;
    QObject::connect(&rig.queue.jobs(), &QAbstractItemModel::dataChanged, &rig.queue,
                     [&](const QModelIndex& at, const QModelIndex&) {
                         const GenerationJob& j = rig.queue.jobs().at(at.row());
                         auto& seen = texts[j.id];
                         if (seen.empty() || seen.back() != j.progressMessage)
                             seen.push_back(j.progressMessage);
                     });
    // Precondition for the session checks below: nothing is open yet, so a session found
    // afterwards was made by the run.
    ASSERT_FALSE(rig.store->currentSession());
    rig.queue.jobs().append({remoteJob("A", "a1"), remoteJob("B", "b1")});
    rig.start(&fallback, nullptr, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());

    ASSERT_EQ(rig.completed.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const GenerationJob& j = rig.queue.jobs().at(i);
        const QString file = rig.folderOf(j) + "/variant-1.wav";
        EXPECT_EQ(j.status, GenerationJobStatus::completed());
        EXPECT_EQ(j.progressMessage, "Complete (remote)");
        EXPECT_EQ(QString::fromStdString(j.audioPath.value_or("")), file);
        EXPECT_EQ(readBytes(file).toStdString(), test_wav());
        // Compares the whole job, so the completion callback must be given the job in its final
        // state, with status, text and audio path already set.
        EXPECT_EQ(rig.completed[std::size_t(i)].job, j);
        EXPECT_EQ(rig.completed[std::size_t(i)].url, QUrl::fromLocalFile(file));
        // The details reach the caller through the completion only; the job in the queue does not
        // keep them.
        EXPECT_FALSE(j.metadata);
    }
    // The first job made the session; the folders carry the jobs' own session.
    ASSERT_TRUE(rig.store->currentSession());
    EXPECT_NE(rig.store->currentSession()->id, kRemoteSession);
    // One session after two jobs: the second reused what the first had made.
    EXPECT_EQ(rig.store->recentSessions().size(), 1u);

    // Every detail as a string, the server's own "generated_by" replaced.
    const auto& details = std::get<foundation::JSONValue::Object>(rig.completed[0].metadata.value);
    const std::string file = rig.folderOf(rig.queue.jobs().at(0)).toStdString() + "/variant-1.wav";
    // The whole map is compared, so an additional entry fails too. The server's number 42 becomes
    // the text "42". A tempo of 88 reads "88" in its own entry but "88.0" in the caption, which
    // keeps one decimal.
    const foundation::JSONValue::Object want = {
        {"file_path", file},
        {"remote_server", fallbackServer.url()},
        {"caption", "Aggressive battle rap, 88.0 BPM, E\u266D minor"},
        {"model", "acestep-v15-turbo"},
        {"generated_by", fallbackServer.url()},
        {"seed", "42"},
        {"title", "Take"},
        {"bpm", "88"},
        {"key", "E\u266D minor"},
    };
    EXPECT_EQ(details, want);
    // The job showed the server's texts in turn.
    const std::vector<std::string> shown = {"Submitting to remote server...",
                                            "Job submitted, generating...",
                                            "Generating on remote server (queued)...",
                                            "Generating on remote server (running)...",
                                            "Downloading audio...",
                                            "Audio saved",
                                            "Generation complete",
                                            "Complete (remote)"};
    // Exact order and content: a missing, additional or swapped text fails. The server's state
    // appears in brackets, once for "queued" and once for "running".
    EXPECT_EQ(texts[rig.queue.jobs().at(0).id], shown);
    // Saved to the server's library, each job once.
    EXPECT_EQ(fallbackServer.requestsTo(jobs_path("f1") + "/save").size(), 1u);
    EXPECT_EQ(fallbackServer.requestsTo(jobs_path("f2") + "/save").size(), 1u);
    for (const auto& r : fallbackServer.requests())
        EXPECT_EQ(r.headers.at("authorization"), "Bearer fallback-key");
    // The run also leads to one request to the local back end. That is another process, so its
    // arrival is waited for and not checked at once.
    ASSERT_TRUE(rig.drive([&] { return rig.sent("unload_llm") == 1; }));
}

// Each case starts from the same full set of parameters, changes a few, and makes the matching
// change to the full expected record. Comparing whole records also catches a field that should not
// have been sent.
TEST(RemoteWorker, TheRequestRecordAsTheServerReceivesIt) {
    struct Case {
        const char* name;
        std::function<void(MusicParameters&)> edit;
        std::function<void(Json&)> expect;
    };
    // The duration and tempo have fractions on purpose: 45.9 must be sent as 45 and 92.7 as 92,
    // where rounding would give 46 and 93.
    auto base = [](MusicParameters& p) {
        p.style = "Dream pop";
        p.key = "C major";
        p.duration = 45.9;
        p.lyrics = "la la";
        p.seed = 7;
        p.numInferenceSteps = 27;
        p.guidanceScale = 6.5;
        p.genre = "Pop";
        p.mood = "Calm";
        p.artist = "Mira";
        p.album = "Tides";
        p.model = "acestep-v15-sft";
        p.lmModel = "acestep-5Hz-lm-1.7B";
        p.lmTemperature = 0.7;
        p.lmCfgScale = 3.5;
        p.timeSignature = "3";
        p.vocalLanguage = "fr";
        p.shift = 2.5;
        p.inferMethod = "sde";
        p.useAdg = true;
        p.cfgIntervalStart = 0.1;
        p.cfgIntervalEnd = 0.8;
        p.thinking = false;
        p.lmTopK = 40;
        p.lmTopP = 0.75;
        p.lmRepetitionPenalty = 1.2;
        p.lmNegativePrompt = "noise";
        p.constrainedDecoding = false;
        p.bpm = 92.7;
    };
    // The tempo appears twice: cut to the whole number 92 in its own field, but as 92.7 inside the
    // tags, which join style, tempo and key. "instrumental" has no parameter set for it above; it
    // follows from the lyrics.
    const Json full = {{"tags", "Dream pop, 92.7 BPM, C major"},
                       {"lyrics", "la la"},
                       {"instrumental", false},
                       {"duration", 45},
                       {"tempo", 92},
                       {"key", "C major"},
                       {"seed", 7},
                       {"num_inference_steps", 27},
                       {"guidance_scale", 6.5},
                       {"genre", "Pop"},
                       {"mood", "Calm"},
                       {"artist", "Mira"},
                       {"album", "Tides"},
                       {"model_id", "acestep-v15-sft"},
                       {"lm_model", "acestep-5Hz-lm-1.7B"},
                       {"lm_temperature", 0.7},
                       {"lm_cfg_scale", 3.5},
                       {"time_signature", "3"},
                       {"vocal_language", "fr"},
                       {"shift", 2.5},
                       {"infer_method", "sde"},
                       {"use_adg", true},
                       {"cfg_interval_start", 0.1},
                       {"cfg_interval_end", 0.8},
                       {"thinking", false},
                       {"lm_top_k", 40},
                       {"lm_top_p", 0.75},
                       {"lm_repetition_penalty", 1.2},
                       {"lm_negative_prompt", "noise"},
                       {"constrained_decoding", false}};
    const Case cases[] = {
        {"every field", {}, [](Json&) {}},
        {"whole tempo", [](MusicParameters& p) { p.bpm = 120; },
         [](Json& j) {
             // The tags show one decimal even for a whole tempo, so 120 reads "120.0 BPM" while
             // the number field stays 120.
             j["tags"] = "Dream pop, 120.0 BPM, C major";
             j["tempo"] = 120;
         }},
        {"empty lyrics", [](MusicParameters& p) { p.lyrics = ""; },
         [](Json& j) {
             // Only lyrics with no characters at all make the song instrumental. The next case
             // sends a single space, which is not trimmed and leaves the flag false.
             j["lyrics"] = "";
             j["instrumental"] = true;
         }},
        {"one space", [](MusicParameters& p) { p.lyrics = " "; },
         [](Json& j) { j["lyrics"] = " "; }},
        {"empty texts",
         [](MusicParameters& p) {
             p.genre = p.mood = p.artist = p.album = "";
             p.key = p.model = p.lmModel = "";
             p.seed.reset();
         },
         [](Json& j) {
             // Two treatments of empty values: these keys are left out altogether, while key,
             // model_id and lm_model are still sent as empty texts. The tags keep their last
             // separator even though no key follows it.
             for (const char* k : {"genre", "mood", "artist", "album", "seed"})
                 j.erase(k);
             j["key"] = j["model_id"] = j["lm_model"] = "";
             j["tags"] = "Dream pop, 92.7 BPM, ";
         }},
        // Task fields never leave: the server only makes plain songs.
        {"a cover job",
         [](MusicParameters& p) {
             p.generationMode = StudioGenerationMode::cover;
             p.coverStrength = 0.3;
             p.repaintStart = 4;
             p.repaintEnd = 9;
             p.legoInstruction = "bass";
         },
         [](Json&) {}},
    };
    ServiceRig rig;
    GenerationServerDouble server;
    RemoteGenerationService fallback(server.url(), "k", {.scheduler = &rig.clock, .trusted = {}});
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "r" + std::to_string(n);
        ServiceRig::serve(server, id);
        // Every job gets its own variant, v0, v1 and so on, and with it its own folder, since all
        // of them share one session. The edit of a case runs after the common values so that it
        // overrides them.
        rig.queue.jobs().append(
            remoteJob(c.name, "v" + std::to_string(n++), std::nullopt, [&](MusicParameters& p) {
                base(p);
                if (c.edit) c.edit(p);
            }));
    }
    rig.start(&fallback, nullptr, nullptr);
    ASSERT_TRUE(rig.driveUntilIdle());
    const auto sent = ServiceRig::submitted(server);
    // Must stop the test on a mismatch: the loop below uses the index of a submission to look up
    // its case, and more submissions than cases would read past the array.
    ASSERT_EQ(sent.size(), std::size(cases));
    // Relies on the jobs being submitted in queue order, so that submission i belongs to case i.
    for (std::size_t i = 0; i < sent.size(); ++i) {
        Json want = full;
        cases[i].expect(want);
        EXPECT_EQ(sent[i], want) << cases[i].name << "\n" << sent[i].dump();
        EXPECT_EQ(rig.queue.jobs().at(int(i)).status, GenerationJobStatus::completed());
    }
}

// The faulty job stands first and a good one second, so each case shows both that the first is
// turned down and that the worker goes on with the next.
TEST(RemoteWorker, ANumberThatCannotBeSentFailsTheJobBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::function<void(MusicParameters&)> edit;
        const char* message;
    };
    // Duration is sent as a whole number. 1e19 is finite, but a signed 64-bit integer ends near
    // 9.2e18, so it is refused with the same text as NaN. The tempo has its own message.
    const Case cases[] = {
        {"duration NaN", [](MusicParameters& p) { p.duration = std::nan(""); },
         "Invalid parameters: duration is not a finite number of seconds."},
        {"duration too big", [](MusicParameters& p) { p.duration = 1e19; },
         "Invalid parameters: duration is not a finite number of seconds."},
        {"tempo infinite", [](MusicParameters& p) { p.bpm = INFINITY; },
         "Invalid parameters: bpm is not a finite number."},
    };
    for (const auto& c : cases) {
        ServiceRig rig;
        auto list = rig.makePool(1);
        ServiceRig::serve(rig.servers[0], "ok");
        rig.queue.jobs().append(
            {remoteJob("Bad", "bad1", std::nullopt, c.edit), remoteJob("Good", "g1")});
        rig.start(nullptr, nullptr, rig.pool.get());
        ASSERT_TRUE(rig.driveUntilIdle());
        const GenerationJob& bad = rig.queue.jobs().at(0);
        EXPECT_EQ(bad.status, GenerationJobStatus::failed(c.message)) << c.name;
        EXPECT_EQ(bad.progressMessage, std::string("Error: ") + c.message);
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(bad)));
        EXPECT_EQ(rig.log.count(std::string("[ERROR] Remote generation job Bad (bad1) failed: ") +
                                c.message),
                  1)
            << c.name;
        // Only the good job reached the server; the bad one counts as a failure there.
        EXPECT_EQ(ServiceRig::submitted(rig.servers[0]).size(), 1u);
        EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
        // The faulty job was already counted as started when its numbers were refused, so it must
        // be counted as ended as well: 1, 0 for it and 1, 0 for the good one.
        EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0, 1, 0}));
        // The good job ran after the faulty one, yet the error is still there: a completion does
        // not clear a server's last error.
        EXPECT_EQ(rig.pool->servers()[0].lastError, std::optional<std::string>(c.message));
    }
}

// Round robin over two servers sends the first job to server 0 and the second to server 1. The
// failed job is not tried again elsewhere, so server 1 sees one submission, the second job's.
TEST(RemoteWorker, AnHttpErrorFailsThatJobAndTheNextStartsOnANewlyChosenServer) {
    ServiceRig rig;
    auto list = rig.makePool(2, RoutingStrategy::roundRobin);
    rig.servers[0].submitReplies({status_reply(500, "Internal Server Error", "model crashed")});
    ServiceRig::serve(rig.servers[1], "b-job");
    rig.queue.jobs().append({remoteJob("Version 1", "a1"), remoteJob("Version 2", "b1")});
    rig.start(nullptr, nullptr, rig.pool.get());
    ASSERT_TRUE(rig.driveUntilIdle());
    const GenerationJob& a = rig.queue.jobs().at(0);
    // The message is made of the status code and the reply's body, "model crashed", and not of the
    // reason phrase "Internal Server Error".
    EXPECT_EQ(a.status, GenerationJobStatus::failed("HTTP 500: model crashed"));
    EXPECT_EQ(a.progressMessage, "Error: HTTP 500: model crashed");
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    EXPECT_EQ(rig.errorLines("[ERROR] "), 1);
    EXPECT_EQ(rig.log.count("[ERROR] Remote generation job Version 1 (a1) failed: HTTP 500: "
                            "model crashed"),
              1);
    EXPECT_EQ(rig.queue.jobs().at(1).status, GenerationJobStatus::completed());
    EXPECT_EQ(ServiceRig::submitted(rig.servers[1]).size(), 1u);
    EXPECT_EQ(rig.pool->servers()[0].lastError,
              std::optional<std::string>("HTTP 500: model crashed"));
    EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0}));
    EXPECT_EQ(rig.counts(list[1].id), (std::vector<int>{1, 0}));
    EXPECT_EQ(rig.pool->totalActiveJobs(), 0);
}

// Five jobs on one server end in different ways: two completions, a refused folder name, a failure
// reported by the server and a missing session. Each must still give the server one start and one
// end.
TEST(RemoteWorker, EveryCountedJobEndsOnceAndTheAverageComesFromTheClock) {
    ServiceRig rig;
    auto list = rig.makePool(1);
    const QUuid id = list[0].id;
    auto& s = rig.servers[0];
    // success after two polls, a folder error, a server failure, then a job
    // held at its poll until the session store is gone.
    ServiceRig::serve(s, "ok", Json::object(), {"running", "running"});
    // Replies to submissions are handed out in order: "ok", "bad", "held". The job with variant
    // "a/b" fails before it submits anything; if it did submit, it would take the reply meant for
    // the job after it.
    s.submitReplies({json_reply(R"({"job_id":"bad"})")});
    s.pollReplies("bad", {json_reply(R"({"status":"failed","error":"out of memory"})")});
    s.submitReplies({json_reply(R"({"job_id":"held"})")});
    s.pollReplies("held", {held(json_reply(completedPoll().dump()))});
    s.audio("held", test_wav());
    s.save("held", 200);
    rig.queue.jobs().append({remoteJob("Ok", "ok1"), remoteJob("Folder", "a/b"),
                             remoteJob("Fails", "f1"), remoteJob("Held", "h1"),
                             remoteJob("NoSession", "n1")});
    rig.start(nullptr, nullptr, rig.pool.get());
    ASSERT_TRUE(rig.drive([&] { return s.requestsTo(jobs_path("held")).size() == 1; }));
    // The store goes while the fourth job waits: the fifth finds no session.
    rig.store.reset();
    s.http.release();
    ASSERT_TRUE(rig.driveUntilIdle());

    const auto& jobs = rig.queue.jobs();
    EXPECT_EQ(jobs.at(0).status, GenerationJobStatus::completed());
    EXPECT_EQ(jobs.at(1).status, GenerationJobStatus::failed("Invalid variant id"));
    EXPECT_EQ(jobs.at(2).status, GenerationJobStatus::failed("Generation failed: out of memory"));
    // The held job completes without the store, as it had its folder before it began to poll. The
    // store matters only to a job that has yet to start.
    EXPECT_EQ(jobs.at(3).status, GenerationJobStatus::completed());
    EXPECT_EQ(jobs.at(4).status, GenerationJobStatus::failed("No session available"));
    EXPECT_EQ(jobs.at(4).progressMessage, "Error: No session available");
    // One start and one end per job, in turn.
    EXPECT_EQ(rig.counts(id), (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    // Collects the last error at each end of a job, where the active count is 0, and merges equal
    // neighbours. The fourth job's success leaves the third's error in place, so five ends give
    // four entries.
    std::vector<std::optional<std::string>> errors;
    for (const auto& c : rig.changes)
        if (c.active == 0 && (errors.empty() || errors.back() != c.lastError))
            errors.push_back(c.lastError);
    EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{std::nullopt, "Invalid variant id",
                                                               "Generation failed: out of memory",
                                                               "No session available"}));
    // Three polls two seconds apart for the first, one for the fourth.
    const auto& server = rig.pool->servers()[0];
    EXPECT_EQ(server.activeJobCount, 0);
    ASSERT_TRUE(server.averageJobDuration);
    // Time is virtual, so the value is exact: three polls of 2 s make 6, one makes 2, and the mean
    // is 4. The three failed jobs do not enter the average.
    EXPECT_DOUBLE_EQ(*server.averageJobDuration, (6.0 + 2.0) / 2);
}

// Covers both ways a single job can go while its server works on it: marked as cancelled but still
// listed, or removed from the list. Neither stops the request, so the result still arrives and
// must be dropped then.
TEST(RemoteWorker, AResultForAJobCancelledMeanwhileIsDroppedButCounted) {
    for (const bool remove : {false, true}) {
        ServiceRig rig;
        auto list = rig.makePool(1);
        auto& s = rig.servers[0];
        s.submitReplies({json_reply(R"({"job_id":"j1"})")});
        s.pollReplies("j1", {held(json_reply(completedPoll().dump()))});
        s.audio("j1", test_wav());
        s.save("j1", 200);
        ServiceRig::serve(s, "j2");
        rig.queue.jobs().append({remoteJob("A", "a1"), remoteJob("B", "b1")});
        rig.start(nullptr, nullptr, rig.pool.get());
        ASSERT_TRUE(rig.drive([&] { return s.requestsTo(jobs_path("j1")).size() == 1; }));
        // A copy and not a reference: removing the job would leave a reference to it dangling, and
        // its id and folder are needed afterwards.
        const GenerationJob a = rig.queue.jobs().at(0);
        if (remove)
            rig.queue.jobs().removeIf([&](const GenerationJob& j) { return j.id == a.id; });
        else
            rig.queue.markJobCancelled(a.id);
        s.http.release();
        ASSERT_TRUE(rig.driveUntilIdle());
        ASSERT_EQ(rig.completed.size(), 1u);
        EXPECT_EQ(rig.completed[0].job.displayLabel, "B");
        if (!remove) EXPECT_EQ(rig.queue.jobs().at(0).progressMessage, "Cancelled");
        // The downloaded file stays; the pool counted a completion.
        EXPECT_TRUE(QFileInfo::exists(rig.folderOf(a) + "/variant-1.wav"));
        // The dropped result counts as a normal end for the server, followed by job B's start and
        // end, and it leaves no last error.
        EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0, 1, 0}));
        EXPECT_FALSE(rig.pool->servers()[0].lastError);
        EXPECT_EQ(rig.errorLines("[ERROR] "), 0);
    }
}

// Stopping the whole queue, unlike cancelling one job, interrupts the wait itself: the worker ends
// while the server's answer is still held back.
TEST(RemoteWorker, AStopDuringAPollCancelsTheJobAndEndsTheWorker) {
    ServiceRig rig;
    auto list = rig.makePool(1);
    auto& s = rig.servers[0];
    s.submitReplies({json_reply(R"({"job_id":"j1"})")});
    s.pollReplies("j1", {held(json_reply(completedPoll().dump()))});
    s.audio("j1", test_wav());
    s.save("j1", 200);
    rig.queue.jobs().append({remoteJob("A", "a1"), remoteJob("B", "b1")});
    rig.start(nullptr, nullptr, rig.pool.get());
    ASSERT_TRUE(rig.drive([&] { return s.requestsTo(jobs_path("j1")).size() == 1; }));
    const GenerationJob a = rig.queue.jobs().at(0);
    // Shows that the folder exists before the stop, so that its absence later means it was removed
    // and not that it was never made.
    EXPECT_TRUE(QFileInfo(rig.folderOf(a)).isDir());
    rig.queue.stopProcessing();
    ASSERT_TRUE(rig.drive([&] { return rig.ended.size() == 1; }));
    for (const auto& j : rig.queue.jobs().jobs())
        EXPECT_EQ(j.progressMessage, "Cancelled");
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    EXPECT_EQ(rig.counts(list[0].id), (std::vector<int>{1, 0}));
    // The pool records the stop as a failure with this text and brings the count back to 0, but no
    // error line is logged for it.
    EXPECT_EQ(rig.pool->servers()[0].lastError, std::optional<std::string>("Cancelled"));
    EXPECT_EQ(rig.errorLines("[ERROR] "), 0);
    // The late answer lands nothing.
    s.http.release();
    // Proving that nothing happens needs real time: twenty rounds with a 5 ms sleep give the
    // released answer at least 100 ms to arrive and be handled before the checks.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    EXPECT_TRUE(s.requestsTo(jobs_path("j1") + "/audio").empty());
    EXPECT_FALSE(QFileInfo::exists(rig.folderOf(a)));
    EXPECT_TRUE(rig.completed.empty());
    // No local job was cancelled: the back end sees no cancel before a request sent now.
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
    EXPECT_EQ(rig.sent("probe"), 1);
    EXPECT_EQ(rig.sent("cancel_generation"), 0);
    EXPECT_EQ(ServiceRig::submitted(s).size(), 1u);
}

// With neither an enabled server nor a fallback no remote worker is started, so nothing ever takes
// the jobs or fails them. They stay queued until the stop cancels them.
TEST(RemoteWorker, APoolWithoutAnEnabledServerAndNoFallbackStartsNothingUntilAStop) {
    ServiceRig rig;
    auto list = rig.makePool(2);
    for (auto& s : list) {
        s.isEnabled = false;
        rig.pool->updateServer(s);
    }
    // Even a job naming one of them waits: the run has no self-hosted worker.
    rig.queue.jobs().append({remoteJob("A", "a1", list[0].id), remoteJob("B", "b1")});
    rig.start(nullptr, nullptr, rig.pool.get());
    // The queue counts as processing even without a worker for its jobs, so it would not become
    // idle by itself, and the test must not wait for that.
    EXPECT_TRUE(rig.queue.isProcessing());
    EXPECT_FALSE(rig.queue.hasProcessingTask(GenerationTarget::remote));
    EXPECT_EQ(rig.queue.summaryText(), "0 generating, 2 queued");
    for (const auto& j : rig.queue.jobs().jobs())
        EXPECT_EQ(j.status, GenerationJobStatus::queued());

    rig.queue.stopProcessing();
    // Checked without running the event loop: with no worker to wind down, the stop is complete
    // when the call returns.
    EXPECT_FALSE(rig.queue.isProcessing());
    for (const auto& j : rig.queue.jobs().jobs()) {
        EXPECT_EQ(j.status, GenerationJobStatus::cancelled());
        EXPECT_EQ(j.progressMessage, "Cancelled");
        EXPECT_FALSE(QFileInfo::exists(rig.folderOf(j)));
    }
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(rig.drive([&] { return probe.isFinished(); }));
    // The full list of requests, so the probe being alone in it rules out a cancel and also any
    // other request to the back end.
    EXPECT_EQ(rig.methods(), std::vector<std::string>{"probe"});
    for (const auto& s : rig.servers)
        EXPECT_TRUE(s.requests().empty());
    for (const auto& s : list)
        EXPECT_TRUE(rig.counts(s.id).empty());
}

TEST(ServiceProgress, ReportsFromAnyThreadMoveOnlyARunningJob) {
    ServiceRig rig;
    const GenerationJob job = remoteJob("A", "a1");
    rig.queue.jobs().append(job);
    // The job must be generating before the reports begin, since progress is applied only to a
    // running job. The 0.3 is a start value that the first report replaces.
    rig.queue.updateJob(job.id, [](GenerationJob& j) {
        j.status = GenerationJobStatus::generating(0.3);
        j.progressMessage = "start";
    });
    auto report = rig.queue.serviceProgressHandler(job.id);
    struct Case {
        double value;
        const char* message;
        double fraction;
    };
    // The rows run in order on one job. Values above 1 are percentages, so 45 gives 0.45 and 150
    // is capped at 1.0; values up to 1 are fractions already, and negative ones become 0. NaN
    // keeps the previous progress, hence 0.0 after the -5 and 0.85 after the 85, though its text
    // is still shown.
    const Case cases[] = {{45, "at 45", 0.45},  {0.3, "a fraction", 0.3},
                          {150, "over", 1.0},   {1, "whole", 1.0},
                          {-5, "below", 0.0},   {std::nan(""), "not a number", 0.0},
                          {85, "server", 0.85}, {std::nan(""), "still", 0.85}};
    for (const auto& c : cases) {
        std::thread from([&] { report("generating", c.value, c.message); });
        from.join();
        // Joining the thread does not mean the job has changed: the report is applied from the
        // event loop. Each text differs from the one before, so waiting for it works even where
        // the progress stays the same.
        ASSERT_TRUE(rig.drive([&] { return rig.queue.jobs().at(0).progressMessage == c.message; }));
        EXPECT_DOUBLE_EQ(rig.queue.jobs().at(0).status.progress, c.fraction) << c.message;
    }
    // After the job ends, nothing moves.
    rig.queue.updateJob(job.id, [](GenerationJob& j) {
        j.status = GenerationJobStatus::completed();
        j.progressMessage = "Complete (remote)";
    });
    // Same handler as before, now called on the test's own thread. It remains valid after the job
    // has ended, and the report must simply have no effect.
    report("generating", 50, "late");
    // Two passes, so that work queued while the first one runs is also done before the checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed());
    EXPECT_EQ(rig.queue.jobs().at(0).progressMessage, "Complete (remote)");
}

// The same disabled pool as in the test where nothing starts, but with a fallback, which is enough
// to start the worker. The job then runs outside the pool, whose counts and average stay
// untouched.
TEST(RemoteWorker, APoolWithNoUsableServerHandsTheJobToTheFallbackUncounted) {
    ServiceRig rig;
    auto list = rig.makePool(1);
    list[0].isEnabled = false;
    rig.pool->updateServer(list[0]);
    GenerationServerDouble fallbackServer;
    ServiceRig::serve(fallbackServer, "f1");
    RemoteGenerationService fallback(fallbackServer.url(), "k",
                                     {.scheduler = &rig.clock, .trusted = {}});
    rig.queue.jobs().append(remoteJob("A", "a1"));
    rig.start(&fallback, nullptr, rig.pool.get());
    ASSERT_TRUE(rig.driveUntilIdle());
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::completed());
    EXPECT_EQ(ServiceRig::submitted(fallbackServer).size(), 1u);
    EXPECT_TRUE(rig.servers[0].requests().empty());
    EXPECT_TRUE(rig.counts(list[0].id).empty());
    // The fallback's completed job must not leave its duration with a server that did not run it.
    EXPECT_FALSE(rig.pool->servers()[0].averageJobDuration);
}
