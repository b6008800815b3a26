// The chat-completions dialect against a loopback double standing in for the public service.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFileInfo>

#include "cloud_support.hpp"

using namespace cloud_test;
using nlohmann::json;
using velkor::foundation::VirtualScheduler;
using velkor::testing::json_reply;
using velkor::testing::status_reply;

namespace {

// Going through QByteArray keeps the full length, so audio with zero bytes inside survives the
// encoding.
std::string b64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// Builds the one path the client reads, choices[0].message.audio[0].audio_url.url. The extra brace
// levels matter: they make choices and audio arrays holding one object each, rather than plain
// objects.
std::string withAudio(const std::string& url) {
    return json{{"choices",
                 {{{"message",
                    {{"role", "assistant"},
                     {"content", "here"},
                     {"audio", {{{"audio_url", {{"url", url}}}}}}}}}}}}
        .dump();
}

// The scheduler is handed to the client as a raw pointer. As a fixture member it outlives the
// clients, which are locals of the test bodies.
struct CompletionsFixture : ::testing::Test {
    EndpointDouble service;
    VirtualScheduler sched;
    QTemporaryDir out;
    std::string dir() const { return out.filePath("job").toStdString(); }
    // The double's own address is the public host here.
    std::unique_ptr<VIRIdiziDovevIzuveza> client(const std::string& key = "sk-cloud-98765",
                                                 std::string converter = "") {
        auto c = std::make_unique<VIRIdiziDovevIzuveza>(
            key, origin(service),
            CloudClientOptions{
                .publicHost = "127.0.0.1", .converterPath = converter, .scheduler = &sched});
        // Checks the dialect up front, because the fixture scripts only /v1/chat/completions and a
        // client on the native API would fail later in a less obvious way.
        EXPECT_FALSE(c->useNativeAPI());
        return c;
    }
    static CloudGenerationParams params() {
        CloudGenerationParams p;
        p.caption = "lofi rain";
        // Below the minimum of 10 on purpose, so tests can tell the requested duration from the
        // one sent.
        p.duration = 5;
        p.bpm = 80;
        p.key = "D major";
        return p;
    }
    void answer(Reply r) { service.script("/v1/chat/completions", {std::move(r)}); }
};

}  // namespace

TEST_F(CompletionsFixture, LandsWavBytesDirectlyWithTheParametersAsDetails) {
    // The label says MPEG but the bytes are WAV. The identical file expected below shows that the
    // content decides, and that WAV skips the converter and leaves no temporary file.
    answer(json_reply(withAudio("data:audio/mpeg;base64," + b64(Audio::get().wav))));
    auto c = client();
    ProgressLog log;
    auto p = params();
    p.lyrics = "drip drop";
    auto r = await(c->generate(p, dir(), log.callback()));
    ASSERT_TRUE(r.has_value()) << failure(r);
    const std::string file =
        QDir(QString::fromStdString(dir())).filePath("variant-1.wav").toStdString();
    EXPECT_EQ(readAll(file), Audio::get().wav);
    EXPECT_EQ(files(dir()), std::vector<std::string>{"variant-1.wav"});
    // Compared as a whole map, so an extra entry fails as well as a missing one. The duration
    // stays at the requested 5 although the body carries 10, and the model is the default because
    // params() sets none.
    const std::map<std::string, std::string> expected = {
        {"file_path", file},
        {"generated_by", "ace-music-cloud"},
        {"caption", "lofi rain"},
        {"model", "acemusic/acestep-v1.5-turbo"},
        {"bpm", "80"},
        {"key", "D major"},
        {"lyrics", "drip drop"},
        {"duration", "5"},
        {"cloud_api", "completions"},
    };
    EXPECT_EQ(r->metadata, expected);

    // Only stage and value are compared, which fixes the exact order and number of progress
    // reports without tying the test to each message.
    std::vector<std::pair<std::string, double>> steps;
    for (const auto& i : log.items)
        steps.emplace_back(i.stage, i.value);
    EXPECT_EQ(steps, (std::vector<std::pair<std::string, double>>{
                         {"generating", 0}, {"processing", 80}, {"saving", 90}, {"done", 100}}));
    EXPECT_EQ(log.items[0].message, "Generating on ZAR Odozu Cloud...");

    const auto reqs = service.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].target, "/v1/chat/completions");
    EXPECT_EQ(reqs[0].headers.at("authorization"), "Bearer sk-cloud-98765");
    EXPECT_EQ(reqs[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(reqs[0].headers.at("user-agent"), "VelkorMusicStudio/3.2.0");
    const json body = reqs[0].json();
    EXPECT_EQ(body["audio_duration"], 10);
    EXPECT_EQ(body["model"], "acemusic/acestep-v1.5-turbo");
    EXPECT_EQ(body["messages"][0]["content"], "lofi rain\nLyrics:\ndrip drop");
    // This dialect carries the key in the header alone; the body field belongs to the native API.
    EXPECT_FALSE(body.contains("ai_token"));
}

TEST_F(CompletionsFixture, ConvertsMp3AndFlacThroughATemporaryFile) {
    // The rows vary the prefix: none at all, a full data URL, and one without the ";base64"
    // marker, whose payload is still decoded.
    struct Case {
        std::string text;
    } cases[] = {
        {b64(Audio::get().mp3)},  // bare: taken as MP3
        {"data:audio/flac;base64," + b64(Audio::get().flac)},
        {"data:audio/mpeg," + b64(Audio::get().mp3)},
    };
    // A converter that notes its input before handing over to FFmpeg.
    QTemporaryDir tools;
    const std::string seen = tools.filePath("seen").toStdString();
    // The seventh argument is the input path in the client's FFmpeg command, so a change to the
    // argument order there must be followed here. Appending keeps one line per run, in the order
    // of the cases.
    auto c = client("", writeScript(tools, "noting",
                                    "echo \"$7\" >> '" + seen + "'; exec /usr/bin/ffmpeg \"$@\""));
    for (const auto& k : cases) {
        answer(json_reply(withAudio(k.text)));
        // Each case gets its own directory, so the listing shows what that job alone left behind:
        // the temporary input is gone after a successful conversion.
        QTemporaryDir d;
        const std::string job = d.filePath("j").toStdString();
        auto r = await(c->generate(params(), job));
        ASSERT_TRUE(r.has_value()) << failure(r);
        EXPECT_EQ(files(job), std::vector<std::string>{"variant-1.wav"});
        EXPECT_TRUE(VIRIdiziDovevIzuveza::isWAVData(readAll(r->filePath)));
        EXPECT_EQ(soxi("-b", r->filePath), "16");
        EXPECT_EQ(soxi("-t", r->filePath), "wav");
    }
    // The client was built with an empty key, and then no authorization header is sent at all.
    EXPECT_EQ(service.requests().back().headers.count("authorization"), 0u);
    std::vector<std::string> inputs;
    std::istringstream lines(readAll(seen));
    for (std::string l; std::getline(lines, l);)
        inputs.push_back(QFileInfo(QString::fromStdString(l)).fileName().toStdString());
    // The FLAC label gives the temporary file its extension, while the bare text and the MPEG
    // label both end up as MP3.
    EXPECT_EQ(inputs,
              (std::vector<std::string>{"temp-cloud.mp3", "temp-cloud.flac", "temp-cloud.mp3"}));
}

TEST_F(CompletionsFixture, RepliesOfTheWrongShapeFailWithTheirKeys) {
    // Keys are expected in alphabetical order, not in the order sent, because nlohmann::json keeps
    // objects sorted. An error entry wins over an empty choices list. A bare JSON string parses
    // but is not an object, so it gets the "not valid JSON" wording. The 1000-byte error body
    // shows the cut at 200 characters, and the last row shows the key replaced by bullets.
    struct Case {
        Reply reply;
        std::string description;
    } cases[] = {
        {json_reply(R"({"choices":[{"message":{"role":"assistant","content":"no audio"}}]})"),
         "Invalid response: No audio data in completions response. Message keys: content, role"},
        {json_reply(R"({"choices":[{"message":{"audio":[{"audio_url":{"url":3}}],"z":1}}]})"),
         "Invalid response: No audio data in completions response. Message keys: audio, z"},
        {json_reply(R"({"error":{"message":"model overloaded"}})"),
         "Cloud generation failed: model overloaded"},
        {json_reply(R"({"choices":[],"error":"busy"})"), "Cloud generation failed: busy"},
        {json_reply(R"({"zeta":1,"alpha":2,"choices":[1]})"),
         "Invalid response: No choices in completions response: alpha, choices, zeta"},
        {json_reply(R"("just text")"), "Invalid response: Completions response is not valid JSON"},
        {json_reply(withAudio("data:audio/wav;base64,QUJD=x")),
         "Invalid response: Failed to decode base64 audio data (6 chars)"},
        {json_reply(withAudio("data:audio/wav;base64,")), "Empty response from cloud API"},
        {status_reply(401, "Unauthorized", "{}"),
         "Authentication failed: Invalid API key (HTTP 401)"},
        {status_reply(500, "Oops", std::string(1000, 'e')), "HTTP 500: " + std::string(200, 'e')},
        {status_reply(500, "Oops", "\xff\xfe\xfd"), "HTTP 500: <binary>"},
        {json_reply(R"({"error":{"message":"bad key sk-cloud-98765"}})"),
         "Cloud generation failed: bad key •••"},
    };
    auto c = client();
    for (auto& k : cases) {
        answer(k.reply);
        QTemporaryDir d;
        const std::string job = d.filePath("j").toStdString();
        auto r = await(c->generate(params(), job));
        EXPECT_EQ(failure(r), k.description);
        // None of these failures may create the job directory, so it has to be made only once
        // there is audio to store.
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(job))) << k.description;
    }
    // Text that does not parse at all surfaces as a platform error, unlike the well-formed replies
    // above, which get the client's own wording.
    answer(json_reply("{not json"));
    auto r = await(c->generate(params(), dir()));
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().platform(), nullptr);
}

TEST_F(CompletionsFixture, RefusedAudioKeepsTheTemporaryFile) {
    QTemporaryDir tools;
    // The converter exits with 1 and prints nothing, hence the empty tail after the colon in the
    // expected message.
    auto c = client("k", writeScript(tools, "quiet", "exit 1"));
    answer(json_reply(withAudio("data:audio/flac;base64," + b64(Audio::get().flac))));
    auto r = await(c->generate(params(), dir()));
    EXPECT_EQ(failure(r), "Audio conversion failed: afconvert failed (1): ");
    // The decoded download stays on disk when conversion fails, byte for byte as received, so the
    // audio is not lost with the error.
    EXPECT_EQ(files(dir()), std::vector<std::string>{"temp-cloud.flac"});
    EXPECT_EQ(
        readAll(QDir(QString::fromStdString(dir())).filePath("temp-cloud.flac").toStdString()),
        Audio::get().flac);
}

TEST_F(CompletionsFixture, AHeldReplyTripsTheInactivityLimit) {
    struct Case {
        int duration;
        double limit;
    } cases[] = {{5, 180}, {100, 400}};
    auto c = client();
    for (auto k : cases) {
        // Nothing at all comes back, not even the status line.
        Reply held{"", {json_reply(withAudio(b64(Audio::get().wav))).head}, true};
        answer(held);
        auto p = params();
        p.duration = k.duration;
        // Earlier rows have already left requests in the log, so the wait counts from here to be
        // sure it sees this one.
        const size_t before = service.requests().size();
        auto f = c->generate(p, dir());
        service.wait_requests(before + 1);
        // The timer has to exist before the clock moves; advancing first would start the limit
        // from a later time. Finding no timer within limit - 1 shows that it does not fire early.
        pumpUntil([&] { return sched.hasTimerWithin(k.limit); });
        EXPECT_FALSE(sched.hasTimerWithin(k.limit - 1)) << k.duration;
        sched.advance(k.limit);
        auto r = await(f);
        ASSERT_FALSE(r.has_value());
        ASSERT_NE(r.error().platform(), nullptr) << r.error().description();
        EXPECT_EQ(r.error().description(), "The request timed out.");
        service.release(1);
    }
}

TEST_F(CompletionsFixture, EachRequestEndsAtElevenMinutesWhateverItsOwnLimit) {
    // 4 × 200 s would allow 800 s between bytes; the request as a whole still ends at 660 s.
    auto c = client();
    answer(Reply{"", {json_reply(withAudio(b64(Audio::get().wav))).head}, true});
    auto p = params();
    p.duration = 200;
    auto f = c->generate(p, dir());
    service.wait_requests(1);
    // Waits for the longer inactivity timer, so both limits are known to be armed before time
    // moves.
    pumpUntil([&] { return sched.hasTimerWithin(800); });
    EXPECT_TRUE(sched.hasTimerWithin(660));
    sched.advance(659.5);
    // Gives a timer that fired too early the chance to finish the future, without which the next
    // check would prove little. The last half second then reaches 660 exactly.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    sched.advance(0.5);
    auto r = await(f);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().description(), "The request timed out.");
    service.release(1);
}

// The space in the path makes the URL invalid. That is found before the first progress report and
// before any connection, so both logs must stay empty.
TEST_F(CompletionsFixture, ABaseThatDoesNotParseReportsNothing) {
    VIRIdiziDovevIzuveza c("k", "http://127.0.0.1:" + std::to_string(service.port()) + "/a b",
                           {.publicHost = "127.0.0.1", .scheduler = &sched});
    ProgressLog log;
    auto r = await(c.generate(params(), dir(), log.callback()));
    EXPECT_EQ(failure(r), "Invalid response: Invalid API URL for /v1/chat/completions");
    EXPECT_TRUE(log.items.empty());
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CompletionsFixture, ACancelDuringTheRequestEndsAtOnceAndTheLateAnswerLandsNothing) {
    auto c = client();
    Reply late = json_reply(withAudio("data:audio/wav;base64," + b64(Audio::get().wav)));
    late.held = true;
    answer(late);
    answer(json_reply(withAudio("data:audio/wav;base64," + b64(Audio::get().wav))));
    ProgressLog log;
    auto token = std::make_shared<CloudCancelToken>();
    auto f = c->generate(params(), dir(), log.callback(), token);
    // Cancelling only after the request has arrived makes sure that a request in flight is
    // interrupted, not one that never started.
    service.wait_requests(1);
    token->cancel();
    auto r = await(f);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().cancelled());
    // The answer comes after all; a later generation on the same client runs
    // after the client has read it.
    service.release(1);
    QTemporaryDir other;
    const std::string next = other.filePath("next").toStdString();
    auto second = await(c->generate(params(), next));
    ASSERT_TRUE(second.has_value()) << failure(second);
    // The second job has finished by now, so the late answer had its chance to write; the first
    // job's directory still must not exist.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir())));
    std::lock_guard lock(log.mutex);
    // Only the first job was given this log, so a single "generating" entry shows that the late
    // answer reported no further progress.
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0].stage, "generating");
}
