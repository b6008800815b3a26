/*
 * Runs the remote generation client against a scripted loopback server, from single requests up to
 * whole submit, poll, download and save flows. A test scripts the replies first, starts a call
 * that returns a QFuture, and then turns the event loop with settle, or with drive when the flow
 * waits on the virtual clock. It then compares the result with the requests the server recorded.
 * Time-outs and poll waits live on that clock, so no test waits in real time for a deadline, but
 * time must be advanced by hand once the timer in question exists.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QThread>

#include <mutex>
#include <set>

#include "generation_server_double.hpp"
#include "velkor/generation/remote/remote_generation_service.hpp"

namespace velkor::generation::remote {
namespace {

using namespace velkor::generation::testing;
using foundation::VirtualScheduler;
using nlohmann::json;

// Collects the progress calls of one flow. They arrive on a worker thread while the test thread
// runs the event loop, so writer and readers both take the mutex.
struct ProgressLog {
    std::mutex m;
    struct Step {
        std::string stage;
        double pct;
        std::string message;
    };
    std::vector<Step> steps;
    std::set<std::string> threads;
    // The returned function captures this, so the log has to outlive the flow that reports to it.
    RemoteProgress callback() {
        return [this](const std::string& s, double p, const std::string& msg) {
            std::lock_guard l(m);
            // Names go into a set, so a single entry at the end shows that the calls all came from
            // a thread of that name.
            threads.insert(QThread::currentThread()->objectName().toStdString());
            steps.push_back({s, p, msg});
        };
    }
};

// Fixture shared by the client tests. The clock is declared first and therefore destroyed last,
// after the server, because the services hold a pointer to it.
struct Client : ::testing::Test {
    VirtualScheduler clock;
    GenerationServerDouble server;
    QTemporaryDir out;
    // A finished request cancels its time-out on the GUI thread, handed over
    // beside its result: every request winds up, and whatever else was posted
    // is handed on, while the clock still exists.
    void TearDown() override {
        // The count belongs to the class and not to one service, so requests started through
        // temporaries or through services local to a test are waited for too.
        while (RemoteGenerationService::requestsUnderWay() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
    }
    // Returned by value. Several tests start a call on the temporary and wait for it afterwards,
    // so a running call must not depend on the service object still existing.
    RemoteGenerationService service(std::string key = "k-1") {
        return RemoteGenerationService(server.url(), key, {&clock, {}});
    }
    // A small request with tempo, key and seed left unset. Tests that need them set them on their
    // own copy. Duration and lyrics also matter to the timing tests, so changing them here can
    // move the expected deadline.
    RemoteGenerationParams params() {
        RemoteGenerationParams p;
        p.tags = "calm piano";
        p.lyrics = "la la";
        p.duration = 60;
        return p;
    }
};

// Builds a finished poll reply with the metadata where the client looks for it, in the first entry
// of result.variants. json::array is spelled out so that the brace list becomes an array whatever
// its nesting.
json completed(json meta) {
    return {{"status", "completed"},
            {"result", {{"variants", json::array({{{"metadata", meta}}})}}}};
}

TEST_F(Client, TrailingSlashesOfTheBaseURL) {
    // Two slashes keep one in the stored URL; Qt's HTTP layer sends the
    // path with its empty segment folded, so the wire shows a single "/".
    struct Case {
        std::string suffix;
        std::string stored;
        std::string target;
    } cases[] = {{"", "", "/api/v1/studio/generate"},
                 {"/", "", "/api/v1/studio/generate"},
                 {"//", "/", "/api/v1/studio/generate"}};
    // Each case gets its own server, so the request count of 1 below refers to that case alone.
    for (const auto& c : cases) {
        GenerationServerDouble s;
        s.submitReplies({json_reply(R"({"id":"j"})")});
        RemoteGenerationService svc(s.url() + c.suffix, "", {&clock, {}});
        // One slash is removed at construction, not all of them: "//" is stored as "/", and "/" as
        // nothing.
        EXPECT_EQ(svc.serverURL(), s.url() + c.stored);
        auto f = svc.submitJob(params());
        settle(f);
        ASSERT_TRUE(f.result()) << f.result().error().description();
        ASSERT_EQ(s.requests().size(), 1u);
        EXPECT_EQ(s.requests()[0].target, c.target) << c.suffix;
    }
}

// A string "id" wins over "job_id". A number is not converted but passed over, so
// {"id":7,"job_id":"b"} gives "b" and {"id":7} alone fails. An empty id, ".." and a reply that is
// not an object end in the same error.
TEST_F(Client, JobIdOfTheSubmitReply) {
    struct Case {
        std::string body;
        std::string id;     // empty: fails
        std::string error;  // description of the failure
    } cases[] = {
        {R"({"id":"a","job_id":"b"})", "a", ""},
        {R"({"id":7,"job_id":"b"})", "b", ""},
        {R"({"job_id":"b"})", "b", ""},
        {R"({"other":"x"})", "", "Invalid response: No job ID in response"},
        {R"({"id":7})", "", "Invalid response: No job ID in response"},
        {R"({"id":".."})", "", "Invalid response: No job ID in response"},
        {R"({"id":""})", "", "Invalid response: No job ID in response"},
        {R"(["a"])", "", "Invalid response: No job ID in response"},
    };
    auto svc = service();
    for (const auto& c : cases) {
        server.submitReplies({json_reply(c.body)});
        auto f = svc.submitJob(params());
        settle(f);
        const auto r = f.result();
        if (c.id.empty()) {
            ASSERT_FALSE(r) << c.body;
            EXPECT_EQ(r.error().description(), c.error);
        } else {
            ASSERT_TRUE(r) << c.body;
            EXPECT_EQ(*r, c.id);
        }
    }
    // The header and body checks look at the first request only, as the cases differ in their
    // replies and not in what is sent.
    const auto sent = server.requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(sent[0].headers.at("authorization"), "Bearer k-1");
    EXPECT_EQ(sent[0].headers.at("user-agent"), "VelkorMusicStudio/3.2.0");
    // The parameters travel nested under a "params" member, not at the top level of the body.
    EXPECT_EQ(sent[0].json(), (json{{"params", params().toDictionary()}}));
}

// With no key the header is still sent, as "Bearer " with nothing after the space, and not left
// out.
TEST_F(Client, BearerWithAnEmptyKey) {
    server.submitReplies({json_reply(R"({"id":"a"})")});
    auto f = service("").submitJob(params());
    settle(f);
    EXPECT_EQ(server.requests().at(0).headers.at("authorization"), "Bearer ");
}

// Maps poll replies to the three job kinds. Status words are matched without regard to case, so
// "COMPLETED" and "Complete" both finish the job. "queued", "running" and even a missing status
// count as still in progress, with the text in lower case.
TEST_F(Client, PollStatuses) {
    using K = RemoteJobStatus::Kind;
    struct Case {
        json body;
        K kind;
        std::string text;  // status or failure message
        // Metadata values are turned into text: 120 becomes "120", true becomes "true", and a
        // nested object becomes its compact JSON. An empty variants list gives an empty map, not
        // an error.
        std::map<std::string, std::string> meta;
    } cases[] = {
        {{{"status", "COMPLETED"}}, K::finished, "", {}},
        {{{"status", "Complete"}}, K::finished, "", {}},
        {{{"status", "Error"}, {"error", "out of memory"}}, K::jobFailed, "out of memory", {}},
        {{{"status", "failed"}, {"message", "bad lyrics"}}, K::jobFailed, "bad lyrics", {}},
        {{{"status", "failed"}, {"error", 3}}, K::jobFailed, "Unknown error", {}},
        {{{"status", "queued"}, {"progress", 0.5}}, K::inProgress, "queued", {}},
        {{{"status", "RUNNING"}}, K::inProgress, "running", {}},
        {{{"progress", 10}}, K::inProgress, "", {}},
        {completed({{"bpm", 120},
                    {"scale", 120.5},
                    {"ok", true},
                    {"nested", {{"a", 1}}},
                    {"model", "m"}}),
         K::finished,
         "",
         {{"bpm", "120"},
          {"scale", "120.5"},
          {"ok", "true"},
          {"nested", R"({"a":1})"},
          {"model", "m"}}},
        {{{"status", "completed"}, {"result", {{"variants", json::array()}}}}, K::finished, "", {}},
    };
    auto svc = service();
    for (const auto& c : cases) {
        server.pollReplies("j1", {json_reply(c.body.dump())});
        auto f = svc.pollJob("j1");
        settle(f);
        const auto r = f.result();
        // The streamed r.error() is evaluated only when the assertion fails, so it is never read
        // on a success.
        ASSERT_TRUE(r) << c.body.dump() << r.error().description();
        EXPECT_EQ(r->kind, c.kind) << c.body.dump();
        // A failure carries its text in message, the other kinds in status. The text comes from a
        // string "error" or "message"; the number 3 counts as neither and gives "Unknown error".
        EXPECT_EQ(c.kind == K::jobFailed ? r->message : r->status, c.text) << c.body.dump();
        EXPECT_EQ(r->metadata, c.meta) << c.body.dump();
    }
    // Valid JSON that is not an object is refused as well, with the error used for an invalid
    // reply.
    server.pollReplies("j1", {json_reply("[1]")});
    auto f = svc.pollJob("j1");
    settle(f);
    EXPECT_EQ(f.result().error().description(), "Invalid response: Invalid JSON in poll response");
}

// A job id is percent-encoded into one path segment. "/" turns into %2F and "?" into %3F, so
// "../../x?y#z" can neither climb the path nor start a query, while letters, digits and "-", "_",
// "~", "." pass unchanged.
TEST_F(Client, JobIdsFromTheServerStayOneSegment) {
    struct Case {
        std::string id;
        std::string segment;
    } cases[] = {{"job-42_a~b.c", "job-42_a~b.c"},
                 {"../../x?y#z", "..%2F..%2Fx%3Fy%23z"},
                 {"a b/c", "a%20b%2Fc"}};
    auto svc = service();
    for (const auto& c : cases) {
        // The fallback answers whatever path arrives, so a wrongly encoded id shows up as a failed
        // comparison and not as an unscripted route. The audio call gets this JSON too; only its
        // target matters here.
        server.http.set_fallback(json_reply(R"({"status":"queued"})"));
        auto f = svc.pollJob(c.id);
        settle(f);
        EXPECT_EQ(server.requests().back().target, jobs_path(c.segment)) << c.id;
        auto d = svc.downloadAudio(c.id, 0);
        settle(d);
        EXPECT_EQ(server.requests().back().target, jobs_path(c.segment) + "/audio?variant=0")
            << c.id;
    }
}

// Dots need no percent-encoding, so "." and ".." would survive as path steps. They are refused
// with the empty id before a request is made, which the empty request list confirms.
TEST_F(Client, DotOnlyJobIdsAreSentNowhere) {
    auto svc = service();
    for (std::string id : {".", "..", ""}) {
        auto f = svc.downloadAudio(id, 0);
        settle(f);
        ASSERT_FALSE(f.result()) << id;
        EXPECT_EQ(f.result().error().error()->kind, RemoteGenerationError::Kind::invalidURL);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(Client, HttpErrorKeepsTwoHundredCharactersOfTheBody) {
    // Six characters replace six, so the body stays 5000 long. The error then quotes "<html>" and
    // the 194 x that follow, 200 characters in all.
    const std::string body = std::string(5000, 'x').replace(0, 6, "<html>");
    server.pollReplies("j", {status_reply(503, "Service Unavailable", body, "text/html")});
    auto f = service().pollJob("j");
    settle(f);
    ASSERT_FALSE(f.result());
    EXPECT_EQ(f.result().error().description(), "HTTP 503: " + body.substr(0, 200));
}

// Follows one job from submission to the file on disk and checks the result, the order of requests
// and the progress calls.
TEST_F(Client, GenerateEndToEnd) {
    server.submitReplies({json_reply(R"({"id":"job-1"})")});
    // Scripts three poll replies: queued, running, then the completion. Below, the server
    // therefore has to see exactly three GETs of the job.
    server.statuses(
        "job-1", {"queued", "running"},
        completed({{"model", "acestep-v15-sft"}, {"bpm", 90}, {"key", "D"}, {"seed", 5}}));
    server.audio("job-1", test_wav());
    // A canonical WAV header takes 44 bytes, so a larger size shows that sox ran and wrote
    // samples. Without it the later comparison of file contents would say little.
    ASSERT_GT(test_wav().size(), 44u);
    auto p = params();
    // Tempo and key are set here and also reported by the server as 90 and "D". The request wins,
    // so the metadata must say 128 and "A minor", while the seed, unset here, is the server's 5.
    p.tempo = 128;
    p.key = "A minor";
    ProgressLog log;
    // Neither of these two directories exists yet; the flow has to create both before it writes
    // the file.
    const QString dir = out.filePath("session/variant");
    auto f = service().generate(p, dir, false, log.callback());

    // The first poll waits two seconds after the submission.
    while (!clock.hasTimerWithin(2.0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Together with the loop above this pins the wait: a timer falls due within 2.0 s but not
    // within 1.999 s. The single request so far is the submission.
    EXPECT_FALSE(clock.hasTimerWithin(1.999));
    EXPECT_EQ(server.requests().size(), 1u);
    drive(f, clock);

    const auto r = f.result();
    ASSERT_TRUE(r) << r.error().description();
    const QString file = QDir(dir).filePath("variant-1.wav");
    EXPECT_EQ(r->filePath, file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), test_wav());
    // The merged metadata: the client's own entries such as file path, server and caption, next to
    // those reported by the server.
    const std::map<std::string, std::string> meta = {{"file_path", file.toStdString()},
                                                     {"remote_server", server.url()},
                                                     {"caption", "calm piano"},
                                                     {"model", "acestep-v15-sft"},
                                                     {"bpm", "128"},
                                                     {"key", "A minor"},
                                                     {"seed", "5"},
                                                     {"lyrics", "la la"}};
    EXPECT_EQ(r->metadata, meta);

    std::vector<std::string> targets;
    for (auto& q : server.requests())
        targets.push_back(q.method + " " + q.target);
    // Order matters as much as content: submit, three polls, then the audio. No save request
    // follows, since generate was called with false.
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "POST /api/v1/studio/generate", "GET /api/v1/studio/jobs/job-1",
                           "GET /api/v1/studio/jobs/job-1", "GET /api/v1/studio/jobs/job-1",
                           "GET /api/v1/studio/jobs/job-1/audio?variant=0"}));
    for (auto& q : server.requests())
        EXPECT_EQ(q.headers.at("authorization"), "Bearer k-1");

    std::lock_guard l(log.m);
    // Progress is reported from the client's worker thread and not from the thread that started
    // the flow. A callback that touches widgets would have to hand over to the GUI thread itself.
    EXPECT_EQ(log.threads, std::set<std::string>{"remote-clients"});
    ASSERT_GE(log.steps.size(), 6u);
    EXPECT_EQ(log.steps[0].message, "Submitting to remote server...");
    EXPECT_EQ(log.steps[1].message, "Job submitted, generating...");
    EXPECT_EQ(log.steps[2].message, "Generating on remote server (queued)...");
    EXPECT_EQ(log.steps[3].message, "Generating on remote server (running)...");
    std::vector<std::string> tail;
    // Messages 0 to 3 are compared by text alone. From index 4 on, stage and percentage are fixed
    // too, so an extra or missing step at the end fails.
    for (size_t i = 4; i < log.steps.size(); ++i)
        tail.push_back(log.steps[i].stage + " " + std::to_string(int(log.steps[i].pct)) + " " +
                       log.steps[i].message);
    EXPECT_EQ(tail,
              (std::vector<std::string>{"downloading 85 Downloading audio...",
                                        "saved 95 Audio saved", "done 100 Generation complete"}));
}

TEST_F(Client, ProgressStaysAtOrBelowSeventyThreeWhileRunning) {
    server.submitReplies({json_reply(R"({"job_id":"j"})")});
    // A limit of 480 s: polls every 2 s reach nine tenths of it at 432 s and
    // the job completes at 462 s. Time moves in exact poll steps so the
    // worker never reads the clock in the middle of a jump.
    server.statuses("j", std::vector<std::string>(230, "running"), {{"status", "completed"}});
    server.audio("j", test_wav());
    auto p = params();
    p.duration = 1;
    p.lyrics.clear();
    ProgressLog log;
    auto f = service().generate(p, out.path(), false, log.callback());
    // The default step of 2.0 equals the poll wait, so each advance releases one poll.
    drive(f, clock);
    ASSERT_TRUE(f.result()) << f.result().error().description();
    // Only the generating stage is measured, because downloading and saving report higher values
    // by design.
    double highest = 0;
    std::lock_guard l(log.m);
    for (auto& s : log.steps)
        if (s.stage == "generating") highest = std::max(highest, s.pct);
    EXPECT_DOUBLE_EQ(highest, 73.0);
    // Without "result" only the client's own keys, and no "lyrics" for empty lyrics.
    std::vector<std::string> keys;
    for (auto& [k, v] : f.result()->metadata)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"caption", "file_path", "model", "remote_server"}));
    // Neither the parameters nor the reply names a model here, so the default name is filled in.
    EXPECT_EQ(f.result()->metadata.at("model"), "acestep-v15-turbo");
}

// The third argument of generate decides about the save request. The 500 reply is scripted in both
// rounds, and the result must be a success in both.
TEST_F(Client, SaveOnlyWhenAskedAndItsFailureIsIgnored) {
    for (bool save : {false, true}) {
        GenerationServerDouble s;
        s.submitReplies({json_reply(R"({"id":"j"})")});
        // With no statuses in the list the completion is the answer to the first poll.
        s.statuses("j", {}, {{"status", "complete"}});
        s.audio("j", test_wav());
        s.save("j", 500);
        RemoteGenerationService svc(s.url(), "key", {&clock, {}});
        auto f = svc.generate(params(), out.path(), save);
        drive(f, clock);
        ASSERT_TRUE(f.result()) << f.result().error().description();
        const auto saves = s.requestsTo(jobs_path("j") + "/save");
        ASSERT_EQ(saves.size(), save ? 1u : 0u);
        if (save) {
            EXPECT_EQ(saves[0].method, "POST");
            // The save is a POST with an empty body that still declares JSON as its content type.
            EXPECT_EQ(saves[0].body, "");
            EXPECT_EQ(saves[0].headers.at("content-type"), "application/json");
        }
    }
}

// Runs whole flows that must end in an error. A failed job is reported with the prefix "Generation
// failed: " and the server's reason, and a completed job whose audio has no bytes counts as a
// failure as well.
TEST_F(Client, FailuresOfTheFlow) {
    struct Case {
        json poll;
        std::string audio;
        std::string error;
    } cases[] = {
        {{{"status", "failed"}}, "", "Generation failed: Unknown error"},
        {{{"status", "Error"}, {"error", "CUDA"}}, "", "Generation failed: CUDA"},
        {{{"status", "completed"}}, "", "Empty response from server"},
    };
    for (const auto& c : cases) {
        GenerationServerDouble s;
        s.submitReplies({json_reply(R"({"id":"j"})")});
        s.pollReplies("j", {json_reply(c.poll.dump())});
        s.audio("j", c.audio);
        RemoteGenerationService svc(s.url(), "secret-key", {&clock, {}});
        auto f = svc.generate(params(), out.path(), false);
        drive(f, clock);
        ASSERT_FALSE(f.result());
        EXPECT_EQ(f.result().error().description(), c.error);
    }
}

TEST_F(Client, PastTheDeadline) {
    server.submitReplies({json_reply(R"({"id":"j"})")});
    // Each poll gets "running" from the fallback, so nothing but the deadline can end the flow.
    server.http.set_fallback(json_reply(R"({"status":"running"})"));
    auto f = service().generate(params(), out.path(), false);
    // Jumps of 500 s pass the limit quickly: 22 of them make 11000 s and the 23rd makes 11500 s.
    // Steps of 2 s would need some 5550 polls. The 11100 in the message is the limit, not the time
    // elapsed.
    drive(f, clock, 500);
    ASSERT_FALSE(f.result());
    EXPECT_EQ(f.result().error().description(),
              "Remote generation timed out: Generation timed out after 11100 seconds");
}

// Cancels between two requests. The loop waits until the two-second timer is on the clock, which
// means that the submission is done and the flow is waiting for its first poll.
TEST_F(Client, CancellationAtTheWait) {
    server.submitReplies({json_reply(R"({"id":"j"})")});
    server.http.set_fallback(json_reply(R"({"status":"running"})"));
    auto token = std::make_shared<RemoteCancelToken>();
    auto f = service().generate(params(), out.path(), false, {}, token);
    while (!clock.hasTimerWithin(2.0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    token->cancel();
    drive(f, clock);
    ASSERT_FALSE(f.result());
    EXPECT_TRUE(f.result().error().cancelled());
    EXPECT_EQ(server.requests().size(), 1u);  // no poll after the cancel
}

// Cancels while the server is holding back the answer to a poll, so the flow can end only if the
// cancel aborts the request itself.
TEST_F(Client, ACancelAbortsAPollInFlight) {
    server.submitReplies({json_reply(R"({"id":"j"})")});
    auto poll = json_reply(completed(json::object()).dump());
    poll.held = true;
    server.pollReplies("j", {poll});
    auto token = std::make_shared<RemoteCancelToken>();
    auto f = service().generate(params(), out.filePath("job"), true, {}, token);
    // drive would not return here, as the held reply keeps the future open. This loop moves time
    // past the poll wait by hand and stops once the poll has reached the server.
    while (server.requestsTo(jobs_path("j")).empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.hasTimerWithin(2.0)) clock.advance(2.0);
    }
    EXPECT_GT(RemoteGenerationService::requestsUnderWay(), 0);  // the held poll
    // Nothing is released: the answer never comes, the cancel ends the flow.
    token->cancel();
    // This thread takes no events meanwhile, so the cancel of the aborted
    // poll's time-out is still queued for it: the poll still counts.
    while (!f.isFinished())
        QThread::msleep(1);
    EXPECT_GT(RemoteGenerationService::requestsUnderWay(), 0);
    while (RemoteGenerationService::requestsUnderWay() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The aborted poll must take its time-out off the clock; a timer left behind would fire for a
    // request that is gone.
    EXPECT_EQ(clock.pendingTimers(), 0u);
    ASSERT_FALSE(f.result());
    EXPECT_TRUE(f.result().error().cancelled());
    EXPECT_TRUE(server.requestsTo(jobs_path("j") + "/audio").empty());
    // Released only after the checks, so the held answer had no part in the outcome.
    server.http.release();
}

// Cancels during the download, the last point before anything reaches the disk. Saving is
// requested, yet neither the output directory nor a save request may appear.
TEST_F(Client, ACancelWhileTheAudioDownloadsWritesNothing) {
    server.submitReplies({json_reply(R"({"id":"j"})")});
    server.pollReplies("j", {json_reply(completed(json::object()).dump())});
    auto audio = status_reply(200, "OK", test_wav(), "audio/wav");
    audio.held = true;
    server.http.script(jobs_path("j") + "/audio", {audio});
    auto token = std::make_shared<RemoteCancelToken>();
    const QString dir = out.filePath("job");
    auto f = service().generate(params(), dir, true, {}, token);
    while (server.requestsTo(jobs_path("j") + "/audio").empty()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (clock.hasTimerWithin(2.0)) clock.advance(2.0);
    }
    // The cancel has to come before the release. The other way round, the audio could arrive and
    // be written before the flow sees the token.
    token->cancel();
    server.http.release();
    drive(f, clock);
    ASSERT_FALSE(f.result());
    EXPECT_TRUE(f.result().error().cancelled());
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(server.requestsTo(jobs_path("j") + "/save").empty());
}

// Separates two kinds of error: a refused connection is passed on as a PlatformFailure, while an
// unusable address is the client's own invalid URL error.
TEST_F(Client, TransportFailureIsThePlatforms) {
    RemoteGenerationService svc(
        "http://127.0.0.1:" + std::to_string(velkor::testing::refused_port()), "secret-key",
        {&clock, {}});
    auto f = svc.submitJob(params());
    settle(f);
    const auto r = f.result();
    ASSERT_FALSE(r);
    const auto* p = std::get_if<PlatformFailure>(&r.error().what);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->domain, "Network");
    // Error texts can end up on screen or in a log, so the key must not appear in them.
    EXPECT_EQ(f.result().error().description().find("secret-key"), std::string::npos);

    // Construction accepts the bad address. The failure comes with the first call and quotes the
    // whole joined URL.
    RemoteGenerationService bad("not a url", "", {&clock, {}});
    auto g = bad.pollJob("j");
    settle(g);
    EXPECT_EQ(g.result().error().description(),
              "Invalid URL: Invalid server URL: not a url/api/v1/studio/jobs/j");
}

// The model list has no error channel: a bad status, invalid JSON or an unexpected shape all give
// an empty list. "models" is read when "data" is not an array, and entries without a string id are
// skipped, so four entries shrink to "a" and "b". The 401 gives nothing although its body would
// parse.
TEST_F(Client, ModelLists) {
    struct Case {
        Reply reply;
        std::vector<std::string> ids;
    } cases[] = {
        {json_reply(R"({"data":[{"id":"a"},{"name":"x"},{"id":2},{"id":"b"}]})"), {"a", "b"}},
        {json_reply(R"({"data":"oops","models":[{"id":"m"}]})"), {"m"}},
        {json_reply(R"({"data":"oops"})"), {}},
        {json_reply(R"([{"id":"a"}])"), {}},
        {status_reply(401, "Unauthorized", R"({"data":[{"id":"a"}]})", "application/json"), {}},
        {status_reply(200, "OK", "not json"), {}},
    };
    auto svc = service();
    for (auto& c : cases) {
        server.http.script("/v1/models", {c.reply});
        auto f = svc.listModels();
        settle(f);
        EXPECT_EQ(f.result(), c.ids) << c.reply.pieces.at(0);
    }
}

TEST_F(Client, StalledModelListGivesUpAfterTenSeconds) {
    Reply stall = json_reply(R"({"data":[{"id":"a"}]})");
    stall.held = true;
    server.http.script("/v1/models", {stall});
    auto f = service().listModels();
    server.http.wait_requests(1);
    // Time may move only once the time-out is on the clock. Advancing earlier could miss it, and
    // settle would then wait for a reply that is being held.
    while (!clock.hasTimerWithin(10.0))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Ten seconds exactly: due within 10.0 but not within 9.999.
    EXPECT_FALSE(clock.hasTimerWithin(9.999));
    clock.advance(10);
    settle(f);
    EXPECT_TRUE(f.result().empty());
    server.http.release(1);
}

// Writes the response head by hand. Content-Length must match the single byte "x" that follows, or
// the client would wait for more or cut the body short.
Reply redirect(int code, const std::string& location) {
    return Reply{"HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: " + location +
                     "\r\nContent-Length: 1\r\n\r\n",
                 {"x"}};
}

TEST_F(Client, RedirectsStayOnTheSameOrigin) {
    GenerationServerDouble elsewhere;
    elsewhere.http.set_fallback(json_reply(R"({"id":"stolen"})"));
    // The two redirects are used in order: the first submission is sent to the other server, the
    // second to another path on the same one.
    server.submitReplies({redirect(307, elsewhere.url() + "/api/v1/studio/generate"),
                          redirect(307, server.url() + "/api/v1/studio/generate2")});
    server.http.script("/api/v1/studio/generate2", {json_reply(R"({"id":"moved"})")});
    auto svc = service("sk-redirect");
    auto away = svc.submitJob(params());
    settle(away);
    EXPECT_FALSE(away.result());
    EXPECT_TRUE(elsewhere.requests().empty());  // the key never left for another host
    auto same = svc.submitJob(params());
    settle(same);
    ASSERT_TRUE(same.result()) << same.result().error().description();
    EXPECT_EQ(*same.result(), "moved");
    // The last request is the followed one, and it must still carry the key.
    EXPECT_EQ(server.requests().back().headers.at("authorization"), "Bearer sk-redirect");
}

// Both servers present the same certificate. What differs is the authority handed to the service,
// so that alone decides between a working connection and a refused one.
TEST_F(Client, TlsTrustedOnlyByInjection) {
    QTemporaryDir tlsDir;
    const auto files = velkor::testing::make_certificate(tlsDir.filePath("tls").toStdString());
    QFile cert(QString::fromStdString(files.cert));
    ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
    const auto authority = QSslCertificate::fromData(cert.readAll());
    velkor::testing::EndpointDouble trustedServer(files), strangerServer(files);
    trustedServer.set_fallback(json_reply(R"({"data":[{"id":"tls-model"}]})"));
    strangerServer.set_fallback(json_reply(R"({"data":[{"id":"tls-model"}]})"));
    const auto https = [](auto& d) { return "https://127.0.0.1:" + std::to_string(d.port()); };

    RemoteGenerationService trusting(https(trustedServer), "", {&clock, authority});
    auto ok = trusting.listModels();
    settle(ok);
    EXPECT_EQ(ok.result(), std::vector<std::string>{"tls-model"});

    RemoteGenerationService plain(https(strangerServer), "", {&clock, {}});
    // submitJob is used because listModels would turn the refused handshake into an empty list and
    // hide the reason.
    auto refused = plain.submitJob(params());
    settle(refused);
    const auto r = refused.result();
    ASSERT_FALSE(r);
    EXPECT_NE(std::get_if<PlatformFailure>(&r.error().what), nullptr);
}

// Optional members that are unset are left out of the dictionary, not sent as null. Setting the
// nine below takes it from 21 members to 30.
TEST(RemoteGenerationParams, DictionaryMembers) {
    RemoteGenerationParams p;
    p.duration = 60;
    const json plain = p.toDictionary();
    EXPECT_EQ(plain.size(), 21u);
    // The duration is assigned as the integer 60 but must go out as a floating-point number.
    EXPECT_TRUE(plain.at("duration").is_number_float());
    EXPECT_EQ(plain.at("duration").get<double>(), 60.0);
    EXPECT_EQ(plain.dump().find("null"), std::string::npos);
    p.tempo = 120;
    p.key = "C";
    p.seed = 7;
    p.genre = "jazz";
    p.mood = "calm";
    p.artist = "x";
    p.album = "y";
    p.modelId = "acestep-v15-base";
    p.lmModel = "lm";
    const json full = p.toDictionary();
    EXPECT_EQ(full.size(), 30u);
    EXPECT_EQ(full.at("tempo"), 120);
    EXPECT_EQ(full.at("model_id"), "acestep-v15-base");
    EXPECT_EQ(full.at("lm_model"), "lm");
}

}  // namespace
}  // namespace velkor::generation::remote
