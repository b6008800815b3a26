// The task API against a loopback double: submit, poll in virtual time, download.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "cloud_support.hpp"

using namespace cloud_test;
using nlohmann::json;
using velkor::foundation::VirtualScheduler;
using velkor::testing::json_reply;
using velkor::testing::status_reply;

namespace {

// Gives each test its own loopback service, virtual clock and temporary directory. A client made
// in a test body is destroyed before these members, so the scheduler it borrows by pointer
// outlives it. dir() names a "job" folder below the temporary directory but does not create it,
// which lets a test check whether the client did.
struct NativeFixture : ::testing::Test {
    EndpointDouble service;
    VirtualScheduler sched;
    QTemporaryDir out;
    std::string dir() const { return out.filePath("job").toStdString(); }

    // The base goes in with a trailing slash, which the client has to trim before it appends
    // "/release_task". The loopback address does not contain "gen.cloud.test", so the client
    // chooses the native task API over the completions one. The scheduler is passed by address, so
    // the client must not outlive the fixture.
    std::unique_ptr<VIRIdiziDovevIzuveza> client(const std::string& key = "sk-live-123456",
                                                 std::string converter = "") {
        return std::make_unique<VIRIdiziDovevIzuveza>(
            key, origin(service) + "/",
            CloudClientOptions{
                .publicHost = "gen.cloud.test", .converterPath = converter, .scheduler = &sched});
    }
    static CloudGenerationParams params(int duration = 30) {
        CloudGenerationParams p;
        p.caption = "night drive";
        p.duration = duration;
        p.bpm = 100;
        p.key = "A minor";
        p.audioFormat = "flac";
        return p;
    }
    void submitReply(const std::string& body = R"({"task_id":"t-1"})") {
        service.script("/release_task", {json_reply(body)});
    }
    static Reply reading(const std::string& body) { return json_reply(body); }
};

}  // namespace

// Walks one task through queued, processing and success, with a 2.5 s virtual wait before each
// query. The finished reading reports a tempo and key that differ from the request, so the
// metadata shows which side wins.
TEST_F(NativeFixture, GeneratesEndToEndWithTheProgressAndDetailsOfEachStep) {
    submitReply();
    service.script("/query_result",
                   {reading(R"({"status":0})"), reading(R"({"status":2})"),
                    reading(R"({"results":[{"status":1,"audio_paths":["/o/a.wav","/o/b.wav"],
                        "duration":30,"bpm":98,"key_scale":"C major"}]})")});
    service.script("/v1/audio", {audioReply(Audio::get().wav, "audio/wav")});
    auto c = client();
    ProgressLog log;
    auto r = drivePolls(c->generate(params(), dir(), log.callback()), sched);
    ASSERT_TRUE(r.has_value()) << failure(r);

    const std::string file =
        QDir(QString::fromStdString(dir())).filePath("variant-1.wav").toStdString();
    // The service lists two audio paths, but only the first is fetched, and the local name stays
    // variant-1.wav whatever the remote file was called.
    EXPECT_EQ(r->filePath, file);
    EXPECT_EQ(readAll(file), Audio::get().wav);
    // Tempo and key are the service's 98 and C major, not the requested 100 and A minor. The
    // duration is the reading's 30 written with a fraction, and cloud_format appears because the
    // requested format is not wav.
    const std::map<std::string, std::string> expected = {
        {"file_path", file},
        {"generated_by", "ace-music-cloud"},
        {"cloud_task_id", "t-1"},
        {"caption", "night drive"},
        {"model", "acemusic/acestep-v15-turbo"},
        {"bpm", "98"},
        {"key", "C major"},
        {"duration", "30.0"},
        {"cloud_format", "flac"},
    };
    EXPECT_EQ(r->metadata, expected);

    // The queued value climbs from 10 by 15 points over the 660 s limit: at 2.5 s that is 10 + 15
    // * 2.5 / 660, about 10.06. The generating value climbs from 15 by 65 points over an estimate
    // of 60 s for this 30 s song: at 5 s it is 15 + 65 * 5 / 60, about 20.42.
    struct Want {
        const char* stage;
        double value;
        const char* message;
    } want[] = {
        {"submitting", 5, "Submitting to ZAR Odozu Cloud..."},
        {"submitted", 10, "Task submitted, waiting for generation..."},
        {"queued", 10 + 100 * 0.15 * 2.5 / 660, "Queued on ZAR Odozu Cloud..."},
        {"generating", 15 + 65 * 5.0 / 60, "Generating on ZAR Odozu Cloud..."},
        {"downloading", 85, "Downloading audio from cloud..."},
        {"saved", 95, "Audio saved"},
        {"done", 100, "Generation complete"},
    };
    ASSERT_EQ(log.items.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(log.items[i].stage, want[i].stage) << i;
        EXPECT_DOUBLE_EQ(log.items[i].value, want[i].value) << i;
        EXPECT_EQ(log.items[i].message, want[i].message) << i;
        // The callback runs on the client's own named thread, not on the test's, so a receiver has
        // to synchronise whatever it touches.
        EXPECT_EQ(log.items[i].thread, "cloud-client") << i;
    }

    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 5u);  // submit, three readings, one download (only the first path)
    EXPECT_EQ(reqs[0].target, "/release_task");
    EXPECT_EQ(reqs[0].json()["ai_token"], "sk-live-123456");
    EXPECT_EQ(reqs[1].json(), json::parse(R"({"task_ids":["t-1"]})"));
    EXPECT_EQ(reqs[4].method, "GET");
    EXPECT_EQ(reqs[4].target, "/v1/audio?path=/o/a.wav");
    // The download carries the same agent and bearer headers as the API calls. Only a POST has a
    // body, so only a POST declares a content type.
    for (const auto& q : reqs) {
        EXPECT_EQ(q.headers.at("user-agent"), "VelkorMusicStudio/3.2.0");
        EXPECT_EQ(q.headers.at("authorization"), "Bearer sk-live-123456");
        EXPECT_EQ(q.headers.count("content-type"), q.method == "POST" ? 1u : 0u) << q.target;
        if (q.method == "POST") EXPECT_EQ(q.headers.at("content-type"), "application/json");
    }
}

// Covers the fallbacks as well as the missing key: the task id arrives under "id", the reading is
// flat with a single "audio_path", and it holds no tempo, key or duration.
TEST_F(NativeFixture, WithoutAKeySendsNoTokenAndNoAuthorization) {
    submitReply(R"({"id":"from-id"})");
    service.script("/query_result", {reading(R"({"status":1,"audio_path":"/x.wav"})")});
    service.script("/v1/audio", {audioReply(Audio::get().wav)});
    auto c = client("");
    auto p = params();
    p.audioFormat = "wav";
    auto r = drivePolls(c->generate(p, dir()), sched);
    ASSERT_TRUE(r.has_value()) << failure(r);
    EXPECT_EQ(r->metadata.at("cloud_task_id"), "from-id");
    // A wav request leaves cloud_format out. The duration is left out too when the reading lacks
    // one: unlike tempo and key, it is not filled in from the parameters.
    EXPECT_EQ(r->metadata.count("cloud_format"), 0u);
    EXPECT_EQ(r->metadata.count("duration"), 0u);
    EXPECT_EQ(r->metadata.at("bpm"), "100");  // the parameters' when the service has none
    EXPECT_EQ(r->metadata.at("key"), "A minor");
    for (const auto& q : service.requests())
        EXPECT_EQ(q.headers.count("authorization"), 0u);
    EXPECT_FALSE(service.requests()[0].json().contains("ai_token"));
}

// A "message" counts as a failure when it speaks of an error in whatever capitals, as "Internal
// ERROR" does, while "accepted" leads to the complaint about the missing id. An "error" field is a
// failure by itself, and the number 42 is not taken as an id. The reply's keys are listed in the
// order of the body, "message, code", not the sorted order a plain nlohmann::json object would
// give.
TEST_F(NativeFixture, SubmitRepliesWithoutATaskId) {
    struct Case {
        std::string body, description;
    } cases[] = {
        {R"({"message":"Internal ERROR: queue full"})",
         "Cloud generation failed: Internal ERROR: queue full"},
        {R"({"message":"accepted","code":7})",
         "Invalid response: No task_id in response: message, code"},
        {R"({"error":"quota exceeded"})", "Cloud generation failed: quota exceeded"},
        {R"({"task_id":42})", "Invalid response: No task_id in response: task_id"},
        {R"([1,2])", "Invalid response: Response is not valid JSON"},
    };
    auto c = client();
    for (const auto& k : cases) {
        service.script("/release_task", {json_reply(k.body)});
        auto r = await(c->submitTask(params()));
        ASSERT_FALSE(r.has_value()) << k.body;
        EXPECT_EQ(r.error().description(), k.description);
    }
    // Text that cannot be parsed is told apart by a non-null platform() error, whereas the array
    // above parses and gets only a description.
    service.script("/release_task", {json_reply("not json")});
    auto r = await(c->submitTask(params()));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().platform(), nullptr);
}

TEST_F(NativeFixture, QueryReadingsInEachShape) {
    auto c = client();
    struct Case {
        std::string body;
        CloudTaskStatus status;
        std::vector<std::string> paths;
        std::optional<std::string> error;
    } cases[] = {
        {R"({"results":[{"status":1,"audio_paths":["/a.mp3"]}]})",
         CloudTaskStatus::success,
         {"/a.mp3"},
         {}},
        {R"({"results":{"t-1":{"code":2}}})", CloudTaskStatus::processing, {}, {}},
        {R"({"results":{"t-1":{"status":1},"other":3},"status":-1})",
         CloudTaskStatus::failed,
         {},
         "Unknown error"},
        {R"({"data":{"audio_path":"/d.flac"},"status":1})",
         CloudTaskStatus::success,
         {"/d.flac"},
         {}},
        {R"({})", CloudTaskStatus::queued, {}, {}},
        {R"({"status":1.0})", CloudTaskStatus::queued, {}, {}},
        {R"({"status":-1,"message":"out of memory"})",
         CloudTaskStatus::failed,
         {},
         "out of memory"},
        {R"({"status":-1,"error":"bad","message":"worse"})", CloudTaskStatus::failed, {}, "bad"},
    };
    for (const auto& k : cases) {
        service.script("/query_result", {json_reply(k.body)});
        auto r = await(c->queryResult("t-1"));
        // The streamed text is evaluated only when the assertion fails, so error() is not called
        // on a result that holds a value.
        ASSERT_TRUE(r.has_value()) << k.body << " " << r.error().description();
        EXPECT_EQ(r->status, k.status) << k.body;
        EXPECT_EQ(r->audioPaths, k.paths) << k.body;
        EXPECT_EQ(r->error, k.error) << k.body;
    }
    // An integer outside the known set is an error, not another case of queued; otherwise a status
    // the client does not understand would be polled until the time limit.
    service.script("/query_result", {json_reply(R"({"status":3})")});
    auto bad = await(c->queryResult("t-1"));
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().description(), "Invalid response: Unknown task status: 3");
}

TEST_F(NativeFixture, AFailedTaskEndsTheGeneration) {
    submitReply();
    service.script("/query_result", {reading(R"({"status":-1})")});
    auto c = client();
    auto r = drivePolls(c->generate(params(), dir()), sched);
    EXPECT_EQ(failure(r), "Cloud generation failed: Unknown error");
    // One submission and one query: a failed reading stops the polling and nothing is downloaded.
    EXPECT_EQ(service.requests().size(), 2u);
}

// Both songs are read after 24 waits, at 24 * 2.5 = 60 s. For 120 s of music the estimate is 240
// s, so the value is 15 + 65 * 60 / 240 = 31.25. For 10 s of music the fraction is held at 0.85,
// giving 15 + 65 * 0.85 = 70.25, so progress stays below the 85 of the download step.
TEST_F(NativeFixture, ProgressWhileProcessingFollowsTheRequestedDuration) {
    struct Case {
        int duration;
        double at60;
    } cases[] = {{10, 70.25}, {120, 31.25}};
    for (auto k : cases) {
        EndpointDouble svc;
        svc.script("/release_task", {json_reply(R"({"task_id":"t"})")});
        std::vector<Reply> readings(24, json_reply(R"({"status":2})"));
        readings.push_back(json_reply(R"({"status":1})"));
        svc.script("/query_result", std::move(readings));
        // The fixture's clock is shared by both rounds and already stands at 62.5 s when the
        // second begins, so 31.25 also shows that progress is not counted from the clock's zero.
        VIRIdiziDovevIzuveza c("", origin(svc), {.scheduler = &sched});
        ProgressLog log;
        auto r = drivePolls(c.generate(params(k.duration), dir(), log.callback()), sched);
        // The last reading succeeds but names no audio. The downloading step is still reported
        // before the empty list is noticed, which accounts for the 27th item.
        EXPECT_EQ(failure(r),
                  "Invalid response: No audio paths returned in successful task result");
        // submitting, submitted, 24 readings, downloading
        ASSERT_EQ(log.items.size(), 27u);
        // Items 0 and 1 are the submission steps, so the 24th reading is item 25.
        EXPECT_EQ(log.items[25].stage, "generating");
        EXPECT_DOUBLE_EQ(log.items[25].value, k.at60) << k.duration;
    }
}

// The fallback answers each query with queued, so only the time limit can end the loop.
TEST_F(NativeFixture, WaitingPastElevenMinutesTimesOutBeforeTheNextQuery) {
    submitReply();
    service.set_fallback(json_reply(R"({"status":0})"));
    auto c = client();
    ProgressLog log;
    auto r = drivePolls(c->generate(params(), dir(), log.callback()), sched);
    EXPECT_EQ(failure(r), "Cloud generation timed out (exceeded 11 minutes)");
    // Queries at 2.5 s, 5 s, … 660 s; none at 662.5 s.
    EXPECT_EQ(service.requests().size(), 1u + 264u);
    // The last report comes from the query at exactly 660 s: 10 + 15 * 660 / 660 = 25, the top of
    // the queued range.
    EXPECT_DOUBLE_EQ(log.items.back().value, 25.0);
}

TEST_F(NativeFixture, CancellingDuringAWaitEndsAtOnceWithNoFurtherRequest) {
    submitReply();
    service.set_fallback(json_reply(R"({"status":0})"));
    auto c = client();
    auto token = std::make_shared<CloudCancelToken>();
    auto f = c->generate(params(), dir(), {}, token);
    // The wait's timer exists only once the submission has been answered, so cancelling now hits
    // the wait itself. Virtual time is never advanced here, so the end of the wait cannot be what
    // finishes the future.
    pumpUntil([&] { return sched.hasTimerWithin(2.5); });
    token->cancel();
    auto r = await(f);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().cancelled());
    EXPECT_EQ(service.requests().size(), 1u);
    QCoreApplication::processEvents();  // the wait's cancel was posted before the answer
    EXPECT_FALSE(sched.hasTimerWithin(2.5));
}

TEST_F(NativeFixture, ACancelledTokenStopsBeforeTheFirstWait) {
    submitReply();
    auto c = client();
    auto token = std::make_shared<CloudCancelToken>();
    token->cancel();
    auto r = await(c->generate(params(), dir(), {}, token));
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().cancelled());
    // Given up before it began: not even the submission goes out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(service.requests().empty());
}

// Each row gives the remote path, the content type and the bytes, then whether a conversion is
// expected. Real WAV bytes are kept as they are, whatever the labels say. Otherwise the path's
// extension decides, and the header counts only where the path has none. Header types are matched
// by case, so "audio/MPEG" is not recognised and its MP3 bytes are written unchanged under the wav
// name.
TEST_F(NativeFixture, DownloadPicksTheFormatFromThePathThenTheHeader) {
    const auto& a = Audio::get();
    struct Case {
        std::string path, type, body;
        bool converted;
    } cases[] = {
        {"/o/x.mp3", "audio/mpeg", a.wav, false},  // WAV bytes whatever the path says
        {"/o/x", "audio/MPEG", a.mp3, false},      // capitals: "wav", written as is
        {"/o/x.wav", "audio/mpeg", a.mp3, false},
        {"/o/x", "audio/mpeg", a.mp3, true},
        {"/o/x.flac", "application/octet-stream", a.flac, true},
        {"/o/x", "audio/x-flac", a.flac, true},
        {"/o/x.mp3", "", a.mp3, true},
    };
    auto c = client();
    for (const auto& k : cases) {
        QTemporaryDir d;
        // Neither "sub" nor "dir" exists yet, so the download has to create the whole chain.
        const std::string local = d.filePath("sub/dir").toStdString();
        service.script("/v1/audio", {audioReply(k.body, k.type)});
        auto r = await(c->downloadAudio(k.path, local));
        ASSERT_TRUE(r.has_value()) << k.path << " " << r.error().description();
        EXPECT_EQ(QFileInfo(QString::fromStdString(*r)).fileName(), "variant-1.wav");
        // A single file also means that the temporary input of a conversion has been removed.
        EXPECT_EQ(files(local), std::vector<std::string>{"variant-1.wav"}) << k.path;
        const std::string got = readAll(*r);
        if (k.converted) {
            EXPECT_TRUE(VIRIdiziDovevIzuveza::isWAVData(got)) << k.path;
            EXPECT_EQ(soxi("-b", *r), "16") << k.path;
            EXPECT_EQ(soxi("-e", *r), "Signed Integer PCM") << k.path;
        } else {
            EXPECT_EQ(got, k.body) << k.path;
        }
    }
    // An empty body is an error even with status 200 and an audio type.
    service.script("/v1/audio", {audioReply("", "audio/wav")});
    auto empty = await(c->downloadAudio("/o/e.wav", out.filePath("e").toStdString()));
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().description(), "Empty response from cloud API");
}

// The replies are raw HTTP text because the Location header has to name the port of a running
// double.
TEST_F(NativeFixture, RedirectsAreFollowedOnlyWithinTheOrigin) {
    auto c = client();
    const std::string same =
        "HTTP/1.1 302 Found\r\nLocation: " + origin(service) +
        "/v1/audio?path=moved.wav\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    service.script("/v1/audio", {Reply{same, {}}, audioReply(Audio::get().wav)});
    auto r = await(c->downloadAudio("/o/a.wav", dir()));
    ASSERT_TRUE(r.has_value()) << r.error().description();
    auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].target, "/v1/audio?path=moved.wav");
    // The second hop carries the key again, which is why following a redirect is limited to the
    // same scheme, host and port.
    EXPECT_EQ(reqs[1].headers.at("authorization"), "Bearer sk-live-123456");

    EndpointDouble elsewhere;
    elsewhere.set_fallback(audioReply(Audio::get().wav));
    const std::string away =
        "HTTP/1.1 302 Found\r\nLocation: " + origin(elsewhere) +
        "/v1/audio?path=a.wav\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    service.script("/v1/audio", {Reply{away, {}}});
    auto refused = await(c->downloadAudio("/o/b.wav", out.filePath("b").toStdString()));
    EXPECT_FALSE(refused.has_value());
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(NativeFixture, RefusedConversionKeepsOnlyTheTemporaryFile) {
    QTemporaryDir tools;
    auto c = client("sk-live-123456",
                    writeScript(tools, "refuse", "echo 'Invalid data found' >&2; exit 1"));
    submitReply();
    service.script("/query_result", {reading(R"({"status":1,"audio_paths":["/o/a.mp3"]})")});
    service.script("/v1/audio", {audioReply(Audio::get().mp3, "audio/mpeg")});
    auto r = drivePolls(c->generate(params(), dir()), sched);
    EXPECT_EQ(failure(r), "Audio conversion failed: afconvert failed (1): Invalid data found\n");
    EXPECT_EQ(files(dir()), std::vector<std::string>{"temp-cloud.mp3"});
}

// The key comes back in three places: inside an HTTP error body, inside a service message, and as
// the name of a JSON field. Each ends in a description by a different route, so masking has to
// cover them all.
TEST_F(NativeFixture, EchoedKeysAreMaskedInEveryDescription) {
    auto c = client();
    struct Case {
        Reply reply;
        std::string description;
    } cases[] = {
        {status_reply(500, "Oops", R"({"echo":{"ai_token":"sk-live-123456"}})"),
         R"(HTTP 500: {"echo":{"ai_token":"•••"}})"},
        {json_reply(R"({"error":"bad token sk-live-123456"})"),
         "Cloud generation failed: bad token •••"},
        {json_reply(R"({"sk-live-123456":1})"), "Invalid response: No task_id in response: •••"},
    };
    for (auto& k : cases) {
        service.script("/release_task", {k.reply});
        auto r = await(c->submitTask(params()));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().description(), k.description);
    }
}

// The space and the bad escape "%zz" make the base unparsable, while the port is the real
// double's, so a request sent anyway would be recorded. The model list has no way to report an
// error and comes back empty.
TEST_F(NativeFixture, ABaseThatDoesNotParseSendsNothing) {
    VIRIdiziDovevIzuveza c("k", "http://127.0.0.1:" + std::to_string(service.port()) + "/a b%zz",
                           {.scheduler = &sched});
    auto r = await(c.generate(params(), dir()));
    EXPECT_EQ(failure(r), "Invalid response: Invalid API URL for /release_task");
    auto d = await(c.downloadAudio("/x.wav", dir()));
    EXPECT_EQ(d.error().description(), "Invalid response: Invalid API URL for /v1/audio");
    EXPECT_TRUE(await(c.listModelIds()).empty());
    EXPECT_TRUE(service.requests().empty());
    // The address is checked before the output folder is made, so a refused call leaves nothing on
    // disk.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir())));
}

TEST_F(NativeFixture, DroppingTheClientMidWaitStillAnswersTheCaller) {
    submitReply();
    service.set_fallback(json_reply(R"({"status":0})"));
    auto c = client();
    auto f = c->generate(params(), dir());
    pumpUntil([&] { return sched.hasTimerWithin(2.5); });
    c.reset();
    // No events are pumped after the reset: the future must be finished by the time the destructor
    // returns. It must also hold one real result, because a caller reading result() from a future
    // without one would have nothing to look at.
    ASSERT_TRUE(f.isFinished());
    ASSERT_EQ(f.resultCount(), 1);
    ASSERT_FALSE(f.result().has_value());
    EXPECT_TRUE(f.result().error().cancelled());
    sched.advance(2.5);  // the wait's timer, if still held, finds nobody
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests().size(), 1u);
}
